// The settings file "Veldmark.ini": the five image file names and the job options beyond the
// dialog's template, remembered between runs.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "job/ImageSlot.h"

namespace veldmark {

inline constexpr const char* kSettingsFileName = "Veldmark.ini";
inline constexpr const char* kSettingsFileKey = "file";
// A value travels through a 256-byte buffer: 255 bytes and the terminator.
inline constexpr std::size_t kMaxSettingsValue = 255;

using SlotFileNames = std::array<std::string, kSlotCount>;

// The current directory joined with "Veldmark.ini" by one more separator (always added, so the
// root gives a doubled one). Nothing when the path does not fit 260 bytes: then the settings are
// neither read nor written.
std::optional<std::string> BuildSettingsPath();

// The stored name of each slot ("" where none is stored), at most 255 bytes, never ending in a
// cut character.
SlotFileNames ReadSettings(const std::string& path);

// Stores each slot's non-empty name of at most 255 bytes; an empty or longer name leaves the
// slot's stored entry as it was. Failures (a read-only file) are silent.
void WriteSettings(const std::string& path, const SlotFileNames& names);

// [Options] verify and skipUnchanged, "1" for on; anything else, or none, is off.
struct OptionSettings {
    bool verify = false;
    bool skipUnchanged = false;
};
inline constexpr const char* kOptionsSection = "Options";
inline constexpr const char* kVerifyKey = "verify";
inline constexpr const char* kSkipUnchangedKey = "skipUnchanged";

OptionSettings ReadOptionSettings(const std::string& path);
// Stores both as 0 or 1. Failures (a read-only file) are silent.
void WriteOptionSettings(const std::string& path, const OptionSettings& options);

// [Store] url and station: the record store the window records its jobs in (sqlite:PATH or a
// PostgreSQL URL) and this station's name in it; none where not given.
struct StoreChoice {
    std::optional<std::string> url;
    std::optional<std::string> station;
};
inline constexpr const char* kStoreSection = "Store";
inline constexpr const char* kStoreUrlKey = "url";
inline constexpr const char* kStationKey = "station";

StoreChoice ReadStoreChoice(const std::string& path);

}  // namespace veldmark

/*
 * Reads and writes the remembered image names and job options, and reads the record store choice,
 * through the platform's profile functions. BuildSettingsPath gives the path that the other
 * functions take, and nothing is cached between calls. An entry that is missing comes back as an
 * empty name, an option that is off or no value, not as an error.
 */
#include "ui/settings/SettingsFile.h"

#include "platform/PathLimits.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"

namespace veldmark {

std::optional<std::string> BuildSettingsPath() {
    const auto directory = platform::CurrentDirectory();
    if (!directory) {
        return std::nullopt;
    }
    const std::string path = *directory + platform::kPathSeparator + kSettingsFileName;
    // The + 1 counts the terminator: with a limit of 260, a path of 259 bytes passes and one of
    // 260 does not.
    if (path.size() + 1 > kMaxPath) {
        return std::nullopt;
    }
    return path;
}

namespace {

// Drops an incomplete UTF-8 sequence that a cut left at the end.
void TrimCutCharacter(std::string& text) {
    // Steps back over at most three continuation bytes to the byte that leads them. For an ending
    // E3 83 it finds one continuation byte and the lead E3, which wants 3 bytes; 1 + 1 < 3, so
    // both go. E3 83 9C is complete and stays.
    std::size_t start = text.size();
    int continuation = 0;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80 &&
           continuation < 3) {
        --start;
        ++continuation;
    }
    // Empty, or continuation bytes only: there is no lead byte to judge by.
    if (start == 0) {
        return;
    }
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > 1 && continuation + 1 < length) {
        text.resize(start - 1);
    }
}

}  // namespace

SlotFileNames ReadSettings(const std::string& path) {
    SlotFileNames names;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        char buffer[kMaxSettingsValue + 1];
        const std::size_t length = platform::GetPrivateProfileString(
            kImageSlots[slot].settingsSection, kSettingsFileKey, "", buffer, sizeof buffer, path);
        if (length > 0) {
            names[slot].assign(buffer, length);
            // A value that filled the buffer may have been cut inside a character.
            TrimCutCharacter(names[slot]);
        }
    }
    return names;
}

void WriteSettings(const std::string& path, const SlotFileNames& names) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const std::string& name = names[slot];
        // A longer name could only be read back cut, so it is not stored.
        if (name.empty() || name.size() > kMaxSettingsValue) {
            continue;
        }
        platform::WritePrivateProfileString(kImageSlots[slot].settingsSection, kSettingsFileKey,
                                            name, path);
    }
}

namespace {

bool ReadFlag(const std::string& path, const char* key) {
    // Only an exact "1" turns a flag on, so a small buffer is enough; "10" and "true" read as off.
    char buffer[8];
    platform::GetPrivateProfileString(kOptionsSection, key, "0", buffer, sizeof buffer, path);
    return std::string(buffer) == "1";
}

}  // namespace

OptionSettings ReadOptionSettings(const std::string& path) {
    // Filled by position: the order must match the members of OptionSettings.
    return {ReadFlag(path, kVerifyKey), ReadFlag(path, kSkipUnchangedKey)};
}

void WriteOptionSettings(const std::string& path, const OptionSettings& options) {
    platform::WritePrivateProfileString(kOptionsSection, kVerifyKey, options.verify ? "1" : "0",
                                        path);
    platform::WritePrivateProfileString(kOptionsSection, kSkipUnchangedKey,
                                        options.skipUnchanged ? "1" : "0", path);
}

StoreChoice ReadStoreChoice(const std::string& path) {
    const auto value = [&path](const char* key) -> std::optional<std::string> {
        char buffer[1024];
        platform::GetPrivateProfileString(kStoreSection, key, "", buffer, sizeof buffer, path);
        const std::string text = buffer;
        // An entry that is present but empty counts as not given, since both read as "".
        return text.empty() ? std::nullopt : std::optional(text);
    };
    return {value(kStoreUrlKey), value(kStationKey)};
}

}  // namespace veldmark

// The registry, read only, with the open / query / close operations and the size rules of the
// Windows registry functions: on Windows the system's own, elsewhere a stand-in read from a file
// in the Windows ".reg" export format (also what 'tq5bench sdk' writes there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace veldmark::platform {

// The registry stand-in's own setting, for systems without a registry; the program itself takes
// no environment variables.
inline constexpr const char* kRegistryEnvironmentVariable = "VELDMARK_REGISTRY";
inline constexpr const char* kDefaultRegistryFile = "/etc/veldmark/registry.reg";

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

std::string_view RegistryRootName(RegistryRoot root);  // "HKEY_LOCAL_MACHINE", ...

enum class RegistryValueType : std::uint32_t {
    None = 0,
    String = 1,        // REG_SZ
    ExpandString = 2,  // REG_EXPAND_SZ
    Binary = 3,        // REG_BINARY
    Dword = 4,         // REG_DWORD
    MultiString = 7,   // REG_MULTI_SZ
};

struct RegistryValue {
    RegistryValueType type = RegistryValueType::None;
    std::vector<std::uint8_t> data;  // a string's data counts its terminating NUL
};

// Keys by full path ("HKEY_LOCAL_MACHINE\SOFTWARE\..."), values by name ("" for the default
// value); both looked up case-insensitively, as Windows does.
class RegistryData {
  public:
    // Nothing for text that is not a registry export (it lacks the export header line).
    static std::optional<RegistryData> Parse(std::string_view fileBytes);
    static std::optional<RegistryData> Load(const std::string& path);

    bool HasKey(std::string_view path) const;
    const std::map<std::string, RegistryValue>* ValuesOf(std::string_view path) const;

  private:
    std::map<std::string, std::map<std::string, RegistryValue>> keys_;
};

// Whether this system has a registry of its own (Windows), rather than the stand-in's file.
extern const bool kSystemRegistry;

// The file the stand-in reads: VELDMARK_REGISTRY when set and not empty, else the default.
std::string RegistryFilePath();

// Where the registry was searched for the SDK's keys, said for a person: the file and whether
// it exists, or the registry's views.
std::string DescribeRegistrySearch();

// Removes root\key with its subkeys and values from the system's registry, in both its views
// (Windows); the stand-in's files are the caller's to remove. False when it could not be done.
bool RemoveRegistryTree(RegistryRoot root, std::string_view key);

struct RegistryString {
    std::string key;  // below the root
    std::string name;
    std::string value;
};

// Stores string values where this system's registry keeps them: under root in its 32-bit view
// (where a 32-bit installer writes) on Windows; elsewhere as a new ".reg" file at registryFile,
// replacing it. Gives where they went, for a person.
Result<std::string> StoreRegistryStrings(RegistryRoot root,
                                         const std::vector<RegistryString>& values,
                                         const std::string& registryFile);

class RegistryKey {
  public:
    // Opens root\subKey for reading; nothing when the registry (file) or the key is missing.
    // The key holds its values as they were when it was opened; closing is its destruction.
    static std::optional<RegistryKey> Open(RegistryRoot root, std::string_view subKey);

    // The value's data copied into buffer, its size in *size. False when the value is missing
    // or its data does not fit capacity bytes; the buffer is then left alone.
    bool QueryValue(std::string_view name, void* buffer, std::size_t capacity,
                    std::size_t* size) const;

    // The value as text in buffer, always NUL-terminated. False when the value is missing or the
    // text with its terminator does not fit capacity bytes; never a cut or unterminated text.
    bool QueryString(std::string_view name, char* buffer, std::size_t capacity) const;

  private:
    explicit RegistryKey(std::map<std::string, RegistryValue> values)
        : values_(std::move(values)) {}

    const RegistryValue* Find(std::string_view name) const;

    std::map<std::string, RegistryValue> values_;
};

}  // namespace veldmark::platform

// The registry stand-in: keys and values read from a ".reg" file.
#include <filesystem>
#include <fstream>

#include "platform/Paths.h"
#include "platform/Registry.h"

namespace veldmark::platform {

namespace {

// A string as a ".reg" file quotes it.
std::string RegString(const std::string& text) {
    // Backslashes and quotes each get a backslash in front: C:\a becomes "C:\\a" in the file,
    // quotes included.
    std::string escaped;
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            escaped += '\\';
        }
        escaped += c;
    }
    return '"' + escaped + '"';
}

}  // namespace

const bool kSystemRegistry = false;

std::optional<RegistryKey> RegistryKey::Open(RegistryRoot root, std::string_view subKey) {
    // The file is loaded again at each opening, so a key shows the values as they were then and
    // does not follow later changes.
    const auto registry = RegistryData::Load(RegistryFilePath());
    const std::string path = std::string(RegistryRootName(root)) + '\\' + std::string(subKey);
    if (!registry || !registry->HasKey(path)) {
        return std::nullopt;
    }
    // A key may exist without values; it then opens with an empty map instead of failing.
    const auto* values = registry->ValuesOf(path);
    return RegistryKey(values != nullptr ? *values : std::map<std::string, RegistryValue>{});
}

std::string DescribeRegistrySearch() {
    const std::string path = RegistryFilePath();
    std::error_code error;
    // The form with an error code does not throw: a path that cannot be examined counts as not
    // existing.
    const bool exists = std::filesystem::is_regular_file(PathFromUtf8(path), error);
    const bool named = GetEnv(kRegistryEnvironmentVariable).has_value();
    const std::string variable = kRegistryEnvironmentVariable;
    return path +
           (exists ? ", which does not name the SDK and its folder" : ", which does not exist") +
           (named ? " (" + variable + " names that file)"
                  : " (" + variable + " names another file)");
}

// Touches nothing and reports success.
bool RemoveRegistryTree(RegistryRoot, std::string_view) {
    return true;
}

Result<std::string> StoreRegistryStrings(RegistryRoot root,
                                         const std::vector<RegistryString>& values,
                                         const std::string& registryFile) {
    const auto file = PathFromUtf8(registryFile);
    std::error_code error;
    if (file.has_parent_path()) {
        // The error is not looked at here: if the folder is missing afterwards, the stream fails
        // to open and the check at the end reports it.
        std::filesystem::create_directories(file.parent_path(), error);
    }
    // Earlier content is dropped, so one call must bring all the values the file is to hold.
    std::ofstream reg(file, std::ios::trunc);
    reg << "Windows Registry Editor Version 5.00\n";
    std::string lastKey;
    for (const RegistryString& value : values) {
        // A header is written when the key differs from the one before: keys A, A, B give two
        // headers. Keep values of one key next to each other, or its header is repeated.
        if (value.key != lastKey) {
            reg << "\n[" << RegistryRootName(root) << '\\' << value.key << "]\n";
            lastKey = value.key;
        }
        reg << RegString(value.name) << '=' << RegString(value.value) << '\n';
    }
    // Closing flushes what is still buffered, so it must come before the test for a late write
    // error to be seen.
    reg.close();
    if (!reg) {
        return Failure{"cannot write " + registryFile};
    }
    return registryFile;
}

}  // namespace veldmark::platform

/*
 * Converts path text, reads and sets environment variables and finds the user's folders. Narrow
 * strings pass through the conversions unchanged, taken as UTF-8 already. The folder functions
 * build on XdgFolder, which only names a folder and does not create it.
 */
#include "platform/Paths.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/TextUtil.h"

namespace veldmark::platform {

namespace fs = std::filesystem;

fs::path PathFromUtf8(std::string_view text) {
    return fs::path(std::string(text));
}

std::string Utf8FromPath(const fs::path& path) {
    return path.string();
}

std::optional<std::string> SystemNarrowFromUtf8(const std::string& text) {
    return text;
}

std::string Utf8FromSystemNarrow(const char* text) {
    return text;
}

std::optional<std::string> GetEnv(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so a returned string has at least one character;
    // XdgFolder calls front() relying on this.
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return value;
}

// No value removes the variable. An empty string does set it, though GetEnv then reports it as
// missing.
void SetEnv(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

std::optional<std::string> CurrentDirectory() {
    std::vector<char> buffer(4096);
    // Fails too when the path and its ending zero need more than 4096 bytes.
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        return std::nullopt;
    }
    return std::string(buffer.data());
}

const char kPathSeparator = '/';

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the fallback under HOME.
fs::path XdgFolder(const char* variable, const char* fallbackUnderHome) {
    if (const auto folder = GetEnv(variable); folder && folder->front() == '/') {
        return *folder;
    }
    return fs::path(GetEnv("HOME").value_or("/tmp")) / fallbackUnderHome;
}

}  // namespace

fs::path UserDataFolder(std::string_view program) {
    return XdgFolder("XDG_DATA_HOME", ".local/share") / AsciiLower(program);
}

fs::path UserStateFolder(std::string_view program) {
    return XdgFolder("XDG_STATE_HOME", ".local/state") / AsciiLower(program);
}

}  // namespace veldmark::platform

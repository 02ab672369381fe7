/*
 * Converts text between UTF-8, the wide strings of Windows and the system's code page, and on top
 * of that reads and sets environment variables and finds the user's folders. Most system calls
 * here run twice, first to learn the length and then to fill a buffer; the first length counts the
 * closing null and the second does not.
 */
#include "platform/Paths.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

#include "platform/windows/Wide.h"

namespace veldmark::platform {

namespace fs = std::filesystem;

fs::path PathFromUtf8(std::string_view text) {
    return fs::path(WideFromUtf8(text));
}

std::string Utf8FromPath(const fs::path& path) {
    return Utf8FromWide(path.native());
}

// Gives a path for libraries that take only narrow names: the text itself if the code page holds
// it, else the short name of an existing file, else nothing.
std::optional<std::string> SystemNarrowFromUtf8(const std::string& text) {
    const std::wstring wide = WideFromUtf8(text);
    // The conversion below reports a length of 0 as an error, so empty text is answered here.
    if (wide.empty()) {
        return std::string();
    }
    const int size = static_cast<int>(wide.size());
    BOOL lost = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a letter could turn into a similar one with lost still false,
    // and the path would name another file.
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr,
                                           0, nullptr, &lost);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, narrow.data(), length,
                        nullptr, &lost);
    if (!lost) {
        return narrow;
    }
    // A name outside the code page may still have a short (8.3) name, which is plain ASCII.
    const DWORD shortLength = GetShortPathNameW(wide.c_str(), nullptr, 0);
    std::wstring shortName(shortLength, L'\0');
    // A short name of 12 characters gives 13 first and 12 then. 0 means failure, as for a file
    // that does not exist.
    if (shortLength == 0 ||
        GetShortPathNameW(wide.c_str(), shortName.data(), shortLength) != shortLength - 1) {
        return std::nullopt;
    }
    shortName.resize(shortLength - 1);
    // A volume without short names gives the long name back, which may still hold other
    // characters.
    for (const wchar_t c : shortName) {
        if (c > 0x7F) {
            return std::nullopt;
        }
    }
    return std::string(shortName.begin(), shortName.end());
}

std::string Utf8FromSystemNarrow(const char* text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // 1 is the closing null alone and 0 an error; "abc" gives 4 and is cut to 3 below.
    if (length <= 1) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length) - 1);
    return Utf8FromWide(wide);
}

// An empty variable counts as unset: its length is 1, that of a missing one 0.
std::optional<std::string> GetEnv(const char* name) {
    const std::wstring wideName = WideFromUtf8(name);
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (length <= 1) {
        return std::nullopt;
    }
    std::wstring value(length, L'\0');
    const DWORD copied = GetEnvironmentVariableW(wideName.c_str(), value.data(), length);
    // Another thread may have removed or lengthened the variable between the two calls.
    if (copied == 0 || copied >= length) {
        return std::nullopt;
    }
    value.resize(copied);
    return Utf8FromWide(value);
}

void SetEnv(const char* name, const std::optional<std::string>& value) {
    const std::wstring wideName = WideFromUtf8(name);
    if (value) {
        SetEnvironmentVariableW(wideName.c_str(), WideFromUtf8(*value).c_str());
        // The C library keeps its own copy, which getenv and the programs started through it
        // read.
        _wputenv_s(wideName.c_str(), WideFromUtf8(*value).c_str());
    } else {
        SetEnvironmentVariableW(wideName.c_str(), nullptr);
        // To the C library an empty value means removal.
        _wputenv_s(wideName.c_str(), L"");
    }
}

std::optional<std::string> CurrentDirectory() {
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(length, L'\0');
    // Nothing is returned if the folder changed to one of another length in between.
    if (length == 0 || GetCurrentDirectoryW(length, folder.data()) != length - 1) {
        return std::nullopt;
    }
    folder.resize(length - 1);
    return Utf8FromWide(folder);
}

const char kPathSeparator = '\\';

namespace {

// Tries the variable itself, then the usual place in the profile, and last the temporary folder.
fs::path LocalAppData() {
    if (const auto folder = GetEnv("LOCALAPPDATA")) {
        return PathFromUtf8(*folder);
    }
    if (const auto profile = GetEnv("USERPROFILE")) {
        return PathFromUtf8(*profile) / "AppData" / "Local";
    }
    return fs::temp_directory_path();
}

}  // namespace

fs::path UserDataFolder(std::string_view program) {
    return LocalAppData() / PathFromUtf8(program);
}

// The same folder as UserDataFolder, so file names must differ between the two uses.
fs::path UserStateFolder(std::string_view program) {
    return LocalAppData() / PathFromUtf8(program);
}

}  // namespace veldmark::platform

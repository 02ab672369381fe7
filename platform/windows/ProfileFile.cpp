// The system's own profile functions, as the program has always used them: a file that an older
// version wrote in the ANSI code page (CP932 on a Japanese system) reads right, and one written
// here reads right in that version, because the system converts both ways. A file made here is
// UTF-16 (which the system's functions read and write as well, the ANSI ones included), so no
// name outside the ANSI code page is ever lost; into an ANSI file, such a name is refused.
#include "platform/ProfileFile.h"

#include <windows.h>
// windows.h names the A and W forms after ours; the program's own names are meant below.
#undef GetPrivateProfileString
#undef WritePrivateProfileString

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/File.h"
#include "platform/TextUtil.h"
#include "platform/windows/Wide.h"

namespace veldmark::platform {

namespace {

// Whether the file starts with a byte-order mark, so the system keeps its text in Unicode.
bool HoldsUnicode(const std::string& path) {
    File file = File::OpenForReading(path);
    unsigned char start[3] = {};
    const std::size_t got = file.ReadUpTo(start, sizeof start);
    return (got >= 2 && start[0] == 0xFF && start[1] == 0xFE) ||
           (got == 3 && start[0] == 0xEF && start[1] == 0xBB && start[2] == 0xBF);
}

bool FitsAnsiCodePage(const std::wstring& text) {
    BOOL lost = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr, 0, nullptr, &lost);
    return !lost;
}

}  // namespace

const bool kSystemProfileFunctions = true;

std::size_t GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, char* buffer,
                                    std::size_t bufferSize, const std::string& path) {
    if (buffer == nullptr || bufferSize == 0) {
        return 0;
    }
    // Room for the longest value a line can hold; the UTF-8 text is cut to the caller's size.
    std::wstring value(32767, L'\0');
    const std::wstring defaultText = WideFromUtf8(Trim(defaultValue));
    const DWORD length = GetPrivateProfileStringW(
        WideFromUtf8(section).c_str(), WideFromUtf8(key).c_str(), defaultText.c_str(), value.data(),
        static_cast<DWORD>(value.size()), WideFromUtf8(path).c_str());
    value.resize(length);
    const std::string text = Utf8FromWide(value);
    const std::size_t copied = std::min(text.size(), bufferSize - 1);
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    return copied;
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& path) {
    // A line break would turn the rest of the value into lines of its own.
    if (path.empty() || value.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    const std::wstring widePath = WideFromUtf8(path);
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A new file starts with the UTF-16 mark; the system writes on in UTF-16.
        File file = File::Open(path, File::Access::Create);
        const unsigned char mark[2] = {0xFF, 0xFE};
        if (!file.isOpen() || !file.Write(mark, sizeof mark)) {
            return false;
        }
    } else if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return false;
    } else if (!HoldsUnicode(path) &&
               !FitsAnsiCodePage(
                   WideFromUtf8(std::string(section) + std::string(key) + std::string(value)))) {
        return false;
    }
    return WritePrivateProfileStringW(WideFromUtf8(section).c_str(), WideFromUtf8(key).c_str(),
                                      WideFromUtf8(value).c_str(), WideFromUtf8(path).c_str()) != 0;
}

}  // namespace veldmark::platform

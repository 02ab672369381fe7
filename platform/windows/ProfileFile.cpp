// The system's own profile functions, as the program has always used them: a file that an older
// version wrote in the ANSI code page (CP932 on a Japanese system) reads right, and one written
// here reads right in that version, because the system converts both ways.
#include "platform/ProfileFile.h"

#include <windows.h>
// windows.h names the A and W forms after ours; the program's own names are meant below.
#undef GetPrivateProfileString
#undef WritePrivateProfileString

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/TextUtil.h"
#include "platform/windows/Wide.h"

namespace veldmark::platform {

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
    return WritePrivateProfileStringW(WideFromUtf8(section).c_str(), WideFromUtf8(key).c_str(),
                                      WideFromUtf8(value).c_str(), WideFromUtf8(path).c_str()) != 0;
}

}  // namespace veldmark::platform

// Profile (INI) files with the semantics of the Windows profile functions the program relies on:
// section and key names are matched case-insensitively, other sections and keys are kept as they
// are, and the file and its section are created on the first write.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veldmark::platform {

// Whether these are the system's own profile functions (Windows), which lay the file out their
// own way (CR LF, blank lines dropped), rather than this program's (elsewhere), which keep
// every other line as it was.
extern const bool kSystemProfileFunctions;

// Copies the key's value (blanks around it and one pair of enclosing quotes removed), or
// defaultValue when the file, the section or the key is missing, into buffer, cut to
// bufferSize - 1 bytes and NUL-terminated. Gives the number of bytes copied, terminator not
// counted.
std::size_t GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, char* buffer,
                                    std::size_t bufferSize, const std::string& path);

// Sets section/key to value. The new content is written beside the file and renamed over it,
// so a failure never leaves a half-written file. False when the file cannot be written (a file
// without write permission counts as read-only, also for root) or the value holds a line break.
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& path);

}  // namespace veldmark::platform

// UTF-8 and UTF-16 at the Windows edge: the program's strings are UTF-8, the system's wide; and
// the wide command line a program started from here gets.
#pragma once

#include <string>
#include <string_view>

namespace veldmark::platform {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);
// The system's words for an error code (GetLastError), as UTF-8.
std::string SystemErrorText(unsigned long code);
// One argument of a command line, quoted so that the C runtime's parser reads it back as it is.
std::wstring QuotedArgument(const std::wstring& argument);

}  // namespace veldmark::platform

// Small text helpers shared by the registry and profile readers.
#pragma once

#include <string>
#include <string_view>

namespace veldmark::platform {

std::string Trim(std::string_view text);  // blanks, tabs, CR and LF at both ends
std::string AsciiLower(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// A text file's bytes as UTF-8: a UTF-8 byte-order mark is dropped, UTF-16LE with its mark is
// converted (unpaired surrogates become U+FFFD); anything else is taken as it is.
std::string DecodeTextFile(std::string_view bytes);

}  // namespace veldmark::platform

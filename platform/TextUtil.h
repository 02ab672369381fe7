// Small text helpers shared by the registry and profile readers, and the command's messages.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldmark::platform {

std::string Trim(std::string_view text);  // blanks, tabs, CR and LF at both ends
// "1 job row", "3 job rows": a count and the words for one or for many.
std::string CountOf(std::size_t count, std::string_view one, std::string_view many);
// Bytes as lower-case hex digits, two a byte.
std::string LowerHex(const void* bytes, std::size_t size);
// Hex digits (either case, two a byte) as the bytes they write; nothing when text is not that.
std::optional<std::string> BytesOfHex(std::string_view text);
// A hex digit's value (either case), or -1 for a character that is none.
int HexDigitValue(char c);
std::string AsciiLower(std::string_view text);
// Whether c is a printable ASCII character (0x20 to 0x7E), as a serial number's bytes must be.
inline bool IsPrintableAscii(char c) {
    return c >= 0x20 && c < 0x7F;
}
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// A text file's bytes as UTF-8: a UTF-8 byte-order mark is dropped, UTF-16LE with its mark is
// converted (unpaired surrogates become U+FFFD); anything else is taken as it is.
std::string DecodeTextFile(std::string_view bytes);

// UTF-16LE bytes (no mark) as UTF-8; unpaired surrogates become U+FFFD, an odd last byte is
// dropped. NUL units stay NUL bytes.
std::string Utf16LeToUtf8(std::string_view bytes);

// A text's lines, ended by CR LF, LF or a CR alone (old Mac files), without their ends; a last
// line end does not start another line.
std::vector<std::string> SplitLines(std::string_view text);

// text as it may be shown on a terminal: every control character (C0, DEL, and C1 in UTF-8) as
// \xNN, so that a name or a board's text cannot move the cursor, retitle the window or write
// what the terminal then answers. The rest, Japanese included, stands as it is.
std::string TerminalSafe(std::string_view text);

// text with every password it may carry shown as "***": the password of a URL's user
// (scheme://user:password@host) and the value of a password=... setting (a connection string's
// keyword, or a URL's query). For any text that is shown back, logged or stored.
std::string HidePasswords(std::string_view text);

}  // namespace veldmark::platform

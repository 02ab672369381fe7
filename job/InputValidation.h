// The operator's texts as flash addresses, and image files checked against the NOR flash.
// These show nothing: each gives its value or the reason it has none, and the execute command
// says what failed (the window its message, the command the reason beside it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace veldmark {

// What a slot's address and size hold in the job after their check failed: the text FFFFFFFF
// can never stand for an address.
inline constexpr std::uint32_t kInvalidAddress = 0xFFFFFFFF;

// 0 and value when every character is a hex digit, -1 at the first one that is not. No length
// check: higher digits shift out of the 32 bits.
std::int32_t HexToUInt32(std::string_view text, std::uint32_t& value);

// 1 to 8 hex digits, any value below FFFFFFFF.
Result<std::uint32_t> ParseHexAddress(std::string_view text);

// A flash address as the messages, the record and the command name it: 0x%08X.
std::string FormatAddress(std::uint32_t address);

// An address as FormatAddress writes it ("0x" and hex digits) read back.
Result<std::uint32_t> ParseFormattedAddress(std::string_view text);

// A slot's address typed as the window's field takes it: "0x" may lead, and leading zeros beyond
// the field's eight digits go. Anything else stays as typed, for ParseSlotAddress to judge.
std::string SlotFieldText(std::string_view typed);

// As ParseHexAddress, and also the start of a NOR sector no higher than the last one.
Result<std::uint32_t> ParseSlotAddress(std::string_view text);

// The size of the file at path when it is a non-empty regular file that fits between address
// and the end of the NOR flash; otherwise what is wrong (the path and why). Anything but a
// regular file (a folder, a pipe, a device) is refused before it is opened: a pipe with no
// writer would hold the job.
Result<std::uint32_t> CheckImageFile(const std::string& path, std::uint32_t address);

}  // namespace veldmark

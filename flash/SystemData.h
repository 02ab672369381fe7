// The board's 256-byte identity record: the validity tests of its serial number and MAC address.
#pragma once

#include <cstdint>

namespace veldmark {

// 0 when the record's serial number is valid, -1 when its eight bytes are all 0xFF (erased) or
// all 0x00 (cleared).
std::int32_t CheckSerialNumber(const std::uint8_t* record);

// 0 when the record's MAC address is valid, -1 when it is all 0xFF, all 0x00 or a group
// (multicast) address.
std::int32_t CheckMacAddress(const std::uint8_t* record);

}  // namespace veldmark

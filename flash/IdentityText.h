// The identity record's serial number and MAC address as text, for people reading a board.
#pragma once

#include <cstdint>
#include <string>

namespace veldmark {

// The serial number's 8 bytes in hex, then its text with '.' for each byte that is not
// printable ASCII: 53 4e 30 30 30 31 00 00  "SN0001..".
std::string FormatSerial(const std::uint8_t* record);
std::string SerialHex(const std::uint8_t* record);        // "534e303030310000"
std::string SerialPrintable(const std::uint8_t* record);  // "SN0001.."

// The MAC address as xx:xx:xx:xx:xx:xx.
std::string FormatMac(const std::uint8_t* record);

}  // namespace veldmark

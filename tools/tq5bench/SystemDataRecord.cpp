/*
 * Converts typed MAC text into six bytes and lays out a fresh identity record from a serial number
 * and a MAC.
 */
#include "tools/tq5bench/SystemDataRecord.h"

#include <cstdlib>

#include "platform/MacAddress.h"

namespace veldmark::bench {

std::optional<MacAddress> ParseMac(const std::string& text) {
    const auto number = platform::ParseMac(text);
    if (!number) {
        return std::nullopt;
    }
    MacAddress mac{};
    for (std::size_t i = 0; i < mac.size(); ++i) {
        // The highest byte goes first: for 0x02564d000001 the shifts run from 40 down to 0 and
        // give 02, 56, 4d, 00, 00, 01.
        mac[i] = static_cast<std::uint8_t>(*number >> (8 * (mac.size() - 1 - i)));
    }
    return mac;
}

Record MakeRecord(const std::string& serial, const MacAddress& mac) {
    Record record;
    record.fill(0xFF);
    for (std::uint32_t i = 0; i < layout::kSerialNumberSize; ++i) {
        // Serial text beyond the field's size is dropped.
        record[layout::kSerialNumberOffset + i] =
            i < serial.size() ? static_cast<std::uint8_t>(serial[i]) : 0x00;
    }
    for (std::uint32_t i = 0; i < layout::kMacAddressSize; ++i) {
        record[layout::kMacAddressOffset + i] = mac[i];
    }
    return record;
}

}  // namespace veldmark::bench

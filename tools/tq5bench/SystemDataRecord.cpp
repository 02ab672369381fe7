#include "tools/tq5bench/SystemDataRecord.h"

#include <cstdlib>

namespace veldmark::bench {

std::optional<MacAddress> ParseMac(const std::string& text) {
    MacAddress mac{};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (i > 0) {
            if (pos >= text.size() || (text[pos] != ':' && text[pos] != '-')) {
                return std::nullopt;
            }
            ++pos;
        }
        const std::string pair = text.substr(pos, 2);
        if (pair.size() != 2 ||
            pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            return std::nullopt;
        }
        mac[i] = static_cast<std::uint8_t>(std::strtoul(pair.c_str(), nullptr, 16));
        pos += 2;
    }
    return pos == text.size() ? std::optional(mac) : std::nullopt;
}

Record MakeRecord(const std::string& serial, const MacAddress& mac) {
    Record record;
    record.fill(0xFF);
    for (std::uint32_t i = 0; i < layout::kSerialNumberSize; ++i) {
        record[layout::kSerialNumberOffset + i] =
            i < serial.size() ? static_cast<std::uint8_t>(serial[i]) : 0x00;
    }
    for (std::uint32_t i = 0; i < layout::kMacAddressSize; ++i) {
        record[layout::kMacAddressOffset + i] = mac[i];
    }
    return record;
}

}  // namespace veldmark::bench

#include "tools/tq5bench/SystemDataRecord.h"

#include <cstdio>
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

std::string FormatMac(const Record& record) {
    char text[32];
    const std::uint8_t* m = record.data() + layout::kMacAddressOffset;
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4],
                  m[5]);
    return text;
}

std::string FormatSerial(const Record& record) {
    std::string hex;
    std::string printable;
    for (std::uint32_t i = 0; i < layout::kSerialNumberSize; ++i) {
        const std::uint8_t b = record[layout::kSerialNumberOffset + i];
        char pair[4];
        std::snprintf(pair, sizeof pair, "%s%02x", i ? " " : "", b);
        hex += pair;
        printable += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
    }
    return hex + "  \"" + printable + "\"";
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

/*
 * Turns MAC address text into a 48-bit number and back. The parser tries each grouping in turn
 * through one helper, and text that fits none is quoted in the failure.
 */
#include "platform/MacAddress.h"

#include <cstdio>

#include "platform/TextUtil.h"

namespace veldmark::platform {

namespace {

// The twelve digits of text when its groups are all groupSize long and joined by one separator.
bool Digits(std::string_view text, std::size_t groupSize, std::string_view separators,
            std::uint64_t& mac) {
    const std::size_t groups = 12 / groupSize;
    // Pairs need 17 characters, groups of four 14 and bare digits 12, so a wrong length is refused
    // before text[groupSize] is read.
    if (text.size() != 12 + (groupSize == 12 ? 0 : groups - 1)) {
        return false;
    }
    const char separator = groupSize == 12 ? '\0' : text[groupSize];
    if (groupSize != 12 && separators.find(separator) == std::string_view::npos) {
        return false;
    }
    mac = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // With pairs, at % 3 == 2 picks positions 2, 5, 8, 11 and 14; with groups of four, at % 5
        // == 4 picks 4 and 9.
        if (groupSize != 12 && at % (groupSize + 1) == groupSize) {
            if (text[at] != separator) {
                return false;
            }
            continue;
        }
        const int digit = HexDigitValue(text[at]);
        if (digit < 0) {
            return false;
        }
        mac = mac << 4 | static_cast<std::uint64_t>(digit);
    }
    return true;
}

}  // namespace

Result<std::uint64_t> ParseMac(std::string_view text) {
    std::uint64_t mac = 0;
    if (Digits(text, 2, ":- ", mac) || Digits(text, 4, ".", mac) || Digits(text, 12, "", mac)) {
        return mac;
    }
    std::string why = "'";
    why.append(text).append("' is not a MAC address: give ").append(kMacSpellings);
    return Failure{why};
}

std::string MacText(std::uint64_t mac) {
    // 17 characters and the terminator fit; bits above the 48th are masked away.
    char text[20];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x",
                  static_cast<unsigned>(mac >> 40 & 0xFF), static_cast<unsigned>(mac >> 32 & 0xFF),
                  static_cast<unsigned>(mac >> 24 & 0xFF), static_cast<unsigned>(mac >> 16 & 0xFF),
                  static_cast<unsigned>(mac >> 8 & 0xFF), static_cast<unsigned>(mac & 0xFF));
    return text;
}

}  // namespace veldmark::platform

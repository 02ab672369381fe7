#include "store/Pool.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "platform/TextUtil.h"

namespace veldmark::store {

std::int64_t PoolSize(const PoolSpec& pool) {
    const std::int64_t serials = pool.last - pool.first + 1;
    const auto macs = static_cast<std::int64_t>(
        std::min<std::uint64_t>(pool.macLast - pool.macFirst + 1, std::uint64_t{1} << 62));
    return std::max<std::int64_t>(0, std::min(serials, macs));
}

Result<std::string> FormatSerial(const std::string& format, std::int64_t number) {
    try {
        return fmt::format(fmt::runtime(format), number);
    } catch (const fmt::format_error& error) {
        return Failure{std::string("the serial format '") + format + "': " + error.what()};
    }
}

Result<std::uint64_t> ParseMac(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
            digits += c;
        } else if (c != ':' && c != '-') {
            digits.clear();
            break;
        }
    }
    if (digits.size() != 12) {
        std::string reason = "'";
        reason.append(text).append("' is not a MAC address (xx:xx:xx:xx:xx:xx)");
        return Failure{reason};
    }
    return std::stoull(digits, nullptr, 16);
}

std::string MacText(std::uint64_t mac) {
    char text[20];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x",
                  static_cast<unsigned>(mac >> 40 & 0xFF), static_cast<unsigned>(mac >> 32 & 0xFF),
                  static_cast<unsigned>(mac >> 24 & 0xFF), static_cast<unsigned>(mac >> 16 & 0xFF),
                  static_cast<unsigned>(mac >> 8 & 0xFF), static_cast<unsigned>(mac & 0xFF));
    return text;
}

std::string Identity::serialHex() const {
    return platform::LowerHex(serial.data(), serial.size());
}

Result<Identity> IdentityAt(const PoolSpec& pool, std::int64_t index) {
    const auto serial = FormatSerial(pool.serialFormat, pool.first + index);
    if (!serial) {
        return Failure{serial.reason()};
    }
    return Identity{pool.name, index, *serial, pool.macFirst + static_cast<std::uint64_t>(index)};
}

}  // namespace veldmark::store

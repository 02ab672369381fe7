// Making and printing identity records for the bench.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "device/BoardLayout.h"
#include "flash/IdentityText.h"

namespace veldmark::bench {

using Record = std::array<std::uint8_t, layout::kSystemDataSize>;
using MacAddress = std::array<std::uint8_t, layout::kMacAddressSize>;

// "02:56:4d:00:00:01" (":" or "-" between the six bytes); nothing when malformed.
// A MAC written as the whole program takes one (platform::ParseMac), as its six bytes.
std::optional<MacAddress> ParseMac(const std::string& text);

// A record with the serial number's text (up to 8 bytes, NUL-padded) and the MAC address; the
// bytes the program carries unchanged are left erased.
Record MakeRecord(const std::string& serial, const MacAddress& mac);

}  // namespace veldmark::bench

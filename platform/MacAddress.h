// A MAC address written by a person or a program, read one way everywhere: six pairs of hex
// digits joined by ':', '-' or ' ' (one of them throughout), three groups of four joined by '.',
// or twelve hex digits alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace veldmark::platform {

// The address as a 48-bit number; refused with what was given and the spellings taken.
Result<std::uint64_t> ParseMac(std::string_view text);

// xx:xx:xx:xx:xx:xx, lower case: as the store keeps it and every output shows it.
std::string MacText(std::uint64_t mac);

// The spellings ParseMac takes, for messages.
inline constexpr const char* kMacSpellings =
    "02:56:4d:00:00:01, 02-56-4d-00-00-01, 02 56 4d 00 00 01, 0256.4d00.0001 or 02564d000001";

}  // namespace veldmark::platform

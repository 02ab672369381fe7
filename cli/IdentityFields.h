// The identity record's serial number and MAC address as the JSON objects of boards --long and
// identity give them.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

namespace veldmark::cli {

nlohmann::ordered_json IdentityFields(const std::uint8_t* record);

}  // namespace veldmark::cli

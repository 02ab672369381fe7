/*
 * Turns a raw identity record into one JSON object; the checks return 0 for a good value, which
 * becomes true in the flags.
 */
#include "cli/IdentityFields.h"

#include "flash/IdentityText.h"
#include "flash/SystemData.h"

namespace veldmark::cli {

nlohmann::ordered_json IdentityFields(const std::uint8_t* record) {
    return {{"serial", SerialHex(record)},
            {"serial_text", SerialPrintable(record)},
            {"serial_valid", CheckSerialNumber(record) == 0},
            {"mac", FormatMac(record)},
            {"mac_valid", CheckMacAddress(record) == 0}};
}

}  // namespace veldmark::cli

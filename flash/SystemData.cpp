#include "flash/SystemData.h"

#include <algorithm>

#include "flash/BoardLayout.h"

namespace veldmark {

namespace {

bool AllBytesAre(const std::uint8_t* first, std::uint32_t count, std::uint8_t value) {
    return std::all_of(first, first + count, [value](std::uint8_t b) { return b == value; });
}

}  // namespace

std::int32_t CheckSerialNumber(const std::uint8_t* record) {
    const std::uint8_t* serial = record + layout::kSerialNumberOffset;
    if (AllBytesAre(serial, layout::kSerialNumberSize, 0xFF) ||
        AllBytesAre(serial, layout::kSerialNumberSize, 0x00)) {
        return -1;
    }
    return 0;
}

std::int32_t CheckMacAddress(const std::uint8_t* record) {
    const std::uint8_t* mac = record + layout::kMacAddressOffset;
    constexpr std::uint8_t kGroupBit = 0x01;
    if (AllBytesAre(mac, layout::kMacAddressSize, 0xFF) ||
        AllBytesAre(mac, layout::kMacAddressSize, 0x00) || (mac[0] & kGroupBit) != 0) {
        return -1;
    }
    return 0;
}

}  // namespace veldmark

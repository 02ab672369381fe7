/*
 * Checks which serial numbers and MAC addresses in a 256-byte identity record count as valid. Each
 * case is laid into a record at the offsets the two checks read, and the results are compared with
 * 0 for valid and -1 for invalid.
 */
#include "flash/SystemData.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace veldmark {
namespace {

TEST(SystemData, SerialAndMacValidity) {
    struct Case {
        std::vector<std::uint8_t> serial;
        std::vector<std::uint8_t> mac;
        bool serialValid;
        bool macValid;
    };
    // All 0xFF or all zero is invalid, but one differing byte is enough for a valid serial number.
    // A MAC address starting with 0x01 has the multicast bit set and is refused, while 0x02 and
    // 0x00 have it clear.
    const Case cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         false,
         false},
        {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, false, false},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, {0x02, 0, 0, 0, 0, 0x01}, true, true},
        {{'V', 'M', '0', '0', '0', '0', '0', '1'},
         {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01},
         true,
         false},
        {{0, 0, 0, 0, 0, 0, 0, 1}, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, true, true},
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 256> record;
        record.fill(0xA5);  // bytes beyond the two fields play no part
        std::copy(c.serial.begin(), c.serial.end(), record.begin());
        // The MAC address starts at offset 32, the serial number at 0.
        std::copy(c.mac.begin(), c.mac.end(), record.begin() + 32);
        EXPECT_EQ(CheckSerialNumber(record.data()), c.serialValid ? 0 : -1)
            << "serial " << int(c.serial[0]) << ".." << int(c.serial[7]);
        EXPECT_EQ(CheckMacAddress(record.data()), c.macValid ? 0 : -1)
            << "MAC " << int(c.mac[0]) << ".." << int(c.mac[5]);
    }
}

}  // namespace
}  // namespace veldmark

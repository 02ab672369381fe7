/*
 * Tests a new pool's settings in turn and returns the first failure as a message. Serial numbers
 * are tried at a few numbers instead of the whole range: the first shows the format's fixed
 * characters, and those from LengthChanges show where the length can change. The order of the
 * checks matters: the length is known before a serial number is copied, and the MAC range's
 * direction before its ends are taken as bounds.
 */
#include "session/PoolChecks.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include "device/BoardLayout.h"
#include "flash/SystemData.h"
#include "platform/TextUtil.h"

namespace veldmark {

namespace {

constexpr std::size_t kMaxPoolName = 64;
constexpr std::uint64_t kLastMac = 0xFFFFFFFFFFFF;

// The numbers of the range where a serial number's length can change: its ends, and each side
// of every power of the bases a format can write a number in. A format's text grows only where
// its number gains a digit.
std::set<std::int64_t> LengthChanges(std::int64_t first, std::int64_t last) {
    std::set<std::int64_t> numbers = {first, last};
    for (const std::int64_t base : {2, 8, 10, 16}) {
        // A range of 5 to 120 gains 9, 10, 99 and 100 from base 10, while 0 and 1 fall outside it.
        // The set drops numbers that several bases share, such as 15 and 16.
        for (std::int64_t power = 1; power <= last && power > 0; power *= base) {
            for (const std::int64_t near : {power - 1, power}) {
                if (near >= first && near <= last) {
                    numbers.insert(near);
                }
            }
            // Leaves before the multiplication would pass last: with last near the type's maximum,
            // power *= base would overflow, which is undefined for a signed number.
            if (power > last / base) {
                break;
            }
        }
    }
    return numbers;
}

}  // namespace

Result<void> CheckPool(const store::PoolSpec& pool) {
    if (pool.name.empty() || pool.name.size() > kMaxPoolName ||
        !std::all_of(pool.name.begin(), pool.name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '.' || c == '_' || c == '-';
        })) {
        return Failure{"a pool's name is 1 to 64 letters, digits, '.', '_' and '-'"};
    }
    if (pool.first < 0 || pool.last < pool.first) {
        return Failure{"--first " + std::to_string(pool.first) + " and --last " +
                       std::to_string(pool.last) +
                       ": the counter runs from --first to --last, 0 or more, first no higher"};
    }
    const auto firstSerial = store::FormatSerial(pool.serialFormat, pool.first);
    if (!firstSerial) {
        return firstSerial.failure();
    }
    // What the format writes besides the number is in every serial number it makes.
    if (const auto odd = std::find_if(firstSerial->begin(), firstSerial->end(),
                                      [](char c) { return !platform::IsPrintableAscii(c); });
        odd != firstSerial->end()) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned char>(*odd));
        return Failure{"the serial format makes serial numbers with byte " + std::string(byte) +
                       ", which is not printable ASCII"};
    }
    // A pool of one number may have a format without a number in it. Otherwise the first two
    // serial numbers must differ; a second one that cannot be made counts as the same and is
    // refused here too. first + 1 cannot overflow, since last is higher.
    if (pool.first != pool.last &&
        store::FormatSerial(pool.serialFormat, pool.first + 1).value_or(*firstSerial) ==
            *firstSerial) {
        return Failure{"the serial format '" + pool.serialFormat +
                       "' makes one serial number of every number (give it one {})"};
    }
    for (const std::int64_t number : LengthChanges(pool.first, pool.last)) {
        const auto serial = store::FormatSerial(pool.serialFormat, number);
        if (!serial) {
            return serial.failure();
        }
        if (serial->size() != layout::kSerialNumberSize) {
            return Failure{"the serial format '" + pool.serialFormat + "' makes '" + *serial +
                           "' of " + std::to_string(number) + ": " +
                           std::to_string(serial->size()) + " bytes, not 8"};
        }
        // The serial test takes a record, so the serial number is put in its place in an empty
        // one; the size check above keeps the copy within its field.
        std::array<std::uint8_t, layout::kSystemDataSize> record{};
        std::copy(serial->begin(), serial->end(), record.begin() + layout::kSerialNumberOffset);
        if (CheckSerialNumber(record.data()) != 0) {
            return Failure{"the serial format '" + pool.serialFormat + "' makes " +
                           std::to_string(number) + " a serial number the jobs take as none"};
        }
    }
    if (pool.macLast < pool.macFirst) {
        return Failure{"the MAC range " + store::MacText(pool.macFirst) + " to " +
                       store::MacText(pool.macLast) +
                       " is reversed: its last address comes before its first (a range never "
                       "runs past ff:ff:ff:ff:ff:ff)"};
    }
    // With the order checked above, a last address within 48 bits bounds the first too, so the
    // shift by 40 below leaves just the first octet.
    if (pool.macLast > kLastMac) {
        return Failure{"a MAC address is 48 bits"};
    }
    // The group bit is the first octet's lowest: a range whose first octet changes holds an
    // odd one.
    if ((pool.macFirst >> 40 & 1) != 0 || (pool.macFirst >> 40) != (pool.macLast >> 40)) {
        return Failure{"the MAC range " + store::MacText(pool.macFirst) + " to " +
                       store::MacText(pool.macLast) +
                       " holds group (multicast) addresses: its first octet must stay one even "
                       "number"};
    }
    // Zero passes the group test, its first octet being even, and in an ascending range it can
    // only be the first address.
    if (pool.macFirst == 0 || pool.macLast == kLastMac) {
        return Failure{"the MAC range holds " +
                       std::string(pool.macFirst == 0 ? "00:00:00:00:00:00" : "ff:ff:ff:ff:ff:ff") +
                       ", which the jobs take as no MAC"};
    }
    return {};
}

}  // namespace veldmark

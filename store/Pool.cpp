/*
 * Works out what a pool issues from its spec alone, with no store access. PoolSize sets the length
 * that the serial and MAC ranges share, and the last-issued, membership and index functions build
 * on it. IdentityAt turns an index into a serial and MAC; IndexOfSerial and IndexOfMac go the
 * other way. The serial lookups compare texts, so they need a format whose texts sort in counter
 * order.
 */
#include "store/Pool.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "platform/TextUtil.h"

namespace veldmark::store {

std::int64_t PoolSize(const PoolSpec& pool) {
    const std::int64_t serials = pool.last - pool.first + 1;
    // The cap at 2^62 keeps the unsigned count within what the signed cast can hold.
    const auto macs = static_cast<std::int64_t>(
        std::min<std::uint64_t>(pool.macLast - pool.macFirst + 1, std::uint64_t{1} << 62));
    return std::max<std::int64_t>(0, std::min(serials, macs));
}

Result<std::string> FormatSerial(const std::string& format, std::int64_t number) {
    try {
        // The format is data, so fmt::runtime defers its check to this call, and a bad one throws.
        return fmt::format(fmt::runtime(format), number);
    } catch (const fmt::format_error& error) {
        return Failure{std::string("the serial format '") + format + "': " + error.what()};
    }
}

std::int64_t LastIssuedNumber(const PoolSpec& pool) {
    return pool.first + PoolSize(pool) - 1;
}

std::uint64_t LastIssuedMac(const PoolSpec& pool) {
    return pool.macFirst + static_cast<std::uint64_t>(PoolSize(pool)) - 1;
}

bool SerialInPool(const PoolSpec& pool, const std::string& serial) {
    // A format's serial numbers are all 8 bytes and rise with its counter.
    const auto first = FormatSerial(pool.serialFormat, pool.first);
    const auto last = FormatSerial(pool.serialFormat, LastIssuedNumber(pool));
    return PoolSize(pool) > 0 && first && last && *first <= serial && serial <= *last;
}

bool MacInPool(const PoolSpec& pool, std::uint64_t mac) {
    // The size test matters for an empty pool with macFirst 0, where LastIssuedMac would wrap
    // round to the largest number and admit any MAC.
    return PoolSize(pool) > 0 && pool.macFirst <= mac && mac <= LastIssuedMac(pool);
}

std::optional<std::int64_t> IndexOfSerial(const PoolSpec& pool, const std::string& serial) {
    if (!SerialInPool(pool, serial)) {
        return std::nullopt;
    }
    // Binary search by formatting the middle counter. Lying between the end texts is not enough:
    // with "AB{:06}" from 1 to 100, "AB00000x" sorts inside the range but no counter makes it, so
    // the search ends empty.
    std::int64_t low = 0, high = PoolSize(pool) - 1;
    while (low <= high) {
        const std::int64_t middle = low + (high - low) / 2;
        const auto made = FormatSerial(pool.serialFormat, pool.first + middle);
        if (!made) {
            return std::nullopt;
        }
        if (*made == serial) {
            return middle;
        }
        (*made < serial ? low : high) = *made < serial ? middle + 1 : middle - 1;
    }
    return std::nullopt;
}

std::optional<std::int64_t> IndexOfMac(const PoolSpec& pool, std::uint64_t mac) {
    if (!MacInPool(pool, mac)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(mac - pool.macFirst);
}

std::string Identity::serialHex() const {
    return platform::LowerHex(serial.data(), serial.size());
}

// The caller keeps index within 0 to PoolSize - 1; it is not checked here.
Result<Identity> IdentityAt(const PoolSpec& pool, std::int64_t index) {
    const auto serial = FormatSerial(pool.serialFormat, pool.first + index);
    if (!serial) {
        return serial.failure();
    }
    return Identity{pool.name, index, *serial, pool.macFirst + static_cast<std::uint64_t>(index)};
}

// A new state must join this list too, or its text reads back as unknown and StoredLedgerState
// takes it as voided.
std::optional<LedgerState> LedgerStateOf(std::string_view text) {
    for (const LedgerState state :
         {LedgerState::Reserved, LedgerState::Committed, LedgerState::Released, LedgerState::Voided,
          LedgerState::Retired}) {
        if (LedgerStateText(state) == text) {
            return state;
        }
    }
    return std::nullopt;
}

}  // namespace veldmark::store

// A pool of identities for new boards: serial numbers made by a format from a counter's range,
// MAC addresses from a range, paired by their place in the pool (the pool holds as many as the
// shorter range). And the identities as the ledger keeps them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/MacAddress.h"
#include "platform/Result.h"

namespace veldmark::store {

struct PoolSpec {
    std::string name;
    std::string serialFormat;  // std::format syntax, the counter its one integer argument
    std::int64_t first = 0;    // the counter's range, both ends included
    std::int64_t last = 0;
    std::uint64_t macFirst = 0;  // the MAC range as 48-bit numbers, both ends included
    std::uint64_t macLast = 0;
    // How many identities the pool steps past, voided, when it first issues on a server that is
    // not the one it last issued on (a standby promoted, a server restored): the ones issued in
    // what the old server never passed on.
    std::int64_t failoverMargin = kDefaultFailoverMargin;
    static constexpr std::int64_t kDefaultFailoverMargin = 100;
};

// How many identities the pool holds: its serial numbers or its MACs, the fewer.
std::int64_t PoolSize(const PoolSpec& pool);

// The serial number the format makes of number, or why it makes none.
Result<std::string> FormatSerial(const std::string& format, std::int64_t number);

using platform::MacText;
using platform::ParseMac;

// The pool's last counter number and last MAC that it issues: a range longer than the other is
// cut to the other's length.
std::int64_t LastIssuedNumber(const PoolSpec& pool);
std::uint64_t LastIssuedMac(const PoolSpec& pool);

// Whether a serial number (its 8 bytes) or a MAC lies within what the pool issues; the place at
// which the pool issues it, when it does.
bool SerialInPool(const PoolSpec& pool, const std::string& serial);
bool MacInPool(const PoolSpec& pool, std::uint64_t mac);
std::optional<std::int64_t> IndexOfSerial(const PoolSpec& pool, const std::string& serial);
std::optional<std::int64_t> IndexOfMac(const PoolSpec& pool, std::uint64_t mac);

// The identity at index of the pool: its serial number's 8 bytes and its MAC.
struct Identity {
    std::string pool;
    std::int64_t index = 0;
    std::string serial;  // the 8 bytes as they go into the record
    std::uint64_t mac = 0;

    std::string serialHex() const;
    std::string macText() const { return MacText(mac); }
};
Result<Identity> IdentityAt(const PoolSpec& pool, std::int64_t index);

// A ledger state: reserved (taken for a write under way), committed (on a board, read back),
// released (the write never began: it may be issued again), voided (the write began and was not
// proven: never issued again), retired (replaced by rework: never issued again).
enum class LedgerState { Reserved, Committed, Released, Voided, Retired };
// Its one text, as the store's rows and the program's output give it.
constexpr std::string_view LedgerStateText(LedgerState state) {
    switch (state) {
        case LedgerState::Reserved:
            return "reserved";
        case LedgerState::Committed:
            return "committed";
        case LedgerState::Released:
            return "released";
        case LedgerState::Voided:
            return "voided";
        case LedgerState::Retired:
            return "retired";
    }
    return "";
}
// The state a store's text names; nothing for a text this program does not know.
std::optional<LedgerState> LedgerStateOf(std::string_view text);
// The state of an entry as the store holds it: one this program does not know (a later
// version's) is taken as voided, an identity never issued again.
inline LedgerState StoredLedgerState(std::string_view text) {
    return LedgerStateOf(text).value_or(LedgerState::Voided);
}
// The reason of an entry the ledger did not issue but found on a board.
inline constexpr const char* kFoundReason = "found on a board";

// What the ledger holds of a pool.
struct PoolStatus {
    PoolSpec spec;
    std::int64_t size = 0;
    std::int64_t free = 0;  // never issued, and released
    std::int64_t reserved = 0;
    std::int64_t committed = 0;
    std::int64_t voided = 0;
    std::int64_t retired = 0;
    std::optional<Identity> next;  // the identity the next reservation takes
};

}  // namespace veldmark::store

// The identity pools: added (refused where they could meet another), found by name, and counted
// with what their ledger holds.
#include <set>

#include "platform/TextUtil.h"
#include "store/PoolRows.h"
#include "store/RecordStore.h"

namespace veldmark::store {

// Reads by position, so it depends on the order of kPoolColumns. Columns 6 and 7, size and
// next_index, are no part of the spec and are skipped; PoolStatuses reads them from the row
// itself.
PoolSpec PoolOf(const SqlRow& row) {
    return {AsText(row[0]),
            AsText(row[1]),
            AsInt(row[2]),
            AsInt(row[3]),
            static_cast<std::uint64_t>(AsInt(row[4])),
            static_cast<std::uint64_t>(AsInt(row[5])),
            AsInt(row[8])};
}

// The order is that of kPoolRangeColumns. The high ends are the last values issued, not the last
// configured: numbers 1 to 100 with only 40 MACs give the serial number of 40 as serial_high.
std::vector<SqlValue> PoolRangeValues(const PoolSpec& pool) {
    const auto hex = [](const Result<std::string>& serial) -> SqlValue {
        // Where the format makes no serial number the column gets a default SqlValue in place of
        // hex; the ledger's writes test serial_low for NULL before they compare with it.
        if (!serial) {
            return {};
        }
        return platform::LowerHex(serial->data(), serial->size());
    };
    return {hex(FormatSerial(pool.serialFormat, pool.first)),
            hex(FormatSerial(pool.serialFormat, LastIssuedNumber(pool))), MacText(pool.macFirst),
            MacText(LastIssuedMac(pool))};
}

namespace {

// Two pools' serial numbers can meet when the ranges of the texts they issue do (every serial
// number is 8 bytes, and a format's texts rise with its counter); their MACs when the ranges they
// issue do (a range longer than the pool's other is cut to its length).
std::string Overlap(const PoolSpec& a, const PoolSpec& b) {
    // The ends are compared as finished texts, since two pools may use different formats and their
    // bare counters would say nothing about each other.
    const auto aFirst = FormatSerial(a.serialFormat, a.first);
    const auto aLast = FormatSerial(a.serialFormat, LastIssuedNumber(a));
    const auto bFirst = FormatSerial(b.serialFormat, b.first);
    const auto bLast = FormatSerial(b.serialFormat, LastIssuedNumber(b));
    // Two ranges with both ends included meet when each starts no later than the other ends:
    // A0000001 to A0000050 meets A0000050 to A0000090 by the one they share. If any of the four
    // ends can't be formatted, only the MACs are compared.
    if (aFirst && aLast && bFirst && bLast && *aFirst <= *bLast && *bFirst <= *aLast) {
        return "its serial numbers " + *aFirst + " to " + *aLast + " meet pool " + b.name + "'s, " +
               *bFirst + " to " + *bLast;
    }
    if (a.macFirst <= LastIssuedMac(b) && b.macFirst <= LastIssuedMac(a)) {
        return "its MACs " + MacText(a.macFirst) + " to " + MacText(LastIssuedMac(a)) +
               " meet pool " + b.name + "'s, " + MacText(b.macFirst) + " to " +
               MacText(LastIssuedMac(b));
    }
    return "";
}

// The places of a pool that ledger entries from outside it (found on boards, or retired from
// elsewhere) hold: never issued.
std::set<std::int64_t> HeldPlaces(const PoolSpec& pool, const SqlRows& outside) {
    // A set, because both halves of one entry may point at the same place: a serial number and MAC
    // both at place 7 hold one place, while a serial number at 7 and a MAC at 9 hold two. A half
    // that can't be read or lies outside the pool holds none.
    std::set<std::int64_t> held;
    for (const SqlRow& row : outside) {
        if (const auto serial = platform::BytesOfHex(AsText(row[0]))) {
            if (const auto index = IndexOfSerial(pool, *serial)) {
                held.insert(*index);
            }
        }
        if (const auto mac = ParseMac(AsText(row[1]))) {
            if (const auto index = IndexOfMac(pool, *mac)) {
                held.insert(*index);
            }
        }
    }
    return held;
}

}  // namespace

// The reading of the other pools, the insert and the taking in of seen identities share one
// InTransaction call, so the new pool is compared with the others in the same transaction that
// adds it.
Result<void> RecordStore::AddPool(const PoolSpec& pool) {
    return Opened([&]() -> Result<void> {
        return InTransaction([&]() -> Result<void> {
            const auto pools =
                connection_->Run(std::string("SELECT ") + kPoolColumns + " FROM pools");
            if (!pools) {
                return pools.failure();
            }
            for (const SqlRow& row : *pools) {
                const PoolSpec other = PoolOf(row);
                if (other.name == pool.name) {
                    return Failure{"there is a pool " + pool.name + " already"};
                }
                if (const std::string overlap = Overlap(pool, other); !overlap.empty()) {
                    return Failure{overlap};
                }
            }
            // The order must match the INSERT below: seven values up to size, then next_index as a
            // literal 0 that takes no value, then failover_margin, created_at and the four range
            // columns, 13 values in all. The MACs are 48-bit numbers, so the cast to a signed
            // 64-bit integer loses nothing and PoolOf can cast them back.
            std::vector<SqlValue> values = {pool.name,
                                            pool.serialFormat,
                                            pool.first,
                                            pool.last,
                                            static_cast<std::int64_t>(pool.macFirst),
                                            static_cast<std::int64_t>(pool.macLast),
                                            PoolSize(pool),
                                            pool.failoverMargin,
                                            NowUtc()};
            const auto ranges = PoolRangeValues(pool);
            values.insert(values.end(), ranges.begin(), ranges.end());
            const auto added = connection_->Run(
                std::string("INSERT INTO pools (") + kPoolColumns + ", created_at, " +
                    kPoolRangeColumns + ") VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?)",
                values);
            if (!added) {
                return added.failure();
            }
            // Comes after the insert because kEnterFound draws its row from the pools table and
            // enters nothing for a pool that isn't there yet.
            return TakeInSeenIdentities(pool);
        });
    });
}

Result<void> RecordStore::TakeInSeenIdentities(const PoolSpec& pool) {
    // The identities jobs already saw on boards within the new pool's ranges, newest first: each
    // is the ledger's as found on the board that last carried it.
    const auto first = FormatSerial(pool.serialFormat, pool.first);
    const auto last = FormatSerial(pool.serialFormat, LastIssuedNumber(pool));
    // Without both ends there is no serial range to ask for; the pool is then added with nothing
    // taken in.
    if (!first || !last) {
        return {};
    }
    // Both halves must have been read as valid, but one of them within the new pool's range is
    // enough to bring the pair in.
    const auto seen = connection_->Run(
        "SELECT i.serial_hex, i.mac, j.job_id, j.station, j.host, j.process_id, j.process_start, "
        "j.board FROM job_identities i JOIN jobs j ON j.job_id = i.job_id WHERE i.serial_valid = "
        "1 AND i.mac_valid = 1 AND (i.serial_key BETWEEN ? AND ? OR i.mac BETWEEN ? AND ?) ORDER "
        "BY j.stored_at DESC",
        {Blob{*first}, Blob{*last}, MacText(pool.macFirst), MacText(LastIssuedMac(pool))});
    if (!seen) {
        return seen.failure();
    }
    std::set<std::pair<std::string, std::string>> done;
    for (const SqlRow& row : *seen) {
        const std::string serialHex = AsText(row[0]);
        const std::string mac = AsText(row[1]);
        // The rows come newest first, so the first sight of a pair is its latest job and older
        // ones are passed over. The key is the whole pair: the same serial number with another MAC
        // is handled on its own.
        if (!done.insert({serialHex, mac}).second) {
            continue;
        }
        // Columns 2 to 7 of the query above, in the order it selects them.
        const LedgerTag tag{AsText(row[2]), AsText(row[3]), AsText(row[4]),
                            ProcessTag{AsInt(row[5]), AsText(row[6])},
                            static_cast<std::int32_t>(AsInt(row[7]))};
        if (auto sighting = SeeIdentityHere(serialHex, mac, tag, {pool}); !sighting) {
            return sighting.failure();
        }
    }
    return {};
}

Result<PoolSpec> RecordStore::FindPool(const std::string& name) {
    return Opened([&]() -> Result<PoolSpec> { return PoolNamed(name); });
}

// Uses connection_ directly, without Opened, so it is for callers that already have the store
// open; FindPool is the way in from outside.
Result<PoolSpec> RecordStore::PoolNamed(const std::string& name) {
    const auto found = connection_->Run(
        std::string("SELECT ") + kPoolColumns + " FROM pools WHERE name = ?", {name});
    if (!found) {
        return found.failure();
    }
    if (found->empty()) {
        return Failure{"there is no pool " + name + PoolsThere()};
    }
    return PoolOf(found->front());
}

Result<std::vector<PoolStatus>> RecordStore::PoolStatuses(const std::optional<std::string>& name) {
    return Opened([&]() -> Result<std::vector<PoolStatus>> {
        const auto pools =
            name
                ? connection_->Run(
                      std::string("SELECT ") + kPoolColumns + " FROM pools WHERE name = ?", {*name})
                : connection_->Run(std::string("SELECT ") + kPoolColumns +
                                   " FROM pools ORDER BY name");
        if (!pools) {
            return pools.failure();
        }
        // Only a name that was asked for can be missing; with no name given, a store without pools
        // yields an empty list.
        if (name && pools->empty()) {
            return Failure{"there is no pool " + *name + PoolsThere()};
        }
        // Entries no pool issued (found on boards, retired from elsewhere) hold places of a pool
        // too.
        const auto outside =
            connection_->Run("SELECT serial_hex, mac FROM identities WHERE pool_index IS NULL");
        if (!outside) {
            return outside.failure();
        }
        std::vector<PoolStatus> statuses;
        for (const SqlRow& row : *pools) {
            PoolStatus status;
            status.spec = PoolOf(row);
            status.size = AsInt(row[6]);
            const std::int64_t nextIndex = AsInt(row[7]);
            const std::set<std::int64_t> held = HeldPlaces(status.spec, *outside);
            // Held places below nextIndex are already behind the pool and must not be taken off
            // twice. With size 100, nextIndex 40 and places 10, 45 and 60 held, two lie ahead and
            // 100 - 40 - 2 = 58 were never issued.
            const auto heldAhead = std::count_if(
                held.begin(), held.end(), [&](std::int64_t index) { return index >= nextIndex; });
            const std::int64_t neverIssued = status.size - nextIndex - heldAhead;
            // Counts by the pool's name, so entries found on boards and entered under this pool
            // are included though they have no pool_index.
            const auto states = connection_->Run(
                "SELECT state, COUNT(*) FROM identities WHERE pool = ? GROUP BY state",
                {status.spec.name});
            if (!states) {
                return states.failure();
            }
            std::int64_t released = 0;
            for (const SqlRow& state : *states) {
                const std::int64_t count = AsInt(state[1]);
                // A state text this program does not know is counted as voided, so it never adds
                // to the free ones.
                switch (StoredLedgerState(AsText(state[0]))) {
                    case LedgerState::Reserved:
                        status.reserved += count;
                        break;
                    case LedgerState::Committed:
                        status.committed += count;
                        break;
                    case LedgerState::Released:
                        released += count;
                        break;
                    case LedgerState::Voided:
                        status.voided += count;
                        break;
                    case LedgerState::Retired:
                        status.retired += count;
                        break;
                }
            }
            // With 58 never issued and 5 released, 63 are free.
            status.free = neverIssued + released;
            // A released identity is offered before one never issued, the lowest place first, the
            // order in which kTakeReleased picks. MIN returns a row even when nothing matches,
            // with NULL in it, hence the IsNull test.
            const auto again = connection_->Run(
                "SELECT MIN(pool_index) FROM identities WHERE pool = ? AND state = ?",
                {status.spec.name, StateValue(LedgerState::Released)});
            if (again && !again->empty() && !IsNull(again->front()[0])) {
                status.next = IdentityAt(status.spec, AsInt(again->front()[0])).value();
            } else if (neverIssued > 0) {
                // Steps over held places: with nextIndex 40 and places 40 and 41 held, the next is
                // 42. The loop ends within the pool, as neverIssued > 0 means that at least one
                // place from nextIndex on is not held.
                std::int64_t index = nextIndex;
                while (held.contains(index)) {
                    ++index;
                }
                // If no identity can be made for the place, next stays empty and the counts are
                // still reported.
                if (auto next = IdentityAt(status.spec, index)) {
                    status.next = *next;
                }
            }
            statuses.push_back(std::move(status));
        }
        return statuses;
    });
}

// Ends a "there is no pool" message, hence the leading space. Like PoolNamed it needs the store
// already open.
std::string RecordStore::PoolsThere() {
    const auto names = connection_->Run("SELECT name FROM pools ORDER BY name");
    if (!names || names->empty()) {
        return " (the store has no pools: add one with veldmark-cli pool add)";
    }
    std::string list;
    for (const SqlRow& row : *names) {
        list += (list.empty() ? "" : ", ") + AsText(row[0]);
    }
    return " (the store's pools: " + list + ")";
}

}  // namespace veldmark::store

// A new board's identity from a pool, on both engines: a table of boards as they come (blank,
// valid, half valid, a group MAC, an identity the ledger holds as reserved...), each with the
// SPI bytes and the ledger it must leave; then every device call of the identity's write failing
// or the board unplugged there, each ending with the sector as it was or whole, the ledger saying
// which, and a re-run finishing the board with exactly one identity.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "session/JobSession.h"
#include "store/StoreLocation.h"
#include "tests/support/FlashFixture.h"
#include "tests/support/TestStores.h"

namespace veldmark {
namespace {

constexpr std::uint32_t kSector = 0xF000;
constexpr std::uint32_t kRecord = 0xFC00;

ProvisionRequest From(const std::string& pool) {
    ProvisionRequest request;
    request.pool = pool;
    return request;
}

ProvisionRequest Rework(const std::string& pool, const std::string& reason) {
    ProvisionRequest request = From(pool);
    request.replace = true;
    request.reason = reason;
    return request;
}

// The pool of the tests: three identities, VM000001 to VM000003 with 02:56:4d:00:00:00 to :02.
store::PoolSpec LinePool() {
    return {"line", "VM{:06}", 1, 3, 0x02564d000000, 0x02564d000002};
}

class Provisioning : public test::FlashFixture, public ::testing::WithParamInterface<test::Engine> {
  protected:
    Provisioning() {
        device.Restart();
        // The rest of the identity record's sector holds something of its own, to be kept.
        const auto around = Pattern(device::kSpiSectorSize, 91);
        std::copy(around.begin(), around.end(), device.spi.begin() + kSector);
        SetRecord("", 0);  // blank
    }

    void SetUp() override {
        if (!stores.available()) {
            GTEST_SKIP() << stores.whyNot();
        }
        db = stores.Make();
        ASSERT_TRUE(db->AddPool(LinePool()).ok());
        settings.path = (dir / "jobs.jsonl").string();
        settings.store.store = db.get();
        settings.store.required = true;
        settings.store.station = "station-a";
        settings.store.host = "host-a";
    }

    // The board's record: this serial number (8 bytes; "" for erased) and MAC (0 for erased),
    // its other bytes as the sector's pattern left them.
    void SetRecord(const std::string& serial, std::uint64_t mac) {
        auto at = device.spi.begin() + kRecord;
        std::fill_n(at, 8, 0xFF);
        std::copy(serial.begin(), serial.end(), at);
        for (int i = 0; i < 6; ++i) {
            at[32 + i] = mac == 0 ? 0xFF : static_cast<std::uint8_t>(mac >> (8 * (5 - i)));
        }
    }

    std::string Serial() const {
        return std::string(device.spi.begin() + kRecord, device.spi.begin() + kRecord + 8);
    }
    std::uint64_t Mac() const {
        std::uint64_t mac = 0;
        for (int i = 0; i < 6; ++i) {
            mac = mac << 8 | device.spi[kRecord + 32 + i];
        }
        return mac;
    }
    // The sector but the serial number's and the MAC's bytes.
    std::vector<std::uint8_t> SectorAround() const {
        std::vector<std::uint8_t> sector(device.spi.begin() + kSector,
                                         device.spi.begin() + kSector + device::kSpiSectorSize);
        std::fill_n(sector.begin() + (kRecord - kSector), 8, 0);
        std::fill_n(sector.begin() + (kRecord - kSector) + 32, 6, 0);
        return sector;
    }

    JobOutcome Provision(const ProvisionRequest& request = From("line")) {
        display = test::FakeDisplay{};
        JobSession session(device, display, "", settings);
        session.Provision(1, request);
        return session.outcome();
    }

    // The pool as it was made: no identity issued.
    // As a fresh line: no identity issued, and no job that saw one on a board (a released
    // identity a job saw on a board is never issued again).
    void EmptyLedger() {
        stores.Sql("DELETE FROM identities");
        stores.Sql("DELETE FROM job_identities");
        stores.Sql("UPDATE pools SET next_index = 0");
    }

    // The ledger's identities by state.
    std::map<std::string, int> Ledger() {
        const auto pools = db->PoolStatuses(std::string("line"));
        EXPECT_TRUE(pools.ok()) << pools.reason();
        const auto& pool = pools->front();
        std::map<std::string, int> states;
        for (const auto& [state, count] :
             {std::pair{"reserved", pool.reserved}, std::pair{"committed", pool.committed},
              std::pair{"voided", pool.voided}, std::pair{"retired", pool.retired}}) {
            if (count > 0) {
                states[state] = static_cast<int>(count);
            }
        }
        return states;
    }

    store::RecordStore::LedgerTag Tag(const std::string& job = "earlier") const {
        return {job, "station-a", "host-a", {1, "x"}, 1};
    }

    test::TestStore stores{GetParam()};
    std::unique_ptr<store::RecordStore> db;
    JobRecordSettings settings{"veldmark-cli", "9.9.9", "", {}};
};

TEST_P(Provisioning, EachBoardAsItComesEndsAsTheTableSays) {
    struct Case {
        const char* what;
        std::string serial;  // the board's record at the start ("" erased)
        std::uint64_t mac;
        std::function<void(store::RecordStore&)> ledger;  // the ledger before the job
        ProvisionRequest request;
        const char* action;  // "" when the job fails
        std::string serialAfter;
        std::uint64_t macAfter;
        std::map<std::string, int> ledgerAfter;
        bool warned;
        bool nothingRetired = false;  // rework that found no entry of this board to retire
    };
    const auto reserveFirst = [this](store::RecordStore& ledger) {
        ASSERT_TRUE(ledger.Reserve("line", Tag()).ok());
    };
    const auto useAll = [this](store::RecordStore& ledger) {
        for (int i = 0; i < 3; ++i) {
            const auto identity = ledger.Reserve("line", Tag());
            ASSERT_TRUE(identity.ok()) << identity.reason();
            ASSERT_TRUE(ledger.Settle(*identity, store::LedgerState::Committed, Tag()).ok());
        }
    };
    const std::uint64_t other = 0x02564d100001;
    const Case cases[] = {
        {"a blank record",
         "",
         0,
         {},
         From("line"),
         "provisioned",
         "VM000001",
         0x02564d000000,
         {{"committed", 1}},
         false},
        {"a valid record",
         "VM900001",
         other,
         {},
         From("line"),
         "kept",
         "VM900001",
         other,
         {},
         false},
        {"serial valid, MAC erased",
         "VM900001",
         0,
         {},
         From("line"),
         "provisioned",
         "VM000001",
         0x02564d000000,
         {{"committed", 1}},
         false},
        {"MAC valid, serial erased",
         "",
         other,
         {},
         From("line"),
         "provisioned",
         "VM000001",
         0x02564d000000,
         {{"committed", 1}},
         false},
        {"a group (multicast) MAC",
         "VM900001",
         0x03564d000001,
         {},
         From("line"),
         "provisioned",
         "VM000001",
         0x02564d000000,
         {{"committed", 1}},
         false},
        {"the pool used up",
         "",
         0,
         useAll,
         From("line"),
         "",
         std::string(8, '\xff'),
         0xFFFFFFFFFFFF,
         {{"committed", 3}},
         false},
        {"a pool that is not there",
         "",
         0,
         {},
         From("elsewhere"),
         "",
         std::string(8, '\xff'),
         0xFFFFFFFFFFFF,
         {},
         false},
        {"the ledger holds the board's identity as reserved",
         "VM000001",
         0x02564d000000,
         reserveFirst,
         From("line"),
         "reconciled",
         "VM000001",
         0x02564d000000,
         {{"committed", 1}},
         false},
        {"rework of the pool's own identity, new to the ledger",
         "VM000003",
         0x02564d000002,
         {},
         Rework("line", "its SPI flash was replaced"),
         "replaced",
         "VM000001",
         0x02564d000000,
         {{"committed", 1}, {"retired", 1}},
         false},
        {"rework of an identity of no pool: nothing retired",
         "VM900001",
         other,
         {},
         Rework("line", "its SPI flash was replaced"),
         "replaced",
         "VM000001",
         0x02564d000000,
         {{"committed", 1}},
         false,
         true},
        {"rework of an identity the ledger has on another board: that entry stays",
         "VM000001",
         0x02564d000000,
         [this](store::RecordStore& ledger) {
             auto onBoard2 = Tag();
             onBoard2.board = 2;
             const auto identity = ledger.Reserve("line", onBoard2);
             ASSERT_TRUE(identity.ok()) << identity.reason();
             ASSERT_TRUE(ledger.Settle(*identity, store::LedgerState::Committed, onBoard2).ok());
         },
         Rework("line", "its SPI flash was replaced"),
         "replaced",
         "VM000002",
         0x02564d000001,
         {{"committed", 2}},
         false,
         true},
        {"a valid record within the pool that the ledger does not hold",
         "VM000002",
         0x02564d000001,
         {},
         From("line"),
         "kept",
         "VM000002",
         0x02564d000001,
         {{"committed", 1}},
         false},
        {"a valid record the ledger knows with another MAC",
         "VM000001",
         other,
         useAll,
         From("line"),
         "kept",
         "VM000001",
         other,
         {{"committed", 3}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyLedger();  // each case on a ledger of its own
        if (c.ledger) {
            c.ledger(*db);
        }
        SetRecord(c.serial, c.mac);
        device.Restart();
        const auto around = SectorAround();
        const JobOutcome outcome = Provision(c.request);
        EXPECT_EQ(outcome.completed, std::string(c.action) != "");
        if (outcome.identity) {
            EXPECT_EQ(outcome.identity->action, c.action);
            EXPECT_EQ(outcome.identity->duplicate(), c.warned);
            EXPECT_EQ(outcome.identity->nothingRetired, c.nothingRetired);
        } else {
            EXPECT_STREQ(c.action, "");
            ASSERT_EQ(display.errorIds.size(), 1u);
            EXPECT_EQ(display.errorIds[0], ids::kIdentityUnavailable);
        }
        EXPECT_EQ(Serial(), c.serialAfter.empty() ? std::string(8, '\xff') : c.serialAfter);
        EXPECT_EQ(Mac(), c.macAfter);
        EXPECT_EQ(SectorAround(), around) << "the rest of the record and its sector kept";
        EXPECT_EQ(Ledger(), c.ledgerAfter);
        if (std::string(c.action) == "replaced") {
            // The identity replaced: retired, never to be issued, where it was this board's;
            // else the ledger's entries of it as they were.
            const auto entries = db->LedgerFor(store::Identity{"", 0, c.serial, c.mac}.serialHex(),
                                               store::MacText(c.mac));
            ASSERT_TRUE(entries.ok()) << entries.reason();
            const bool ownEntry = !c.nothingRetired;
            ASSERT_EQ(entries->size(), c.ledger || ownEntry ? 1u : 0u);
            if (!entries->empty()) {
                EXPECT_EQ(store::LedgerStateText(entries->front().state),
                          ownEntry ? "retired" : "committed");
                EXPECT_EQ(entries->front().board, ownEntry ? 1 : 2);
            }
        }
    }
}

// The identity's write failing at each of its device calls, or the board unplugged there: the
// sector as it was or whole with the new record, the ledger saying which (released before the
// erase, voided from the erase until the read-back proves it, committed once it does), and a
// re-run finishing the board with exactly one identity, never the voided one.
TEST_P(Provisioning, AFaultAtAnyCallOfTheWriteLosesNoIdentityAndIssuesNoneTwice) {
    const auto before = std::vector<std::uint8_t>(device.spi.begin() + kSector,
                                                  device.spi.begin() + kSector + 0x1000);
    ASSERT_TRUE(Provision().completed);
    const auto written = std::vector<std::uint8_t>(device.spi.begin() + kSector,
                                                   device.spi.begin() + kSector + 0x1000);
    const std::vector<test::DeviceCall> clean = device.calls;
    ASSERT_GE(clean.size(), 8u);
    for (const bool unplug : {false, true}) {
        for (std::size_t k = 0; k < clean.size(); ++k) {
            const std::string& operation = clean[k].operation;
            SCOPED_TRACE((unplug ? "unplugged at call " : "failing call ") + std::to_string(k) +
                         " " + operation);
            EmptyLedger();
            std::copy(before.begin(), before.end(), device.spi.begin() + kSector);
            device.Restart();
            int ordinal = 0;
            for (std::size_t i = 0; i <= k; ++i) {
                ordinal += clean[i].operation == operation ? 1 : 0;
            }
            if (unplug) {
                device.UnplugAtCall(k);
            } else {
                device.FailCall(operation, ordinal);
            }
            Provision();
            const std::vector<std::uint8_t> sector(device.spi.begin() + kSector,
                                                   device.spi.begin() + kSector + 0x1000);
            const bool asItWas = sector == before;
            const bool whole = sector == written;
            EXPECT_TRUE(asItWas || whole) << "a sector half written";
            const auto ledger = Ledger();
            if (whole) {
                EXPECT_TRUE(ledger == (std::map<std::string, int>{{"committed", 1}}) ||
                            ledger == (std::map<std::string, int>{{"voided", 1}}))
                    << "on the board: committed, or voided until a job sees it there";
            } else {
                EXPECT_TRUE(ledger.empty() || ledger == (std::map<std::string, int>{{"voided", 1}}))
                    << "not on the board: released (free again), or voided";
            }
            // Plugged back in and run again: one identity on the board, committed.
            device.PlugBack();
            device.Restart();
            const JobOutcome again = Provision();
            ASSERT_TRUE(again.completed) << display.errors.size();
            const auto after = Ledger();
            EXPECT_EQ(after.count("committed") ? after.at("committed") : 0, 1) << "one identity";
            EXPECT_EQ(Serial(), ledger.count("voided") && !whole ? "VM000002" : "VM000001")
                << "a voided identity is never issued again";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothEngines, Provisioning,
                         ::testing::Values(test::Engine::Sqlite, test::Engine::Postgres),
                         [](const auto& info) { return test::EngineName(info.param); });

}  // namespace
}  // namespace veldmark

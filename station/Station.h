// A station: a fixture's heads, each given a recipe's job once for every board attached to it.
// It looks for attached boards with a short-lived probe about once a second and opens only its
// own heads' boards, each in a worker process of its own (started while its head is empty, so that
// boards put in at once do not wait for each other's start): first the board's own identity record
// read (a board that passed this recipe version already is done, and left alone), then its
// identity from the recipe's pool where it has none, then the recipe's job. Before each board
// every file of the recipe is checked against its digest.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "device/DeviceLibrary.h"
#include "platform/Result.h"
#include "session/JobRecord.h"
#include "session/ReadyWorkers.h"
#include "session/UnwrittenRows.h"
#include "station/Head.h"
#include "station/JoinedCheck.h"
#include "station/Recipe.h"
#include "store/Recipe.h"
#include "store/RecordStore.h"

namespace veldmark {
class BoardJobs;
}
namespace veldmark::station {
class StoreWatch;
}

namespace veldmark::station {

// How an attached board's run starts: by itself, or on the operator's start.
enum class StartMode { Auto, Button };

// A session's passes and fails (each board's last run counts once), and since when.
struct StationCounters {
    int passed = 0;
    int failed = 0;
    double hours = 0;  // since the station started

    double yield() const { return passed + failed > 0 ? double(passed) / (passed + failed) : 0; }
    double boardsPerHour() const { return hours > 0 ? (passed + failed) / hours : 0; }
};

// What a front end hears of the station, from its threads (calls may come from several at once).
class StationEvents {
  public:
    virtual ~StationEvents() = default;
    // A head's state, status text or progress changed.
    virtual void HeadChanged(const HeadView& head) = 0;
    // The station's own words: the store away and back, a probe that failed.
    virtual void Said(const std::string& text) = 0;
};

struct StationSetup {
    Recipe recipe;
    // The recipe as stored (version 0: a recipe file, its files' digests taken at start).
    store::StoredRecipe stored;
    std::vector<std::int32_t> heads;
    StartMode start = StartMode::Auto;
    std::string sdkFolder;
    // The jobs' record (the recipe named in it) and store; the store's ledger gives identities
    // and says which boards passed.
    JobRecordSettings record;
    store::RecordStore* store = nullptr;
    std::optional<std::string> storeUrl;  // for the workers that take identities
    // Where the rows the store could not take wait until it is back (none: not kept).
    std::string unwrittenPath;
    // Where the store's server history the station last saw is kept, so that a station started
    // after a failover gives the promoted server its job record too (none: kept in memory).
    std::string serverHistoryPath;
    std::string program;  // the workers' and probes' (this one where empty)
    std::chrono::milliseconds probeEvery{1000};
    std::chrono::milliseconds beatEvery{5000};  // the heartbeat's, while the store is there
    std::chrono::seconds silence{120};          // a worker quiet this long fails its board
};

class Station {
  public:
    Station(device::DeviceLibrary& library, StationSetup setup, StationEvents& events);
    // Waits for the heads still running.
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // The recipe's checks and its images read once, shown on checks: why the station cannot
    // start when they fail. Before Run.
    Result<void> Prepare(JobDisplay& checks);
    // The station's first heartbeat: refused where its name is another login's, which the store
    // says in words (a store away is no refusal: the station starts and waits for it). Before Run.
    Result<void> TakeName();

    // Looks for boards and runs them until stop gives true; then the running boards end at
    // their next safe point (stop is their stop request too) and Run returns once they have.
    void Run(const std::function<bool()>& stop);

    // The operator's start: every attached board's run (any mode). How many started.
    int StartAttached();
    // A done board run all the same, on the operator's word; refused for a head that is not
    // done.
    Result<void> Rerun(std::int32_t board);

    std::vector<HeadView> heads() const;
    StationCounters counters() const;

  private:
    struct HeadSlot;

    // A head's view as it is now.
    HeadView View(const HeadSlot& slot) const;
    // Waits for every head's run to end.
    void JoinHeads();
    // The station's row in the store, when one is due (stopped: its last). Tells the front end
    // when the store goes away and when it is back; false while it is away.
    bool Beat(bool stopped = false);
    // The store's server history, noted; where it changed since the last beat (a failover),
    // this station's job record is given to the store again, rows and identities.
    void CheckServerHistory();
    // The station's clock held to the store's: one off by more than a few seconds is told, and
    // the heartbeat's note says so.
    void CheckClock();
    // One look at the fixture: heads whose board came or went.
    void Look();
    // A head's run on its own thread; force: a done board written all the same.
    void Launch(HeadSlot& slot, bool force);
    void RunHead(HeadSlot& slot, bool force);
    // The head's view changed under lock: told to the front end.
    void Changed(HeadSlot& slot, const std::function<void(HeadView&)>& change);
    // The run's end: the head passed or failed, counted.
    void Ended(HeadSlot& slot, HeadState state, const std::string& reason);
    // The label of a board that passed, printed; what came of it, for its head and its row.
    std::string PrintBoardLabel(const std::string& jobId, const std::string& serialText,
                                const std::string& serialHex, const std::string& mac);
    // Rows the record store could not take and the disk could not keep either are held in
    // memory: while any are, no new board starts (a passed board's row is never lost to a full
    // disk), and the station says so once.
    void CheckRowsKept();
    // The row and record line of a board's visit that ended before any job of its own: result
    // refused (the station turned it away) or failed, with why and the identity it was seen with.
    void RecordWithoutJob(std::int32_t board, store::JobResult result, const std::string& reason,
                          const std::optional<store::IdentitySeen>& seen);
    // The reservations of a board's worker that died (crashed, killed, hung and ended) voided
    // now: whether its write began is not known. The store away: at the next start.
    void VoidReservationsOfGoneWorkers();
    // The version of the recipe the board of this serial passed, here or in the store, if it
    // did; -1 for a recipe file's pass of another session.
    Result<std::optional<std::int64_t>> PassedBefore(const std::string& serialHex);
    // The identity the head's board carries, noted: why it is a clone, where another board of
    // this station's heads or of the line's other stations carries it too. A board of this
    // station that carries it is flagged as well.
    std::optional<std::string> CarriedAlsoBy(std::int32_t board, const store::IdentitySeen& seen);
    // Why the head's board was found to be a clone by another board's run, where it was.
    std::optional<std::string> FlaggedAsClone(std::int32_t board);
    std::optional<store::IdentitySeen> CarriedNow(std::int32_t board);
    // The recipe as rows and labels name it: NAME@VERSION, or a recipe file's name.
    std::string RecipeText() const;

    device::DeviceLibrary& library_;
    StationSetup setup_;
    StationEvents& events_;
    std::unique_ptr<UnwrittenRows> unwritten_;
    std::optional<FlashJob> prepared_;
    std::shared_ptr<ReadyWorkers> ready_;  // a worker for each empty head, started by Look
    // The recipe's files against their digests, once for the boards that start together.
    JoinedCheck filesCheck_;
    std::function<bool()> stop_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();

    // Held while a head's view changes and the front end is told, which may ask for the views.
    mutable std::recursive_mutex mutex_;
    std::mutex launching_;  // one head's run started at a time, its last thread joined first
    std::map<std::int32_t, std::unique_ptr<HeadSlot>> slots_;
    std::set<std::string> passedHere_;  // serials that passed in this session
    // What each head's board carries, as its run read it or gave it, while it is in its head;
    // and the heads' boards that another board found to be clones.
    std::map<std::int32_t, store::IdentitySeen> carried_;
    std::map<std::int32_t, std::string> flaggedClones_;
    int passed_ = 0;
    int failed_ = 0;
    bool probeFailing_ = false;
    std::string startedAt_;
    std::chrono::steady_clock::time_point lastBeat_{};
    std::string awaySince_;      // the store's: when it went away; empty while it is there
    std::string nameHeld_;       // why the store refused the station's name, when it did
    std::string note_;           // the heartbeat's note
    std::string rowsAtRisk_;     // why no board starts: rows held that no file or store took
    std::string serverHistory_;  // the store's server history at the last beat
    std::string clockNote_;      // what the heartbeat says of the station's clock
    std::unique_ptr<StoreWatch> watch_;  // the store's calls that wait on a standby
    std::chrono::seconds clockOff_{0};
    std::atomic<bool> beatSoon_{false};  // a head's board told: the next look beats
};

}  // namespace veldmark::station

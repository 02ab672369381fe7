// The record store of a station, as a front end opens it before its jobs: the store the
// operator named, or the station's own SQLite file; this station's rows of programs that are
// gone marked abandoned.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "session/JobRecord.h"
#include "store/RecordStore.h"

namespace veldmark {

struct StationStore {
    std::unique_ptr<store::RecordStore> store;
    // Its URL in full (a password it holds too), for the boards' workers that use its ledger.
    std::string url;
    // For the job session: the store (or, named but unreadable, why there is none), whether it
    // was named, the station and its host. The front end adds onFailure.
    StoreSettings settings;
    // Said once it is opened: why it could not be, or how many of this station's rows of gone
    // programs became abandoned.
    std::string problem;
    int abandoned = 0;
    int completed = 0;  // rows of jobs that had ended, completed from their JSON-lines record
    int voided = 0;     // identities gone programs had reserved: never issued again
};

// The role a login must hold on a line's store for what a front end does, with the words that
// name what needs it ("pool add needs the veldmark_engineer role").
struct RoleNeed {
    store::StoreRole role;
    std::string what;
};

// What a front end opens the store for: its command, as the audit trail notes it, and the role
// its login must hold (none: nothing is checked). A store whose login does not hold it is not
// used at all: its problem says why, and a job refuses as for a store that is away.
struct StoreUse {
    std::string command;
    std::optional<RoleNeed> need;
};

// Whether the process a row or a reservation names is still running.
bool ProcessRunning(const store::ProcessTag& process);

// url: the store the operator named (an option, the environment or a settings file); none for
// the station's own file. station: the name it was given; none for the host's name. A row of a
// gone program whose job had reached its end (its line is in the station's JSON-lines record,
// recordPath) is completed from that line; the others become abandoned.
// A reader's store is never made nor brought up to date, and not swept where it may not be
// written.
StationStore OpenStationStore(const std::optional<std::string>& url,
                              const std::optional<std::string>& station,
                              const std::string& recordPath = DefaultJobRecordPath(),
                              store::StoreAccess access = store::StoreAccess::ReadWrite,
                              const StoreUse& use = {});

// The jobs a station's JSON-lines record holds from since on (UTC, as the store's times), given
// to the store again where it lacks them: each row completed or added whole (in the station's
// name), and the identity each board was left with told to the ledger, which then never issues
// it again. What a store needs after its server was replaced by one that lost some of what it
// had confirmed (a standby promoted).
struct Replayed {
    int rows = 0;        // record lines read back as rows
    int identities = 0;  // identities told to the ledger
};
Result<Replayed> ReplayJobRecord(store::RecordStore& store, const std::string& recordPath,
                                 const std::string& station, const std::string& host,
                                 const std::string& since);

}  // namespace veldmark

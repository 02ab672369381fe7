/*
 * Opens the record store a front end's jobs write to, and tidies what this station's gone programs
 * left in it. Opening resolves the location, makes and opens the store, checks the login's role,
 * then sweeps dead rows and voids dead reservations, and each early return leaves the reason in
 * the result's problem text where there is one. The JSON-lines job record is the second source of
 * truth: the sweep looks up single jobs in it, and a replay feeds its lines back into the store.
 */
#include "session/StationStore.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/Paths.h"
#include "platform/ProcessIdentity.h"
#include "platform/TextUtil.h"
#include "session/JobRows.h"
#include "store/StoreLocation.h"

namespace veldmark {

namespace {

// The line of the job record that carries jobId, as the store's row.
std::optional<store::JobRow> FinishedInRecord(const std::string& recordPath,
                                              const std::string& jobId) {
    std::ifstream in(platform::PathFromUtf8(recordPath), std::ios::binary);
    // The raw text search spares parsing every line; it matches only when the line has no space
    // after the colon. A record file that cannot be opened gives no lines, so the job counts as
    // not finished.
    const std::string key = "\"job_id\":\"" + jobId + "\"";
    for (std::string line; std::getline(in, line);) {
        if (line.find(key) == std::string::npos) {
            continue;
        }
        // With exceptions off, a line cut short parses to a discarded value instead of throwing,
        // and the search goes on to later lines.
        auto row = JobRowFromRecord(nlohmann::json::parse(line, nullptr, false));
        if (row) {
            return std::move(*row);
        }
    }
    return std::nullopt;
}

}  // namespace

bool ProcessRunning(const store::ProcessTag& process) {
    return platform::IsRunning({process.id, process.start});
}

Result<Replayed> ReplayJobRecord(store::RecordStore& store, const std::string& recordPath,
                                 const std::string& station, const std::string& host,
                                 const std::string& since) {
    std::ifstream in(platform::PathFromUtf8(recordPath), std::ios::binary);
    Replayed replayed;
    for (std::string line; std::getline(in, line);) {
        auto row = JobRowFromRecord(nlohmann::json::parse(line, nullptr, false));
        // Both times are compared as they stand, so since must be in the same form as the record's
        // start times.
        if (!row || row->startedAt < since) {
            continue;  // another program's line, one cut short, or older
        }
        if (row->jobId.empty()) {
            row->jobId = JobIdOfLine(line);
        }
        row->station = station;
        row->host = host;
        // The first failure ends the replay, and the counts so far are lost with it; rows already
        // given to the store are not taken back here.
        if (auto written = store.EndOrImport(*row); !written) {
            return written.failure();
        }
        // Counts lines the store accepted, whether or not they changed anything in it.
        ++replayed.rows;
        const auto& end = row->identityAtEnd;
        const bool passed = row->result == store::JobResultText(store::JobResult::Ok) ||
                            row->result == store::JobResultText(store::JobResult::Warnings);
        // A failed job's identity is not told to the ledger, nor one with only a valid serial
        // number or only a valid MAC.
        if (passed && end && end->serialValid && end->macValid) {
            const auto seen = store.SeeIdentity(end->serialHex, end->mac,
                                                {row->jobId, station, host, {}, row->board});
            if (!seen) {
                return seen.failure();
            }
            ++replayed.identities;
        }
    }
    return replayed;
}

StationStore OpenStationStore(const std::optional<std::string>& url,
                              const std::optional<std::string>& station,
                              const std::string& recordPath, store::StoreAccess access,
                              const StoreUse& use) {
    StationStore opened;
    StoreSettings& settings = opened.settings;
    settings.required = url.has_value();
    settings.host = platform::HostName();
    settings.station = station.value_or(settings.host);
    const auto location = url ? store::ParseStoreUrl(*url) : store::DefaultStoreLocation();
    settings.name = url ? platform::HidePasswords(*url) : "";
    if (!location) {
        settings.unavailable = location.reason();
        opened.problem = location.reason();
        return opened;
    }
    opened.url = url ? *url : "sqlite:" + location->target;
    opened.store = store::MakeStore(*location, access);
    // A plain pointer into the store that the result owns, so the settings must not be used after
    // the result is gone. It is set before opening, so it stays usable when the open fails.
    settings.store = opened.store.get();
    settings.name = opened.store->name();
    opened.store->Note({platform::UserName(), settings.host, use.command});
    if (const auto open = opened.store->Open(); !open) {
        // Each job tries again (a server may be back by then).
        opened.problem = open.reason();
        return opened;
    }
    if (use.need) {
        const auto holds = opened.store->Holds(use.need->role);
        // A role that could not be asked about refuses the store just as a missing one does.
        if (!holds || !*holds) {
            opened.problem =
                holds ? store::RoleRefusal(use.need->what, use.need->role) : holds.reason();
            // Unlike after a failed open, jobs get no store to try again.
            settings.store = nullptr;
            settings.unavailable = opened.problem;
            return opened;
        }
    }
    const bool reader = access == store::StoreAccess::Existing;
    if (reader && !opened.store->writable()) {
        return opened;  // a store this program may not write is read as it is
    }
    const auto swept = opened.store->SweepGoneRows(
        settings.station, settings.host, ProcessRunning,
        [&recordPath](const std::string& jobId) { return FinishedInRecord(recordPath, jobId); });
    // A reader's sweep is the station's housekeeping: its failure keeps no one from reading.
    if (swept) {
        opened.abandoned = swept->abandoned;
        opened.completed = swept->completed;
    } else if (!reader) {
        opened.problem = swept.reason();
    }
    // An identity a gone program had reserved may be on a board or not: it is voided, never
    // issued again, and committed to the board that turns out to carry it.
    const auto voided =
        opened.store->VoidGoneReservations(settings.station, settings.host, ProcessRunning);
    if (voided) {
        opened.voided = *voided;
    } else if (opened.problem.empty() && !reader) {
        opened.problem = voided.reason();
    }
    return opened;
}

}  // namespace veldmark

// What the record store keeps of a job on one board, and what a history query asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldmark::store {

// What a job came to: running while its row is open; refused (never started), interrupted (a stop
// request ended it at a safe point), failed, warnings (the identity record's) or ok at its end;
// abandoned when its process went away before it ended.
enum class JobResult { Running, Ok, Warnings, Failed, Refused, Interrupted, Abandoned };
inline constexpr JobResult kJobResults[] = {
    JobResult::Running, JobResult::Ok,          JobResult::Warnings, JobResult::Failed,
    JobResult::Refused, JobResult::Interrupted, JobResult::Abandoned};
// Its one text, as the store's rows, the job record and the program's output give it.
constexpr const char* JobResultText(JobResult result) {
    switch (result) {
        case JobResult::Running:
            return "running";
        case JobResult::Ok:
            return "ok";
        case JobResult::Warnings:
            return "warnings";
        case JobResult::Failed:
            return "failed";
        case JobResult::Refused:
            return "refused";
        case JobResult::Interrupted:
            return "interrupted";
        case JobResult::Abandoned:
            return "abandoned";
    }
    return "";
}

// What a job does: writes images (the image job), restores the SDK's set (the SDK restore job),
// gives a board its identity, or only reads the board (compares it with files, reads its flash,
// reads its identity record's copies).
enum class JobKind { Image, SdkRestore, Provision, Verify, Read, Identity };
constexpr const char* JobKindText(JobKind kind) {
    switch (kind) {
        case JobKind::Image:
            return "image";
        case JobKind::SdkRestore:
            return "sdk-restore";
        case JobKind::Provision:
            return "provision";
        case JobKind::Verify:
            return "verify";
        case JobKind::Read:
            return "read";
        case JobKind::Identity:
            return "identity";
    }
    return "";
}

// Which process of which station wrote a row: while it runs, the row is its own.
struct ProcessTag {
    std::int64_t id = 0;
    std::string start;  // when it started, as the system tells it: with the id, one process
};

// The identity record's serial number and MAC address as a job saw them.
struct IdentitySeen {
    std::string serialHex;   // the 8 bytes in hex
    std::string serialText;  // the 8 bytes, '.' for each that is not printable ASCII
    bool serialValid = false;
    std::string mac;  // xx:xx:xx:xx:xx:xx
    bool macValid = false;
};

struct StoredFile {
    std::string role;  // "image", "spi-boot", "spi-boot2", "rom", "sys"
    int slot = 0;      // an image's slot, 1 to 5
    std::string path;  // absolute, its bytes as they are
    std::string address;
    std::uint64_t size = 0;
    std::string sha256;
};

struct JobRow {
    std::string jobId;  // a UUID
    std::string station;
    std::string host;
    std::string program;
    std::string version;
    ProcessTag process;
    std::int32_t board = 0;
    std::string kind;       // a JobKindText (an imported record's own text as it stands)
    std::string options;    // a JSON object
    std::string startedAt;  // UTC, ISO 8601 with milliseconds, by the station's clock
    // When the store took the row's start, by the store's clock (read back): what the line's
    // history is ordered and ranged by, whatever the stations' clocks say.
    std::string storedAt;
    std::string endedAt;  // empty while running
    double seconds = 0;
    // a JobResultText (an imported record's own text as it stands)
    std::string result = JobResultText(JobResult::Running);
    std::string status;    // the final status text
    std::string messages;  // a JSON array: the messages shown, with their reasons
    std::optional<IdentitySeen> identityAtStart;
    std::optional<IdentitySeen> identityAtEnd;
    // What the job did with the identity: "kept", "provisioned", "replaced", "reconciled",
    // "found", or "".
    std::string identityAction;
    std::string identityPool;        // the pool the identity at the end came from, where one did
    std::string recipe;              // the recipe a station ran, where one did
    std::int64_t recipeVersion = 0;  // its version; 0 for a recipe file given directly
    // The label printed for its board: where it went, or why it could not be printed.
    std::string label;
    // The database user that wrote the row (PostgreSQL; read back only, the server's own word).
    std::string login;
    std::uint64_t bytesWritten = 0;
    std::uint32_t sectorsErased = 0;
    std::uint32_t sectorsSkipped = 0;
    bool verified = false;
    std::string firstDifference;  // empty when none was found
    std::vector<StoredFile> files;
};

// A history query: every filter given must match.
struct HistoryQuery {
    std::optional<std::string> serial;  // text, the 8 bytes, or their 16 hex digits
    std::optional<std::string> mac;     // xx:xx:xx:xx:xx:xx
    std::optional<std::int32_t> board;
    std::optional<std::string> station;
    // UTC, ISO 8601, by the store's clock: jobs the store took at or after since, before until
    std::optional<std::string> since;
    std::optional<std::string> until;
    std::optional<std::string> result;
    std::optional<std::string> recipe;  // a recipe's name
    std::optional<std::string> jobId;
    std::vector<std::string> kinds;  // any of these JobKindTexts; none: every kind
    std::int64_t limit = 100;        // newest first (by the store's clock); 0 for all
    std::int64_t offset = 0;         // so many of the newest passed over: the next page
};

struct HistoryCount {
    std::string key;  // a result, or a station
    std::int64_t jobs = 0;
};

struct HistorySummary {
    std::vector<HistoryCount> byResult;
    std::vector<HistoryCount> byStation;
    std::int64_t jobs = 0;
};

// A line's boards passed and failed in one hour of one station and recipe: the image and SDK
// restore jobs that ended, ok passed, refused apart (the job never began: a line's fault or a
// board the station turned away, not the board's own), any other end failed.
struct HourCount {
    std::string hour;  // UTC, "2026-12-18T10"
    std::string station;
    std::string recipe;  // empty: none
    std::int64_t passed = 0;
    std::int64_t failed = 0;
    std::int64_t refused = 0;
};

// How many failed or refused jobs ended on one message with one reason (their last message's).
struct FailureCount {
    std::string text;
    std::string reason;
    bool refused = false;  // jobs refused before they began, apart from the boards' own failures
    std::int64_t jobs = 0;
    std::string lastJobId;  // the newest of them
};

}  // namespace veldmark::store

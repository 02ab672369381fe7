// What the record store keeps of a job on one board, and what a history query asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veldmark::store {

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
    std::string kind;       // "image", "sdk-restore", "verify", "read"
    std::string options;    // a JSON object
    std::string startedAt;  // UTC, ISO 8601 with milliseconds
    std::string endedAt;    // empty while running
    double seconds = 0;
    // "running", "ok", "warnings", "failed", "refused", "interrupted" or "abandoned".
    std::string result = "running";
    std::string status;    // the final status text
    std::string messages;  // a JSON array: the messages shown, with their reasons
    std::optional<IdentitySeen> identityAtStart;
    std::optional<IdentitySeen> identityAtEnd;
    // What the job did with the identity: "kept", "provisioned", "replaced", "reconciled",
    // "found", or "".
    std::string identityAction;
    std::string identityPool;  // the pool the identity at the end came from, where one did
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
    std::optional<std::string> since;  // UTC, ISO 8601: jobs started at or after it
    std::optional<std::string> until;  // jobs started before it
    std::optional<std::string> result;
    std::int64_t limit = 100;  // newest first; 0 for all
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

}  // namespace veldmark::store

// The record of every job: one line of JSON appended to the job record file, written at the
// job's end from what the job itself saw, the same from both front ends.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "job/InputValidation.h"
#include "job/JobContext.h"
#include "platform/Result.h"
#include "store/RecordStore.h"

namespace veldmark {

class UnwrittenRows;

// The record store's rows of a front end's jobs: where, and who the station is.
struct StoreSettings {
    // None: no rows. Its calls come from the boards' threads at once.
    store::RecordStore* store = nullptr;
    // The operator named the store: a job whose row cannot be begun there is refused before its
    // board is opened. (Named but not to be had: store is none, and unavailable says why.)
    bool required = false;
    std::string unavailable;
    std::string name;  // the store as messages name it, never with its password
    std::string station;
    std::string host;
    // Told when a row could not be written and the job went on without it: the job's board,
    // the store's name and the reason.
    std::function<void(std::int32_t board, const std::string& store, const std::string& reason)>
        onFailure;
    // Where a row the store could not take at its job's end is kept, to be written once the store
    // is back (a station's); none: the row is left to the JSON-lines record.
    UnwrittenRows* unwritten = nullptr;

    bool any() const { return store != nullptr || required; }
};

// Who keeps the record and where.
struct JobRecordSettings {
    std::string program;  // "veldmark" or "veldmark-cli"
    std::string version;
    std::string path;  // empty: DefaultJobRecordPath()
    // Told when a record could not be written, with the job's board, the file and the reason;
    // the job's result stays as it was.
    std::function<void(std::int32_t board, const std::string& path, const std::string& reason)>
        onFailure;
    StoreSettings store{};
    // The recipe a station runs its jobs by (version 0: a recipe file given directly); no name
    // for none.
    store::RecipeName recipe{};
    // False in a board's worker process: the files are hashed and the store's ledger used, but
    // the record lines and the store's rows are the parent's to write.
    bool keepRecords = true;
};

// What a job did with the board's identity, as its record, the command's JSON and history give it.
nlohmann::ordered_json IdentityNoteJson(const IdentityNote& note);
IdentityNote IdentityNoteFromJson(const nlohmann::json& json);
// The warning of a note with clashes, naming the boards the ledger has its halves on.
std::string IdentityClashText(const IdentityNote& note);

// Said of rework that found no identity committed to its board in the ledger.
inline constexpr const char* kNothingRetiredWarning =
    "the ledger holds no identity committed to this board: nothing was retired";

// Said of a job that failed because its board was taken out of its head during it.
inline constexpr const char* kTakenOutText = "the board was taken out during the job";

// Said of a job whose read-back of the identity record at its end failed: it was never checked.
inline constexpr const char* kIdentityUnreadWarning =
    "the identity record could not be read back at the job's end";

// What a job came to, as its record and the command's summary name it: refused (never started),
// interrupted (a stop request ended it at a safe point), failed (it did not reach its end, or
// showed a message on the way), warnings (the identity record's) or ok.
store::JobResult ResultOf(const JobOutcome& outcome, bool messagesShown);

// jobs.jsonl in the user's state folder: $XDG_STATE_HOME/veldmark (else
// ~/.local/state/veldmark) on Linux, %LOCALAPPDATA%\Veldmark on Windows.
std::string DefaultJobRecordPath();

struct ShownMessage {
    int id;
    std::string text;
    std::string reason = {};  // what was wrong, where it is known
};

// A message as one line of words: its text, and why in brackets where that is known.
inline std::string MessageWithReason(const ShownMessage& message) {
    return message.reason.empty() ? message.text : message.text + " (" + message.reason + ")";
}

// A job's final status text, as its record and the command's result give it: what the status
// line said at its end, or, for a job that did not reach its end, the message that ended it (not
// the progress line it stopped on).
std::string FinalStatusText(const JobOutcome& outcome, const std::string& status,
                            const std::vector<ShownMessage>& errors);

// Appends line and a line end with one write at the file's end, then flushes it to the disk;
// with makeFolders the folders are made first (the default record's), else a missing folder is
// a failure.
Result<void> AppendJobRecord(const std::string& path, const std::string& line,
                             bool makeFolders = true);

// Whether a record the operator named (an absolute path) can take the jobs' lines: its folder is
// there and the file opens for appending (made, empty, when missing). Asked before any board is
// opened, so a job whose record would be lost is never run.
Result<void> CheckJobRecordFile(const std::string& path);

// path as an absolute path, as the record keeps the files a job read: a relative one is taken
// from the current folder.
std::string AbsolutePath(const std::string& path);

}  // namespace veldmark

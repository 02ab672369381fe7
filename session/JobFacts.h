// What a job came to, gathered once at its end from the job's own state: its line of the job
// record and its row in the record store are each made from these facts alone. The options, the
// messages and a file entry are turned into JSON here, and nowhere else.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "job/JobContext.h"
#include "session/ExecuteCommand.h"
#include "session/JobRecord.h"
#include "store/JobRow.h"

namespace veldmark {

// A message a job ended with: a box it showed (its id, and the reason where one was given), or a
// warning of the identity record's, which has no box.
struct JobMessage {
    std::optional<int> id;
    std::string text;
    std::string reason;
    bool warning = false;
};

struct JobFacts {
    // Which job, run by whom, where and when.
    std::string jobId;
    std::string program;
    std::string version;
    std::string station;
    std::string host;
    store::ProcessTag process;
    std::int32_t board = 0;
    store::JobKind kind = store::JobKind::Image;
    store::RecipeName recipe;  // the recipe it ran by, where a station ran it
    std::chrono::system_clock::time_point started;
    std::chrono::system_clock::time_point ended;
    double seconds = 0;  // as the job's own (steady) clock measured it
    // What it was asked to do, and the files it read.
    JobOptions options;
    std::vector<JobFile> files;
    // What it came to.
    store::JobResult result = store::JobResult::Running;
    std::string status;  // the final status text
    std::vector<JobMessage> messages;
    std::optional<std::uint32_t> firstDifference;
    std::optional<store::IdentitySeen> identityAtStart;
    std::optional<store::IdentitySeen> identityAtEnd;
    std::optional<IdentityNote> identity;  // what it did with the board's identity
    std::uint64_t bytesWritten = 0;
    std::uint32_t sectorsErased = 0;
    std::uint32_t sectorsSkipped = 0;
    bool verified = false;
};

// The options a prepared job runs with, and the kind of job they make.
JobOptions OptionsOf(const FlashJob& job);
store::JobKind KindOf(const JobOptions& options);

// The messages a job ended with: the boxes it showed, then the identity record's warnings.
std::vector<JobMessage> JobMessagesOf(const JobOutcome& outcome,
                                      const std::vector<ShownMessage>& shown);

// What the job came to at its end, added to facts that say which job it was: from its state,
// its identity record and what its display showed.
void AddOutcome(JobFacts& facts, const FlashJob& job, const JobOutcome& outcome,
                const SystemDataRecord& identity, const std::string& status,
                const std::vector<ShownMessage>& shown);

// The job's line of the JSON-lines record.
nlohmann::ordered_json RecordLineOf(const JobFacts& facts);
// The job's row in the record store: "running" (its start) until the facts hold a result.
store::JobRow StoreRowOf(const JobFacts& facts);

// The options as the record and the store keep them.
nlohmann::ordered_json OptionsJson(const JobOptions& options);
// A file the job read as the record and the store keep it: its path absolute, its address as
// text.
store::StoredFile StoredFileOf(const JobFile& file);
nlohmann::ordered_json FileJson(const store::StoredFile& file);
// A file entry of a record line; what is not there is left empty.
store::StoredFile StoredFileFromJson(const nlohmann::json& json);
// The recipe a job ran by, as the record and history give it: its name, and its version (null
// for a recipe file given directly).
nlohmann::ordered_json RecipeJson(const store::RecipeName& recipe);
// Nothing for JSON that is no such object.
std::optional<store::RecipeName> RecipeFromJson(const nlohmann::json& json);

}  // namespace veldmark

/*
 * Turns a job's settings, outcome and identity into one JSON object, and appends lines of text to
 * a record file. MakeJobRecord only builds the object and touches no file; AppendJobRecord only
 * writes the text it is given, and DefaultJobRecordPath supplies a place for it. The line passed
 * in must hold no newline of its own, since one is added to end each record.
 */
#include "flash/JobRecord.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "flash/IdentityText.h"
#include "flash/SystemData.h"
#include "platform/UniqueFd.h"

namespace veldmark {

namespace {

// Whole seconds in UTC, such as 2024-05-01T12:00:00Z; gmtime_r fills a local struct, so threads do
// not share a result.
std::string IsoUtc(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The first match wins: a job that completed but showed an error is "failed", and a serial or MAC
// warning counts only when nothing failed.
const char* Result(const JobOutcome& outcome, const JobRecordFacts& facts) {
    if (!outcome.started) {
        return "refused";
    }
    if (!outcome.completed || !facts.errors.empty()) {
        return "failed";
    }
    return outcome.serialWarning || outcome.macWarning ? "warnings" : "ok";
}

}  // namespace

// Padded to eight upper-case digits: 64512 gives 0x0000FC00.
std::string FormatAddress(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", address);
    return text;
}

std::string DefaultJobRecordPath() {
    namespace fs = std::filesystem;
    // Only an absolute XDG_STATE_HOME is taken; an empty or relative one falls through to HOME.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && *state == '/') {
        return (fs::path(state) / "veldmark" / "jobs.jsonl").string();
    }
    const char* home = std::getenv("HOME");
    // With HOME unset the path is relative, so it depends on the working directory.
    return (fs::path(home != nullptr ? home : "") / ".local" / "state" / "veldmark" / "jobs.jsonl")
        .string();
}

nlohmann::ordered_json MakeJobRecord(const JobRecordSettings& settings, const FlashJob& job,
                                     const JobOutcome& outcome, const SystemDataRecord& identity,
                                     const JobRecordFacts& facts) {
    using Json = nlohmann::ordered_json;
    Json files = Json::array();
    for (const JobFile& file : outcome.files) {
        Json entry = {{"role", file.role}};
        // Slot numbers start at 1; for 0, a file that belongs to no slot, the key is left out.
        if (file.slot > 0) {
            entry["slot"] = file.slot;
        }
        entry["path"] = file.path;
        entry["address"] = FormatAddress(file.address);
        entry["size"] = file.size;
        entry["sha256"] = file.sha256;
        files.push_back(entry);
    }
    Json record = {
        {"time", IsoUtc(facts.started)},
        {"program", settings.program},
        {"version", settings.version},
        {"board", facts.board},
        {"job", job.legacySdkMode ? "sdk-restore" : "image"},
        {"options",
         {{"chip_erase", job.chipErase},
          {"system_data", job.writeSystemData},
          {"verify", job.verifyAfterWrite},
          {"skip_unchanged", job.skipUnchanged}}},
        {"files", files},
    };
    // Without a capture the identity is null, so that bytes never read from the board are not
    // recorded as its serial and MAC.
    if (outcome.captured) {
        record["identity"] = {{"serial", SerialHex(identity.data())},
                              {"serial_valid", CheckSerialNumber(identity.data()) == 0},
                              {"mac", FormatMac(identity.data())},
                              {"mac_valid", CheckMacAddress(identity.data()) == 0}};
    } else {
        record["identity"] = nullptr;
    }
    record["result"] = Result(outcome, facts);
    record["status"] = facts.status;
    Json errors = Json::array();
    for (const ShownMessage& error : facts.errors) {
        errors.push_back({{"id", error.id}, {"text", error.text}});
    }
    record["errors"] = errors;
    // The key is present only when a difference was found, unlike identity, which is always there.
    if (outcome.firstDifference) {
        record["first_difference"] = FormatAddress(*outcome.firstDifference);
    }
    record["seconds"] = facts.seconds;
    return record;
}

bool AppendJobRecord(const std::string& path, const std::string& line, std::string& reason) {
    std::error_code error;
    const std::filesystem::path file(path);
    if (file.has_parent_path()) {
        // The error is not looked at: if the directory is missing, the open below fails and gives
        // the reason.
        std::filesystem::create_directories(file.parent_path(), error);
    }
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!fd.isOpen()) {
        reason = std::strerror(errno);
        return false;
    }
    // One write for the whole line: records of jobs running at once never interleave.
    const std::string text = line + "\n";
    const ssize_t written = ::write(fd.get(), text.data(), text.size());
    if (written != static_cast<ssize_t>(text.size())) {
        reason = written < 0 ? std::strerror(errno) : "the line was written only in part";
        return false;
    }
    // A failure here returns false although the line has already been written, so a retry could
    // add it twice.
    if (::fsync(fd.get()) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace veldmark

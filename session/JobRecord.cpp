/*
 * Judges and words a job's outcome, converts its identity note to and from JSON, and appends lines
 * to the record file. ResultOf and FinalStatusText work from the outcome and the shown messages
 * alone. AppendJobRecord and CheckJobRecordFile share one folder check, so a named record meets
 * the same folder rule before the jobs and at each write. The append opens the file first, then
 * looks at how it ends, then writes and syncs.
 */
#include "session/JobRecord.h"

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "platform/File.h"
#include "platform/Paths.h"

namespace veldmark {

nlohmann::ordered_json IdentityNoteJson(const IdentityNote& note) {
    // These four keys are written even when empty. The ones below appear only when they have
    // something to say, and IdentityNoteFromJson gives a missing one its empty or false default.
    nlohmann::ordered_json json = {{"action", note.action},
                                   {"serial", note.serialHex},
                                   {"serial_text", note.serialText},
                                   {"mac", note.mac}};
    if (!note.pool.empty()) {
        json["pool"] = note.pool;
    }
    if (note.found) {
        json["found"] = true;
    }
    if (note.duplicate()) {
        json["duplicate"] = true;
        nlohmann::ordered_json clashes = nlohmann::ordered_json::array();
        for (const IdentityClash& clash : note.clashes) {
            clashes.push_back({{"serial", clash.serialHex},
                               {"serial_text", clash.serialText},
                               {"mac", clash.mac},
                               {"state", clash.state},
                               {"board", clash.board},
                               {"station", clash.station}});
        }
        json["clashes"] = clashes;
    }
    if (!note.retiredSerialHex.empty()) {
        json["retired"] = {{"serial", note.retiredSerialHex}, {"mac", note.retiredMac}};
    }
    if (note.nothingRetired) {
        json["nothing_retired"] = true;
    }
    return json;
}

IdentityNote IdentityNoteFromJson(const nlohmann::json& json) {
    IdentityNote note;
    // The note must be a JSON object, as value() throws on other types. "duplicate" is not read
    // back; the clashes themselves are.
    note.action = json.value("action", "");
    note.serialHex = json.value("serial", "");
    note.serialText = json.value("serial_text", "");
    note.mac = json.value("mac", "");
    note.pool = json.value("pool", "");
    note.found = json.value("found", false);
    // A note without clashes gives an empty array here, and the loop does not run.
    for (const auto& clash : json.value("clashes", nlohmann::json::array())) {
        note.clashes.push_back({clash.value("serial", ""), clash.value("serial_text", ""),
                                clash.value("mac", ""), clash.value("state", ""),
                                clash.value("board", 0), clash.value("station", "")});
    }
    // The type is checked before value() is called on it, so a "retired" of null or text leaves
    // both fields empty.
    if (json.contains("retired") && json["retired"].is_object()) {
        note.retiredSerialHex = json["retired"].value("serial", "");
        note.retiredMac = json["retired"].value("mac", "");
    }
    note.nothingRetired = json.value("nothing_retired", false);
    return note;
}

std::string IdentityClashText(const IdentityNote& note) {
    std::string text = "the same identity on two boards: this board carries " + note.serialText +
                       " with MAC " + note.mac + ", and the ledger has";
    bool first = true;
    for (const IdentityClash& clash : note.clashes) {
        // The first clash follows "the ledger has" after a space, later ones after a semicolon.
        // Two clashes read "... has MAC M1 committed on board 3 of station A; serial number S1
        // committed on board 5 of station B", where "committed" stands for the clash's state.
        text += first ? " " : "; ";
        first = false;
        // A clash may hold only one half of the identity; the empty half decides which wording is
        // used.
        if (clash.serialHex.empty()) {
            text += "MAC " + clash.mac;
        } else if (clash.mac.empty()) {
            text += "serial number " + clash.serialText;
        } else {
            text += clash.serialText + " with MAC " + clash.mac;
        }
        text += " " + clash.state + " on board " + std::to_string(clash.board) + " of station " +
                clash.station;
    }
    return text;
}

store::JobResult ResultOf(const JobOutcome& outcome, bool messagesShown) {
    using store::JobResult;
    // The order of the tests is the ranking: the first that fits wins. A job that was interrupted
    // and also showed a message is Interrupted, not Failed, and identity warnings count only for a
    // job that completed without messages.
    if (!outcome.started) {
        return JobResult::Refused;
    }
    if (outcome.interrupted) {
        return JobResult::Interrupted;
    }
    if (!outcome.completed || messagesShown) {
        return JobResult::Failed;
    }
    const bool duplicate = outcome.identity && outcome.identity->duplicate();
    return outcome.serialWarning || outcome.macWarning || outcome.identityUnread || duplicate
               ? JobResult::Warnings
               : JobResult::Ok;
}

std::string FinalStatusText(const JobOutcome& outcome, const std::string& status,
                            const std::vector<ShownMessage>& errors) {
    // With boxes A and then B, a job that did not complete gives B's text. If it showed none, the
    // status line is all there is and is used as it stands.
    return outcome.completed || errors.empty() ? status : errors.back().text;
}

std::string DefaultJobRecordPath() {
    return platform::Utf8FromPath(platform::UserStateFolder("Veldmark") / "jobs.jsonl");
}

std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(platform::PathFromUtf8(path), error);
    // An empty path stays empty and does not turn into the current folder, and a path that cannot
    // be resolved is kept as given. Normalizing works on the text alone and follows no links: from
    // /work, "a/../b.bin" gives "/work/b.bin".
    return error || path.empty() ? path : platform::Utf8FromPath(absolute.lexically_normal());
}

namespace {

bool EndsInsideALine(const std::string& path) {
    const auto file = platform::File::OpenForReading(path);
    const auto info = file.Info();
    char last = '\n';
    // The size test keeps size - 1 from wrapping round on an empty file. When the size or the last
    // byte cannot be had, the answer is false, and no extra line end is added.
    return info && info->size > 0 && file.ReadAt(info->size - 1, &last, 1) && last != '\n';
}

}  // namespace

namespace {

// The folder a named record goes into must be there; the default record's is made.
Result<void> RecordFolderIsThere(const std::string& path, bool makeFolders) {
    std::error_code error;
    const std::filesystem::path file = platform::PathFromUtf8(path);
    // A bare file name has no folder part to check or make.
    if (!file.has_parent_path()) {
        return {};
    }
    if (makeFolders) {
        // An error here is not returned: if the folder is still missing, the open in
        // AppendJobRecord fails and reports it.
        std::filesystem::create_directories(file.parent_path(), error);
    } else if (!std::filesystem::is_directory(file.parent_path(), error)) {
        return Failure{"its folder " + platform::Utf8FromPath(file.parent_path()) +
                       " does not exist"};
    }
    return {};
}

}  // namespace

Result<void> AppendJobRecord(const std::string& path, const std::string& line, bool makeFolders) {
    if (auto folder = RecordFolderIsThere(path, makeFolders); !folder) {
        return folder;
    }
    auto record = platform::File::Open(path, platform::File::Access::Append);
    // One write for the whole line, at the end: records of jobs running at once never
    // interleave. A file that ends inside a line (left by another program, or an older version
    // on a full disk) gets its line end first, so this line stays a line of its own.
    std::string text = EndsInsideALine(path) ? "\n" : "";
    // The line itself must hold no line break, or it would count as several records. JobRecorder
    // passes a compact dump, which escapes breaks inside strings. After a file ending in {"a":1
    // the text written is a line end, the line and a line end.
    text += line;
    text.push_back('\n');
    // Each step runs only if the one before it worked, so success means that the line was written
    // and synced.
    if (!record.isOpen() || !record.Write(text.data(), text.size()) || !record.Sync()) {
        return Failure{platform::LastSystemError()};
    }
    return {};
}

Result<void> CheckJobRecordFile(const std::string& path) {
    // Passes false, so a missing folder is reported and never made.
    if (auto folder = RecordFolderIsThere(path, false); !folder) {
        return folder;
    }
    if (!platform::File::Open(path, platform::File::Access::Append).isOpen()) {
        return Failure{platform::LastSystemError()};
    }
    return {};
}

}  // namespace veldmark

/*
 * Runs the commands of the command line and turns what came of them into an exit status, while the
 * findings go out through the display as JSON objects or text lines. Commands that read one board
 * hand a callback to the session; the callback fills locals that are judged afterwards. Jobs take
 * another path: stop requests are caught first, the request runs on one board through the session
 * or on several through BoardJobs, and the outcome is boiled down to one set of figures that feeds
 * the result object and the summary line.
 */
#include "cli/Commands.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "cli/BoardLines.h"
#include "session/BoardJobs.h"
#include "session/BoardReads.h"
#include "flash/IdentityText.h"
#include "session/JobRecord.h"
#include "flash/SystemData.h"
#include "platform/Console.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/StopRequests.h"

namespace veldmark::cli {

namespace {

// The identity record's serial number and MAC address as the JSON objects give them.
nlohmann::ordered_json IdentityFields(const std::uint8_t* record) {
    // Both checks return 0 for a good value, so the valid flags are comparisons with 0 and not the
    // raw results. The callers read these two flags back out of the object, so renaming a key here
    // breaks them.
    return {{"serial", SerialHex(record)},
            {"serial_text", SerialPrintable(record)},
            {"serial_valid", CheckSerialNumber(record) == 0},
            {"mac", FormatMac(record)},
            {"mac_valid", CheckMacAddress(record) == 0}};
}

// One board's line of boards --long: its number and the identity record in its SPI flash. False
// when the board could not be opened or read (its message shown).
bool ShowBoardIdentity(CommandContext& command, std::int32_t board) {
    IdentityCopy identity{};
    // The callback leaves the record in identity, captured by reference. RunOnBoard returning true
    // says nothing of the read itself, so identity.read is tested as well.
    if (!command.session.RunOnBoard(
            board, [&identity](JobContext& context) { identity = ReadBoardIdentity(context); }) ||
        !identity.read) {
        return false;
    }
    const std::uint8_t* record = identity.record.data();
    nlohmann::ordered_json object = {{"type", "board"}, {"board", board}};
    object.update(IdentityFields(record));
    const bool serialValid = object["serial_valid"];
    const bool macValid = object["mac_valid"];
    char line[256];
    std::snprintf(line, sizeof line, "%-4d serial %-8s (%s)%s  MAC %s%s", static_cast<int>(board),
                  SerialPrintable(record).c_str(), SerialHex(record).c_str(),
                  serialValid ? "" : " invalid", FormatMac(record).c_str(),
                  macValid ? "" : " invalid");
    command.display.Output(object, line);
    return true;
}

}  // namespace

int ListBoards(CommandContext& command) {
    if (command.invocation.longList) {
        int exitStatus = kExitCompleted;
        for (const std::int32_t board : command.startup.boards()) {
            if (!ShowBoardIdentity(command, board)) {
                exitStatus = kExitFailed;  // the other boards are still listed
            }
        }
        return exitStatus;
    }
    nlohmann::ordered_json boards = nlohmann::ordered_json::array();
    for (const std::int32_t board : command.startup.boards()) {
        boards.push_back(board);
        // Text mode prints a line per board as the loop goes, while JSON gathers the numbers into
        // one object after it. With no boards found, text prints nothing and JSON still gives an
        // empty array.
        if (!command.display.json()) {
            command.display.Output({}, std::to_string(board));
        }
    }
    if (command.display.json()) {
        command.display.Output({{"type", "boards"}, {"boards", boards}}, "");
    }
    return kExitCompleted;
}

int ShowIdentity(CommandContext& command) {
    std::array<IdentityCopy, 3> copies{};
    if (!command.session.RunOnBoard(command.invocation.board, [&copies](JobContext& context) {
            copies = ReadIdentityCopies(context);
        })) {
        return kExitFailed;
    }
    int exitStatus = kExitCompleted;
    for (const IdentityCopy& copy : copies) {
        // An unread copy fails the run, but the loop goes on to show the others. The assignment is
        // unconditional, so it also overrides a warnings status set by an earlier copy.
        if (!copy.read) {
            exitStatus = kExitFailed;
            continue;
        }
        const std::uint8_t* record = copy.record.data();
        nlohmann::ordered_json object = {
            {"type", "identity"}, {"place", copy.place}, {"address", FormatAddress(copy.address)}};
        object.update(IdentityFields(record));
        const bool serialValid = object["serial_valid"];
        const bool macValid = object["mac_valid"];
        std::string warnings;
        if (!serialValid) {
            warnings += kInvalidSerialWarning;
        }
        if (!macValid) {
            // The comma goes in only when the serial warning is there already: both together give
            // the two texts joined by a comma, a bad MAC alone gives its text with nothing before
            // it.
            warnings += std::string(warnings.empty() ? "" : ",") + kInvalidMacWarning;
        }
        // The board's own record is the one in the SPI flash; the NOR copies follow the jobs.
        if (!copy.inNor && !warnings.empty() && exitStatus == kExitCompleted) {
            // The test for kExitCompleted keeps a failure from an earlier unread copy in place.
            exitStatus = kExitWarnings;
        }
        char line[256];
        std::snprintf(line, sizeof line, "%-12s %s  serial %s  MAC %s%s", copy.place,
                      FormatAddress(copy.address).c_str(), FormatSerial(record).c_str(),
                      FormatMac(record).c_str(), warnings.c_str());
        command.display.Output(object, line);
    }
    return exitStatus;
}

namespace {

// A board's exit status from what its job came to and the messages it showed: a message shown
// on the way (a boot file that could not be written) fails the run too, even where the job
// itself goes on to its end. A stopped job's is the stop request's.
int ExitStatusOf(const JobOutcome& outcome, bool messagesShown) {
    // Interruption is tested first because a stopped job may also be incomplete or have shown
    // messages, and would otherwise be told as a plain failure.
    if (outcome.interrupted) {
        return platform::ExitStatusFor(platform::StopRequested());
    }
    if (!outcome.completed || messagesShown) {
        return kExitFailed;
    }
    return outcome.serialWarning || outcome.macWarning || outcome.identityUnread ? kExitWarnings
                                                                                 : kExitCompleted;
}

// What one board's job came to, as the "result" object and the summary give it; says where a
// verify found the flash to differ.
nlohmann::ordered_json JobFigures(ConsoleDisplay& display, const JobOutcome& outcome,
                                  bool messagesShown, bool verify) {
    // SummaryLine reads these keys back with fixed types, so a renamed or retyped key must be
    // changed there too. Seconds are rounded to hundredths: 12.3456 becomes 1234.56, then 1235,
    // then 12.35. verified needs the option, a completed job and no messages, so a run without the
    // verify option reports false even when it succeeds.
    nlohmann::ordered_json figures = {
        {"result", JobResult(outcome, messagesShown)},
        {"seconds", std::round(outcome.seconds * 100) / 100},
        {"bytes_written", outcome.bytesWritten},
        {"sectors_erased", outcome.sectorsErased},
        {"sectors_skipped", outcome.sectorsSkipped},
        {"verified", verify && outcome.completed && !messagesShown},
    };
    if (outcome.identityUnread) {
        display.Complain(std::string("warning: ") + kIdentityUnreadWarning);
    }
    if (outcome.firstDifference) {
        // The key is left out when there is no difference to tell of, which is why SummaryLine
        // asks for it with contains.
        const std::string address = FormatAddress(*outcome.firstDifference);
        figures["first_difference"] = address;
        display.Complain("verify: the flash differs from what was written at " + address);
    }
    return figures;
}

// Where a stop request ended a job, and how to finish it. status: the job's last status text.
void TellInterrupted(ConsoleDisplay& display, const std::string& status) {
    const char* request =
        platform::StopRequested() == platform::StopSignal::Terminate ? "SIGTERM" : "Ctrl-C";
    display.Complain(std::string("interrupted by ") + request +
                     (status.empty() ? "" : " at \"" + status + "\"") +
                     "; the same command with --skip-unchanged finishes the job quickly");
}

// From now on a stop request ends the jobs at their next safe point; a second one ends the
// program at once.
std::function<bool()> StopAtSafePoints() {
    // Catching has to start before the job does, so the callers build the predicate ahead of
    // Execute or Run. The returned function holds no state and asks the platform layer afresh on
    // each call.
    platform::CatchStopRequests();
    return [] { return platform::StopRequested() != platform::StopSignal::None; };
}

// The exit status of several: a stop request's when one ended a job, else any failure, else any
// warnings.
int CombinedExit(int sofar, int board) {
    const int stopped = platform::ExitStatusFor(platform::StopRequested());
    if (sofar == stopped || board == stopped) {
        return stopped;
    }
    if (board == kExitFailed || sofar == kExitFailed) {
        return kExitFailed;
    }
    return board == kExitWarnings ? kExitWarnings : sofar;
}

// The summary's line of one board's job.
std::string SummaryLine(std::int32_t board, int exitStatus, const nlohmann::ordered_json& figures) {
    char seconds[32];
    // Two fixed decimals show 3.5 as 3.50, where the JSON number has no trailing zero.
    std::snprintf(seconds, sizeof seconds, "%.2f", figures["seconds"].get<double>());
    std::string line =
        "board " + std::to_string(board) + ": " + figures["result"].get<std::string>() + ", exit " +
        std::to_string(exitStatus) + ", " + seconds + " s, " +
        std::to_string(figures["bytes_written"].get<std::uint64_t>()) +
        " bytes written, NOR sectors " +
        std::to_string(figures["sectors_erased"].get<std::uint32_t>()) + " erased / " +
        std::to_string(figures["sectors_skipped"].get<std::uint32_t>()) + " skipped, " +
        (figures["verified"].get<bool>() ? "verified" : "not verified");
    // figures is const, so operator[] cannot add a missing key and must not be used on one; the
    // optional address is looked up first.
    if (figures.contains("first_difference")) {
        line += ", first difference at " + figures["first_difference"].get<std::string>();
    }
    return line;
}

// The same job on several boards at once, each board's output tagged with its number.
int RunJobOnBoards(CommandContext& command, std::span<const std::int32_t> boards) {
    ConsoleDisplay& checks = command.display;
    const bool terminal = checks.mode() == OutputMode::Terminal;
    std::optional<BoardLines> lines;
    // Only a terminal gets the live lines of the boards; in other modes lines stays empty and the
    // displays get a null pointer.
    if (terminal) {
        lines.emplace(stderr, std::vector<std::int32_t>(boards.begin(), boards.end()));
    }
    // Each board's display lives on the heap and keeps its address while the jobs and callbacks
    // below refer to it. The map and lines are declared ahead of jobs and therefore outlive it.
    // The map is filled before any job starts and not changed afterwards, so the lookups by board
    // number meet a fixed set.
    std::map<std::int32_t, std::unique_ptr<ConsoleDisplay>> displays;
    for (const std::int32_t board : boards) {
        displays[board] = checks.ForBoard(BoardTag{board, lines ? &*lines : nullptr});
    }
    JobRecordSettings record = command.record;
    // Said as the board's own (above the boards' lines on a terminal, as their messages are).
    record.onFailure = [&displays](std::int32_t board, const std::string& path,
                                   const std::string& reason) {
        ConsoleDisplay& display = *displays.at(board);
        if (display.json()) {
            display.Report({{"type", "error"}, {"record", path}, {"text", reason}}, "");
        } else {
            display.Complain("cannot write the job record " + path + ": " + reason);
        }
    };
    BoardJobs jobs(
        command.library, checks,
        [&displays](std::int32_t board) -> JobDisplay& { return *displays.at(board); },
        std::string(command.startup.sdkPath.data()), record);
    jobs.StopWhen(StopAtSafePoints());
    const std::vector<BoardJobResult> results =
        jobs.Run(ToExecuteRequest(command.invocation), boards);
    nlohmann::ordered_json summary = nlohmann::ordered_json::array();
    std::vector<std::string> summaryLines;
    int exitStatus = kExitCompleted;
    for (const BoardJobResult& result : results) {
        ConsoleDisplay& display = *displays.at(result.board);
        const bool messagesShown = !result.errors.empty();
        const nlohmann::ordered_json figures =
            JobFigures(display, result.outcome, messagesShown, command.invocation.verify);
        const int boardExit = ExitStatusOf(result.outcome, messagesShown);
        const std::string status = FinalStatusText(result.outcome, result.status, result.errors);
        if (result.outcome.interrupted) {
            TellInterrupted(display, result.status);
        }
        // This entry extends the board's own result object. Its status replaces the last status
        // text, which Finish puts in by default, because update overwrites keys already there.
        nlohmann::ordered_json entry = {{"status", status}};
        entry.update(figures);
        display.Finish(boardExit, entry);
        // The same variable is then rebuilt as the board's entry in the summary, with board and
        // exit first and the status last.
        entry = {{"board", result.board}, {"exit", boardExit}};
        entry.update(figures);
        entry["status"] = status;
        summary.push_back(entry);
        summaryLines.push_back(SummaryLine(result.board, boardExit, figures));
        exitStatus = CombinedExit(exitStatus, boardExit);
    }
    // The displays still hold pointers to the object destroyed here, so nothing may be drawn or
    // said through them from this point on. Their destructors call only EndLine, which does not
    // use that pointer.
    lines.reset();  // the summary goes below the boards' lines
    for (const std::string& line : summaryLines) {
        checks.SummaryLine(line);
    }
    command.summary = summary;
    return exitStatus;
}

}  // namespace

int RunJob(CommandContext& command) {
    if (command.invocation.severalBoards) {
        return RunJobOnBoards(command,
                              command.invocation.allBoards
                                  ? command.startup.boards()
                                  : std::span<const std::int32_t>(command.invocation.boards));
    }
    const std::int32_t boards[] = {command.invocation.board};
    // Messages shown before this job do not count against it, so the number so far is the mark:
    // with 2 errors before and 2 after, the job showed none; with 3 after, it showed one.
    const std::size_t errorsBefore = command.display.errors().size();
    command.session.StopWhen(StopAtSafePoints());
    command.session.Execute(ToExecuteRequest(command.invocation), boards);
    // The outcome, status and errors are read only after Wait has returned, when the job has come
    // to its end.
    command.session.Wait();
    const JobOutcome& outcome = command.session.outcome();
    const bool messagesShown = command.display.errors().size() > errorsBefore;
    const nlohmann::ordered_json figures =
        JobFigures(command.display, outcome, messagesShown, command.invocation.verify);
    const int exitStatus = ExitStatusOf(outcome, messagesShown);
    if (outcome.interrupted) {
        TellInterrupted(command.display, command.session.status());
    }
    command.result["status"] =
        FinalStatusText(outcome, command.session.status(), command.session.errors());
    command.result.update(figures);
    command.display.SummaryLine(SummaryLine(command.invocation.board, exitStatus, figures));
    return exitStatus;
}

namespace {

constexpr const char* kStandardOutput = "-";

// Whether the bytes may go to path, said on standard error when not: a file already there is
// kept unless --force; a folder never takes them. A device or a pipe is written in place.
bool MayWriteTo(ConsoleDisplay& display, const std::string& path, bool force) {
    if (path == kStandardOutput) {
        if (platform::IsTerminal(stdout)) {
            display.Complain(
                "will not write the flash's bytes to a terminal: redirect standard "
                "output, or give a file");
            return false;
        }
        return true;
    }
    std::error_code error;
    // The error_code form reports trouble through its result instead of throwing. A path that does
    // not exist is neither a folder nor a regular file, so it passes both tests and may be
    // written.
    const auto status = std::filesystem::status(platform::PathFromUtf8(path), error);
    if (std::filesystem::is_directory(status)) {
        display.Complain(path + ": a folder, not a file");
        return false;
    }
    if (std::filesystem::is_regular_file(status) && !force) {
        display.Complain(path + ": already there; --force replaces it");
        return false;
    }
    return true;
}

// The bytes into path: standard output, a device or pipe in place, or a file replaced whole
// (never left half written). False with reason.
bool WriteOut(const std::string& path, const std::uint8_t* bytes, std::size_t size,
              std::string& reason) {
    if (path == kStandardOutput) {
        // Without binary mode some platforms turn each 0x0A byte into 0x0D 0x0A, which would
        // corrupt an image.
        platform::SetBinaryMode(stdout);
        // fwrite may only fill the buffer, so the flush is tested too: a full disk can show up
        // there first.
        if (std::fwrite(bytes, 1, size, stdout) != size || std::fflush(stdout) != 0) {
            reason = "standard output: " + platform::LastSystemError();
            return false;
        }
        return true;
    }
    std::error_code error;
    const auto status = std::filesystem::status(platform::PathFromUtf8(path), error);
    // A device or pipe has to be opened itself; replacing it would put an ordinary file in its
    // place. A missing path and a regular file go on to the whole-file replacement below.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        auto file = platform::File::Open(path, platform::File::Access::ReadWrite);
        if (!file.isOpen() || !file.Write(bytes, size)) {
            reason = platform::LastSystemError();
            return false;
        }
        return true;
    }
    return platform::ReplaceFileContents(path, bytes, size, reason);
}

}  // namespace

int ReadChips(CommandContext& command) {
    const Invocation& invocation = command.invocation;
    // path is a reference into the invocation, so the table copies no strings. An empty path means
    // that chip was not asked for, and the order here is the order of reading.
    const struct {
        FlashChip chip;
        const std::string& path;
    } wanted[] = {{FlashChip::Nor, invocation.norFile}, {FlashChip::Spi, invocation.spiFile}};
    // Both targets are checked before the board is opened, so a refused second file does not cost
    // a full read of the first chip.
    for (const auto& [chip, path] : wanted) {
        if (!path.empty() && !MayWriteTo(command.display, path, invocation.force)) {
            return kExitFailed;
        }
    }
    int exitStatus = kExitCompleted;
    const bool opened = command.session.RunOnBoard(invocation.board, [&](JobContext& c) {
        for (const auto& [chip, path] : wanted) {
            if (path.empty() || exitStatus != kExitCompleted) {
                continue;
            }
            // Without a given length the read runs to the end of the chip: a chip of 0x01000000
            // bytes read from 0x00FF0000 gives 0x00010000 bytes. readFrom must lie within the chip
            // for the subtraction to hold.
            const std::uint32_t length =
                invocation.readLength.value_or(ChipSize(chip) - invocation.readFrom);
            const WorkBuffer bytes = ReadChipRange(c, chip, invocation.readFrom, length, path);
            std::string error;
            if (!bytes) {
                exitStatus = kExitFailed;
            } else if (!WriteOut(path, bytes.get(), length, error)) {
                command.display.Complain("cannot write " + path + ": " + error);
                exitStatus = kExitFailed;
            } else {
                const bool out = path == kStandardOutput;
                command.display.Report({{"type", "file"},
                                        {"chip", chip == FlashChip::Nor ? "nor" : "spi"},
                                        {"path", path},
                                        {"address", FormatAddress(invocation.readFrom)},
                                        {"size", length}},
                                       std::to_string(length) + " bytes from " +
                                           FormatAddress(invocation.readFrom) + " into " +
                                           (out ? "standard output" : path));
            }
        }
    });
    // exitStatus may still say completed when RunOnBoard fails, so its return value decides first.
    return opened ? exitStatus : kExitFailed;
}

int VerifySlots(CommandContext& command) {
    const ExecuteRequest request = ToExecuteRequest(command.invocation);
    VerifyResult result;
    if (!command.session.RunOnBoard(command.invocation.board, [&](JobContext& context) {
            // The qualified name reaches the function of the enclosing namespace; this command has
            // the same name.
            result = veldmark::VerifySlots(context, request);
        })) {
        return kExitFailed;
    }
    // A comparison that did not take place may leave firstDifference empty, just as a match does,
    // so compared must be tested first.
    if (!result.compared) {
        return kExitFailed;
    }
    if (result.firstDifference) {
        const std::string address = FormatAddress(*result.firstDifference);
        command.result["first_difference"] = address;
        // slot counts from 0 as an index into fileTexts but is shown from 1, so a result of 0 is
        // told as slot 1.
        const auto slot = static_cast<std::size_t>(result.slot);
        command.display.Report({{"type", "difference"},
                                {"slot", result.slot + 1},
                                {"file", request.fileTexts[slot]},
                                {"address", address}},
                               "slot " + std::to_string(result.slot + 1) + ": " +
                                   request.fileTexts[slot] + " differs from the NOR flash at " +
                                   address);
        return kExitFailed;
    }
    command.display.Report({{"type", "verified"}}, "the NOR flash holds every file given");
    return kExitCompleted;
}

}  // namespace veldmark::cli

/*
 * Carries a job from the parsed options to its exit status, on one board or on several. Run first
 * makes sure that the job record and the pool can be used, then either runs the session of the
 * context or hands the boards to BoardJobs, whose workers run side by side. Both ways end alike:
 * each outcome is turned into figures, an exit status and a summary line by the same helpers. The
 * concrete command supplies its request, its own options and whether it writes, and the fields set
 * in Define steer everything after it.
 */
#include "cli/JobCommand.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "cli/BoardLines.h"
#include "platform/StopRequests.h"

namespace veldmark::cli {

namespace {

// A board's exit status from what its job came to and the messages it showed: a message shown
// on the way (a boot file that could not be written) fails the run too, even where the job
// itself goes on to its end. A stopped job's is the stop request's.
int ExitStatusOf(const JobOutcome& outcome, bool messagesShown) {
    // Tested first, so that a stopped job reports the stop request's status instead of a plain
    // failure.
    if (outcome.interrupted) {
        return platform::ExitStatusFor(platform::StopRequested());
    }
    if (!outcome.completed || messagesShown) {
        return kExitFailed;
    }
    // The warnings count only for a job that completed without a message; the ledger's note may be
    // absent and is tested before it is used.
    const bool duplicate = outcome.identity && outcome.identity->duplicate();
    return outcome.serialWarning || outcome.macWarning || outcome.identityUnread || duplicate
               ? kExitWarnings
               : kExitCompleted;
}

// What one board's job came to, as the "result" object and the summary give it; says where a
// verify found the flash to differ.
nlohmann::ordered_json JobFigures(ConsoleDisplay& display, const JobOutcome& outcome,
                                  bool messagesShown, bool verify) {
    // Seconds are rounded to two decimals, so 12.3456 becomes 12.35. A job counts as verified only
    // if verifying was asked for, the job completed and no message was shown, which keeps this in
    // step with the exit status.
    nlohmann::ordered_json figures = {
        {"result", store::JobResultText(ResultOf(outcome, messagesShown))},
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
        const std::string address = FormatAddress(*outcome.firstDifference);
        // The key exists only when there is a difference; the summary line tests for the key, not
        // for an empty value.
        figures["first_difference"] = address;
        display.Complain("verify: the flash differs from what was written at " + address);
    }
    if (outcome.identity) {
        const IdentityNote& note = *outcome.identity;
        figures["identity"] = IdentityNoteJson(note);
        // Both texts are made before the loop looks at the flags, so the clash text is asked for
        // only when there is a duplicate.
        const std::pair<bool, std::string> warnings[] = {
            {note.duplicate(), note.duplicate() ? IdentityClashText(note) : ""},
            {note.nothingRetired, kNothingRetiredWarning}};
        for (const auto& [warned, text] : warnings) {
            if (!warned) {
                continue;
            }
            // In JSON mode the warning carries the identity as an object of its own, and the line
            // is left empty because only the object is put out there.
            if (display.json()) {
                display.Report(
                    {{"type", "warning"}, {"text", text}, {"identity", figures["identity"]}}, "");
            } else {
                display.Complain("warning: " + text);
            }
        }
    }
    return figures;
}

// Where a stop request ended a job, and how to finish it. status: the job's last status text.
void TellInterrupted(ConsoleDisplay& display, const std::string& status) {
    // Any request other than Terminate is called Ctrl-C, so this is meant to be called only for a
    // job that a request has ended.
    const char* request =
        platform::StopRequested() == platform::StopSignal::Terminate ? "SIGTERM" : "Ctrl-C";
    display.Complain(std::string("interrupted by ") + request +
                     (status.empty() ? "" : " at \"" + status + "\"") +
                     "; the same command with --skip-unchanged finishes the job quickly");
}

// The exit status of several: a stop request's when one ended a job, else any failure, else any
// warnings.
int CombinedExit(int sofar, int board) {
    // Folds one more board into the status so far. The stop request is the program's, not a
    // board's, so a single value serves for both comparisons.
    const int stopped = platform::ExitStatusFor(platform::StopRequested());
    if (sofar == stopped || board == stopped) {
        return stopped;
    }
    if (board == kExitFailed || sofar == kExitFailed) {
        return kExitFailed;
    }
    // A board that completed leaves the status so far as it is, so the warnings of an earlier
    // board are not lost.
    return board == kExitWarnings ? kExitWarnings : sofar;
}

// The summary's line of one board's job.
std::string SummaryLine(std::int32_t board, int exitStatus, const nlohmann::ordered_json& figures) {
    char seconds[32];
    // Two decimals are printed even where rounding left fewer, so 12.3 is shown as 12.30.
    std::snprintf(seconds, sizeof seconds, "%.2f", figures["seconds"].get<double>());
    std::string line =
        "board " + std::to_string(board) + ": " + figures["result"].get<std::string>() + ", exit " +
        std::to_string(exitStatus) + ", " + seconds + " s, " +
        std::to_string(figures["bytes_written"].get<std::uint64_t>()) +
        " bytes written, NOR sectors " +
        std::to_string(figures["sectors_erased"].get<std::uint32_t>()) + " erased / " +
        std::to_string(figures["sectors_skipped"].get<std::uint32_t>()) + " skipped, " +
        (figures["verified"].get<bool>() ? "verified" : "not verified");
    if (figures.contains("first_difference")) {
        line += ", first difference at " + figures["first_difference"].get<std::string>();
    }
    if (figures.contains("identity")) {
        const auto& identity = figures["identity"];
        line += ", identity " + identity["action"].get<std::string>() + " " +
                identity["serial_text"].get<std::string>() + " (" +
                identity["serial"].get<std::string>() + ") MAC " +
                identity["mac"].get<std::string>();
        const std::string action = identity["action"].get<std::string>();
        // Only these two actions get the words about writing and reading back; for any other
        // action the line gives just the identity.
        if (action == "provisioned" || action == "replaced") {
            line += ", written and read back to match";
        }
        // The next three keys are independent of each other, so one line can carry several of
        // these remarks.
        if (identity.contains("found")) {
            line += ", new to the ledger: entered as this board's";
        }
        if (identity.contains("duplicate")) {
            line += ", which the ledger has on another board too";
        }
        if (identity.contains("retired")) {
            line += ", retired " + identity["retired"]["serial"].get<std::string>() + " MAC " +
                    identity["retired"]["mac"].get<std::string>();
        }
    }
    return line;
}

}  // namespace

// The shared options go around those of the concrete command, which DefineOwn adds. The parser
// writes into the fields later, so this object must outlive parsing.
CLI::App* JobCommand::Define(CLI::App& program, const ProgramOptions&) {
    auto* command = program.add_subcommand(name(), description());
    AddBoards(*command, selection_);
    DefineOwn(*command);
    // A command that writes nothing is not offered these two, and the fields behind them then keep
    // the values the class gives them.
    if (writes()) {
        command->add_flag(
            "--verify", verify_,
            "read every range back after it is written; a difference fails that write");
        command->add_flag("--skip-unchanged", skipUnchanged_,
                          "leave out erases and writes that would change nothing");
    }
    AddRecord(*command, recordFile_);
    // The 120 is text for the help; without the option the field's own initial value applies.
    // Negative numbers are refused while parsing.
    command
        ->add_option("--board-timeout", boardTimeout_,
                     "on several boards, a board whose process says nothing for this long fails "
                     "(seconds; 0: never)")
        ->type_name("SECONDS")
        ->default_str("120")
        ->check(CLI::NonNegativeNumber);
    return command;
}

int JobCommand::Run(CommandContext& context) {
    // A record the operator named that cannot take the job's line refuses the job before any
    // board is opened: the board is never written with its record lost.
    if (!context.record.path.empty()) {
        // An empty path skips this test, so only a named record can refuse the job here.
        if (const auto writable = CheckJobRecordFile(context.record.path); !writable) {
            context.display.Report(
                {{"type", "error"}, {"record", context.record.path}, {"text", writable.reason()}},
                "veldmark-cli: cannot write the job record " + context.record.path + ": " +
                    writable.reason());
            return kExitFailed;
        }
    }
    // A command that provisions nothing returns an empty pool name and passes by. For the others
    // the pool must be found now, before any board is opened.
    if (const std::string pool = poolToProvision(); !pool.empty()) {
        // A missing store is turned into a failure of the same type as a failed search, so one
        // branch below reports both.
        const auto found = context.store != nullptr && context.store->store
                               ? context.store->store->FindPool(pool)
                               : Result<store::PoolSpec>(Failure{"no record store, so no pool"});
        if (!found) {
            ShowErrorWithReason(context.display, found.reason(), ids::kIdentityUnavailable, pool);
            return kExitFailed;
        }
    }
    // Follows how the boards were given, not how many there are: a list of one board also takes
    // this way, with output tagged by board.
    if (selection_.several) {
        return RunOnBoards(context, selection_.all
                                        ? context.startup->boards()
                                        : std::span<const std::int32_t>(selection_.boards));
    }
    return RunOnOneBoard(context);
}

// The signals are caught before the test is handed out, so a request made from then on is seen by
// whoever asks.
std::function<bool()> JobCommand::StopAtSafePoints() {
    // A second request ends the program at once.
    platform::CatchStopRequests();
    // Captures nothing and reads the program's own stop state, so it can be kept by a session or
    // by BoardJobs after this call has returned.
    return [] { return platform::StopRequested() != platform::StopSignal::None; };
}

// Returns only when the job is over. The wait also keeps the local array alive while the job may
// still look at it, and the outcome is to be read after this call.
void JobCommand::RunBoard(JobSession& session, std::int32_t board) {
    const std::int32_t boards[] = {board};
    session.Execute(Request(), boards);
    session.Wait();
}

// Sets up the jobs without starting them. The boards run in worker processes, each held to the
// silence limit, where 0 means no limit.
BoardJobs JobCommand::BoardJobsFor(CommandContext& context, JobDisplay& checks,
                                   const BoardJobs::DisplayFor& displayFor,
                                   const JobRecordSettings& record) const {
    BoardWorkers workers;
    workers.inWorkers = true;
    workers.silence = std::chrono::seconds(boardTimeout_);
    // Without a store the address keeps its initial value.
    if (context.store != nullptr) {
        workers.storeUrl = context.store->url;
    }
    BoardJobs jobs(*context.library, checks, displayFor,
                   std::string(context.startup->sdkPath.data()), record, workers);
    // Has to be in place before Run, as the caller starts the jobs straight after this returns.
    jobs.StopWhen(StopAtSafePoints());
    return jobs;
}

std::vector<BoardJobResult> JobCommand::RunBoards(CommandContext& context, JobDisplay& checks,
                                                  const BoardJobs::DisplayFor& displayFor,
                                                  const JobRecordSettings& record,
                                                  std::span<const std::int32_t> boards) {
    // The jobs object is a temporary that lives until Run has returned its results, so nothing of
    // it is left afterwards.
    return BoardJobsFor(context, checks, displayFor, record).Run(Request(), boards);
}

int JobCommand::RunOnOneBoard(CommandContext& context) {
    // This way needs at least one board in the selection, since the first is taken without a test.
    const std::int32_t board = selection_.boards.front();
    // The display may already hold messages from before the job. Only the growth counts: with one
    // before and one after, the job itself showed none.
    const std::size_t errorsBefore = context.display.errors().size();
    // The stop test must be set before the job starts, or a request could not end it between
    // steps.
    context.session->StopWhen(StopAtSafePoints());
    RunBoard(*context.session, board);
    const JobOutcome& outcome = context.session->outcome();
    const bool messagesShown = context.display.errors().size() > errorsBefore;
    // Called before the interruption is told, so any warnings about identity or a difference come
    // out first.
    const nlohmann::ordered_json figures =
        JobFigures(context.display, outcome, messagesShown, verify_);
    const int exitStatus = ExitStatusOf(outcome, messagesShown);
    if (outcome.interrupted) {
        TellInterrupted(context.display, context.session->status());
    }
    // The closing object is left in the context for the caller to put out. The figures hold no
    // status key, so merging them in does not replace this text.
    context.result["status"] =
        FinalStatusText(outcome, context.session->status(), context.session->errors());
    context.result.update(figures);
    context.display.SummaryLine(SummaryLine(board, exitStatus, figures));
    return exitStatus;
}

// The same job on several boards at once, each board's output tagged with its number.
int JobCommand::RunOnBoards(CommandContext& context, std::span<const std::int32_t> boards) {
    ConsoleDisplay& checks = context.display;
    const bool terminal = checks.mode() == OutputMode::Terminal;
    // Exists only on a terminal; elsewhere the boards' displays get a null pointer.
    std::optional<BoardLines> lines;
    if (terminal) {
        // Built in place because the displays keep a pointer to it, so it must not move while they
        // draw.
        lines.emplace(stderr, std::vector<std::int32_t>(boards.begin(), boards.end()));
    }
    std::map<std::int32_t, std::unique_ptr<ConsoleDisplay>> displays;
    for (const std::int32_t board : boards) {
        // Each display sits behind its own pointer in the map, so the references handed out below
        // stay valid however many boards follow.
        displays[board] = checks.ForBoard(BoardTag{board, lines ? &*lines : nullptr});
    }
    // A copy, so that the two handlers set below do not stay behind in the context. They refer to
    // the local displays, which outlive the run because RunBoards returns only with its results.
    JobRecordSettings record = context.record;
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
    // The same form as for the record file, but with the store's name as the key, so a reader of
    // the JSON can tell which of the two was lost.
    record.store.onFailure = [&displays](std::int32_t board, const std::string& name,
                                         const std::string& reason) {
        ConsoleDisplay& display = *displays.at(board);
        if (display.json()) {
            display.Report({{"type", "error"}, {"store", name}, {"text", reason}}, "");
        } else {
            display.Complain("cannot record the job in the store " + name + ": " + reason);
        }
    };
    const std::vector<BoardJobResult> results = RunBoards(
        context, checks,
        [&displays](std::int32_t board) -> JobDisplay& { return *displays.at(board); }, record,
        boards);
    // An explicit array, so that without results the summary is [] and not null.
    nlohmann::ordered_json summary = nlohmann::ordered_json::array();
    std::vector<std::string> summaryLines;
    int exitStatus = kExitCompleted;
    for (const BoardJobResult& result : results) {
        ConsoleDisplay& display = *displays.at(result.board);
        // The messages are taken from the board's result here, not counted on its display as in
        // the run on one board.
        const bool messagesShown = !result.errors.empty();
        const nlohmann::ordered_json figures =
            JobFigures(display, result.outcome, messagesShown, verify_);
        const int boardExit = ExitStatusOf(result.outcome, messagesShown);
        const std::string status = FinalStatusText(result.outcome, result.status, result.errors);
        if (result.outcome.interrupted) {
            TellInterrupted(display, result.status);
        }
        // The board's closing object: the exit status goes to Finish as an argument, and the board
        // number comes from the display's tag.
        nlohmann::ordered_json entry = {{"status", status}};
        entry.update(figures);
        display.Finish(boardExit, entry);
        // The entry is built again for the common summary, which has no tag, so board and exit are
        // put in as keys. The order of the keys is kept, with the status last.
        entry = {{"board", result.board}, {"exit", boardExit}};
        entry.update(figures);
        entry["status"] = status;
        summary.push_back(entry);
        // Held back until every result is through, because the boards' lines may still be on the
        // terminal.
        summaryLines.push_back(SummaryLine(result.board, boardExit, figures));
        exitStatus = CombinedExit(exitStatus, boardExit);
    }
    lines.reset();  // the summary goes below the boards' lines
    for (const std::string& line : summaryLines) {
        checks.SummaryLine(line);
    }
    // Handed over through the context instead of being printed here; the text lines above are left
    // out in JSON mode.
    context.summary = summary;
    return exitStatus;
}

}  // namespace veldmark::cli

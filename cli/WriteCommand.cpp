// write: the image job, as the window runs it, on one board or several at once.
#include <map>

#include "cli/CommandList.h"
#include "cli/JobCommand.h"

namespace veldmark::cli {

namespace {

// Adds the slot, erase, system data and identity options to the common job command. Without a
// pool, RunBoard and RunBoards pass straight to JobCommand; with one, they give identities first
// and run the image job just on the boards where that succeeded.
class WriteCommand final : public JobCommand {
  public:
    const char* name() const override { return "write"; }

    void Check() override {
        // --provision is not among these conditions, so giving a pool alone is refused as nothing
        // to do.
        if (!chipErase_ && !systemData_ && !slots_.any()) {
            throw CLI::ValidationError("write",
                                       "nothing to do: give a slot's file (--u-boot FILE, ...), "
                                       "--system-data or --chip-erase");
        }
    }

    // Read when the display is built, before the job starts, so it must be settled by the end of
    // parsing.
    Answer answer() const override { return answer_; }

  protected:
    const char* description() const override { return "the image job, as the window runs it"; }
    std::string poolToProvision() const override { return provision_.pool; }

    void DefineOwn(CLI::App& command) override {
        command.add_flag(
            "--chip-erase", chipErase_,
            "erase the whole NOR flash first; ticks all five slots and the system data");
        command.add_flag("--system-data", systemData_,
                         "write the identity record to its Linux place in the NOR flash");
        slots_.Add(command);
        // Both callbacks write answer_ through this, so the command object must stay alive and in
        // place while the parser can run them. With neither flag, answer_ keeps AskOnTerminal.
        auto* yes = command.add_flag_callback(
            "--yes", [this] { answer_ = Answer::Yes; },
            "answer Yes when an image may reach the next slot's area");
        auto* no = command.add_flag_callback(
            "--no", [this] { answer_ = Answer::No; },
            "answer No (the default when standard input is not a terminal)");
        // Giving both flags is a parse error, so the outcome never depends on which callback ran
        // last.
        yes->excludes(no);
        command
            .add_option("--provision", provision_.pool,
                        "first give each board whose identity record is not valid the next "
                        "identity of this pool of the record store (a valid one is kept)")
            ->type_name("POOL");
    }

    void RunBoard(JobSession& session, std::int32_t board) override {
        if (provision_.pool.empty()) {
            JobCommand::RunBoard(session, board);
            return;
        }
        session.Provision(board, provision_);
        if (!session.outcome().completed) {
            return;  // no image job on a board whose identity could not be given
        }
        // Copied before the image job, which runs on the same session and may replace its outcome.
        // The copy is put back afterwards, so the final outcome still tells which identity the
        // board was given.
        const auto note = session.outcome().identity;
        JobCommand::RunBoard(session, board);
        if (note) {
            session.NoteIdentity(*note);
        }
    }

    std::vector<BoardJobResult> RunBoards(CommandContext& context, JobDisplay& checks,
                                          const BoardJobs::DisplayFor& displayFor,
                                          const JobRecordSettings& record,
                                          std::span<const std::int32_t> boards) override {
        if (provision_.pool.empty()) {
            return JobCommand::RunBoards(context, checks, displayFor, record, boards);
        }
        // Every board's identity first; then the image job on the boards that have one.
        std::map<std::int32_t, BoardJobResult> refused;
        // Holds the identities from the first pass until the image job's results exist to carry
        // them. A board that completed without an identity note gets no entry.
        std::map<std::int32_t, IdentityNote> notes;
        std::vector<std::int32_t> ready;
        for (BoardJobResult& result :
             BoardJobsFor(context, checks, displayFor, record).Provision(provision_, boards)) {
            if (result.outcome.completed) {
                ready.push_back(result.board);
                if (result.outcome.identity) {
                    notes[result.board] = *result.outcome.identity;
                }
            } else {
                // A refused board keeps its result from the identity pass as its final one and is
                // never put in ready.
                refused[result.board] = std::move(result);
            }
        }
        std::map<std::int32_t, BoardJobResult> written;
        // With all boards refused, the image job is not started with an empty list.
        if (!ready.empty()) {
            for (auto& result : JobCommand::RunBoards(context, checks, displayFor, record, ready)) {
                // An identity that the image job reported itself is kept; the note fills the place
                // just when it is empty.
                if (const auto note = notes.find(result.board);
                    note != notes.end() && !result.outcome.identity) {
                    result.outcome.identity = note->second;
                }
                written[result.board] = std::move(result);
            }
        }
        std::vector<BoardJobResult> results;
        // Puts the results back in the order the boards were given, whatever order the two passes
        // had. For boards 3, 1, 2 with board 1 refused, the list is 3 from written, 1 from
        // refused, 2 from written.
        for (const std::int32_t board : boards) {
            results.push_back(refused.contains(board) ? refused[board] : written[board]);
        }
        return results;
    }

    ExecuteRequest Request() const override {
        ExecuteRequest request;
        slots_.Fill(request);
        request.options.writeSystemData = systemData_;
        FillJobOptions(request);
        // Must follow the assignments above, so that the erase has the last word: with
        // --chip-erase alone, writeSystemData is first false from its own flag and then true. All
        // slots are enabled too, including those for which no file was given.
        if (chipErase_) {
            // As ticking "チップ消去": every slot and the system data come with it.
            request.options.chipErase = true;
            request.options.writeSystemData = true;
            request.options.slotEnabled.fill(true);
        }
        return request;
    }

  private:
    bool chipErase_ = false;
    bool systemData_ = false;
    SlotOptions slots_;
    Answer answer_ = Answer::AskOnTerminal;
    ProvisionRequest provision_;
};

}  // namespace

std::unique_ptr<Command> MakeWriteCommand() {
    return std::make_unique<WriteCommand>();
}

}  // namespace veldmark::cli

// What the commands that run jobs on boards share (write, restore-sdk, provision): the board
// list, --record (and for the writing jobs --verify and --skip-unchanged), and the job's run on
// one board or several, with its summary and exit status.
#pragma once

#include <vector>

#include "cli/Command.h"
#include "cli/CommonOptions.h"
#include "session/BoardJobs.h"

namespace veldmark::cli {

class JobCommand : public Command {
  public:
    CLI::App* Define(CLI::App& program, const ProgramOptions& options) final;
    int Run(CommandContext& context) final;

    bool severalBoards() const final { return selection_.several; }
    bool usesStore() const final { return true; }
    std::string recordFile() const final { return recordFile_; }

  protected:
    // The subcommand's description, and the options of its own between --board and --verify.
    virtual const char* description() const = 0;
    virtual void DefineOwn(CLI::App& /*command*/) {}
    // Whether the job writes the window's way, and so takes --verify and --skip-unchanged.
    virtual bool writes() const { return true; }
    // The pool the boards' identities come from, where the command provisions: one that is not
    // there refuses the command before any board is opened.
    virtual std::string poolToProvision() const { return {}; }
    // The execute request the window would make with the same boxes ticked and fields filled.
    virtual ExecuteRequest Request() const { return {}; }

    // One board's job on session, on this thread: by default the request executed.
    virtual void RunBoard(JobSession& session, std::int32_t board);
    // Several boards' jobs, each on its board's display: by default the request's job on all of
    // them at once (the checks shown on checks, once).
    virtual std::vector<BoardJobResult> RunBoards(CommandContext& context, JobDisplay& checks,
                                                  const BoardJobs::DisplayFor& displayFor,
                                                  const JobRecordSettings& record,
                                                  std::span<const std::int32_t> boards);

    // The options every job has, on the request.
    void FillJobOptions(ExecuteRequest& request) const {
        request.options.verifyAfterWrite = verify_;
        request.options.skipUnchanged = skipUnchanged_;
    }

    // From now on a stop request ends the jobs at their next safe point.
    static std::function<bool()> StopAtSafePoints();
    // The boards' jobs as this command runs them: each board in a worker process of its own,
    // given up after --board-timeout seconds of silence, stopped at a stop request.
    BoardJobs BoardJobsFor(CommandContext& context, JobDisplay& checks,
                           const BoardJobs::DisplayFor& displayFor,
                           const JobRecordSettings& record) const;

  private:
    int RunOnOneBoard(CommandContext& context);
    int RunOnBoards(CommandContext& context, std::span<const std::int32_t> boards);

    BoardSelection selection_;
    std::int64_t boardTimeout_ = 120;
    bool verify_ = false;
    bool skipUnchanged_ = false;
    std::string recordFile_;  // empty: the default job record
};

}  // namespace veldmark::cli

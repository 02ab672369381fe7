// What write and restore-sdk share: the board list, --verify, --skip-unchanged and --record, and
// the job's run on one board or several at once, with its summary and exit status.
#pragma once

#include "cli/Command.h"
#include "cli/CommonOptions.h"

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
    // The execute request the window would make with the same boxes ticked and fields filled.
    virtual ExecuteRequest Request() const = 0;

    // The options every job has, on the request.
    void FillJobOptions(ExecuteRequest& request) const {
        request.options.verifyAfterWrite = verify_;
        request.options.skipUnchanged = skipUnchanged_;
    }

  private:
    int RunOnOneBoard(CommandContext& context);
    int RunOnBoards(CommandContext& context, std::span<const std::int32_t> boards);

    BoardSelection selection_;
    bool verify_ = false;
    bool skipUnchanged_ = false;
    std::string recordFile_;  // empty: the default job record
};

}  // namespace veldmark::cli

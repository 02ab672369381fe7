// verify: the slots' files compared with the NOR flash, nothing written.
#include "cli/Command.h"
#include "cli/CommandList.h"
#include "cli/CommonOptions.h"
#include "session/BoardReads.h"

namespace veldmark::cli {

namespace {

// Fills a request from the slot options, compares inside a board job and then turns the stored
// result into messages and an exit status.
class VerifyCommand final : public Command {
  public:
    // Has the program open the record store and hand its settings to the session that runs this
    // job.
    bool usesStore() const override { return true; }
    const char* name() const override { return "verify"; }

    CLI::App* Define(CLI::App& program, const ProgramOptions&) override {
        auto* command = program.add_subcommand(
            name(), "compares the slots' files with the NOR flash, writing nothing");
        AddBoard(*command, board_);
        slots_.Add(*command);
        return command;
    }

    void Check() override {
        // With no file given, there would be nothing for Run to compare.
        if (!slots_.any()) {
            throw CLI::ValidationError("verify",
                                       "nothing to compare: give a slot's file (--u-boot FILE, "
                                       "...)");
        }
    }

    int Run(CommandContext& context) override {
        ExecuteRequest request;
        slots_.Fill(request);
        // Declared outside the job because the lambda fills it by reference and the code after
        // RunOnBoard reads it.
        VerifyResult result;
        const bool opened = context.session->RunOnBoard(
            board_,
            [&](JobContext& job) {
                result = veldmark::VerifySlots(job, request);
                job.outcome.firstDifference = result.firstDifference;
                // An empty firstDifference is not enough for a pass: it is also empty in a result
                // that was never filled, so compared must be set too.
                return result.compared && !result.firstDifference;
            },
            store::JobKind::Verify);
        if (!opened) {
            return kExitFailed;
        }
        // Tested before firstDifference, or a comparison that did not take place would fall
        // through to the message that the flash holds the files.
        if (!result.compared) {
            return kExitFailed;
        }
        if (result.firstDifference) {
            const std::string address = FormatAddress(*result.firstDifference);
            // Kept in context.result as well, which goes out with the closing report when the
            // command ends.
            context.result["first_difference"] = address;
            // result.slot counts from 0 and indexes fileTexts directly, while messages count from
            // 1: slot 0 is reported as slot 1.
            const auto slot = static_cast<std::size_t>(result.slot);
            context.display.Report({{"type", "difference"},
                                    {"slot", result.slot + 1},
                                    {"file", request.fileTexts[slot]},
                                    {"address", address}},
                                   "slot " + std::to_string(result.slot + 1) + ": " +
                                       request.fileTexts[slot] + " differs from the NOR flash at " +
                                       address);
            // A difference and a comparison that could not be made give the same exit status; the
            // report above is what tells them apart.
            return kExitFailed;
        }
        context.display.Report({{"type", "verified"}}, "the NOR flash holds every file given");
        return kExitCompleted;
    }

  private:
    std::int32_t board_ = 0;
    SlotOptions slots_;
};

}  // namespace

std::unique_ptr<Command> MakeVerifyCommand() {
    return std::make_unique<VerifyCommand>();
}

}  // namespace veldmark::cli

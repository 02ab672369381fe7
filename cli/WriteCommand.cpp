// write: the image job, as the window runs it, on one board or several at once.
#include "cli/CommandList.h"
#include "cli/JobCommand.h"

namespace veldmark::cli {

namespace {

class WriteCommand final : public JobCommand {
  public:
    const char* name() const override { return "write"; }

    void Check() override {
        if (!chipErase_ && !systemData_ && !slots_.any()) {
            throw CLI::ValidationError("write",
                                       "nothing to do: give a slot's file (--u-boot FILE, ...), "
                                       "--system-data or --chip-erase");
        }
    }

    Answer answer() const override { return answer_; }

  protected:
    const char* description() const override { return "the image job, as the window runs it"; }

    void DefineOwn(CLI::App& command) override {
        command.add_flag(
            "--chip-erase", chipErase_,
            "erase the whole NOR flash first; ticks all five slots and the system data");
        command.add_flag("--system-data", systemData_,
                         "write the identity record to its Linux place in the NOR flash");
        slots_.Add(command);
        auto* yes = command.add_flag_callback(
            "--yes", [this] { answer_ = Answer::Yes; },
            "answer Yes when an image may reach the next slot's area");
        auto* no = command.add_flag_callback(
            "--no", [this] { answer_ = Answer::No; },
            "answer No (the default when standard input is not a terminal)");
        yes->excludes(no);
    }

    ExecuteRequest Request() const override {
        ExecuteRequest request;
        slots_.Fill(request);
        request.options.writeSystemData = systemData_;
        FillJobOptions(request);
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
};

}  // namespace

std::unique_ptr<Command> MakeWriteCommand() {
    return std::make_unique<WriteCommand>();
}

}  // namespace veldmark::cli

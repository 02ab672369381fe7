// restore-sdk: the SDK restore job, on one board or several at once.
#include "cli/CommandList.h"
#include "cli/JobCommand.h"

namespace veldmark::cli {

namespace {

class RestoreSdkCommand final : public JobCommand {
  public:
    const char* name() const override { return "restore-sdk"; }

  protected:
    const char* description() const override { return "the SDK restore job"; }

    ExecuteRequest Request() const override {
        ExecuteRequest request;
        SlotOptions().Fill(request);
        request.options.legacySdkMode = true;
        FillJobOptions(request);
        return request;
    }
};

}  // namespace

std::unique_ptr<Command> MakeRestoreSdkCommand() {
    return std::make_unique<RestoreSdkCommand>();
}

}  // namespace veldmark::cli

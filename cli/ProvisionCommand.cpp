// provision: new boards' identities from a pool of the record store; a valid identity is kept.
#include "cli/CommandList.h"
#include "cli/JobCommand.h"

namespace veldmark::cli {

namespace {

class ProvisionCommand final : public JobCommand {
  public:
    const char* name() const override { return "provision"; }
    // Rework retires an identity: the engineers' decision, not a station's.
    std::optional<RoleNeed> roleNeeded() const override {
        if (request_.replace) {
            return RoleNeed{store::StoreRole::Engineer, "provision --replace"};
        }
        return JobCommand::roleNeeded();
    }

    void Check() override {
        // --replace and --reason go together: either one alone is refused. The test is on the
        // text, so an empty --reason does not satisfy --replace.
        if (request_.replace && request_.reason.empty()) {
            throw CLI::ValidationError("--replace",
                                       "needs --reason TEXT: why a valid identity is replaced");
        }
        if (!request_.replace && !request_.reason.empty()) {
            throw CLI::ValidationError("--reason", "is the reason of --replace");
        }
    }

  protected:
    const char* description() const override {
        return "gives each board whose identity record is not valid the next identity of a pool "
               "(a valid one is kept)";
    }
    bool writes() const override { return false; }
    // --pool is required, so after parsing this names the pool the user gave.
    std::string poolToProvision() const override { return request_.pool; }

    void DefineOwn(CLI::App& command) override {
        command.add_option("--pool", request_.pool, "the pool the identities come from")
            ->type_name("NAME")
            ->required();
        command.add_flag("--replace", request_.replace,
                         "rework: replace a valid identity too (the old one is retired, never "
                         "issued again)");
        command.add_option("--reason", request_.reason, "why --replace replaces it")
            ->type_name("TEXT");
    }

    // Overridden because the inherited version executes Request(), which this command leaves at
    // its empty default.
    void RunBoard(JobSession& session, std::int32_t board) override {
        session.Provision(board, request_);
    }

    // Each board in a worker of its own, all at once.
    std::vector<BoardJobResult> RunBoards(CommandContext& context, JobDisplay& checks,
                                          const BoardJobs::DisplayFor& displayFor,
                                          const JobRecordSettings& record,
                                          std::span<const std::int32_t> boards) override {
        // Overridden for the same reason as RunBoard: the boards' jobs must carry the provisioning
        // request, not an execute request.
        return BoardJobsFor(context, checks, displayFor, record).Provision(request_, boards);
    }

  private:
    // Bound to the options by reference in DefineOwn, so it must live as long as the parser may
    // write to it.
    ProvisionRequest request_;
};

}  // namespace

std::unique_ptr<Command> MakeProvisionCommand() {
    return std::make_unique<ProvisionCommand>();
}

}  // namespace veldmark::cli

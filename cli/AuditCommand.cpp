// audit: the record store's audit trail, newest first: who added or changed pools and recipes,
// retired identities, made roles and logins, from where and with what command.
#include <cstdio>

#include "cli/Command.h"
#include "cli/CommandList.h"
#include "cli/CommonOptions.h"
#include "session/StoreForms.h"

namespace veldmark::cli {

namespace {

class AuditCommand final : public Command {
  public:
    const char* name() const override { return "audit"; }
    bool needsBoards() const override { return false; }
    bool usesStore() const override { return true; }
    bool onlyReadsStore() const override { return true; }
    std::optional<RoleNeed> roleNeeded() const override {
        return RoleNeed{store::StoreRole::Engineer, "audit"};
    }

    CLI::App* Define(CLI::App& program, const ProgramOptions& options) override {
        options_ = &options;
        auto* command = program.add_subcommand(
            name(),
            "the record store's audit trail, newest first: every pool and recipe added, every "
            "identity retired, every role and login made, with who, where and how");
        command->add_option("--since", since_, "lines noted at or after this UTC time")
            ->type_name("TIME");
        command->add_option("--until", until_, "lines noted before this UTC time")
            ->type_name("TIME");
        command->add_option("--limit", limitText_, "at most this many lines, the newest (0: all)")
            ->type_name("N")
            ->default_str("0");
        csv_ = command->add_flag("--csv", csvWanted_, "the lines as CSV (RFC 4180)");
        command
            ->add_flag("--bom", bom_,
                       "begin the CSV with UTF-8's byte-order mark, for a spreadsheet on Windows")
            ->needs(csv_);
        return command;
    }

    void Check() override {
        if (csv_->count() > 0 && options_->json) {
            throw CLI::ValidationError("audit", "--csv and --json take the same place: give one");
        }
        CheckTimeRange(since_, until_, "line");
        if (limitText_) {
            query_.limit = CheckLimit(*limitText_, "line");
        }
    }

    int Run(CommandContext& context) override {
        store::RecordStore* db = UsableStore(context);
        if (db == nullptr) {
            return RefusedByUnusableStore(context);
        }
        const std::string& name = context.store->settings.name;
        query_.since = since_;
        query_.until = until_;
        const auto entries = db->Audit(query_);
        if (!entries) {
            return RefusedByStore(context, name,
                                  "the record store " + name + ": " + entries.reason());
        }
        if (csv_->count() > 0) {
            std::fputs(bom_ ? kCsvByteOrderMark : "", stdout);
            std::fputs(CsvLine(kAuditCsvHeader).c_str(), stdout);
            for (const store::AuditEntry& entry : *entries) {
                std::fputs(CsvLine(AuditCsvFields(entry)).c_str(), stdout);
            }
            return kExitCompleted;
        }
        for (const store::AuditEntry& entry : *entries) {
            context.display.Output(AuditJson(entry), Shown(entry));
        }
        return kExitCompleted;
    }

  private:
    static std::string Shown(const store::AuditEntry& entry) {
        // The host and the command are the program's word, not the server's.
        std::string where = entry.host.empty() ? "" : " on " + entry.host + " (said)";
        if (!entry.client.empty()) {
            where += " (from " + entry.client + ")";
        }
        std::string text = entry.at + "  " + (entry.user.empty() ? "?" : entry.user) + where +
                           ": " + entry.action + " " + entry.subject;
        if (!entry.command.empty()) {
            text += "\n  command (said): " + entry.command;
        }
        if (!entry.before.empty()) {
            text += "\n  before:  " + ReadableAuditText(entry.before);
        }
        if (!entry.after.empty()) {
            text += "\n  after:   " + ReadableAuditText(entry.after);
        }
        return text;
    }

    const ProgramOptions* options_ = nullptr;
    std::optional<std::string> since_;
    std::optional<std::string> until_;
    std::optional<std::string> limitText_;
    bool csvWanted_ = false;
    bool bom_ = false;
    CLI::Option* csv_ = nullptr;
    store::AuditQuery query_;
};

}  // namespace

std::unique_ptr<Command> MakeAuditCommand() {
    return std::make_unique<AuditCommand>();
}

}  // namespace veldmark::cli

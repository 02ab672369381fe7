// store setup: a line's PostgreSQL store made ready by its owner, once: the schema brought up to
// date, the roles of stations, engineers and viewers made with their privileges, and a login of
// one of them when asked. store check: what the store's server does with what it is given (its
// standbys, synchronous or not) and what that means for the ledger.
#include "cli/Command.h"
#include "cli/CommandList.h"
#include "platform/PrivateFile.h"

namespace veldmark::cli {

namespace {

// Define has to come first: it sets check_, role_ and password_, which Check and Run use without
// testing for null. Check then settles which options go together, and Run relies on that when it
// reads them.
class StoreCommand final : public Command {
  public:
    const char* name() const override { return "store"; }
    bool needsBoards() const override { return false; }
    bool usesStore() const override { return true; }
    // The answer depends on the parsed command line, so it holds only after parsing; before Define
    // it is false. main uses it to open the store as Existing for check and as ReadWrite for
    // setup.
    bool onlyReadsStore() const override { return check_ != nullptr && check_->parsed(); }
    // The owner's own checks, in the store: no role of the three holds it. A check only reads.
    std::optional<RoleNeed> roleNeeded() const override {
        // check keeps the role need that Command gives by default, while setup asks for none,
        // since it is what makes the roles.
        if (onlyReadsStore()) {
            return Command::roleNeeded();
        }
        return std::nullopt;
    }

    CLI::App* Define(CLI::App& program, const ProgramOptions&) override {
        auto* command = program.add_subcommand(name(), "the record store itself");
        // Exactly one subcommand is taken, which lets Run treat whatever is not check as setup.
        command->require_subcommand(1);
        auto* setup = command->add_subcommand(
            "setup",
            "run once by the owner of a line's PostgreSQL store (again at any time: it makes "
            "nothing twice): its schema brought up to date, the roles veldmark_station, "
            "veldmark_engineer and veldmark_viewer made with their privileges, and with --user a "
            "login of one of them");
        setup->add_option("--user", user_, "a login to make (or move) with --role alone")
            ->type_name("NAME");
        // The words accepted come from kStoreRoles itself, so a role added there is accepted here
        // too. The help and error texts spell the roles out and have to be changed by hand.
        std::vector<std::string> roles;
        for (const store::StoreRole role : store::kStoreRoles) {
            roles.emplace_back(store::StoreRoleWord(role));
        }
        // The option is kept because its count() tells whether --role was given, which roleWord_
        // alone would not show.
        role_ = setup
                    ->add_option("--role", roleWord_,
                                 "its role: station (runs jobs), engineer (decides pools and "
                                 "recipes) or viewer (reads)")
                    ->type_name("ROLE")
                    ->check(CLI::IsMember(roles));
        password_ = setup
                        ->add_option("--password-file", passwordFile_,
                                     "the login's password, the file's one line, the file its "
                                     "owner's alone (none: the server's own authentication "
                                     "decides, a certificate say)")
                        ->type_name("FILE");
        check_ = command->add_subcommand(
            "check",
            "what the store's server does with what it is given: its standbys, whether every "
            "commit waits for one (synchronous), and what that means for the ledger through a "
            "failover");
        return command;
    }

    // Rules between options, which no single option can check. --user NAME alone fails the first
    // test, --role viewer alone the second, --password-file alone the third. With the check
    // subcommand none of them is given, so all the tests pass.
    void Check() override {
        if (user_ && role_->count() == 0) {
            throw CLI::ValidationError("--user", "needs --role: station, engineer or viewer");
        }
        if (!user_ && role_->count() > 0) {
            throw CLI::ValidationError("--role", "is the role of --user NAME");
        }
        if (!user_ && password_->count() > 0) {
            throw CLI::ValidationError("--password-file", "is the password of --user NAME");
        }
        if (user_ && user_->empty()) {
            throw CLI::ValidationError("--user", "'' names no login");
        }
    }

    int Run(CommandContext& context) override {
        store::RecordStore* db = UsableStore(context);
        if (db == nullptr) {
            return RefusedByUnusableStore(context);
        }
        const std::string& name = context.store->settings.name;
        // check ends here, before anything that changes the store.
        if (check_->parsed()) {
            return ReportServer(context, *db, name);
        }
        // Read before SetUpRoles, so that a password file that is refused stops the command while
        // the store's roles are still untouched. Without the option it stays empty, and MakeLogin
        // is told that there is no password.
        std::optional<std::string> password;
        if (password_->count() > 0) {
            // A secret as the station's control token is: refused where others may read it.
            auto read = platform::ReadPrivateFile(passwordFile_);
            if (!read) {
                return RefusedByStore(context, name, "--password-file: " + read.reason());
            }
            // A carriage return or line feed anywhere in the text read refuses the file, so no
            // part of a longer file is taken as the password. The message names the path, never
            // the content.
            if (read->find_first_of("\r\n") != std::string::npos) {
                return RefusedByStore(
                    context, name,
                    "--password-file: " + passwordFile_ +
                        " holds more than one line: the password is its one line");
            }
            password = std::move(*read);
        }
        // Comes before MakeLogin because the login is to have one of the roles made here.
        const auto done = db->SetUpRoles();
        if (!done) {
            return RefusedByStore(context, name, "store setup: " + done.reason());
        }
        for (const std::string& line : *done) {
            context.display.Output({{"type", "setup"}, {"text", line}}, line);
        }
        if (user_) {
            // The role is dereferenced without a test: Check has made sure that --role came with
            // --user, and IsMember that its word is one of StoreRoleWord's.
            const auto made = db->MakeLogin(*user_, *store::StoreRoleOf(roleWord_), password);
            if (!made) {
                // The setup lines have already been shown by now, so a failure here is about the
                // login alone.
                return RefusedByStore(context, name, "login " + *user_ + ": " + made.reason());
            }
            context.display.Output({{"type", "setup"}, {"text", *made}}, *made);
        }
        return kExitCompleted;
    }

  private:
    // Puts the server's replication state out as JSON and as text from one reading, so the two
    // agree.
    static int ReportServer(CommandContext& context, store::RecordStore& db,
                            const std::string& name) {
        const auto server = db.ReplicationOfServer();
        if (!server) {
            return RefusedByStore(context, name, "store check: " + server.reason());
        }
        nlohmann::ordered_json standbys = nlohmann::ordered_json::array();
        std::string standbyText;
        for (const store::StandbyState& standby : server->standbys) {
            standbys.push_back({{"name", standby.name},
                                {"state", standby.state},
                                {"sync_state", standby.syncState}});
            // The comma inside the brackets depends on syncState: a standby "b" reads "b
            // (streaming, sync)", or "b (streaming)" when it is empty.
            standbyText += (standbyText.empty() ? "" : ", ") + standby.name + " (" + standby.state +
                           (standby.syncState.empty() ? "" : ", ") + standby.syncState + ")";
        }
        const std::string replication = store::ReplicationText(server->replication);
        const std::string meaning = store::ReplicationMeaning(*server);
        // The JSON carries the same keys whatever the server. The text leaves out what doesn't
        // apply: an empty history, replication where the engine is not PostgreSQL, and the
        // synchronous line where no standby names are set.
        context.display.Output(
            {{"type", "store"},
             {"store", name},
             {"engine", server->engine},
             {"server_history", server->history},
             {"standby", server->standby},
             {"replication", replication},
             {"standbys", standbys},
             {"synchronous_standby_names", server->synchronousStandbyNames},
             {"synchronous_commit", server->synchronousCommit},
             {"meaning", meaning}},
            "store           " + name + "\nengine          " + server->engine +
                (server->history.empty() ? "" : "\nserver history  " + server->history) +
                (server->engine == "PostgreSQL"
                     ? "\nreplication     " + replication +
                           (standbyText.empty() ? "" : " to " + standbyText) +
                           (server->synchronousStandbyNames.empty()
                                ? ""
                                : "\nsynchronous     synchronous_standby_names = '" +
                                      server->synchronousStandbyNames +
                                      "', synchronous_commit = " + server->synchronousCommit)
                     : "") +
                "\nmeaning         " + meaning);
        // The report is out by now; a stalled replication still shows in the exit status, so a
        // script can notice it without reading the text.
        return server->replication == store::Replication::Stalled ? kExitWarnings : kExitCompleted;
    }

    // This and the two option pointers below belong to the parser and are valid only while it
    // lives: main keeps it for the whole run.
    CLI::App* check_ = nullptr;
    // Optional, so that no --user and an empty name stay two different cases in Check.
    std::optional<std::string> user_;
    std::string roleWord_;
    std::string passwordFile_;
    CLI::Option* role_ = nullptr;
    CLI::Option* password_ = nullptr;
};

}  // namespace

// Gives out the command as a plain Command, its class being local to the file.
std::unique_ptr<Command> MakeStoreCommand() {
    return std::make_unique<StoreCommand>();
}

}  // namespace veldmark::cli

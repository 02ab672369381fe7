// veldmark-cli: the jobs of the Veldmark window from a shell, on the same engine.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/Arguments.h"
#include "cli/CommandList.h"
#include "device/DeviceLibraryLoader.h"
#include "platform/ChildProcess.h"
#include "platform/Console.h"
#include "platform/TextUtil.h"
#include "res/StringIds.h"
#include "res/StringTable.h"
#include "session/BoardProbe.h"
#include "session/BoardWorker.h"

namespace {

using namespace veldmark;
using namespace veldmark::cli;

// The command line as the audit trail notes it: its words, passwords hidden.
std::string CommandWords(const std::vector<std::string>& arguments) {
    std::string words = kProgram;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        words += " " + platform::HidePasswords(arguments[i]);
    }
    return words;
}

// Whether a word of the command line carries a password: every user of this computer can read
// it (ps, /proc) while the program runs.
bool PasswordOnCommandLine(const std::vector<std::string>& arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (platform::HidePasswords(arguments[i]) != arguments[i]) {
            return true;
        }
    }
    return false;
}

int Run(const ProgramOptions& options, Command& given, const std::vector<std::string>& arguments) {
    const std::string commandWords = CommandWords(arguments);
    // Progress is drawn only where a person watches: standard error on a terminal.
    const OutputMode mode = options.json                              ? OutputMode::Json
                            : options.verbosity == Verbosity::Quiet   ? OutputMode::Quiet
                            : options.verbosity == Verbosity::Verbose ? OutputMode::Lines
                            : platform::IsTerminal(stderr)            ? OutputMode::Terminal
                                                                      : OutputMode::Steps;
    // Before several boards' jobs, what is shown is no board's: tagged so in JSON.
    const auto tag =
        given.severalBoards() ? std::optional(BoardTag{nullptr, nullptr}) : std::nullopt;
    ConsoleDisplay display(mode, given.answer(), platform::IsTerminal(stdin), stdin, stdout, stderr,
                           tag);

    if (PasswordOnCommandLine(arguments)) {
        display.Complain(
            "warning: the command line carries a password, which every user of this computer can "
            "read while the program runs: keep it in libpq's password file (~/.pgpass, or "
            "PGPASSFILE) instead");
    }

    std::unique_ptr<device::DeviceLibrary> library;
    StartupFindings startup;
    if (given.needsBoards()) {
        device::DeviceLibraryLoadError error;
        library = device::LoadDeviceLibrary(error);
        if (!library) {
            ShowLibraryLoadFailure(display, error);
            display.Finish(kExitFailed);
            return kExitFailed;
        }
        if (const int message = CheckInstallationAndEnumerate(*library, startup); message != 0) {
            display.ShowErrorBox(message, res::Format(message));
            if (const std::string hint = StartupFailureHint(message); !hint.empty()) {
                display.Complain(hint);
            }
            display.Finish(kExitFailed);
            return kExitFailed;
        }
    }
    std::optional<StationStore> store;
    if (given.usesStore()) {
        store = OpenStationStore(
            options.store, options.station, DefaultJobRecordPath(),
            given.onlyReadsStore() ? store::StoreAccess::Existing : store::StoreAccess::ReadWrite,
            {commandWords, given.roleNeeded()});
        store->settings.onFailure = [&display](std::int32_t, const std::string& name,
                                               const std::string& reason) {
            display.Report(
                {{"type", "error"}, {"store", name}, {"text", reason}},
                "veldmark-cli: cannot record the job in the store " + name + ": " + reason);
        };
        // What this start found of the station's earlier programs that ended mid-job.
        if (store->abandoned + store->completed + store->voided > 0) {
            display.Report({{"type", "swept"},
                            {"abandoned", store->abandoned},
                            {"completed", store->completed},
                            {"voided", store->voided}},
                           "veldmark-cli: station " + store->settings.station + ": " +
                               std::to_string(store->completed) +
                               " earlier jobs' rows completed from the job record, " +
                               std::to_string(store->abandoned) + " recorded as abandoned, " +
                               std::to_string(store->voided) +
                               " reserved identities voided (their program ended mid-job)");
        }
    }
    JobRecordSettings record{
        kProgram, VELDMARK_VERSION,
        given.recordFile().empty() ? "" : AbsolutePath(given.recordFile()),
        [&display](std::int32_t, const std::string& path, const std::string& reason) {
            display.Report({{"type", "error"}, {"record", path}, {"text", reason}},
                           "veldmark-cli: cannot write the job record " + path + ": " + reason);
        }};
    if (store) {
        record.store = store->settings;
    }
    std::optional<JobSession> session;
    if (library) {
        session.emplace(*library, display, std::string(startup.sdkPath.data()), record);
    }
    CommandContext context{library ? &startup : nullptr,  library.get(), record,
                           session ? &*session : nullptr, display,       store ? &*store : nullptr};
    const int exitStatus = given.Run(context);
    if (context.summary) {
        display.Summary(exitStatus, *context.summary);
    } else {
        display.Finish(exitStatus, context.result);
    }
    return exitStatus;
}

}  // namespace

int main(int argc, char** argv) {
    // A board's worker, started by this program for one board of several: no command line of
    // a person's, and no help that names it.
    if (argc == 2 && std::string(argv[1]) == kBoardWorkerArgument) {
        platform::SetBinaryMode(stdin);
        const auto parent = platform::TakeParentChannel();
        if (!parent) {
            std::fprintf(stderr, "%s: a board's worker has no channel: %s\n", kProgram,
                         parent.reason().c_str());
            return 1;
        }
        return RunBoardWorker(stdin, *parent, kProgram);
    }
    // A station's probe of the attached boards: one line to the parent, then its end.
    if (argc == 2 && std::string(argv[1]) == kBoardProbeArgument) {
        const auto parent = platform::TakeParentChannel();
        if (!parent) {
            std::fprintf(stderr, "%s: the board probe has no channel: %s\n", kProgram,
                         parent.reason().c_str());
            return 1;
        }
        return RunBoardProbe(*parent);
    }
    platform::PrepareConsole();
    std::vector<std::string> arguments = platform::Utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    // The options' parser lives as long as the commands, which read their options as they run.
    ProgramOptions options;
    const auto app = MakeProgramApp();
    const auto commands = MakeCommands();
    const auto parsed = ParseArguments(*app, static_cast<int>(arguments.size()), pointers.data(),
                                       options, commands);
    if (const auto* exit = std::get_if<ParseExit>(&parsed)) {
        return exit->status;
    }
    return Run(options, *std::get<Command*>(parsed), arguments);
}

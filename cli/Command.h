// A command of veldmark-cli: its subcommand with its options and help, the checks that need all
// of its options, and its run. Each command is a file of its own; CommandList.cpp lists them.
#pragma once

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cli/ConsoleDisplay.h"
#include "device/DeviceLibraryLoader.h"
#include "res/StringIds.h"
#include "session/JobRecord.h"
#include "session/JobSession.h"
#include "session/Startup.h"
#include "session/StationStore.h"

namespace veldmark::cli {

inline constexpr int kExitCompleted = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitWarnings = 3;

// What every command runs with: for one that works on boards, what start-up found (the boards,
// the SDK, the library) and the session its jobs run in; for one that records or asks the
// record store, the station's store.
struct CommandContext {
    const StartupFindings* startup;
    device::DeviceLibrary* library;
    const JobRecordSettings& record;
    JobSession* session;
    ConsoleDisplay& display;
    StationStore* store;
    nlohmann::ordered_json result =
        nlohmann::ordered_json::object();  // fields the "result" object adds
    // A job on several boards ends with a summary of them instead of the "result" object.
    std::optional<nlohmann::ordered_json> summary = std::nullopt;
};

// A command that works on the record store refused: text on standard error after the program's
// name, or as a JSON "error" line naming the store. The exit status to end with.
inline int RefusedByStore(CommandContext& context, const std::string& store,
                          const std::string& text) {
    context.display.Report({{"type", "error"}, {"store", store}, {"text", text}},
                           "veldmark-cli: " + text);
    return kExitFailed;
}

// The record store a command of the store works on, or null where it may not be used (not there,
// away, or of a role this login does not hold): the command then ends RefusedByUnusableStore.
inline store::RecordStore* UsableStore(CommandContext& context) {
    return context.store->problem.empty() ? context.store->store.get() : nullptr;
}
inline int RefusedByUnusableStore(CommandContext& context) {
    const std::string& name = context.store->settings.name;
    return RefusedByStore(context, name,
                          "the record store " + name + ": " + context.store->problem);
}

// Why a recipe cannot be checked where the SDK is not installed.
inline constexpr const char* kNoSdkForRecipe =
    "the SDK is not installed here, and every job reads its SPI boot files";

// The board access library that could not be loaded: its message, then where it was looked for.
inline void ShowLibraryLoadFailure(ConsoleDisplay& display,
                                   const device::DeviceLibraryLoadError& error) {
    if (error.missingFunction.empty()) {
        ShowError(display, ids::kLibraryMissing, error.library, error.detail);
    } else {
        ShowError(display, ids::kLibraryFunctionMissing, error.library, error.missingFunction);
    }
    display.Complain(error.searched);
}

class Command {
  public:
    virtual ~Command() = default;

    // The subcommand's name, as typed.
    virtual const char* name() const = 0;
    // Adds the subcommand, its options and their help to the program's.
    virtual CLI::App* Define(CLI::App& program, const ProgramOptions& options) = 0;
    // After parsing, when this command was given: what no single option can check. Throws
    // CLI::ValidationError for a usage error.
    virtual void Check() {}
    // Its run, once start-up has passed: the exit status.
    virtual int Run(CommandContext& context) = 0;

    // Whether it works on boards: the board access library is loaded and start-up's checks are
    // made before its run.
    virtual bool needsBoards() const { return true; }
    // Whether it records its jobs in the record store, or asks it.
    virtual bool usesStore() const { return false; }
    // Whether, as given, it only reads the store: it then never makes or migrates one.
    virtual bool onlyReadsStore() const { return false; }
    // The role its login must hold on a line's store, as given (a reader's, veldmark_viewer; a
    // job's, veldmark_station), with the words that say what needs it; none: nothing is asked.
    virtual std::optional<RoleNeed> roleNeeded() const {
        if (!usesStore()) {
            return std::nullopt;
        }
        return RoleNeed{onlyReadsStore() ? store::StoreRole::Viewer : store::StoreRole::Station,
                        name()};
    }

    // What the display needs before the run.
    virtual Answer answer() const { return Answer::AskOnTerminal; }
    // Its output is several boards' jobs, each tagged with its board, even for a list of one.
    virtual bool severalBoards() const { return false; }
    // The job record the operator named; empty for the default one.
    virtual std::string recordFile() const { return {}; }
};

}  // namespace veldmark::cli

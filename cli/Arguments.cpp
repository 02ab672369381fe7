// The command line with CLI11: the program's options and help, each command's own from its file.
#include "cli/Arguments.h"

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/Registry.h"
#include "platform/TextUtil.h"

#ifndef VELDMARK_VERSION
// Used when the build defines no version, so --version still prints a complete line.
#define VELDMARK_VERSION "unknown"
#endif

namespace veldmark::cli {

namespace {

// The help's Environment and Files paragraphs: where this system keeps the SDK's registry
// entries and the job record.
std::string EnvironmentAndFiles() {
    if (platform::kSystemRegistry) {
        return "Environment:\n"
               "  VELDMARK_STORE     the record store, as --store takes it\n"
               "  VELDMARK_STATION   this station's name, as --station takes it\n"
               "  TQ5LINK_BENCH      the simulated bench's folder, for the simulated library\n\n"
               "Files:\n"
               "  %LOCALAPPDATA%\\Veldmark\\jobs.jsonl  the job record, one JSON line per job\n"
               "  %LOCALAPPDATA%\\Veldmark\\veldmark.db  the station's record store, unless "
               "--store names another\n"
               "  %TQ5LINK_BENCH%\\config, faults, calls.log  the simulated bench's delays, "
               "injected faults and call log\n\n";
    }
    // The std::string around the first literal makes each + that follows a concatenation; two bare
    // literals could not be joined that way.
    return std::string(
               "Environment:\n"
               "  VELDMARK_REGISTRY  the registry file naming the SDK (default ") +
           platform::kDefaultRegistryFile +
           ")\n"
           "  XDG_STATE_HOME     the job record's folder is veldmark in it (default "
           "~/.local/state)\n"
           "  VELDMARK_STORE     the record store, as --store takes it\n"
           "  VELDMARK_STATION   this station's name, as --station takes it\n"
           "  TQ5LINK_BENCH      the simulated bench's folder, for the simulated library\n\n"
           "Files:\n"
           "  $XDG_STATE_HOME/veldmark/jobs.jsonl  the job record, one JSON line per job\n"
           "  $XDG_STATE_HOME/veldmark/veldmark.db  the station's record store, unless --store "
           "names another\n"
           "  " +
           platform::kDefaultRegistryFile +
           "  the registry file, unless VELDMARK_REGISTRY names another\n"
           "  $TQ5LINK_BENCH/config, faults, calls.log  the simulated bench's delays, injected "
           "faults and call log\n\n";
}

// The part of the help that reads the same on every system. ParseArguments puts the system's own
// paragraphs between this and the examples.
constexpr const char* kFooter =
    "Standard output carries data only: the boards, the identity table, the bytes of read "
    "-, the --json lines. Status texts, progress, questions, messages and the summary of a "
    "job go to standard error.\n\n"
    "Ctrl-C or SIGTERM stops write and restore-sdk at the next safe point (never inside an "
    "SPI boot file or the identity record's sector), with the board closed and the job "
    "recorded as interrupted; the same command with --skip-unchanged then finishes the job "
    "quickly. A second Ctrl-C ends the program at once.\n\n"
    "Exit status:\n"
    "  0    the job completed (on several boards: every board's)\n"
    "  1    refused or failed, or a message was shown on the way (several boards: any)\n"
    "  2    a usage error, said before any board is opened\n"
    "  3    completed with identity warnings (several boards: all completed, some so)\n"
    "  130  Ctrl-C stopped a job; 143 SIGTERM did\n\n";

constexpr const char* kExamples =
    "Examples:\n"
    "  $ veldmark-cli boards --long\n"
    "  $ veldmark-cli write --board 1 --system-data --uimage uImage --cramfs rootfs.cramfs\n"
    "  $ veldmark-cli write --board all --skip-unchanged --verify --uimage uImage\n"
    "  $ veldmark-cli --json restore-sdk --board 1,2 > restore.jsonl\n"
    "  $ veldmark-cli read --board 1 --nor - --from 0x17ffc00 --length 256 | xxd\n"
    "  $ veldmark-cli history --serial VM000001 --csv > vm000001.csv\n";

// The command named on the command line, or nothing.
std::optional<std::string> CommandIn(int argc, char** argv,
                                     const std::vector<std::unique_ptr<Command>>& commands) {
    // Looks at the raw words, because it is needed after a parse has failed. The outer loop runs
    // over the arguments, so the earliest match wins: "write boards" gives write.
    for (int i = 1; i < argc; ++i) {
        for (const auto& command : commands) {
            if (std::string(argv[i]) == command->name()) {
                return command->name();
            }
        }
    }
    return std::nullopt;
}

// Words the error for a command line on which no command was recognised. ParseArguments throws
// this text, and ReportUsageError builds it again when CommandIn finds nothing.
std::string UnknownCommand(int argc, char** argv,
                           const std::vector<std::unique_ptr<Command>>& commands) {
    std::string names;
    for (const auto& command : commands) {
        names += std::string(names.empty() ? "" : ", ") + command->name();
    }
    // The program's options that take a value: the word after one is its value, not a command.
    const std::string_view takesValue[] = {"--store", "--station"};
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (std::find(std::begin(takesValue), std::end(takesValue), argument) !=
            std::end(takesValue)) {
            // Together with the loop's own step this passes both words: in "--station bench1
            // wirte" the word reported is wirte, not bench1. The form --station=bench1 is a single
            // word and falls to the test for a leading dash.
            ++i;
            continue;
        }
        if (!argument.starts_with('-')) {
            return "'" + std::string(argument) + "' is not a command; the commands are " + names;
        }
    }
    return "no command given; the commands are " + names;
}

// One line that says what is wrong and where to read more; with --json also an "error" and a
// "result" object on standard output, so a script reading the stream learns of it. A password
// the command line carried is never shown back.
void ReportUsageError(const CLI::ParseError& error, int argc, char** argv,
                      const std::vector<std::unique_ptr<Command>>& commands) {
    // CLI11's own message is kept only when a command was named. Otherwise it is replaced by the
    // list of commands, which helps more than a complaint about a stray word.
    const auto command = CommandIn(argc, argv, commands);
    std::string text = command ? error.what() : UnknownCommand(argc, argv, commands);
    if (const auto at = text.find("The following argument was not expected: ");
        at != std::string::npos) {
        // 41 is the length of the sentence searched for, with its final space, so what remains is
        // the argument alone. Change the two together.
        text = "unknown option " + text.substr(at + 41);
    } else if (text.find("The following arguments were not expected: ") != std::string::npos) {
        // The plural sentence ends at its colon and space, so the text after those two characters
        // is the list of arguments.
        text = "unknown options " + text.substr(text.find(": ") + 2);
    } else if (const auto colon = text.find(": 1 required ");
               colon != std::string::npos && text.ends_with(" missing")) {
        // For example, "--store: 1 required URL missing" becomes "--store needs a value".
        text = text.substr(0, colon) + " needs a value";
    }
    // Done after the rewording and before either output, so standard error and the JSON line both
    // carry the masked text.
    text = platform::HidePasswords(text);
    std::cerr << kProgram << ": " << text << "\nTry '" << kProgram
              << (command ? " " + *command : "") << " --help' for more information.\n";
    // The raw arguments are searched because a failed parse may have stopped before it set
    // options.json. The break keeps it to one pair of objects when --json is given twice.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--json") {
            // The text may repeat bytes from the command line that are not valid UTF-8, on which a
            // plain dump() would throw; the replace handler substitutes them instead. The second
            // object holds only fixed values and needs no handler.
            std::cout
                << nlohmann::ordered_json{{"type", "error"}, {"usage", true}, {"text", text}}.dump(
                       -1, ' ', false, nlohmann::json::error_handler_t::replace)
                << "\n"
                << nlohmann::ordered_json{{"type", "result"}, {"exit", 2}, {"status", ""}}.dump()
                << "\n";
            break;
        }
    }
}

}  // namespace

std::unique_ptr<CLI::App> MakeProgramApp() {
    return std::make_unique<CLI::App>(
        "Writes a KRV board's NOR and SPI flash through the board access library, as "
        "the Veldmark window does, keeping the board's identity record.",
        kProgram);
}

// Sets up the program's options, lets each command add its subcommand, then parses and runs the
// given command's Check. Parsing and Check share one try block, so a usage error from either takes
// the same path to ReportUsageError and kExitUsage.
std::variant<Command*, ParseExit> ParseArguments(
    CLI::App& app, int argc, char** argv, ProgramOptions& options,
    const std::vector<std::unique_ptr<Command>>& commands) {
    app.set_version_flag("--version", std::string(kProgram) + " " + VELDMARK_VERSION);
    app.add_flag("--json", options.json,
                 "standard output carries one JSON object per line, the last of type \"result\"");
    auto* quiet = app.add_flag_callback(
        "-q,--quiet", [&options] { options.verbosity = Verbosity::Quiet; },
        "say nothing on standard error but the messages and the final summary");
    auto* verbose = app.add_flag_callback(
        "-v,--verbose", [&options] { options.verbosity = Verbosity::Verbose; },
        "every status text of the job as a line of its own on standard error");
    // Giving both is a usage error, so the order of the two never decides the verbosity.
    quiet->excludes(verbose);
    app.add_option("--store", options.store,
                   "record every job in this store: sqlite:PATH, or a PostgreSQL URL such as "
                   "postgresql://HOST/DATABASE (default: a SQLite file beside the job record)")
        ->type_name("URL")
        ->envname("VELDMARK_STORE");
    app.add_option("--station", options.station,
                   "this station's name in the record store (default: the host's name)")
        ->type_name("NAME")
        ->envname("VELDMARK_STATION");
    // Zero is allowed here so that a missing command reaches the test after the parse, whose
    // message lists the commands.
    app.require_subcommand(0, 1);
    // Lets a program option stand after the command, as in "boards --json". CLI11 copies this
    // setting and the footer into a subcommand when it is added, so both are set before the
    // commands are defined.
    app.fallthrough();
    app.footer(kFooter + EnvironmentAndFiles() + kExamples);

    // Ties each CLI11 subcommand to the command that defined it, so the parse result can be turned
    // back into a Command.
    std::vector<std::pair<CLI::App*, Command*>> defined;
    for (const auto& command : commands) {
        CLI::App* subcommand = command->Define(app, options);
        // A command's --help gives its own options; streams, exit statuses and the rest are the
        // program's, said once in its --help and its manual page.
        subcommand->footer("");
        // With a filter argument, even an empty one, CLI11 returns the subcommands that are
        // defined; without it the call would return those parsed, and nothing has been parsed yet.
        for (CLI::App* own : subcommand->get_subcommands({})) {
            own->footer("");  // pool add, list and show: their own options alone too
        }
        defined.emplace_back(subcommand, command.get());
    }

    Command* given = nullptr;
    try {
        app.parse(argc, argv);
        for (const auto& [subcommand, command] : defined) {
            if (subcommand->parsed()) {
                given = command;
            }
        }
        if (given == nullptr) {
            // Caught below as a ParseError, like the errors CLI11 raises itself.
            throw CLI::ValidationError(UnknownCommand(argc, argv, commands));
        }
        // Needs the parsed values of all the command's options, so it follows the parse, and it
        // runs for the given command alone.
        given->Check();
    } catch (const CLI::CallForHelp& e) {
        // These three types derive from ParseError, so their handlers must precede the general
        // one, or --help would be reported as a usage error. app.exit prints the requested text
        // and gives the status 0.
        return ParseExit{app.exit(e)};
    } catch (const CLI::CallForAllHelp& e) {
        return ParseExit{app.exit(e)};
    } catch (const CLI::CallForVersion& e) {
        return ParseExit{app.exit(e)};
    } catch (const CLI::ParseError& e) {
        ReportUsageError(e, argc, argv, commands);
        // A fixed status replaces CLI11's own error codes, which differ from one kind of error to
        // another.
        return ParseExit{kExitUsage};
    }
    return given;
}

}  // namespace veldmark::cli

// The command line: subcommands and options with CLI11.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "cli/Invocation.h"
#include "device/FlashGeometry.h"
#include "session/JobRecord.h"
#include "platform/Registry.h"

#ifndef VELDMARK_VERSION
#define VELDMARK_VERSION "unknown"
#endif

namespace veldmark::cli {

namespace {

constexpr const char* kProgram = "veldmark-cli";

// The slot options, in slot order: --NAME FILE ticks the slot, --NAME-address HEX fills its
// address field.
constexpr std::array<const char*, kSlotCount> kSlotOptionNames = {"u-boot", "uimage", "cramfs",
                                                                  "shboot", "tq5locre"};

// A board number as 'boards' prints it: decimal digits that fit.
std::optional<std::int32_t> BoardNumber(const std::string& text) {
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const long long value = std::stoll(text);
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// --board for the commands that take one board.
void AddBoard(CLI::App& command, Invocation& invocation) {
    command
        .add_option_function<std::string>(
            "--board",
            [&invocation, name = command.get_name()](const std::string& text) {
                const auto number = BoardNumber(text);
                if (!number) {
                    throw CLI::ValidationError("--board",
                                               "'" + text + "' is not a board number (" + name +
                                                   " takes one board, as 'boards' lists it)");
                }
                invocation.board = *number;
            },
            "the board's number, as 'boards' lists it")
        ->type_name("N")
        ->required();
}

// --board for the jobs: N, a list N,N,... or all.
void AddBoards(CLI::App& command, Invocation& invocation) {
    command
        .add_option_function<std::string>(
            "--board",
            [&invocation](const std::string& text) {
                invocation.boards.clear();
                invocation.allBoards = text == "all";
                invocation.severalBoards = invocation.allBoards || text.find(',') != text.npos;
                if (invocation.allBoards) {
                    return;
                }
                std::stringstream items(text);
                for (std::string item; std::getline(items, item, ',');) {
                    if (item.empty()) {
                        throw CLI::ValidationError("--board", "'" + text + "' leaves a number out");
                    }
                    const auto number = BoardNumber(item);
                    if (!number) {
                        throw CLI::ValidationError("--board",
                                                   "'" + item + "' is not a board number");
                    }
                    if (std::find(invocation.boards.begin(), invocation.boards.end(), *number) !=
                        invocation.boards.end()) {
                        throw CLI::ValidationError("--board", "board " + item + " is named twice");
                    }
                    invocation.boards.push_back(*number);
                }
                if (invocation.boards.empty() || text.back() == ',') {
                    throw CLI::ValidationError("--board", "'" + text + "' names no board");
                }
                invocation.board = invocation.boards.front();
            },
            "the board's number as 'boards' lists it, several as N,N,... (each its own job, all "
            "at once), or all")
        ->type_name("N[,N...]|all")
        ->required();
}

// A slot's address as the window's field takes it (hex digits, no "0x"), or a usage error that
// says why the writer could not take it.
std::string SlotAddressText(const std::string& option, const std::string& text) {
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.erase(0, 2);
    }
    const auto refuse = [&](const std::string& why) {
        throw CLI::ValidationError(option, (text.empty() ? "empty " : "'" + text + "' ") + why);
    };
    if (digits.empty()) {
        refuse("(give a hexadecimal NOR address such as 00200000)");
    }
    if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        refuse("is not hexadecimal");
    }
    const std::size_t significant = digits.find_first_not_of('0');
    if (significant != std::string::npos && digits.size() - significant > 8) {
        refuse("is above the NOR flash (its last sector starts at " +
               FormatAddress(device::kNorLastSectorStart) + ")");
    }
    const unsigned long long value = std::stoull(digits, nullptr, 16);
    if (value > device::kNorLastSectorStart) {
        refuse("is above the NOR flash (its last sector starts at " +
               FormatAddress(device::kNorLastSectorStart) + ")");
    }
    if (value % device::kNorSectorSize != 0) {
        const auto below = static_cast<std::uint32_t>(value - value % device::kNorSectorSize);
        refuse("is not on a 128 KiB sector boundary, as the writer erases whole sectors (" +
               FormatAddress(below) + " or " + FormatAddress(below + device::kNorSectorSize) +
               "?)");
    }
    // Eight digits at most, as the window's field holds them: the value fits in the last eight.
    return digits.size() > 8 ? digits.substr(digits.size() - 8) : digits;
}

// A byte count or a flash address for read: hexadecimal with 0x, else decimal, below 4 GiB.
std::uint32_t ReadNumber(const std::string& option, const std::string& text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of(allowed) != std::string::npos) {
        throw CLI::ValidationError(option, "'" + text +
                                               "' is not a number (decimal, or hexadecimal "
                                               "with 0x)");
    }
    const unsigned long long value = std::stoull(digits, nullptr, hex ? 16 : 10);
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        throw CLI::ValidationError(option, "'" + text + "' is beyond either flash");
    }
    return static_cast<std::uint32_t>(value);
}

// read: one chip's range within the chip, only "-" once, and no bytes among the JSON lines.
void CheckReadRange(const Invocation& invocation, bool rangeGiven) {
    const bool nor = !invocation.norFile.empty();
    const bool spi = !invocation.spiFile.empty();
    if (!nor && !spi) {
        throw CLI::ValidationError("read", "give --nor FILE, --spi FILE or both");
    }
    if (invocation.norFile == "-" && invocation.spiFile == "-") {
        throw CLI::ValidationError("read", "only one chip can go to standard output ('-')");
    }
    if (invocation.json && (invocation.norFile == "-" || invocation.spiFile == "-")) {
        throw CLI::ValidationError("read", "--json takes standard output; give a file, not '-'");
    }
    if (!rangeGiven) {
        return;
    }
    if (nor && spi) {
        throw CLI::ValidationError("read", "--from and --length take one chip: --nor or --spi");
    }
    const std::uint64_t size = nor ? device::kNorSize : device::kSpiSize;
    const char* chip = nor ? "the NOR flash (64 MiB)" : "the SPI flash (2 MiB)";
    if (invocation.readFrom >= size) {
        throw CLI::ValidationError(
            "--from", FormatAddress(invocation.readFrom) + " is beyond the end of " + chip);
    }
    if (invocation.readLength == 0u) {
        throw CLI::ValidationError("--length", "0 bytes: give at least one");
    }
    const std::uint64_t end = std::uint64_t{invocation.readFrom} +
                              invocation.readLength.value_or(size - invocation.readFrom);
    if (end > size) {
        throw CLI::ValidationError("--length", "runs past the end of " + std::string(chip) +
                                                   " by " + std::to_string(end - size) + " bytes");
    }
}

// The help's Environment and Files paragraphs: where this system keeps the SDK's registry
// entries and the job record.
std::string EnvironmentAndFiles() {
    if (platform::kSystemRegistry) {
        return "Environment:\n"
               "  TQ5LINK_BENCH      the simulated bench's folder, for the simulated library\n\n"
               "Files:\n"
               "  %LOCALAPPDATA%\\Veldmark\\jobs.jsonl  the job record, one JSON line per job\n"
               "  %TQ5LINK_BENCH%\\config, faults, calls.log  the simulated bench's delays, "
               "injected faults and call log\n\n";
    }
    return std::string(
               "Environment:\n"
               "  VELDMARK_REGISTRY  the registry file naming the SDK (default ") +
           platform::kDefaultRegistryFile +
           ")\n"
           "  XDG_STATE_HOME     the job record's folder is veldmark in it (default "
           "~/.local/state)\n"
           "  TQ5LINK_BENCH      the simulated bench's folder, for the simulated library\n\n"
           "Files:\n"
           "  $XDG_STATE_HOME/veldmark/jobs.jsonl  the job record, one JSON line per job\n"
           "  " +
           platform::kDefaultRegistryFile +
           "  the registry file, unless VELDMARK_REGISTRY names another\n"
           "  $TQ5LINK_BENCH/config, faults, calls.log  the simulated bench's delays, injected "
           "faults and call log\n\n";
}

void AddSlots(CLI::App& command, Invocation& invocation) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const std::string name = kSlotOptionNames[slot];
        command
            .add_option(
                "--" + name, invocation.files[slot],
                "ticks slot " + std::to_string(slot + 1) + " (" + name + ") with this image file")
            ->type_name("FILE");
        command
            .add_option_function<std::string>(
                "--" + name + "-address",
                [&invocation, slot, option = "--" + name + "-address"](const std::string& text) {
                    invocation.addresses[slot] = SlotAddressText(option, text);
                },
                std::string("the slot's NOR address in hex, 0x optional (default ") +
                    kImageSlots[slot].defaultAddress + "); the start of a 128 KiB sector")
            ->type_name("HEX");
    }
}

constexpr const char* kCommands[] = {"boards",      "identity", "write",
                                     "restore-sdk", "read",     "verify"};

// The command named on the command line, or nothing.
std::optional<std::string> CommandIn(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* command : kCommands) {
            if (std::string(argv[i]) == command) {
                return command;
            }
        }
    }
    return std::nullopt;
}

std::string UnknownCommand(int argc, char** argv) {
    std::string commands;
    for (const char* command : kCommands) {
        commands += std::string(commands.empty() ? "" : ", ") + command;
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-') {
            return "'" + std::string(argv[i]) + "' is not a command; the commands are " + commands;
        }
    }
    return "no command given; the commands are " + commands;
}

// One line that says what is wrong and where to read more; with --json also an "error" and a
// "result" object on standard output, so a script reading the stream learns of it.
void ReportUsageError(const CLI::ParseError& error, int argc, char** argv) {
    const auto command = CommandIn(argc, argv);
    std::string text = command ? error.what() : UnknownCommand(argc, argv);
    if (const auto at = text.find("The following argument was not expected: ");
        at != std::string::npos) {
        text = "unknown option " + text.substr(at + 41);
    } else if (text.find("The following arguments were not expected: ") != std::string::npos) {
        text = "unknown options " + text.substr(text.find(": ") + 2);
    } else if (const auto colon = text.find(": 1 required ");
               colon != std::string::npos && text.ends_with(" missing")) {
        text = text.substr(0, colon) + " needs a value";
    }
    std::cerr << kProgram << ": " << text << "\nTry '" << kProgram
              << (command ? " " + *command : "") << " --help' for more information.\n";
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--json") {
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

std::variant<Invocation, ParseExit> ParseArguments(int argc, char** argv) {
    Invocation invocation;
    CLI::App app{
        "Writes a KRV board's NOR and SPI flash through the board access library, as "
        "the Veldmark window does, keeping the board's identity record.",
        kProgram};
    app.set_version_flag("--version", std::string(kProgram) + " " + VELDMARK_VERSION);
    app.add_flag("--json", invocation.json,
                 "standard output carries one JSON object per line, the last of type \"result\"");
    auto* quiet = app.add_flag_callback(
        "-q,--quiet", [&invocation] { invocation.verbosity = Verbosity::Quiet; },
        "say nothing on standard error but the messages and the final summary");
    auto* verbose = app.add_flag_callback(
        "-v,--verbose", [&invocation] { invocation.verbosity = Verbosity::Verbose; },
        "every status text of the job as a line of its own on standard error");
    quiet->excludes(verbose);
    app.require_subcommand(0, 1);
    app.fallthrough();
    app.footer(
        std::string(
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
            "  130  Ctrl-C stopped a job; 143 SIGTERM did\n\n") +
        EnvironmentAndFiles() +
        "Examples:\n"
        "  $ veldmark-cli boards --long\n"
        "  $ veldmark-cli write --board 1 --system-data --uimage uImage --cramfs rootfs.cramfs\n"
        "  $ veldmark-cli write --board all --skip-unchanged --verify --uimage uImage\n"
        "  $ veldmark-cli --json restore-sdk --board 1,2 > restore.jsonl\n"
        "  $ veldmark-cli read --board 1 --nor - --from 0x17ffc00 --length 256 | xxd\n");

    auto* boards = app.add_subcommand("boards", "lists the attached boards' numbers");
    boards->add_flag("-l,--long", invocation.longList,
                     "open each board and show its serial number (text and hex) and MAC address "
                     "from its identity record");
    auto* identity = app.add_subcommand(
        "identity", "shows the identity record at SPI 0xFC00, NOR 0x17FFC00 and NOR 0xC00");
    AddBoard(*identity, invocation);

    auto* write = app.add_subcommand("write", "the image job, as the window runs it");
    AddBoards(*write, invocation);
    write->add_flag("--chip-erase", invocation.chipErase,
                    "erase the whole NOR flash first; ticks all five slots and the system data");
    write->add_flag("--system-data", invocation.systemData,
                    "write the identity record to its Linux place in the NOR flash");
    AddSlots(*write, invocation);
    auto* yes = write->add_flag_callback(
        "--yes", [&invocation] { invocation.answer = Answer::Yes; },
        "answer Yes when an image may reach the next slot's area");
    auto* no = write->add_flag_callback(
        "--no", [&invocation] { invocation.answer = Answer::No; },
        "answer No (the default when standard input is not a terminal)");
    yes->excludes(no);

    auto* restore = app.add_subcommand("restore-sdk", "the SDK restore job");
    AddBoards(*restore, invocation);
    for (CLI::App* job : {write, restore}) {
        job->add_flag("--verify", invocation.verify,
                      "read every range back after it is written; a difference fails that write");
        job->add_flag("--skip-unchanged", invocation.skipUnchanged,
                      "leave out erases and writes that would change nothing");
        job->add_option("--record", invocation.recordFile,
                        "append the job's record to this file (default "
                        "$XDG_STATE_HOME/veldmark/jobs.jsonl)")
            ->type_name("FILE");
    }

    auto* read = app.add_subcommand(
        "read",
        "copies the NOR and/or SPI flash, or a range of one, into files or standard output");
    AddBoard(*read, invocation);
    read->add_option("--nor", invocation.norFile,
                     "the NOR flash (64 MiB, or the range) into this file; - for standard output")
        ->type_name("FILE");
    read->add_option("--spi", invocation.spiFile,
                     "the SPI flash (2 MiB, or the range) into this file; - for standard output")
        ->type_name("FILE");
    read->add_option_function<std::string>(
            "--from",
            [&invocation](const std::string& text) {
                invocation.readFrom = ReadNumber("--from", text);
            },
            "the range's first address in the one chip read (decimal, or hex with 0x; default "
            "0)")
        ->type_name("ADDR");
    read->add_option_function<std::string>(
            "--length",
            [&invocation](const std::string& text) {
                invocation.readLength = ReadNumber("--length", text);
            },
            "the range's length in bytes (decimal, or hex with 0x; default: to the chip's end)")
        ->type_name("N");
    read->add_flag("--force", invocation.force,
                   "replace a file that is already there (by default it is kept and nothing is "
                   "read)");

    auto* verify = app.add_subcommand(
        "verify", "compares the slots' files with the NOR flash, writing nothing");
    AddBoard(*verify, invocation);
    AddSlots(*verify, invocation);

    // A command's --help gives its own options; streams, exit statuses and the rest are the
    // program's, said once in its --help and its manual page.
    for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        command->footer("");
    }

    try {
        app.parse(argc, argv);
        if (app.get_subcommands().empty()) {
            throw CLI::ValidationError(UnknownCommand(argc, argv));
        }
        if (read->parsed()) {
            CheckReadRange(invocation, read->count("--from") + read->count("--length") > 0);
        }
        const auto anySlot = [&](CLI::App* command) {
            for (const char* name : kSlotOptionNames) {
                if (command->count(std::string("--") + name) > 0) {
                    return true;
                }
            }
            return false;
        };
        if (write->parsed() && !invocation.chipErase && !invocation.systemData && !anySlot(write)) {
            throw CLI::ValidationError("write",
                                       "nothing to do: give a slot's file (--u-boot FILE, ...), "
                                       "--system-data or --chip-erase");
        }
        if (verify->parsed() && !anySlot(verify)) {
            throw CLI::ValidationError("verify",
                                       "nothing to compare: give a slot's file (--u-boot FILE, "
                                       "...)");
        }
    } catch (const CLI::CallForHelp& e) {
        return ParseExit{app.exit(e)};
    } catch (const CLI::CallForAllHelp& e) {
        return ParseExit{app.exit(e)};
    } catch (const CLI::CallForVersion& e) {
        return ParseExit{app.exit(e)};
    } catch (const CLI::ParseError& e) {
        ReportUsageError(e, argc, argv);
        return ParseExit{2};
    }

    const std::pair<CLI::App*, Command> commands[] = {
        {boards, Command::Boards},      {identity, Command::Identity}, {write, Command::Write},
        {restore, Command::RestoreSdk}, {read, Command::Read},         {verify, Command::Verify},
    };
    for (const auto& [subcommand, command] : commands) {
        if (subcommand->parsed()) {
            invocation.command = command;
        }
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const std::string name = kSlotOptionNames[slot];
        for (CLI::App* subcommand : {write, verify}) {
            if (subcommand->parsed() && subcommand->count("--" + name) > 0) {
                invocation.slotGiven[slot] = true;
            }
        }
    }
    return invocation;
}

ExecuteRequest ToExecuteRequest(const Invocation& invocation) {
    ExecuteRequest request;
    request.options.legacySdkMode = invocation.command == Command::RestoreSdk;
    request.options.writeSystemData = invocation.systemData;
    request.options.slotEnabled = invocation.slotGiven;
    request.options.verifyAfterWrite = invocation.verify;
    request.options.skipUnchanged = invocation.skipUnchanged;
    if (invocation.chipErase) {
        // As ticking "チップ消去": every slot and the system data come with it.
        request.options.chipErase = true;
        request.options.writeSystemData = true;
        request.options.slotEnabled.fill(true);
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        request.fileTexts[slot] = invocation.files[slot];
        request.addressTexts[slot] = invocation.addresses[slot].empty()
                                         ? kImageSlots[slot].defaultAddress
                                         : invocation.addresses[slot];
    }
    request.selectedBoard = 0;  // the one board named on the command line
    return request;
}

}  // namespace veldmark::cli

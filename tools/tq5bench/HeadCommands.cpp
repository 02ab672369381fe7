// tq5bench attach and detach: a board put into a fixture's head and taken out again. A board
// taken out keeps its flash; the library no longer finds it, and the calls on a handle still
// open to it fail as they do on a board that was unplugged.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "device/sim/BenchFolder.h"
#include "platform/Paths.h"
#include "tools/tq5bench/Commands.h"

namespace veldmark::bench {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAttachUsage =
    R"(Usage: tq5bench attach N [--bench DIR] [--new [--blank | --serial TEXT --mac ADDRESS]]

Puts board N into its head: the board taken out of it before, as it was, or a board never made
there (made as 'tq5bench create' makes it). With --new another board goes into the head: its
images are made afresh, blank with --blank, else with the identity given or the board number's.

  --bench DIR        the bench folder (default: see 'tq5bench --help')
  --new              a new board rather than the one taken out
  --blank            the new board's identity record erased, as from assembly
  --serial TEXT      the new board's serial number
  --mac ADDRESS      the new board's MAC address
)";

constexpr const char* kDetachUsage = R"(Usage: tq5bench detach N [--bench DIR]

Takes board N out of its head. Its flash is kept for 'tq5bench attach N'. Until then the
library does not list it, cannot open it, and fails every call on a handle still open to it,
as on a board that was unplugged.

  --bench DIR        the bench folder (default: see 'tq5bench --help')
)";

// Filled by ParseHead, which guarantees that identity is empty unless fresh is set. The bench
// default holds until --bench replaces it.
struct HeadArguments {
    std::int32_t board = 0;
    fs::path bench = sim::BenchFolder();
    bool fresh = false;
    Arguments identity;  // create's options for a new board
};

// The board number first, then --bench; for attach also --new and create's identity options.
std::optional<HeadArguments> ParseHead(const Arguments& args, bool attach, int& status) {
    const char* command = attach ? "attach" : "detach";
    HeadArguments head;
    // The empty case has to be tested first, since args[0] does not exist then.
    const auto board = args.empty() ? std::nullopt : sim::ParseBoardNumber(args[0]);
    if (!board) {
        status = UsageError(std::string(command) + " takes a board number first (see 'tq5bench " +
                            command + " --help')");
        return std::nullopt;
    }
    head.board = *board;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& option = args[i];
        // --serial and --mac count as valued for attach alone, so detach reports them as unknown
        // options.
        const bool valued =
            option == "--bench" || (attach && (option == "--serial" || option == "--mac"));
        if (attach && (option == "--new" || option == "--blank")) {
            if (option == "--new") {
                head.fresh = true;
            } else {
                head.identity.push_back(option);
            }
        } else if (valued && i + 1 < args.size()) {
            if (option == "--bench") {
                head.bench = platform::PathFromUtf8(args[++i]);
            } else {
                // Kept as option and value without checking the value; CreateBench judges it when
                // the board is made.
                head.identity.push_back(option);
                head.identity.push_back(args[++i]);
            }
        } else {
            // Reached in two cases: a valued option at the end of the line, or an option this
            // command does not know.
            status = UsageError(
                (valued ? "'" + option + "' needs a value" : "unknown option '" + option + "'") +
                " (see 'tq5bench " + command + " --help')");
            return std::nullopt;
        }
    }
    // Tested after the loop so that --new may come after the identity options. Without it,
    // attaching an existing board would drop the identity given without a word.
    if (!head.identity.empty() && !head.fresh) {
        status = UsageError("--blank, --serial and --mac make a new board: give --new too");
        return std::nullopt;
    }
    return head;
}

// The presence of this file means that the board is out of its head; the commands here do not read
// its text.
fs::path Mark(const HeadArguments& head) {
    return sim::BoardFolder(head.bench, head.board) / sim::kDetachedMarkName;
}

// Makes the folder too, because attach marks a board that may never have been made. If that fails,
// the file cannot be opened and the result is false. Closing first lets a late write error show.
bool WriteMark(const HeadArguments& head) {
    std::error_code error;
    fs::create_directories(Mark(head).parent_path(), error);
    std::ofstream mark(Mark(head), std::ios::binary);
    mark << "taken out of its head by tq5bench detach\n";
    mark.close();
    return !mark.fail();
}

}  // namespace

int DetachBoard(const Arguments& args) {
    if (IsHelp(args)) {
        std::cout << kDetachUsage;
        return 0;
    }
    int status = 0;
    const auto head = ParseHead(args, false, status);
    if (!head) {
        return status;
    }
    std::error_code error;
    // The SPI image decides whether there is a board, as in CreateBench. A folder holding just a
    // mark, left by an attach that failed, is not a board.
    if (!fs::exists(sim::BoardFolder(head->bench, head->board) / sim::kSpiImageName, error)) {
        return Fail("there is no board " + std::to_string(head->board) + " in " +
                    platform::Utf8FromPath(head->bench));
    }
    // Detaching twice is not an error, so a script can repeat the command.
    if (fs::exists(Mark(*head), error)) {
        std::cout << "board " << head->board << ": taken out already\n";
        return 0;
    }
    if (!WriteMark(*head)) {
        return Fail(platform::Utf8FromPath(Mark(*head)) + ": cannot be written");
    }
    std::cout << "board " << head->board << ": taken out of its head\n";
    return 0;
}

// A board that exists only loses its mark, and its flash is not touched. For a new board the steps
// are mark, remove the images, create, remove the mark. A failure before the last step leaves the
// mark in place, so the board stays out of its head until an attach succeeds.
int AttachBoard(const Arguments& args) {
    if (IsHelp(args)) {
        std::cout << kAttachUsage;
        return 0;
    }
    int status = 0;
    const auto head = ParseHead(args, true, status);
    if (!head) {
        return status;
    }
    const fs::path folder = sim::BoardFolder(head->bench, head->board);
    std::error_code error;
    const bool made = fs::exists(folder / sim::kSpiImageName, error);
    if (!made || head->fresh) {
        // Out of its head while it is made: the library never sees half a board.
        if (!WriteMark(*head)) {
            return Fail(platform::Utf8FromPath(Mark(*head)) + ": cannot be written");
        }
        // CreateBench leaves a board with an SPI image as it is, so without this removal the new
        // identity would not be written.
        for (const char* image : {sim::kNorImageName, sim::kSpiImageName}) {
            // remove gives false both for a missing file and for a failure, and error tells them
            // apart. A missing image is normal for a board never made.
            if (!fs::remove(folder / image, error) && error) {
                return Fail(platform::Utf8FromPath(folder / image) + ": " + error.message() +
                            " (is the board open in a program?)");
            }
        }
        // Exactly one number is passed, which meets CreateBench's rule that --serial and --mac
        // need a single board.
        Arguments create = {"--bench", platform::Utf8FromPath(head->bench), "--numbers",
                            std::to_string(head->board)};
        create.insert(create.end(), head->identity.begin(), head->identity.end());
        // CreateBench has printed the reason already, so its exit code, 1 or 2, is passed on
        // unchanged.
        if (const int created = CreateBench(create); created != 0) {
            return created;
        }
    }
    // Comes last, so the board appears once its images and record are complete. A missing mark is
    // no error: attaching a board already in its head succeeds.
    if (!fs::remove(Mark(*head), error) && error) {
        return Fail(platform::Utf8FromPath(Mark(*head)) + ": " + error.message());
    }
    std::cout << "board " << head->board << ": in its head\n";
    return 0;
}

}  // namespace veldmark::bench

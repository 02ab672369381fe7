// tq5bench create: a bench of boards, each with erased flash and a valid identity record.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <vector>

#include "device/FlashGeometry.h"
#include "device/sim/BenchFolder.h"
#include "flash/SystemData.h"
#include "platform/MacAddress.h"
#include "platform/Paths.h"
#include "tools/tq5bench/Commands.h"
#include "tools/tq5bench/SystemDataRecord.h"

namespace veldmark::bench {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCreateUsage =
    R"(Usage: tq5bench create [--bench DIR] [--boards N] [--first NUMBER]
                       [--numbers N1,N2,...] [--serial TEXT] [--mac XX:XX:XX:XX:XX:XX]
                       [--set-up] [--blank] [--spi-only]

Makes boards in the bench folder: by default two, numbered 1 and 2. Each new board gets
nor.bin (64 MiB) and spi.bin (2 MiB) fully erased, and a valid identity record at SPI 0xFC00:
the serial number TEXT (up to 8 characters; default "VM" and the board number in six digits)
and the MAC address given (a unicast address) or made from the board number
(02:56:4d:00:hh:ll, locally administered). A board that already has its images is left as it
is, so no identity is ever overwritten.

  --bench DIR        the bench folder (default: see 'tq5bench --help')
  --boards N         how many boards, numbered from --first (default 2)
  --numbers LIST     the board numbers, comma-separated, instead of --boards/--first
  --serial TEXT      serial number of the board (one board only)
  --mac ADDRESS      MAC address of the board (one board only)
  --set-up           also put the record at its Linux place in the NOR flash (0x17FFC00), as
                     on a board that a job with the system data has written before
  --blank            leave the identity record erased, as on a board new from assembly
  --spi-only         make spi.bin only: the simulated library makes nor.bin, erased, at the
                     board's first NOR call (for benches of many boards that only provisioning
                     touches)
)";

// Opening for both reading and writing keeps the rest of the image: an output-only open would
// truncate it. That mode does not create a file either, so the image must exist first. A failed
// open, seek or write leaves the stream failed and flush keeps it so, which lets the one result at
// the end cover every step.
bool WriteRecord(const fs::path& image, std::uint32_t address, const Record& record) {
    std::fstream file(image, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(address);
    file.write(reinterpret_cast<const char*>(record.data()), record.size());
    return static_cast<bool>(file.flush());
}

// The remainder keeps the number to six digits, so the text is 8 characters, as many as --serial
// takes. Board 7 gives VM000007, and so does board 1000007.
std::string DefaultSerial(std::int32_t board) {
    char text[16];
    std::snprintf(text, sizeof text, "VM%06d", board % 1000000);
    return text;
}

// The low 16 bits of the board number fill the last two bytes: board 258 (0x0102) gives
// 02:56:4d:00:01:02. Boards whose numbers differ by 65536 get the same address. In the first byte
// 0x02 sets the locally administered bit and leaves the group bit clear, so the address is
// unicast.
MacAddress DefaultMac(std::int32_t board) {
    return {0x02,
            0x56,
            0x4d,
            0x00,
            static_cast<std::uint8_t>(board >> 8),
            static_cast<std::uint8_t>(board)};
}

}  // namespace

// Works in three passes: read the options, check the identity of each board, then touch the disk.
// A refused option or identity therefore leaves the bench as it was. A disk failure in the last
// pass stops at that board and keeps those made before it. CreateDemo and AttachBoard call this
// with arguments built like a command line.
int CreateBench(const Arguments& args) {
    if (IsHelp(args)) {
        std::cout << kCreateUsage;
        return 0;
    }
    fs::path bench = sim::BenchFolder();
    unsigned long long count = 2;
    unsigned long long first = 1;
    std::vector<std::int32_t> numbers;
    std::optional<std::string> serial;
    std::optional<MacAddress> mac;
    bool setUp = false;
    bool blank = false;
    bool spiOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--set-up" || option == "--blank" || option == "--spi-only") {
            (option == "--set-up" ? setUp : option == "--blank" ? blank : spiOnly) = true;
            continue;
        }
        // The name is looked up before the value is asked for, so a misspelt option at the end of
        // the line is reported as unknown and not as lacking a value.
        static const char* const kValued[] = {"--bench",   "--boards", "--first",
                                              "--numbers", "--serial", "--mac"};
        if (std::find(std::begin(kValued), std::end(kValued), option) == std::end(kValued)) {
            return UsageError("unknown option '" + option + "' (see 'tq5bench create --help')");
        }
        if (i + 1 >= args.size()) {
            return UsageError("'" + option + "' needs a value (see 'tq5bench create --help')");
        }
        // Stepping i here consumes the value, so a value that starts with dashes is not read as
        // the next option.
        const std::string& value = args[++i];
        if (option == "--bench") {
            bench = platform::PathFromUtf8(value);
        } else if (option == "--boards") {
            if (!ParseNumber(value, count) || count == 0 || count > 256) {
                return UsageError("--boards takes a number from 1 to 256");
            }
        } else if (option == "--first") {
            // ParseNumber also takes hexadecimal, so the number is written back in decimal for the
            // board number check: 0x10 is checked as "16".
            if (!ParseNumber(value, first) || !sim::ParseBoardNumber(std::to_string(first))) {
                return UsageError("--first takes a board number");
            }
        } else if (option == "--numbers") {
            std::istringstream list(value);
            std::string item;
            // "3,5,9" gives three boards, and a comma at the end adds none. An empty item between
            // two commas goes to ParseBoardNumber like any other. A repeated --numbers adds to the
            // list.
            while (std::getline(list, item, ',')) {
                const auto number = sim::ParseBoardNumber(item);
                if (!number) {
                    return UsageError("'" + item + "' is not a board number");
                }
                numbers.push_back(*number);
            }
        } else if (option == "--serial") {
            if (value.empty() || value.size() > layout::kSerialNumberSize) {
                return UsageError("--serial takes 1 to 8 characters");
            }
            serial = value;
        } else if (option == "--mac") {
            mac = ParseMac(value);
            if (!mac) {
                return UsageError(std::string("--mac takes a MAC address: ") +
                                  platform::kMacSpellings);
            }
        } else {
            return UsageError("unknown option '" + option + "' (see 'tq5bench create --help')");
        }
    }
    // Numbers listed explicitly win over --boards and --first, which count only when the list is
    // empty.
    if (numbers.empty()) {
        for (unsigned long long n = first; n < first + count; ++n) {
            // The first number was checked with its option, but the range can still run past the
            // largest board number. Checking each one here refuses the whole range before a board
            // is made. With first 5 and count 3 the boards are 5, 6 and 7.
            const auto number = sim::ParseBoardNumber(std::to_string(n));
            if (!number) {
                return Fail("board numbers beyond " + std::to_string(n - 1) + " do not fit");
            }
            numbers.push_back(*number);
        }
    }
    // Tested once the list is final, because the number of boards can come from either way of
    // naming them. The default is two boards, so --serial alone is refused without --boards 1 or a
    // single number.
    if ((serial || mac) && numbers.size() != 1) {
        return UsageError("--serial and --mac name one board's identity: make one board at a time");
    }
    if (blank && (serial || mac || setUp)) {
        return UsageError(
            "--blank makes boards without an identity: no --serial, --mac or --set-up");
    }
    if (spiOnly && setUp) {
        return UsageError("--set-up writes the NOR flash, which --spi-only leaves unmade");
    }
    // A separate pass, so that an identity refused for a later board does not leave earlier boards
    // already made.
    for (const std::int32_t board : numbers) {
        const Record record =
            MakeRecord(serial.value_or(DefaultSerial(board)), mac.value_or(DefaultMac(board)));
        if (CheckSerialNumber(record.data()) != 0 || CheckMacAddress(record.data()) != 0) {
            return Fail("the identity given is not valid (a group, all-0 or all-FF MAC address)");
        }
    }
    for (const std::int32_t board : numbers) {
        const fs::path folder = sim::BoardFolder(bench, board);
        const fs::path spiImage = folder / sim::kSpiImageName;
        std::error_code error;
        // Must be read before the images are ensured, since afterwards the SPI image is there for
        // new boards too. This image alone decides whether a board counts as existing.
        const bool existed = fs::exists(spiImage, error);
        // This call sets error anew, so the test below sees the result of making the folder and
        // not that of the existence check.
        fs::create_directories(folder, error);
        std::string reason;
        const bool made = spiOnly ? sim::EnsureImage(spiImage, device::kSpiSize, reason)
                                  : sim::EnsureBoardImages(folder, reason);
        if (error || !made) {
            return Fail(error ? platform::Utf8FromPath(folder) + ": " + error.message() : reason);
        }
        // An existing board keeps its record even when --serial, --mac or --set-up is given.
        // AttachBoard removes the images first for this reason when it wants a new board.
        if (existed) {
            std::cout << "board " << board << ": exists, left as it is ("
                      << platform::Utf8FromPath(folder) << ")\n";
            continue;
        }
        if (blank) {
            std::cout << "board " << board << ": blank identity record ("
                      << platform::Utf8FromPath(folder) << ")\n";
            continue;
        }
        // Built from the same inputs as in the checking pass, so the record written is one that
        // passed.
        const Record record =
            MakeRecord(serial.value_or(DefaultSerial(board)), mac.value_or(DefaultMac(board)));
        if (!WriteRecord(spiImage, layout::kSpiSystemDataAddress, record)) {
            return Fail("cannot write the identity record into " +
                        platform::Utf8FromPath(spiImage));
        }
        const fs::path norImage = folder / sim::kNorImageName;
        // nor.bin was asked for above, because --set-up together with --spi-only has been refused.
        // Both flashes get the same record bytes.
        if (setUp && !WriteRecord(norImage, layout::kLinuxSystemDataAddress, record)) {
            return Fail("cannot write the identity record into " +
                        platform::Utf8FromPath(norImage));
        }
        // The identity is read back from the record and not from the options, so the line shows
        // the defaults as well.
        std::cout << "board " << board << ": serial " << FormatSerial(record.data()) << ", MAC "
                  << FormatMac(record.data()) << " (" << platform::Utf8FromPath(folder) << ")\n";
    }
    return 0;
}

}  // namespace veldmark::bench

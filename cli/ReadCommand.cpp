// read: the NOR and/or SPI flash, or a range of one, into files or standard output.
#include <cstdio>
#include <filesystem>
#include <limits>

#include "cli/Command.h"
#include "cli/CommandList.h"
#include "cli/CommonOptions.h"
#include "device/FlashGeometry.h"
#include "platform/Console.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "session/BoardReads.h"

namespace veldmark::cli {

namespace {

// Copies one or both flash chips, or a range of one, to files or standard output. Define binds the
// options to members, with the two numeric ones passing through ReadNumber; Check then refuses
// combinations and ranges that cannot work. Run asks MayWriteTo about each wanted destination
// before a board is opened, then reads and writes the chips in turn within one job. The job leaves
// its outcome in a local exit status, and a failure there also stops the chip that would follow.
constexpr const char* kStandardOutput = "-";

// A byte count or a flash address: hexadecimal with 0x, else decimal, below 4 GiB.
std::uint32_t ReadNumber(const std::string& option, const std::string& text) {
    // A bare "0x" is too short to count as hexadecimal, so it goes on as decimal text and is
    // refused for its x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    // The characters are tested first because std::stoull would skip leading spaces and accept a
    // sign, turning "-1" into a huge value. Ten digits are enough for 4294967295, and ten
    // hexadecimal digits stay below 2^40, so the conversion cannot overflow and throw.
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of(allowed) != std::string::npos) {
        throw CLI::ValidationError(option, "'" + text +
                                               "' is not a number (decimal, or hexadecimal "
                                               "with 0x)");
    }
    // The base is always given, so "010" means ten and not octal eight.
    const unsigned long long value = std::stoull(digits, nullptr, hex ? 16 : 10);
    // Ten digits can still pass 32 bits: 4294967296 is refused here, where the cast below would
    // turn it into 0.
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        throw CLI::ValidationError(option, "'" + text + "' is beyond either flash");
    }
    return static_cast<std::uint32_t>(value);
}

// Whether the bytes may go to path, said on standard error when not: a file already there is
// kept unless --force; a folder never takes them. A device or a pipe is written in place.
bool MayWriteTo(ConsoleDisplay& display, const std::string& path, bool force) {
    if (path == kStandardOutput) {
        // --force has no say here: a terminal is refused with or without it.
        if (platform::IsTerminal(stdout)) {
            display.Complain(
                "will not write the flash's bytes to a terminal: redirect standard "
                "output, or give a file");
            return false;
        }
        return true;
    }
    std::error_code error;
    // With an error_code this does not throw. A path that does not exist fails both tests below
    // and is accepted as a new file; a path whose status cannot be had also gets through, and any
    // trouble then shows when it is written.
    const auto status = std::filesystem::status(platform::PathFromUtf8(path), error);
    if (std::filesystem::is_directory(status)) {
        display.Complain(path + ": a folder, not a file");
        return false;
    }
    // Only regular files need --force, so a device such as /dev/null is accepted without it.
    if (std::filesystem::is_regular_file(status) && !force) {
        display.Complain(path + ": already there; --force replaces it");
        return false;
    }
    return true;
}

// The bytes into path: standard output, a device or pipe in place, or a file replaced whole
// (never left half written).
Result<void> WriteOut(const std::string& path, const std::uint8_t* bytes, std::size_t size) {
    if (path == kStandardOutput) {
        // In text mode Windows would write each 0x0A byte as 0x0D 0x0A and so corrupt the image.
        platform::SetBinaryMode(stdout);
        // fwrite may only fill the stream's buffer, so the flush is part of the test: a full disk
        // or a closed pipe may not show until then.
        if (std::fwrite(bytes, 1, size, stdout) != size || std::fflush(stdout) != 0) {
            return Failure{"standard output: " + platform::LastSystemError()};
        }
        return {};
    }
    std::error_code error;
    const auto status = std::filesystem::status(platform::PathFromUtf8(path), error);
    // A missing path is not a regular file either, so exists() is needed to send new files to the
    // replacement below and only devices and pipes through Open.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        auto file = platform::File::Open(path, platform::File::Access::ReadWrite);
        if (!file.isOpen() || !file.Write(bytes, size)) {
            return Failure{platform::LastSystemError()};
        }
        return {};
    }
    return platform::ReplaceFileContents(path, bytes, size);
}

// An empty path member means that its chip is not wanted. Define must run before Check, which
// follows the pointers it sets.
class ReadCommand final : public Command {
  public:
    bool usesStore() const override { return true; }
    const char* name() const override { return "read"; }

    CLI::App* Define(CLI::App& program, const ProgramOptions& options) override {
        // Only the address is kept, because json is read later, in Check; the options must
        // therefore outlive this command.
        options_ = &options;
        auto* command = program.add_subcommand(
            name(),
            "copies the NOR and/or SPI flash, or a range of one, into files or standard output");
        AddBoard(*command, board_);
        command
            ->add_option("--nor", norFile_,
                         "the NOR flash (64 MiB, or the range) into this file; - for standard "
                         "output")
            ->type_name("FILE");
        command
            ->add_option("--spi", spiFile_,
                         "the SPI flash (2 MiB, or the range) into this file; - for standard "
                         "output")
            ->type_name("FILE");
        // The callback converts the text while the command line is parsed. The option itself is
        // kept because a readFrom_ of 0 cannot tell Check whether --from was given.
        from_ = command
                    ->add_option_function<std::string>(
                        "--from",
                        [this](const std::string& text) { readFrom_ = ReadNumber("--from", text); },
                        "the range's first address in the one chip read (decimal, or hex with "
                        "0x; default 0)")
                    ->type_name("ADDR");
        length_ =
            command
                ->add_option_function<std::string>(
                    "--length",
                    [this](const std::string& text) { readLength_ = ReadNumber("--length", text); },
                    "the range's length in bytes (decimal, or hex with 0x; default: to "
                    "the chip's end)")
                ->type_name("N");
        command->add_flag("--force", force_,
                          "replace a file that is already there (by default it is kept and "
                          "nothing is read)");
        return command;
    }

    // One chip's range within the chip, only "-" once, and no bytes among the JSON lines.
    void Check() override {
        const bool nor = !norFile_.empty();
        const bool spi = !spiFile_.empty();
        if (!nor && !spi) {
            throw CLI::ValidationError("read", "give --nor FILE, --spi FILE or both");
        }
        if (norFile_ == kStandardOutput && spiFile_ == kStandardOutput) {
            throw CLI::ValidationError("read", "only one chip can go to standard output ('-')");
        }
        if (options_->json && (norFile_ == kStandardOutput || spiFile_ == kStandardOutput)) {
            throw CLI::ValidationError("read",
                                       "--json takes standard output; give a file, not '-'");
        }
        // Without a range both chips may be read, each from 0 to its own end. The tests below can
        // then assume that at least one range option is present.
        if (from_->count() + length_->count() == 0) {
            return;
        }
        if (nor && spi) {
            throw CLI::ValidationError("read", "--from and --length take one chip: --nor or --spi");
        }
        const std::uint64_t size = nor ? device::kNorSize : device::kSpiSize;
        const char* chip = nor ? "the NOR flash (64 MiB)" : "the SPI flash (2 MiB)";
        // The size itself is already outside: for the 2 MiB SPI flash 0x1FFFFF is the last start
        // accepted and 0x200000 is refused. This also keeps the subtraction below from going under
        // 1.
        if (readFrom_ >= size) {
            throw CLI::ValidationError("--from",
                                       FormatAddress(readFrom_) + " is beyond the end of " + chip);
        }
        // An absent length does not compare equal to 0, so only an explicit --length 0 is refused.
        if (readLength_ == 0u) {
            throw CLI::ValidationError("--length", "0 bytes: give at least one");
        }
        // The sum is made in 64 bits: 0x1000 plus a length of 0xFFFFFFFF would wrap to 0xFFF in 32
        // bits and pass the test. Without --length the end comes out as exactly the chip's size.
        const std::uint64_t end = std::uint64_t{readFrom_} + readLength_.value_or(size - readFrom_);
        // For the SPI flash, 512 bytes from 0x1FFF00 end at 0x200100, which is reported as 256
        // bytes too many.
        if (end > size) {
            throw CLI::ValidationError("--length", "runs past the end of " + std::string(chip) +
                                                       " by " + std::to_string(end - size) +
                                                       " bytes");
        }
    }

    int Run(CommandContext& context) override {
        const struct {
            FlashChip chip;
            const std::string& path;
        } wanted[] = {{FlashChip::Nor, norFile_}, {FlashChip::Spi, spiFile_}};
        // Both destinations are judged before any reading, so a refused SPI file is not discovered
        // after the whole NOR flash has been read.
        for (const auto& [chip, path] : wanted) {
            if (!path.empty() && !MayWriteTo(context.display, path, force_)) {
                return kExitFailed;
            }
        }
        // The job below changes this by reference, and Run returns it once the session is done.
        int exitStatus = kExitCompleted;
        const auto read = [&](JobContext& job) {
            for (const auto& [chip, path] : wanted) {
                // After a failed NOR read or write the SPI flash is skipped. In the other order of
                // events, a NOR file already written stays when the SPI flash fails.
                if (path.empty() || exitStatus != kExitCompleted) {
                    continue;
                }
                // When both chips are read, Check has made sure that no range was given, so
                // readFrom_ is 0 and each length is the whole chip.
                const std::uint32_t length = readLength_.value_or(ChipSize(chip) - readFrom_);
                const WorkBuffer bytes = ReadChipRange(job, chip, readFrom_, length, path);
                if (!bytes) {
                    exitStatus = kExitFailed;
                } else if (const auto written = WriteOut(path, bytes.get(), length); !written) {
                    context.display.Complain("cannot write " + path + ": " + written.reason());
                    exitStatus = kExitFailed;
                } else {
                    const bool out = path == kStandardOutput;
                    context.display.Report({{"type", "file"},
                                            {"chip", chip == FlashChip::Nor ? "nor" : "spi"},
                                            {"path", path},
                                            {"address", FormatAddress(readFrom_)},
                                            {"size", length}},
                                           std::to_string(length) + " bytes from " +
                                               FormatAddress(readFrom_) + " into " +
                                               (out ? "standard output" : path));
                }
            }
            return exitStatus == kExitCompleted;
        };
        const bool opened = context.session->RunOnBoard(board_, read, store::JobKind::Read);
        // If the job never ran, exitStatus still holds its starting value of success, so a false
        // result from RunOnBoard must override it.
        return opened ? exitStatus : kExitFailed;
    }

  private:
    const ProgramOptions* options_ = nullptr;
    std::int32_t board_ = 0;
    std::string norFile_;
    std::string spiFile_;
    // Both options belong to the CLI11 program; they are kept here only so that Check can count
    // their uses.
    CLI::Option* from_ = nullptr;
    CLI::Option* length_ = nullptr;
    std::uint32_t readFrom_ = 0;
    std::optional<std::uint32_t> readLength_;  // none: to the chip's end
    bool force_ = false;                       // an existing file may be replaced
};

}  // namespace

std::unique_ptr<Command> MakeReadCommand() {
    return std::make_unique<ReadCommand>();
}

}  // namespace veldmark::cli

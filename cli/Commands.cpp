#include "cli/Commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "flash/BoardReads.h"
#include "flash/IdentityText.h"
#include "flash/JobRecord.h"
#include "flash/SystemData.h"
#include "platform/UniqueFd.h"

namespace veldmark::cli {

namespace {

// Writes bytes to path through a new file renamed over it: a failed copy leaves no half file.
bool WriteFileWhole(const std::string& path, const std::uint8_t* bytes, std::size_t size,
                    std::string& error) {
    const std::string temporary = path + ".part";
    platform::UniqueFd file(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    bool ok = file.isOpen();
    for (std::size_t done = 0; ok && done < size;) {
        const ssize_t written = ::write(file.get(), bytes + done, size - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        ok = written > 0;
        done += ok ? static_cast<std::size_t>(written) : 0;
    }
    ok = ok && ::fsync(file.get()) == 0;
    if (ok) {
        file.Reset();
        ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    }
    if (!ok) {
        error = std::strerror(errno != 0 ? errno : EIO);
        ::unlink(temporary.c_str());
    }
    return ok;
}

}  // namespace

int ListBoards(CommandContext& command) {
    nlohmann::ordered_json boards = nlohmann::ordered_json::array();
    for (const std::int32_t board : command.startup.boards()) {
        boards.push_back(board);
        if (!command.display.json()) {
            command.display.Output({}, std::to_string(board));
        }
    }
    if (command.display.json()) {
        command.display.Output({{"type", "boards"}, {"boards", boards}}, "");
    }
    return kExitCompleted;
}

int ShowIdentity(CommandContext& command) {
    std::array<IdentityCopy, 3> copies{};
    if (!command.session.RunOnBoard(command.invocation.board, [&copies](JobContext& context) {
            copies = ReadIdentityCopies(context);
        })) {
        return kExitFailed;
    }
    int exitStatus = kExitCompleted;
    for (const IdentityCopy& copy : copies) {
        if (!copy.read) {
            exitStatus = kExitFailed;
            continue;
        }
        const std::uint8_t* record = copy.record.data();
        const bool serialValid = CheckSerialNumber(record) == 0;
        const bool macValid = CheckMacAddress(record) == 0;
        std::string warnings;
        if (!serialValid) {
            warnings += kInvalidSerialWarning;
        }
        if (!macValid) {
            warnings += std::string(warnings.empty() ? "" : ",") + kInvalidMacWarning;
        }
        // The board's own record is the one in the SPI flash; the NOR copies follow the jobs.
        if (!copy.inNor && !warnings.empty() && exitStatus == kExitCompleted) {
            exitStatus = kExitWarnings;
        }
        char line[256];
        std::snprintf(line, sizeof line, "%-12s %s  serial %s  MAC %s%s", copy.place,
                      FormatAddress(copy.address).c_str(), FormatSerial(record).c_str(),
                      FormatMac(record).c_str(), warnings.c_str());
        command.display.Output({{"type", "identity"},
                                {"place", copy.place},
                                {"address", FormatAddress(copy.address)},
                                {"serial", SerialHex(record)},
                                {"serial_text", SerialPrintable(record)},
                                {"serial_valid", serialValid},
                                {"mac", FormatMac(record)},
                                {"mac_valid", macValid}},
                               line);
    }
    return exitStatus;
}

int RunJob(CommandContext& command) {
    const std::int32_t boards[] = {command.invocation.board};
    const std::size_t errorsBefore = command.display.errors().size();
    command.session.Execute(ToExecuteRequest(command.invocation), boards);
    command.session.Wait();
    const JobOutcome& outcome = command.session.outcome();
    if (outcome.firstDifference) {
        const std::string address = FormatAddress(*outcome.firstDifference);
        command.result["first_difference"] = address;
        command.display.Complain("verify: the flash differs from what was written at " + address);
    }
    // A message shown on the way (a boot file that could not be written) fails the run too,
    // even where the job itself goes on to its end.
    if (!outcome.completed || command.display.errors().size() > errorsBefore) {
        return kExitFailed;
    }
    return outcome.serialWarning || outcome.macWarning ? kExitWarnings : kExitCompleted;
}

int ReadChips(CommandContext& command) {
    const struct {
        FlashChip chip;
        const std::string& path;
    } wanted[] = {{FlashChip::Nor, command.invocation.norFile},
                  {FlashChip::Spi, command.invocation.spiFile}};
    int exitStatus = kExitCompleted;
    const bool opened = command.session.RunOnBoard(command.invocation.board, [&](JobContext& c) {
        for (const auto& [chip, path] : wanted) {
            if (path.empty() || exitStatus != kExitCompleted) {
                continue;
            }
            const WorkBuffer bytes = ReadWholeChip(c, chip, path);
            std::string error;
            if (!bytes) {
                exitStatus = kExitFailed;
            } else if (!WriteFileWhole(path, bytes.get(), ChipSize(chip), error)) {
                command.display.Complain("cannot write " + path + ": " + error);
                exitStatus = kExitFailed;
            } else {
                command.display.Output({{"type", "file"},
                                        {"chip", chip == FlashChip::Nor ? "nor" : "spi"},
                                        {"path", path},
                                        {"size", ChipSize(chip)}},
                                       path);
            }
        }
    });
    return opened ? exitStatus : kExitFailed;
}

int VerifySlots(CommandContext& command) {
    const ExecuteRequest request = ToExecuteRequest(command.invocation);
    VerifyResult result;
    if (!command.session.RunOnBoard(command.invocation.board, [&](JobContext& context) {
            result = veldmark::VerifySlots(context, request);
        })) {
        return kExitFailed;
    }
    if (!result.compared) {
        return kExitFailed;
    }
    if (result.firstDifference) {
        const std::string address = FormatAddress(*result.firstDifference);
        command.result["first_difference"] = address;
        const auto slot = static_cast<std::size_t>(result.slot);
        command.display.Output({{"type", "difference"},
                                {"slot", result.slot + 1},
                                {"file", request.fileTexts[slot]},
                                {"address", address}},
                               "slot " + std::to_string(result.slot + 1) + ": " +
                                   request.fileTexts[slot] + " differs from the NOR flash at " +
                                   address);
        return kExitFailed;
    }
    command.display.Output({{"type", "verified"}}, "the NOR flash holds every file given");
    return kExitCompleted;
}

}  // namespace veldmark::cli

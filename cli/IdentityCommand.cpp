// identity: the identity record at its three places on one board.
#include <cstdio>

#include "cli/Command.h"
#include "cli/CommandList.h"
#include "cli/CommonOptions.h"
#include "cli/IdentityFields.h"
#include "flash/IdentityText.h"
#include "flash/SystemData.h"
#include "session/BoardReads.h"

namespace veldmark::cli {

namespace {

// Reads the three copies inside one job on the board, then prints after that job is over. The exit
// status starts as completed and is only ever raised, from completed to warnings to failed, as the
// ledger's note and the copies are gone through.
class IdentityCommand final : public Command {
  public:
    const char* name() const override { return "identity"; }
    bool usesStore() const override { return true; }

    CLI::App* Define(CLI::App& program, const ProgramOptions&) override {
        auto* command = program.add_subcommand(
            name(), "shows the identity record at SPI 0xFC00, NOR 0x17FFC00 and NOR 0xC00");
        AddBoard(*command, board_);
        return command;
    }

    int Run(CommandContext& context) override {
        // Declared outside the callback, which fills it by reference, so the records are still
        // there once the job has ended.
        std::array<IdentityCopy, 3> copies{};
        // The board's own record is the ledger's to know, as every job's is.
        if (!context.session->RunOnBoard(
                board_,
                [&copies](JobContext& job) {
                    copies = ReadIdentityCopies(job);
                    // The job gets the record only if the first copy could be read; an unread copy
                    // says nothing about the board and must not be passed on as its identity.
                    if (copies[0].read) {
                        job.systemData = copies[0].record;
                        job.outcome.captured = true;
                    }
                    // A copy that could not be read does not end the job here; the loop below
                    // turns it into a failing exit status.
                    return true;
                },
                store::JobKind::Identity)) {
            return kExitFailed;
        }
        int exitStatus = kExitCompleted;
        // The note is read after the job has returned. It may be absent, and the test for that
        // comes before its duplicate check.
        if (const auto& note = context.session->outcome().identity; note && note->duplicate()) {
            const std::string text = IdentityClashText(*note);
            context.display.Report(
                {{"type", "warning"}, {"text", text}, {"identity", IdentityNoteJson(*note)}},
                "veldmark-cli: warning: " + text);
            exitStatus = kExitWarnings;
        }
        for (const IdentityCopy& copy : copies) {
            // The remaining copies are still shown. The failure also replaces warnings set
            // earlier, for example by an invalid MAC address in the copy before.
            if (!copy.read) {
                exitStatus = kExitFailed;
                continue;
            }
            const std::uint8_t* record = copy.record.data();
            nlohmann::ordered_json object = {{"type", "identity"},
                                             {"place", copy.place},
                                             {"address", FormatAddress(copy.address)}};
            object.update(IdentityFields(record));
            // Validity is taken from the object just built, so the text line and the JSON cannot
            // disagree.
            const bool serialValid = object["serial_valid"];
            const bool macValid = object["mac_valid"];
            std::string warnings;
            if (!serialValid) {
                warnings += kInvalidSerialWarning;
            }
            if (!macValid) {
                warnings += std::string(warnings.empty() ? "" : ",") + kInvalidMacWarning;
            }
            // The board's own record is the one in the SPI flash; the NOR copies follow the jobs.
            if (!copy.inNor && !warnings.empty() && exitStatus != kExitFailed) {
                // Reached only while no failure is recorded, so an unread copy's status is not
                // lowered to warnings.
                exitStatus = kExitWarnings;
            }
            char line[256];
            std::snprintf(line, sizeof line, "%-12s %s  serial %s  MAC %s%s", copy.place,
                          FormatAddress(copy.address).c_str(), FormatSerial(record).c_str(),
                          FormatMac(record).c_str(), warnings.c_str());
            context.display.Output(object, line);
        }
        return exitStatus;
    }

  private:
    std::int32_t board_ = 0;
};

}  // namespace

std::unique_ptr<Command> MakeIdentityCommand() {
    return std::make_unique<IdentityCommand>();
}

}  // namespace veldmark::cli

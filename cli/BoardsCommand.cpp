// boards: the attached boards' numbers; with --long each board opened and its identity shown.
#include <cstdio>

#include "cli/Command.h"
#include "cli/CommandList.h"
#include "cli/IdentityFields.h"
#include "flash/IdentityText.h"
#include "session/BoardReads.h"

namespace veldmark::cli {

namespace {

// Works in two ways: the plain list comes from the numbers start-up already found and opens no
// board, while --long runs a job on each board to read its identity.
class BoardsCommand final : public Command {
  public:
    const char* name() const override { return "boards"; }

    CLI::App* Define(CLI::App& program, const ProgramOptions&) override {
        auto* command = program.add_subcommand(name(), "lists the attached boards' numbers");
        // The flag is bound to the member, so this object must still exist when the command line
        // is parsed.
        command->add_flag("-l,--long", longList_,
                          "open each board and show its serial number (text and hex) and MAC "
                          "address from its identity record");
        return command;
    }

    int Run(CommandContext& context) override {
        if (longList_) {
            int exitStatus = kExitCompleted;
            for (const std::int32_t board : context.startup->boards()) {
                if (!ShowBoardIdentity(context, board)) {
                    // One failure marks the whole run: if board 2 of 1, 2 and 3 cannot be read, 1
                    // and 3 are shown and the status is 1.
                    exitStatus = kExitFailed;  // the other boards are still listed
                }
            }
            return exitStatus;
        }
        // Made an array explicitly, so that an empty list would print as [] and not as null.
        nlohmann::ordered_json boards = nlohmann::ordered_json::array();
        for (const std::int32_t board : context.startup->boards()) {
            boards.push_back(board);
            if (!context.display.json()) {
                context.display.Output({}, std::to_string(board));
            }
        }
        if (context.display.json()) {
            // Text gives a line per board inside the loop, but JSON gives one object after it:
            // boards 1 and 2 end as "boards": [1, 2].
            context.display.Output({{"type", "boards"}, {"boards", boards}}, "");
        }
        return kExitCompleted;
    }

  private:
    // One board's line: its number and the identity record in its SPI flash. False when the
    // board could not be opened or read (its message shown).
    static bool ShowBoardIdentity(CommandContext& context, std::int32_t board) {
        IdentityCopy identity{};
        // The job passes its result out through the captured identity. Both the session's answer
        // and the read flag must be good before the record is used.
        if (!context.session->RunOnBoard(board,
                                         [&identity](JobContext& job) {
                                             identity = ReadBoardIdentity(job);
                                             return identity.read;
                                         }) ||
            !identity.read) {
            return false;
        }
        // Points into the local identity, so it is valid only within this call.
        const std::uint8_t* record = identity.record.data();
        nlohmann::ordered_json object = {{"type", "board"}, {"board", board}};
        object.update(IdentityFields(record));
        // Taken back from the JSON fields, so the text line and the object cannot disagree about
        // what is valid.
        const bool serialValid = object["serial_valid"];
        const bool macValid = object["mac_valid"];
        char line[256];
        // snprintf cuts a line that is too long for the buffer and still terminates it.
        std::snprintf(line, sizeof line, "%-4d serial %-8s (%s)%s  MAC %s%s",
                      static_cast<int>(board), SerialPrintable(record).c_str(),
                      SerialHex(record).c_str(), serialValid ? "" : " invalid",
                      FormatMac(record).c_str(), macValid ? "" : " invalid");
        context.display.Output(object, line);
        return true;
    }

    bool longList_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeBoardsCommand() {
    return std::make_unique<BoardsCommand>();
}

}  // namespace veldmark::cli

// stations: every station's last heartbeat in the record store: whether it is up, what it runs,
// its heads and its counts.
#include <cstdio>

#include "cli/Command.h"
#include "cli/CommandList.h"
#include "platform/TextUtil.h"
#include "station/Heartbeat.h"
#include "station/StationForms.h"

namespace veldmark::cli {

namespace {

// Run reads the beats once, judges each against one time and puts out one row or JSON object for
// each.
class StationsCommand final : public Command {
  public:
    const char* name() const override { return "stations"; }
    bool needsBoards() const override { return false; }
    bool usesStore() const override { return true; }
    // Makes main open the store with StoreAccess::Existing instead of ReadWrite.
    bool onlyReadsStore() const override { return true; }

    CLI::App* Define(CLI::App& program, const ProgramOptions&) override {
        return program.add_subcommand(
            name(),
            "the stations of the record store, as their heartbeats last said: up, stopped or "
            "silent, with their recipe, heads and counts");
    }

    int Run(CommandContext& context) override {
        store::RecordStore* db = UsableStore(context);
        if (db == nullptr) {
            return RefusedByUnusableStore(context);
        }
        const std::string& store = context.store->settings.name;
        const auto beats = db->Stations();
        if (!beats) {
            return RefusedByStore(context, store,
                                  "the record store " + store + ": " + beats.reason());
        }
        // Taken once before the loop, so that all stations are measured against the same moment.
        const auto now = station::LineNow(*db);
        // Shared by the heading and the stations so that their columns line up. A field longer
        // than its width shifts those after it, and a row is cut at 511 bytes.
        const auto row = [](const std::string& station, const std::string& state,
                            const std::string& recipe, const std::string& heads,
                            const std::string& counts, const std::string& seen) {
            char line[512];
            std::snprintf(line, sizeof line, "%-20s %-8s %-24s %-28s %-12s %s", station.c_str(),
                          state.c_str(), recipe.c_str(), heads.c_str(), counts.c_str(),
                          seen.c_str());
            return std::string(line);
        };
        // With JSON output the heading is left out, as it is no station's record.
        if (!context.display.json()) {
            context.display.Output(
                {}, row("STATION (HOST)", "STATE", "RECIPE", "HEADS", "PASS/FAIL", "SEEN (UTC)"));
        }
        for (const store::StationBeat& beat : *beats) {
            const station::StationState state = station::StateOf(beat, now);
            // The false turns exceptions off: text that is no JSON gives a discarded value, which
            // is no array, so the loop below sees no heads and the station is still listed.
            const auto heads = nlohmann::ordered_json::parse(beat.heads, nullptr, false);
            std::string headsText;
            for (const auto& head : heads.is_array() ? heads : nlohmann::ordered_json::array()) {
                // Fields that are absent take the defaults:
                // [{"board":1,"state":"running"},{"board":2}] becomes "1:running 2:?".
                headsText += (headsText.empty() ? "" : " ") +
                             std::to_string(head.value("board", 0)) + ":" +
                             head.value("state", "?");
            }
            // A dash stands for no recipe. A version above 0 is named by RecipeNameText; a name
            // without one is shown as from a file, so "blink" with version 0 reads "blink (file)".
            const std::string recipe = beat.recipe.name.empty() ? "-"
                                       : beat.recipe.version > 0
                                           ? store::RecipeNameText(beat.recipe)
                                           : beat.recipe.name + " (file)";
            // Built from the beat itself: TerminalSafe is applied to the text line alone.
            const nlohmann::ordered_json json = station::StationJson(beat, state);
            // The names and notes are whatever a station's login wrote: shown, never obeyed.
            std::string line = platform::TerminalSafe(
                row(beat.station + " (" + beat.host + ")", station::StationStateText(state), recipe,
                    headsText, std::to_string(beat.passed) + "/" + std::to_string(beat.failed),
                    beat.seenAt));
            // The line break and indent are added outside TerminalSafe, so that only the station's
            // own words pass through it.
            if (!beat.note.empty()) {
                line += "\n  " + platform::TerminalSafe(beat.note);
            }
            context.display.Output(json, line);
        }
        // A silent or stopped station does not change the exit status, nor does a store with no
        // stations.
        return kExitCompleted;
    }
};

}  // namespace

// The class is local to its file, so the list of commands gets it through this function.
std::unique_ptr<Command> MakeStationsCommand() {
    return std::make_unique<StationsCommand>();
}

}  // namespace veldmark::cli

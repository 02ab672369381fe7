// label: the label of a board that passed a station's recipe, printed again: from the store,
// the board's newest passed job and its recipe's label.
#include "cli/Command.h"
#include "cli/CommandList.h"
#include "flash/Sha256.h"
#include "station/Label.h"
#include "station/Recipe.h"
#include "station/RecipeCheck.h"

namespace veldmark::cli {

namespace {

class LabelCommand final : public Command {
  public:
    const char* name() const override { return "label"; }
    bool needsBoards() const override { return false; }
    bool usesStore() const override { return true; }

    CLI::App* Define(CLI::App& program, const ProgramOptions&) override {
        auto* command = program.add_subcommand(
            name(), "print again the label of a board that passed a station's recipe");
        command
            ->add_option("--serial", serial_,
                         "the board's serial number (as history's --serial takes it)")
            ->required();
        command
            ->add_option("--to", to_,
                         "where it goes instead of the recipe's label-printer: tcp://HOST[:PORT], "
                         "printer:NAME or folder:PATH")
            ->type_name("WHERE");
        return command;
    }

    int Run(CommandContext& context) override {
        store::RecordStore* db = UsableStore(context);
        if (db == nullptr) {
            return RefusedByUnusableStore(context);
        }
        const std::string& store = context.store->settings.name;
        const auto refuse = [&](const std::string& why) {
            return RefusedByStore(context, store, "label of " + serial_ + ": " + why);
        };
        store::HistoryQuery query;
        query.serial = serial_;
        query.result = store::JobResultText(store::JobResult::Ok);
        query.limit = 0;
        const auto jobs = db->Find(query);
        if (!jobs) {
            return refuse("the record store " + store + ": " + jobs.reason());
        }
        const auto passed = std::find_if(jobs->begin(), jobs->end(), [](const store::JobRow& job) {
            return !job.recipe.empty() && job.recipeVersion > 0 && job.identityAtEnd &&
                   (job.kind == store::JobKindText(store::JobKind::Image) ||
                    job.kind == store::JobKindText(store::JobKind::SdkRestore));
        });
        if (passed == jobs->end()) {
            return refuse("no job of a stored recipe passed a board of this serial number");
        }
        const store::RecipeName named{passed->recipe, passed->recipeVersion};
        const auto stored = db->FindRecipe(named);
        if (!stored) {
            return refuse(stored.reason());
        }
        const auto recipe = station::RecipeOfSettings(stored->name, stored->settings);
        if (!recipe) {
            return refuse(recipe.reason());
        }
        if (recipe->label.empty()) {
            return refuse("recipe " + store::RecipeNameText(named) + " prints no label");
        }
        // The template as it was approved, and no other.
        for (const store::RecipeFile& file : stored->files) {
            if (file.role == station::kLabelRole && Sha256OfFile(file.path) != file.sha256) {
                return refuse("label file changed since the recipe was added: " + file.path);
            }
        }
        const auto zpl = station::ReadLabelTemplate(recipe->label);
        if (!zpl) {
            return refuse(zpl.reason());
        }
        const store::IdentitySeen& identity = *passed->identityAtEnd;
        const station::LabelFields fields{identity.serialText, identity.serialHex, identity.mac,
                                          store::RecipeNameText(named), passed->endedAt};
        const auto label = station::RenderLabel(*zpl, fields);
        if (!label) {
            return refuse(label.reason());
        }
        const auto destination =
            station::ParseLabelDestination(to_.empty() ? recipe->labelPrinter : to_);
        if (!destination) {
            return refuse(destination.reason());
        }
        const auto printed = station::PrintLabel(*destination, *label, fields);
        if (!printed) {
            return refuse("not printed: " + printed.reason());
        }
        (void)db->NoteLabel(passed->jobId, "printed again: " + *printed);
        context.display.Output({{"type", "label"},
                                {"serial", identity.serialText},
                                {"job_id", passed->jobId},
                                {"recipe", store::RecipeNameText(named)},
                                {"printed", *printed}},
                               "label of " + identity.serialText + " (" +
                                   store::RecipeNameText(named) + ") printed: " + *printed);
        return kExitCompleted;
    }

  private:
    std::string serial_;
    std::string to_;
};

}  // namespace

std::unique_ptr<Command> MakeLabelCommand() {
    return std::make_unique<LabelCommand>();
}

}  // namespace veldmark::cli

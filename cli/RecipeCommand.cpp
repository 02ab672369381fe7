// recipe: what every board of a line gets, kept in the record store: add a recipe file as the
// next version of its name, list the recipes, show one.
#include <cstdio>

#include "cli/Command.h"
#include "cli/CommandList.h"
#include "session/Startup.h"
#include "session/StoreForms.h"
#include "station/RecipeCheck.h"
#include "station/RecipeFile.h"

namespace veldmark::cli {

namespace {

// Adds recipe files to the record store, lists the recipes it holds and shows one in full. Define
// makes a subcommand for each of these, and Run, once it knows that the store is usable, picks the
// branch by which of them was parsed. Add takes a recipe file through its checks before it stores
// anything, while the other two only read. Results go to the display as JSON together with text;
// FileLines and SettingsLines start each entry with a newline, so an empty list adds nothing to
// that text.
std::string FileLines(const std::vector<store::RecipeFile>& files) {
    std::string lines;
    for (const store::RecipeFile& file : files) {
        char line[128];
        // Only the role and digest go through the fixed buffer: with a role of up to 10 characters
        // and a 64-character digest they take 80 of its 128 bytes. The path can be of any length
        // and is therefore appended as a string.
        std::snprintf(line, sizeof line, "\n  %-10s %s  ", file.role.c_str(), file.sha256.c_str());
        lines += line + file.path + " (" + std::to_string(file.size) + " bytes)";
    }
    return lines;
}

std::string SettingsLines(const std::string& settings) {
    std::string lines;
    // The ordered type keeps the keys in the order in which they were stored, where nlohmann::json
    // would sort them. The last argument turns off exceptions for text that does not parse.
    const auto parsed = nlohmann::ordered_json::parse(settings, nullptr, false);
    for (const auto& [key, value] : parsed.items()) {
        // dump() writes the value as JSON, so a string keeps its quotes and "1" can be told from
        // 1.
        lines += "\n  " + key + " = " + value.dump();
    }
    return lines;
}

class RecipeCommand final : public Command {
  public:
    const char* name() const override { return "recipe"; }
    bool needsBoards() const override { return false; }
    bool usesStore() const override { return true; }
    bool onlyReadsStore() const override { return !add_->parsed(); }
    std::optional<RoleNeed> roleNeeded() const override {
        if (add_->parsed()) {
            return RoleNeed{store::StoreRole::Engineer, "recipe add"};
        }
        return Command::roleNeeded();
    }

    CLI::App* Define(CLI::App& program, const ProgramOptions&) override {
        auto* command = program.add_subcommand(
            name(), "the record store's recipes: what every board a station runs gets");
        // Exactly one subcommand is required, which is why Run can take "neither add nor list" to
        // mean show.
        command->require_subcommand(1);
        add_ = command->add_subcommand(
            "add",
            "check a recipe file as a job is checked, and store it, with each file's SHA-256, "
            "as the next version of its name");
        add_->add_option("file", file_, "the recipe (TOML; its keys are write's options)")
            ->required()
            ->type_name("FILE");
        list_ = command->add_subcommand("list", "the newest version of every recipe");
        show_ = command->add_subcommand("show", "one recipe: its settings, files and text");
        show_->add_option("name", shown_, "the recipe's name, or NAME@VERSION")->required();
        return command;
    }

    int Run(CommandContext& context) override {
        store::RecordStore* db = UsableStore(context);
        if (db == nullptr) {
            return RefusedByUnusableStore(context);
        }
        const std::string& store = context.store->settings.name;
        if (add_->parsed()) {
            return Add(context, *db);
        }
        if (list_->parsed()) {
            return List(context, *db);
        }
        const auto name = station::ParseRecipeName(shown_);
        if (!name) {
            return RefusedByStore(context, store, name.reason());
        }
        const auto recipe = db->FindRecipe(*name);
        if (!recipe) {
            return RefusedByStore(context, store,
                                  "the record store " + store + ": " + recipe.reason());
        }
        auto json = StoredRecipeJson(*recipe);
        json["source"] = recipe->source;
        context.display.Output(
            json, "recipe " + recipe->name + "@" + std::to_string(recipe->version) + ", " +
                      recipe->job + ", added " + recipe->addedAt + " by " + recipe->station + " (" +
                      recipe->host + ") from " + recipe->sourcePath +
                      "\nsettings:" + SettingsLines(recipe->settings) +
                      "\nfiles:" + FileLines(recipe->files) + "\nas written:\n" + recipe->source);
        return kExitCompleted;
    }

  private:
    // The steps run from reading the file to the store's own answer, and each failure returns at
    // once. AddRecipe comes last, so a recipe refused by an earlier check leaves the store as it
    // was.
    int Add(CommandContext& context, store::RecordStore& db) {
        const std::string& store = db.name();
        const auto source = station::ReadRecipeFile(file_);
        if (!source) {
            return RefusedByStore(context, store, source.reason());
        }
        // This refers into source, which lives to the end of the method; the move further down
        // empties checked, not source, so the name and job can still be read afterwards.
        const station::Recipe& recipe = source->recipe;
        // Refusals from here on can name the recipe as well as its file, since the file has been
        // read.
        const std::string refused = "recipe " + recipe.name + " (" + source->path + "): ";
        const auto sdk = InstalledSdkFolder();
        if (!sdk) {
            return RefusedByStore(context, store, refused + kNoSdkForRecipe);
        }
        auto checked = station::CheckedRecipe(*source, *sdk);
        if (!checked) {
            return RefusedByStore(context, store, refused + checked.reason());
        }
        // An empty provision means that the recipe draws on no pool. One that is named must
        // already be in the store, or the recipe is not added.
        if (!recipe.provision.empty()) {
            if (const auto pool = db.FindPool(recipe.provision); !pool) {
                return RefusedByStore(context, store, refused + "provision: " + pool.reason());
            }
        }
        store::StoredRecipe stored = std::move(*checked);
        // The check knows only the file; the station and host that add it come from this PC's
        // store settings and must be filled in before the recipe is stored.
        stored.station = context.store->settings.station;
        stored.host = context.store->settings.host;
        const auto added = db.AddRecipe(stored);
        if (!added) {
            return RefusedByStore(context, store,
                                  "the record store " + store + ": " + refused + added.reason());
        }
        const std::string named = recipe.name + "@" + std::to_string(added->version);
        nlohmann::ordered_json json = {
            {"type", "recipe"},          {"name", recipe.name},
            {"version", added->version}, {"added", added->added},
            {"job", recipe.job},         {"files", RecipeFilesJson(stored.files)}};
        // Adding the same content again is not an error: added is false, the message names the
        // version the store gave back, and the exit status is still success.
        context.display.Output(
            json, added->added ? "recipe " + named + " added" + FileLines(stored.files)
                               : "recipe " + named + " holds the same already: nothing added");
        return kExitCompleted;
    }

    int List(CommandContext& context, store::RecordStore& db) {
        const auto recipes = db.Recipes();
        if (!recipes) {
            return RefusedByStore(context, db.name(),
                                  "the record store " + db.name() + ": " + recipes.reason());
        }
        // The heading and the recipes share this format so that their columns line up. A longer
        // name pushes the rest of its row to the right, and snprintf cuts a row at 255 characters.
        const auto row = [](const std::string& name, const std::string& version,
                            const std::string& job, const std::string& added,
                            const std::string& by) {
            char line[256];
            std::snprintf(line, sizeof line, "%-24s %8s  %-11s %-24s  %s", name.c_str(),
                          version.c_str(), job.c_str(), added.c_str(), by.c_str());
            return std::string(line);
        };
        // The heading has no JSON form, so it is left out there and the output holds recipes only.
        // An empty store gives the heading alone in text, and success in both forms.
        if (!context.display.json()) {
            context.display.Output({}, row("NAME", "VERSION", "JOB", "ADDED (UTC)", "BY"));
        }
        for (const store::StoredRecipe& recipe : *recipes) {
            context.display.Output(StoredRecipeJson(recipe),
                                   row(recipe.name, std::to_string(recipe.version), recipe.job,
                                       recipe.addedAt, recipe.station));
        }
        return kExitCompleted;
    }

    // Define sets these three, and CLI11 owns what they point to; parsed() on them tells Run which
    // subcommand was given.
    CLI::App* add_ = nullptr;
    CLI::App* list_ = nullptr;
    CLI::App* show_ = nullptr;
    std::string file_;
    std::string shown_;
};

}  // namespace

std::unique_ptr<Command> MakeRecipeCommand() {
    return std::make_unique<RecipeCommand>();
}

}  // namespace veldmark::cli

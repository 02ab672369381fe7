// The recipes: each added as the next version of its name (none where the newest holds the same
// already), found by name and version, and listed newest version first.
#include <algorithm>

#include "store/RecordStore.h"

namespace veldmark::store {

namespace {

// RecipeOf reads these by position and AddRecipe binds its values in the same order, so a change
// here needs both changed; Recipes finds its own count after them, as column 9.
constexpr const char* kRecipeColumns =
    "name, version, job, settings, source, source_path, added_at, station, host";

// Fills in what the recipes table holds; files stays empty and versions 0 until the caller sets
// them.
StoredRecipe RecipeOf(const SqlRow& row) {
    StoredRecipe recipe;
    recipe.name = AsText(row[0]);
    recipe.version = AsInt(row[1]);
    recipe.job = AsText(row[2]);
    recipe.settings = AsText(row[3]);
    recipe.source = AsText(row[4]);
    recipe.sourcePath = AsText(row[5]);
    recipe.addedAt = AsText(row[6]);
    recipe.station = AsText(row[7]);
    recipe.host = AsText(row[8]);
    return recipe;
}

// Whether two versions give every board the same: the same job, settings and files, digests
// and all. Who added them, when, and how the file was written do not count.
bool SameRecipe(const StoredRecipe& a, const StoredRecipe& b) {
    const auto sameFile = [](const RecipeFile& x, const RecipeFile& y) {
        return x.role == y.role && x.path == y.path && x.size == y.size && x.sha256 == y.sha256;
    };
    // Settings are compared as text, so the same JSON spaced otherwise counts as a change. The
    // files must match in order and number: u-boot then uimage differs from uimage then u-boot,
    // and std::equal, given both ends, is false for lists of unequal length.
    return a.job == b.job && a.settings == b.settings &&
           std::equal(a.files.begin(), a.files.end(), b.files.begin(), b.files.end(), sameFile);
}

}  // namespace

// {"basic", 3} gives "basic@3"; version 0 gives the bare name.
std::string RecipeNameText(const RecipeName& name) {
    return name.version > 0 ? name.name + "@" + std::to_string(name.version) : name.name;
}

// Reads the newest version and writes the next with its files in one transaction. Two stations
// adding to one name at once cannot both store the same number: (name, version) is the table's
// primary key, so the second insert fails. The version and addedAt passed in are not used.
Result<RecipeAdded> RecordStore::AddRecipe(const StoredRecipe& recipe) {
    RecipeAdded added;
    const auto done = OpenedTransaction([&]() -> Result<void> {
        const auto newest =
            connection_->Run(std::string("SELECT ") + kRecipeColumns +
                                 " FROM recipes WHERE name = ? ORDER BY version DESC LIMIT 1",
                             {recipe.name});
        if (!newest) {
            return newest.failure();
        }
        if (!newest->empty()) {
            StoredRecipe last = RecipeOf(newest->front());
            // RecipeOf leaves the files out, so they are read before the comparison; without them
            // a recipe with files would never match its stored twin.
            auto files = RecipeFiles(last.name, last.version);
            if (!files) {
                return files.failure();
            }
            last.files = std::move(*files);
            // The comparison is with the newest version alone: with 1 and 2 stored, adding the
            // contents of 1 again makes version 3.
            if (SameRecipe(last, recipe)) {
                added = {last.version, false};
                return {};
            }
            added.version = last.version + 1;
        } else {
            added.version = 1;
        }
        added.added = true;
        // The recipe's row goes in before its files, whose foreign key refers to it.
        if (const auto inserted = connection_->Run(
                std::string("INSERT INTO recipes (") + kRecipeColumns +
                    ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {recipe.name, added.version, recipe.job, recipe.settings, recipe.source,
                 Blob{recipe.sourcePath}, NowUtc(), Blob{recipe.station}, Blob{recipe.host}});
            !inserted) {
            return inserted.failure();
        }
        // Numbers the files from 0 in the order given; RecipeFiles sorts by it, and SameRecipe's
        // ordered comparison relies on that.
        std::int64_t position = 0;
        for (const RecipeFile& file : recipe.files) {
            if (const auto inserted = connection_->Run(
                    "INSERT INTO recipe_files (name, version, position, role, path, size, sha256) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?)",
                    {recipe.name, added.version, position++, file.role, Blob{file.path}, file.size,
                     file.sha256});
                !inserted) {
                return inserted.failure();
            }
        }
        return {};
    });
    // added is filled in before the inserts run, so it means something only once the transaction
    // has succeeded.
    if (!done) {
        return done.failure();
    }
    return added;
}

// Runs straight on the connection because its callers are already inside Opened, which holds
// mutex_; a std::mutex must not be locked again by the thread that has it.
Result<std::vector<RecipeFile>> RecordStore::RecipeFiles(const std::string& name,
                                                         std::int64_t version) {
    const auto rows = connection_->Run(
        "SELECT role, path, size, sha256 FROM recipe_files WHERE name = ? AND version = ? ORDER "
        "BY position",
        {name, version});
    if (!rows) {
        return rows.failure();
    }
    std::vector<RecipeFile> files;
    for (const SqlRow& row : *rows) {
        files.push_back({AsText(row[0]), AsText(row[1]), AsInt(row[2]), AsText(row[3])});
    }
    return files;
}

Result<StoredRecipe> RecordStore::FindRecipe(const RecipeName& wanted) {
    return Opened([&]() -> Result<StoredRecipe> {
        const std::string select = std::string("SELECT ") + kRecipeColumns + " FROM recipes";
        const auto found =
            wanted.version > 0
                ? connection_->Run(select + " WHERE name = ? AND version = ?",
                                   {wanted.name, wanted.version})
                : connection_->Run(select + " WHERE name = ? ORDER BY version DESC LIMIT 1",
                                   {wanted.name});
        if (!found) {
            return found.failure();
        }
        if (found->empty()) {
            // Tells a missing version from a missing name. MAX gives one row even when nothing
            // matches, holding NULL, hence the test for NULL. With versions 1 to 3 stored, asking
            // for 7 is refused with "has no version 7: its newest is 3".
            const auto newest =
                connection_->Run("SELECT MAX(version) FROM recipes WHERE name = ?", {wanted.name});
            if (!newest) {
                return newest.failure();
            }
            if (!newest->empty() && !IsNull(newest->front()[0])) {
                return Failure{"recipe " + wanted.name + " has no version " +
                               std::to_string(wanted.version) + ": its newest is " +
                               std::to_string(AsInt(newest->front()[0]))};
            }
            const auto names = connection_->Run("SELECT DISTINCT name FROM recipes ORDER BY name");
            std::string there;
            for (const SqlRow& row : names ? *names : SqlRows{}) {
                there += (there.empty() ? "" : ", ") + AsText(row[0]);
            }
            return Failure{"there is no recipe " + wanted.name +
                           (there.empty() ? " (the store has none: recipe add adds one)"
                                          : " (the store's recipes: " + there + ")")};
        }
        StoredRecipe recipe = RecipeOf(found->front());
        auto files = RecipeFiles(recipe.name, recipe.version);
        if (!files) {
            return files.failure();
        }
        recipe.files = std::move(*files);
        return recipe;
    });
}

Result<std::vector<StoredRecipe>> RecordStore::Recipes() {
    return Opened([&]() -> Result<std::vector<StoredRecipe>> {
        // Both subqueries are tied to the outer row's name: one counts its versions, the other
        // keeps the highest. Versions 1, 2 and 3 of a name give one row, version 3, with 3 in
        // column 9.
        const auto rows = connection_->Run(
            std::string("SELECT ") + kRecipeColumns +
            ", (SELECT COUNT(*) FROM recipes o WHERE o.name = r.name) FROM recipes r WHERE "
            "version = (SELECT MAX(version) FROM recipes n WHERE n.name = r.name) ORDER BY name");
        if (!rows) {
            return rows.failure();
        }
        std::vector<StoredRecipe> recipes;
        for (const SqlRow& row : *rows) {
            recipes.push_back(RecipeOf(row));
            recipes.back().versions = AsInt(row[9]);
            auto files = RecipeFiles(recipes.back().name, recipes.back().version);
            if (!files) {
                return files.failure();
            }
            recipes.back().files = std::move(*files);
        }
        return recipes;
    });
}

Result<std::optional<std::int64_t>> RecordStore::PassedVersion(const std::string& serialHex,
                                                               const std::string& recipe) {
    return Opened([&]() -> Result<std::optional<std::int64_t>> {
        // The serial number must equal serial_hex in full, padding included, unlike the trimmed
        // SerialKey. The clause added for PostgreSQL takes no parameter, so the same five values
        // fit both engines.
        const auto rows = connection_->Run(
            "SELECT max(j.recipe_version) FROM jobs j JOIN job_identities i ON i.job_id = "
            "j.job_id WHERE i.moment = 'end' AND i.serial_hex = ? AND i.serial_valid = 1"
            " AND j.result = ? AND j.kind IN (?, ?) AND j.recipe = ?" +
                // A pass counts where this login wrote it (or a row of before logins): another
                // station's login cannot make this station skip a board.
                std::string(connection_->dialect() == Dialect::Postgres
                                ? " AND (j.db_user IS NULL OR j.db_user = SESSION_USER)"
                                : ""),
            {serialHex, std::string(JobResultText(JobResult::Ok)),
             std::string(JobKindText(JobKind::Image)),
             std::string(JobKindText(JobKind::SdkRestore)), recipe});
        if (!rows) {
            return rows.failure();
        }
        // max gives NULL when no job matched. That becomes an empty optional, kept apart from 0,
        // which is an answer of its own: a pass of version 0 alone gives 0, passes of 0 and 2 give
        // 2.
        if (rows->empty() || std::holds_alternative<std::monostate>(rows->front()[0])) {
            return std::optional<std::int64_t>();
        }
        return std::optional<std::int64_t>(AsInt(rows->front()[0]));
    });
}

}  // namespace veldmark::store

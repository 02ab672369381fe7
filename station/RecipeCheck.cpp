/*
 * Runs a recipe through the job's own checks without a window and takes the digests that later
 * show whether its files changed. CheckRecipe checks the keys, then the job request, then the
 * label, and last reads the files; CheckedRecipe packs its result with the recipe's text for the
 * store. CheckRecipeFiles works from such a stored recipe alone and compares digests, without
 * repeating the other checks.
 */
#include "station/RecipeCheck.h"

#include <fstream>
#include <sstream>

#include "flash/Sha256.h"
#include "job/FlashJob.h"
#include "job/InputValidation.h"
#include "job/SdkFiles.h"
#include "platform/Paths.h"
#include "station/Label.h"

namespace veldmark::station {

namespace {

// The check's boxes, kept as words: the first message and its reason, and the question with
// the recipe's answer.
class CheckDisplay final : public JobDisplay {
  public:
    // yes is the recipe's own answer, given to whatever question the check asks.
    explicit CheckDisplay(bool yes) : yes_(yes) {}
    const std::string& problem() const { return problem_; }

    void SetStatusText(const std::string&) override {}
    void SetProgressPosition(int) override {}
    void LockControls() override {}
    void UnlockControls() override {}
    void SetErrorReason(const std::string& reason) override { reason_ = reason; }
    // The first box wins and later ones are dropped. A reason is joined to it only if
    // SetErrorReason was called before the box.
    void ShowErrorBox(int, const std::string& text) override {
        if (problem_.empty()) {
            problem_ = reason_.empty() ? text : text + " (" + reason_ + ")";
        }
    }
    // Without yes = true the question itself becomes the problem reported, unless an earlier one
    // is already kept; with it, nothing is recorded.
    bool AskYesNo(const std::string& text) override {
        if (!yes_ && problem_.empty()) {
            // Its first line: the rest tells a window's operator which button does what.
            problem_ =
                text.substr(0, text.find('\n')) + " (a recipe that means it says yes = true)";
        }
        return yes_;
    }

  private:
    bool yes_;
    std::string problem_;
    std::string reason_;
};

// The role opens each refusal, so the reader knows which of the recipe's files is meant. The size
// comes from the first check and the digest from a separate read.
Result<store::RecipeFile> Digested(const std::string& role, const std::string& path) {
    const auto size = CheckImageFile(path, 0);
    if (!size) {
        return Failure{role + ": " + size.reason()};
    }
    const auto digest = Sha256OfFile(path);
    if (!digest) {
        return Failure{role + ": " + path + " cannot be read"};
    }
    return store::RecipeFile{role, path, static_cast<std::int64_t>(*size), *digest};
}

}  // namespace

Result<std::string> ReadLabelTemplate(const std::string& path) {
    // Binary mode keeps the template's bytes and line ends as they are on every platform.
    std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that did not open has set the failure bit of in. An empty file sets that of text
    // instead, so it passes and gives an empty template.
    if (!in) {
        return Failure{"label: " + path + " cannot be read"};
    }
    return text.str();
}

Result<void> CheckLabel(const Recipe& recipe) {
    const auto zpl = ReadLabelTemplate(recipe.label);
    if (!zpl) {
        return zpl.failure();
    }
    // Rendered with empty fields and thrown away: an unknown {name} is refused whatever the values
    // are, so a misspelt field shows up before there is a board to label.
    if (const auto rendered = RenderLabel(*zpl, {}); !rendered) {
        return Failure{"label: " + recipe.label + ": " + rendered.reason()};
    }
    if (const auto destination = ParseLabelDestination(recipe.labelPrinter); !destination) {
        return destination.failure();
    }
    return {};
}

Result<std::vector<store::RecipeFile>> CheckRecipe(const Recipe& recipe,
                                                   const std::string& sdkFolder) {
    if (auto keys = CheckRecipeKeys(recipe); !keys) {
        return keys.failure();
    }
    FlashJob job;
    CheckDisplay display(recipe.yes);
    // Besides checking, this fills job with the paths used below. On refusal the words are those
    // the display kept.
    if (!CheckJobRequest(job, display, sdkFolder, RequestOf(recipe))) {
        return Failure{display.problem()};
    }
    std::vector<std::pair<std::string, std::string>> read;  // role, path
    if (recipe.restoresSdk()) {
        read = {{"rom", job.romPath}, {"sys", job.sysPath}};
    } else {
        for (int slot = 0; slot < kSlotCount; ++slot) {
            // The second test matters with chip-erase, which enables slots the recipe gives no
            // file for; there is nothing of theirs to digest.
            if (job.slotEnabled[slot] && !recipe.slotFiles[slot].empty()) {
                read.emplace_back(kImageSlots[slot].optionName, job.slotFile[slot]);
            }
        }
    }
    // CheckRecipeKeys has already made sure that a label comes with its label-printer, so
    // CheckLabel can parse the latter.
    if (!recipe.label.empty()) {
        if (const auto checked = CheckLabel(recipe); !checked) {
            return checked.failure();
        }
        read.emplace_back(kLabelRole, recipe.label);
    }
    for (const auto& [role, name] : {std::pair{"spi-boot", sdk::kSpiBootFileName},
                                     std::pair{"spi-boot2", sdk::kSpiBoot2FileName}}) {
        const auto path = JoinSdkPath(sdkFolder, name);
        if (!path) {
            return Failure{std::string(role) + ": the SDK folder " + sdkFolder + " is too long"};
        }
        read.emplace_back(role, *path);
    }
    std::vector<store::RecipeFile> files;
    // Paths are all gathered before the first digest, so a bad label or an overlong SDK path is
    // reported without reading large images. The first file that fails ends the check.
    for (const auto& [role, path] : read) {
        auto file = Digested(role, path);
        if (!file) {
            return file.failure();
        }
        files.push_back(std::move(*file));
    }
    return files;
}

Result<void> CheckRecipeFiles(const store::StoredRecipe& recipe) {
    for (const store::RecipeFile& file : recipe.files) {
        const auto now = Sha256OfFile(file.path);
        if (!now) {
            return Failure{"a file of recipe " + recipe.name + "@" +
                           std::to_string(recipe.version) + " cannot be read: " + file.path};
        }
        // Both sides are text from Sha256OfFile, so plain comparison works. The ROM, SYS and SPI
        // boot files are called "image" here too; just the label's role gets its own word.
        if (*now != file.sha256) {
            return Failure{std::string(file.role == kLabelRole ? "label" : "image") +
                           " file changed since the recipe was added: " + file.path + " (SHA-256 " +
                           file.sha256 + " in recipe " + recipe.name + "@" +
                           std::to_string(recipe.version) + ", " + *now + " now)"};
        }
    }
    return {};
}

Result<store::StoredRecipe> CheckedRecipe(const RecipeSource& source,
                                          const std::string& sdkFolder) {
    const Recipe& recipe = source.recipe;
    auto files = CheckRecipe(recipe, sdkFolder);
    if (!files) {
        return files.failure();
    }
    store::StoredRecipe stored;
    stored.name = recipe.name;
    stored.job = recipe.job;
    // SettingsOf leaves the name out, so it has to be set separately above. A job other than the
    // default stands in both places.
    stored.settings = SettingsOf(recipe).dump();
    stored.source = source.text;
    stored.sourcePath = source.path;
    stored.files = std::move(*files);
    return stored;
}

}  // namespace veldmark::station

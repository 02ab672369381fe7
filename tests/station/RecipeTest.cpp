// A recipe as the store keeps it and a station reads it back, the request it makes, and the
// check of its files before each board.
#include <gtest/gtest.h>

#include <string>

#include "flash/Sha256.h"
#include "station/Recipe.h"
#include "station/RecipeCheck.h"
#include "tests/support/TempDir.h"

namespace veldmark::test {
namespace {

TEST(Recipe, ItsSettingsComeBackFromTheStoreAsTheyWereAndALaterKeyIsRefused) {
    station::Recipe recipe;
    recipe.name = "krv-main";
    recipe.slotFiles[1] = "/line/images/uImage";
    recipe.slotAddresses[1] = "0x00400000";
    recipe.systemData = true;
    recipe.verify = true;
    recipe.skipUnchanged = false;
    recipe.yes = true;
    recipe.provision = "line1";
    const std::string settings = station::SettingsOf(recipe).dump();
    const auto back = station::RecipeOfSettings("krv-main", settings);
    ASSERT_TRUE(back) << back.reason();
    EXPECT_EQ(station::SettingsOf(*back).dump(), settings);
    EXPECT_EQ(back->slotFiles[1], "/line/images/uImage");
    EXPECT_FALSE(back->skipUnchanged);

    const ExecuteRequest request = station::RequestOf(*back);
    EXPECT_TRUE(request.options.slotEnabled[1]);
    EXPECT_FALSE(request.options.slotEnabled[0]);
    EXPECT_EQ(request.addressTexts[1], "00400000");
    EXPECT_EQ(request.addressTexts[0], "00000000") << "a slot's default";
    EXPECT_TRUE(request.options.verifyAfterWrite);
    EXPECT_FALSE(request.options.skipUnchanged);

    for (const char* later : {R"({"label-copies": 2})", R"({"verify": "yes"})", "[1]"}) {
        const auto refused = station::RecipeOfSettings("krv-main", later);
        ASSERT_FALSE(refused) << later;
        EXPECT_NE(refused.reason().find("recipe krv-main"), std::string::npos) << refused.reason();
    }
}

TEST(Recipe, AFileThatChangedSinceTheRecipeWasAddedIsRefusedWithBothDigests) {
    TempDir dir;
    WriteText(dir / "uImage", "the image as approved");
    store::StoredRecipe recipe;
    recipe.name = "krv-main";
    recipe.version = 3;
    const std::string path = (dir / "uImage").string();
    const std::string approved = *Sha256OfFile(path);
    recipe.files = {{"uimage", path, 21, approved}};
    EXPECT_TRUE(station::CheckRecipeFiles(recipe));

    WriteText(dir / "uImage", "the image changed");
    const auto changed = station::CheckRecipeFiles(recipe);
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.reason(), "image file changed since the recipe was added: " + path +
                                    " (SHA-256 " + approved + " in recipe krv-main@3, " +
                                    *Sha256OfFile(path) + " now)");

    std::filesystem::remove(dir / "uImage");
    const auto gone = station::CheckRecipeFiles(recipe);
    ASSERT_FALSE(gone);
    EXPECT_NE(gone.reason().find("cannot be read: " + path), std::string::npos) << gone.reason();
}

}  // namespace
}  // namespace veldmark::test

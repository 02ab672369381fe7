// What the station's server tells a page's viewer when the store cannot answer: that it is away,
// not where it is.
#include <gtest/gtest.h>

#include "web/LineRoutes.h"
#include "web/ShownPaths.h"

namespace veldmark::web {
namespace {

TEST(WithoutStoreAddress, AStoreAwayIsToldWithoutItsServersAddressOrUrl) {
    const struct {
        const char* reason;
        const char* told;
    } cases[] = {
        {"connection to server at \"10.4.0.2\", port 5432 failed: Connection refused",
         "connection to the server failed: Connection refused"},
        {"connection to server at \"db.line\" (10.4.0.2), port 5433 failed: timeout expired",
         "connection to the server failed: timeout expired"},
        {"connection to server on socket \"/run/postgresql/.s.PGSQL.5432\" failed: No such file",
         "connection to the server failed: No such file"},
        {"the record store postgresql://line-3@db.line:5432/veldmark: the server closed",
         "the record store the store: the server closed"},
        {"the record store postgresql://line-3@db.line/veldmark", "the record store the store"},
        {"canceling statement due to statement timeout",
         "canceling statement due to statement timeout"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithoutStoreAddress(c.reason), c.told) << c.reason;
    }
}

// A recipe's files as the web shows them: within the recipe file's folder, relative to it (a
// Windows station's paths too); elsewhere, or climbing out of it, by their names alone.
TEST(ShownPaths, ARecipesFilesAreShownRelativeToItsFolderAndNoStationsFolderIsShown) {
    store::StoredRecipe recipe;
    recipe.sourcePath = "/home/line-3/recipes/krv-main.toml";
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"/home/line-3/recipes/images/uImage", "images/uImage"},
        {"/home/line-3/recipes/u-boot.bin", "u-boot.bin"},
        {"/srv/shared/sdk/spl.bin", "spl.bin"},
        {"/home/line-3/recipes-old/uImage", "uImage"},
        {"/home/line-3/recipes/../secret/uImage", "uImage"},
    };
    for (const auto& c : cases) {
        recipe.files.push_back({"uimage", c.path, 1, "00"});
    }
    const auto shown = WithRecipePaths(recipe);
    EXPECT_EQ(shown.sourcePath, "krv-main.toml");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(shown.files[i].path, cases[i].shown) << cases[i].path;
    }
    EXPECT_EQ(RelativeTo("C:\\Users\\line\\recipes", "C:\\Users\\line\\recipes\\images\\uImage"),
              "images/uImage");
    EXPECT_EQ(FileNameOf("C:\\Users\\line\\u-boot.bin"), "u-boot.bin");
}

}  // namespace
}  // namespace veldmark::web

// A recipe file: TOML, written and reviewed by hand, its keys the recipe's (Recipe.h). A
// relative path in it is taken from the file's own folder.
#pragma once

#include <string>

#include "platform/Result.h"
#include "station/Recipe.h"

namespace veldmark::station {

struct RecipeSource {
    Recipe recipe;     // its image paths absolute
    std::string text;  // the file as written
    std::string path;  // the file, absolute
};

// The recipe the file at path holds, or what is wrong with it, as "FILE:LINE:COLUMN: what" where
// the place is known: TOML that does not parse, a key a recipe does not have, a value of the
// wrong kind, a table. The keys' meaning together is CheckRecipeKeys's.
Result<RecipeSource> ReadRecipeFile(const std::string& path);

}  // namespace veldmark::station

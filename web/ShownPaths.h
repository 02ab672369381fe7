// What the web shows of where a station's files are. The folders of a station PC (its users'
// names, its layout) are not the network's to learn: a recipe's files are shown relative to the
// recipe file's folder ("images/uImage"), the recipe file by its name, and a job's files by
// their names, their sizes and hashes beside them. The command shows them whole, to whoever runs
// it on the store.
#pragma once

#include <string>
#include <string_view>

#include "store/JobRow.h"
#include "store/Recipe.h"

namespace veldmark::web {

// After the last '/' or '\' (a Windows station's path, read on Linux too).
std::string FileNameOf(std::string_view path);
// The path within the folder, '/' between its parts; the file's name where it is not within.
std::string RelativeTo(std::string_view folder, std::string_view path);

store::JobRow WithFileNames(store::JobRow job);
store::StoredRecipe WithRecipePaths(store::StoredRecipe recipe);

}  // namespace veldmark::web

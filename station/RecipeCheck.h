// A recipe's checks: before it is stored, as the command checks a job (addresses, files,
// overlaps) with the digest of every file its job will read; before each board a station runs,
// every file against the digest stored with it.
#pragma once

#include <string>
#include <vector>

#include "platform/Result.h"
#include "station/Recipe.h"
#include "station/RecipeFile.h"
#include "store/Recipe.h"

namespace veldmark::station {

// The files the recipe's job reads, each with its size and SHA-256: its images (or the SDK's
// ROM and SYS files) and the SDK's two SPI boot files, every job's. Refused with the first
// check that fails, in the words the command gives it; an image that may reach the next slot's
// area only where the recipe says yes = true. sdkFolder: the SDK's, as the registry names it.
Result<std::vector<store::RecipeFile>> CheckRecipe(const Recipe& recipe,
                                                   const std::string& sdkFolder);

// A recipe file checked as above and made what the store keeps of it: its
// name, job, settings, text, path and files. Refused with why.
Result<store::StoredRecipe> CheckedRecipe(const RecipeSource& source, const std::string& sdkFolder);

// The role of a recipe's label template among its files.
inline constexpr const char* kLabelRole = "label";

// The label's template as its file holds it.
Result<std::string> ReadLabelTemplate(const std::string& path);
// The recipe's label: its template read and its fields known, and where it goes understood.
Result<void> CheckLabel(const Recipe& recipe);

// Each of the stored recipe's files as it is now, against its digest when the recipe was added:
// "image file changed since the recipe was added" with the file and both digests, or why it
// cannot be read.
Result<void> CheckRecipeFiles(const store::StoredRecipe& recipe);

}  // namespace veldmark::station

/*
 * Shortens the paths in a job or a recipe before they are shown, working on the text alone and not
 * on the disk. The job and the recipe are taken by value, and the shortened one is returned.
 */
#include "web/ShownPaths.h"

#include <algorithm>

namespace veldmark::web {

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// The folder part of a path: up to its last separator, or "" for a bare name.
std::string_view FolderOf(std::string_view path) {
    const auto last = path.find_last_of("/\\");
    return last == std::string_view::npos ? std::string_view() : path.substr(0, last);
}

}  // namespace

std::string FileNameOf(std::string_view path) {
    const auto last = path.find_last_of("/\\");
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string RelativeTo(std::string_view folder, std::string_view path) {
    while (!folder.empty() && IsSeparator(folder.back())) {
        folder.remove_suffix(1);
    }
    // The separator test keeps a folder from matching a longer name: within /srv/job,
    // /srv/job/images/uImage gives images/uImage, but /srv/jobs/a gives a. The folder's text must
    // match exactly, upper and lower case included.
    const bool within = !folder.empty() && path.size() > folder.size() + 1 &&
                        path.substr(0, folder.size()) == folder && IsSeparator(path[folder.size()]);
    if (!within) {
        return FileNameOf(path);
    }
    std::string rest(path.substr(folder.size() + 1));
    std::replace(rest.begin(), rest.end(), '\\', '/');
    // A ".." part would name what lies outside: the name alone then.
    if (rest.find("..") != std::string::npos) {
        return FileNameOf(path);
    }
    return rest;
}

store::JobRow WithFileNames(store::JobRow job) {
    for (store::StoredFile& file : job.files) {
        file.path = FileNameOf(file.path);
    }
    return job;
}

store::StoredRecipe WithRecipePaths(store::StoredRecipe recipe) {
    // Read while sourcePath is still whole: cut to its name it has no folder part, and every file
    // would then come out as its bare name.
    const std::string folder(FolderOf(recipe.sourcePath));
    for (store::RecipeFile& file : recipe.files) {
        file.path = RelativeTo(folder, file.path);
    }
    recipe.sourcePath = FileNameOf(recipe.sourcePath);
    return recipe;
}

}  // namespace veldmark::web

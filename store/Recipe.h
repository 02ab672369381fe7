// A recipe as the record store keeps it: what every board of a line gets, decided by an engineer
// and stored as a numbered version of its name, with the SHA-256 of each file it writes. A
// station runs a stored version and refuses a board when a file no longer has its digest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veldmark::store {

// A file the recipe's job writes, as it was when the recipe was added.
struct RecipeFile {
    std::string role;  // the slot's option name (u-boot, uimage, ...), or rom / sys for the SDK's
    std::string path;  // absolute, as the stations open it
    std::int64_t size = 0;
    std::string sha256;  // lower-case hex
};

struct StoredRecipe {
    std::string name;
    std::int64_t version = 0;  // 1 for a name's first, then one more for each change
    std::string job;           // the command it runs: write or restore-sdk
    std::string settings;      // its settings as JSON text, keyed as the recipe file keys them
    std::string source;        // the file as its engineer wrote it
    std::string sourcePath;    // where that file was when it was added
    std::vector<RecipeFile> files;
    std::string addedAt;  // UTC, as the store's times
    std::string station;  // who added it
    std::string host;
    std::int64_t versions = 0;  // in a list: how many versions its name has
};

// What adding a recipe came to: a new version, or the version that holds the same already.
struct RecipeAdded {
    std::int64_t version = 0;
    bool added = false;
};

// NAME or NAME@N, as commands and stations name a recipe; version 0 for the newest.
struct RecipeName {
    std::string name;
    std::int64_t version = 0;
};

}  // namespace veldmark::store

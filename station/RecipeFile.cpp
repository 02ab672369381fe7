/*
 * Reads a recipe's TOML file into a RecipeSource: its absolute path, its text as read and the
 * Recipe its keys fill. ReadRecipeFile loads the text under a size limit, parses it, then finds
 * each top-level key in the recipe key table and writes the value through that key's accessor.
 * File paths are made absolute on the way, so later steps don't depend on the working directory.
 * The first problem ends the reading, with its line and column where there is one. Whether the
 * keys agree with each other is not judged here.
 */
#include "station/RecipeFile.h"

#include <filesystem>
#include <vector>

#include "platform/File.h"
#include "platform/Paths.h"
#include "station/Label.h"

// Failures come back as values, read here in one place, as everywhere else in the engine.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

namespace veldmark::station {

namespace {

constexpr std::uint64_t kLargestRecipe = 1 << 20;  // a recipe is a page of text, not an image

// The size is tested before the buffer is made, so an image named by mistake is refused without
// being loaded.
Result<std::string> ReadText(const std::string& path) {
    platform::File file = platform::File::OpenForReading(path);
    if (!file.isOpen()) {
        return Failure{path + ": " + platform::LastSystemError()};
    }
    const auto info = file.Info();
    if (!info || !info->regular) {
        return Failure{path + ": not a file"};
    }
    if (info->size > kLargestRecipe) {
        return Failure{path + ": " + std::to_string(info->size) +
                       " bytes is not a recipe (a recipe is a short text file)"};
    }
    std::string text(info->size, '\0');
    // A short read is a failure too, as when the file shrinks after its size was taken.
    if (file.ReadUpTo(text.data(), text.size()) != text.size()) {
        return Failure{path + ": " + platform::LastSystemError()};
    }
    return text;
}

std::string Place(const std::string& path, const toml::source_region& where) {
    return path + ":" + std::to_string(where.begin.line) + ":" + std::to_string(where.begin.column);
}

std::string KnownKeys() {
    std::string names;
    for (const RecipeKey& key : RecipeKeys()) {
        names += (names.empty() ? "" : ", ") + key.name;
    }
    return names;
}

// Whether a key names an image file, whose relative path is the recipe folder's.
bool NamesAFile(const std::string& key) {
    // Names are compared whole, so uimage matches but uimage-address does not. label-printer is
    // left to the caller, as only its folder form holds a path.
    if (key == "label") {
        return true;
    }
    for (const ImageSlot& slot : kImageSlots) {
        if (key == slot.optionName) {
            return true;
        }
    }
    return false;
}

// What the parser found wrong, in a person's words where it found a string that its line ended
// (or the file) before its closing quote: the parser names the line feed it met.
std::string ParseErrorText(const toml::parse_error& error, const std::string& text) {
    std::string said(error.description());
    // Leans on the parser's own wording; if that differs, its description is passed on unchanged.
    if (said.find("parsing string") == std::string::npos) {
        return said;
    }
    const auto& at = error.source().begin;
    std::size_t lineStart = 0;
    for (toml::source_index line = 1; line < at.line && lineStart != std::string::npos; ++line) {
        lineStart = text.find('\n', lineStart);
        lineStart = lineStart == std::string::npos ? lineStart : lineStart + 1;
    }
    const std::size_t offset =
        lineStart == std::string::npos ? text.size() : lineStart + at.column - 1;
    if (offset >= text.size() || text[offset] == '\n' || text[offset] == '\r') {
        return "a string is not closed: its closing quote is missing at the end of line " +
               std::to_string(at.line);
    }
    return said;
}

}  // namespace

Result<RecipeSource> ReadRecipeFile(const std::string& path) {
    std::error_code error;
    // Normalised by its text alone: "." and ".." are folded without following links.
    const std::filesystem::path absolute =
        std::filesystem::absolute(platform::PathFromUtf8(path), error).lexically_normal();
    RecipeSource source;
    source.path = platform::Utf8FromPath(absolute);
    // Opened by the path as given, so messages show what the user typed.
    auto text = ReadText(path);
    if (!text) {
        return text.failure();
    }
    source.text = std::move(*text);
    const toml::parse_result parsed = toml::parse(source.text, path);
    if (!parsed) {
        return Failure{Place(path, parsed.error().source()) + ": " +
                       ParseErrorText(parsed.error(), source.text)};
    }
    // The table is ordered by key, not by place in the file, so of several wrong keys the first by
    // name is reported. A key given twice has already failed in the parser.
    for (const auto& [name, node] : parsed.table()) {
        const std::string key(name.str());
        const std::string place = Place(path, node.source());
        const RecipeKey* known = FindRecipeKey(key);
        // Refused, not skipped: a misspelt key would otherwise leave its default in force
        // unnoticed.
        if (known == nullptr) {
            return Failure{place + ": a recipe has no key '" + key + "' (its keys: " + KnownKeys() +
                           ")"};
        }
        if (known->isSwitch()) {
            const auto value = node.value<bool>();
            if (!node.is_boolean() || !value) {
                return Failure{place + ": " + key + " is true or false"};
            }
            *known->switchOf(source.recipe) = *value;
            continue;
        }
        // Addresses too: one written as a bare number is refused, since the field keeps the text
        // as typed.
        if (!node.is_string()) {
            return Failure{place + ": " + key + " is a text in quotes"};
        }
        std::string value = *node.value<std::string>();
        // An empty text in a Recipe means the key was not given, so writing one out is refused
        // here, while the two can still be told apart.
        if (value.empty()) {
            return Failure{place + ": " + key + " is empty"};
        }
        // A relative path starts from the recipe's folder: in /line/a.toml, "../img/u.bin" becomes
        // /img/u.bin.
        const auto fromRecipe = [&absolute](const std::string& path) {
            const std::filesystem::path file = platform::PathFromUtf8(path);
            return platform::Utf8FromPath(
                (file.is_absolute() ? file : absolute.parent_path() / file).lexically_normal());
        };
        if (NamesAFile(key)) {
            value = fromRecipe(value);
        } else if (key == "label-printer" && value.starts_with(kLabelFolderPrefix)) {
            value = std::string(kLabelFolderPrefix) +
                    fromRecipe(value.substr(kLabelFolderPrefix.size()));
        }
        *known->textOf(source.recipe) = std::move(value);
    }
    // Tested after the loop, as the name may stand anywhere in the file. An empty one was refused
    // above, so here it is simply absent.
    if (source.recipe.name.empty()) {
        return Failure{path + ": a recipe needs its name (name = \"...\")"};
    }
    return source;
}

}  // namespace veldmark::station

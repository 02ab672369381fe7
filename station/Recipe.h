// A recipe: what every board a station runs gets, decided once by a line's engineer. Its keys
// are the command's own option names (uimage, uimage-address, system-data, verify, provision,
// ...), so whoever knows the command knows the recipe; job names the command (write, the
// default, or restore-sdk).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "job/ImageSlot.h"
#include "platform/Result.h"
#include "session/ExecuteCommand.h"
#include "store/Recipe.h"

namespace veldmark::station {

inline constexpr const char* kWriteJob = "write";
inline constexpr const char* kRestoreSdkJob = "restore-sdk";

struct Recipe {
    std::string name;
    std::string job = kWriteJob;
    bool chipErase = false;
    bool systemData = false;
    std::array<std::string, kSlotCount> slotFiles;      // empty: the slot is not written
    std::array<std::string, kSlotCount> slotAddresses;  // as typed; empty: the slot's default
    bool verify = false;
    // A station's board is most often new from assembly or written with the same before: a
    // recipe reads before it erases unless it says skip-unchanged = false.
    bool skipUnchanged = true;
    bool yes = false;  // an image may reach the next slot's area, as --yes answers the question
    std::string provision;  // the pool new boards' identities come from; empty: none
    // A label printed for each board that passes: its ZPL template, and where it goes
    // (tcp://HOST[:PORT], printer:NAME or folder:PATH). Empty: none.
    std::string label;
    std::string labelPrinter;

    bool restoresSdk() const { return job == kRestoreSdkJob; }
};

// One key of a recipe and the field it fills: a switch (true or false) or a text.
struct RecipeKey {
    std::string name;
    std::function<bool*(Recipe&)> switchOf;       // a switch's field
    std::function<std::string*(Recipe&)> textOf;  // a text's field

    bool isSwitch() const { return static_cast<bool>(switchOf); }
};
// Every key a recipe may hold, in the order a recipe is shown.
const std::vector<RecipeKey>& RecipeKeys();
// The key of this name; nothing for a name a recipe does not know.
const RecipeKey* FindRecipeKey(const std::string& name);

// Whether a recipe's name may be used: 1 to 64 letters, digits, '.', '_' or '-'. The reason when
// not.
Result<void> CheckRecipeName(const std::string& name);
// NAME or NAME@N, as a station's --recipe and recipe show take it.
Result<store::RecipeName> ParseRecipeName(const std::string& text);

// What the keys say together that no key says alone: a known job, something to write, and none
// of the image job's keys on the SDK restore job.
Result<void> CheckRecipeKeys(const Recipe& recipe);

// The request the window would make with the recipe's boxes ticked and fields filled.
ExecuteRequest RequestOf(const Recipe& recipe);

// The recipe's settings as the store keeps them: every key the recipe gives a value other than
// its default, in the keys' order.
nlohmann::ordered_json SettingsOf(const Recipe& recipe);
// A recipe from settings the store kept; refused for settings this program cannot read (a key
// of a later version).
Result<Recipe> RecipeOfSettings(const std::string& name, const std::string& settings);

}  // namespace veldmark::station

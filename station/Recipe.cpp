/*
 * Moves a recipe between its forms: the stored JSON settings, the in-memory Recipe and the request
 * a job runs from. One table ties each key's name to an accessor for its field, and SettingsOf,
 * RecipeOfSettings and FindRecipeKey work through it, so a key added there is stored and read back
 * without other code here. The checks and RequestOf use the fields directly, so a key that changes
 * the job needs work there too. CheckRecipeKeys judges how the keys agree with each other, and
 * RequestOf assumes that has passed.
 */
#include "station/Recipe.h"

#include <algorithm>
#include <charconv>

#include "job/InputValidation.h"

namespace veldmark::station {

namespace {

// Leaves textOf empty, and isSwitch() tells the two kinds apart by that alone: exactly one
// accessor of a key is set, and calling the other throws.
RecipeKey Switch(std::string name, bool Recipe::*field) {
    return {std::move(name), [field](Recipe& recipe) { return &(recipe.*field); }, {}};
}

RecipeKey Text(std::string name, std::string Recipe::*field) {
    return {std::move(name), {}, [field](Recipe& recipe) { return &(recipe.*field); }};
}

// The order here is the order settings are saved in and keys are listed in messages.
std::vector<RecipeKey> MakeRecipeKeys() {
    std::vector<RecipeKey> keys = {
        Text("name", &Recipe::name),
        Text("job", &Recipe::job),
        Switch("chip-erase", &Recipe::chipErase),
        Switch("system-data", &Recipe::systemData),
    };
    // Two keys for each slot, such as uimage and uimage-address. The lambdas take slot by value
    // because they outlive the loop.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const std::string option = kImageSlots[slot].optionName;
        keys.push_back({option, {}, [slot](Recipe& recipe) { return &recipe.slotFiles[slot]; }});
        keys.push_back({option + "-address", {}, [slot](Recipe& recipe) {
                            return &recipe.slotAddresses[slot];
                        }});
    }
    keys.push_back(Switch("verify", &Recipe::verify));
    keys.push_back(Switch("skip-unchanged", &Recipe::skipUnchanged));
    keys.push_back(Switch("yes", &Recipe::yes));
    keys.push_back(Text("provision", &Recipe::provision));
    keys.push_back(Text("label", &Recipe::label));
    keys.push_back(Text("label-printer", &Recipe::labelPrinter));
    return keys;
}

}  // namespace

const std::vector<RecipeKey>& RecipeKeys() {
    // Built on the first call and not changed after, so the pointers FindRecipeKey gives stay good
    // and callers may keep them.
    static const std::vector<RecipeKey> keys = MakeRecipeKeys();
    return keys;
}

const RecipeKey* FindRecipeKey(const std::string& name) {
    const auto& keys = RecipeKeys();
    const auto found = std::find_if(keys.begin(), keys.end(),
                                    [&name](const RecipeKey& key) { return key.name == name; });
    return found == keys.end() ? nullptr : &*found;
}

Result<void> CheckRecipeName(const std::string& name) {
    // Plain ASCII ranges, so the locale has no say. With '@' left out, a name can't be confused
    // with the NAME@N form.
    const bool allowed =
        !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '.' || c == '_' || c == '-';
        });
    if (!allowed) {
        return Failure{"a recipe's name is 1 to 64 letters, digits, '.', '_' or '-', not '" + name +
                       "'"};
    }
    return {};
}

Result<store::RecipeName> ParseRecipeName(const std::string& text) {
    // Version 0 stays when the text has no '@'. A version that is given must be 1 or more, so 0
    // can only mean that none was.
    store::RecipeName parsed{text, 0};
    // Split at the last '@': "a@b@3" gives the name "a@b", which CheckRecipeName then refuses.
    if (const auto at = text.rfind('@'); at != std::string::npos) {
        parsed.name = text.substr(0, at);
        const std::string number = text.substr(at + 1);
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), parsed.version);
        // from_chars stops at the first character that is no digit, so "3x" parses as 3 with end
        // short of the text's end and is refused. So are "line@" and "line@0".
        if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
            parsed.version < 1) {
            return Failure{"'" + text + "': a recipe's version after '@' is a number from 1"};
        }
    }
    if (auto named = CheckRecipeName(parsed.name); !named) {
        return named.failure();
    }
    return parsed;
}

Result<void> CheckRecipeKeys(const Recipe& recipe) {
    if (auto named = CheckRecipeName(recipe.name); !named) {
        return named;
    }
    if (recipe.job != kWriteJob && recipe.job != kRestoreSdkJob) {
        return Failure{"job is '" + recipe.job + "': a recipe's job is " + kWriteJob + " or " +
                       kRestoreSdkJob};
    }
    const bool anySlot = std::any_of(recipe.slotFiles.begin(), recipe.slotFiles.end(),
                                     [](const std::string& file) { return !file.empty(); });
    const bool anyAddress =
        std::any_of(recipe.slotAddresses.begin(), recipe.slotAddresses.end(),
                    [](const std::string& address) { return !address.empty(); });
    // True when just one of the two is given. It stands before the SDK job's early return, so it
    // holds for both jobs.
    if (recipe.label.empty() != recipe.labelPrinter.empty()) {
        return Failure{recipe.label.empty()
                           ? "label-printer is given without label, the template it prints"
                           : "label is given without label-printer, where it goes "
                             "(tcp://HOST:9100, printer:NAME or folder:PATH)"};
    }
    // Returns before the checks below, which ask for something to write: an SDK restore names no
    // image and would fail them.
    if (recipe.restoresSdk()) {
        if (anySlot || anyAddress || recipe.chipErase || recipe.systemData) {
            return Failure{std::string("the ") + kRestoreSdkJob +
                           " job writes the SDK's own files: it takes no image, address, "
                           "chip-erase or system-data"};
        }
        return {};
    }
    // chip-erase alone is work enough, since RequestOf turns on every slot and the system data for
    // it.
    if (!anySlot && !recipe.chipErase && !recipe.systemData) {
        return Failure{
            "nothing to do: give a slot's file (uimage = \"FILE\", ...), system-data "
            "= true or chip-erase = true"};
    }
    // Each board would be given an identity of the pool that Linux never sees, and fail.
    if (!recipe.provision.empty() && !recipe.systemData) {
        return Failure{
            "provision gives each board an identity, which Linux reads from the "
            "system data: a recipe that provisions writes it too (system-data = true)"};
    }
    // An address alone would leave its slot unwritten without a word, so it is refused instead.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (recipe.slotFiles[slot].empty() && !recipe.slotAddresses[slot].empty()) {
            return Failure{std::string(kImageSlots[slot].optionName) +
                           "-address is given without " + kImageSlots[slot].optionName +
                           ", the file it is the address of"};
        }
    }
    return {};
}

// Checks nothing itself: texts go into the request as they are, and a slot is enabled just when it
// has a file.
ExecuteRequest RequestOf(const Recipe& recipe) {
    ExecuteRequest request;
    request.options.legacySdkMode = recipe.restoresSdk();
    request.options.writeSystemData = recipe.systemData;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        request.options.slotEnabled[slot] = !recipe.slotFiles[slot].empty();
        request.fileTexts[slot] = recipe.slotFiles[slot];
        // No address given means the slot's default; one that is given passes through
        // SlotFieldText first.
        request.addressTexts[slot] = recipe.slotAddresses[slot].empty()
                                         ? kImageSlots[slot].defaultAddress
                                         : SlotFieldText(recipe.slotAddresses[slot]);
    }
    request.options.verifyAfterWrite = recipe.verify;
    request.options.skipUnchanged = recipe.skipUnchanged;
    // Has to follow the loop above, which sets slotEnabled from the files and would turn the slots
    // without one off again.
    if (recipe.chipErase) {
        // As ticking "チップ消去": every slot and the system data come with it.
        request.options.chipErase = true;
        request.options.writeSystemData = true;
        request.options.slotEnabled.fill(true);
    }
    return request;
}

nlohmann::ordered_json SettingsOf(const Recipe& recipe) {
    // The keys reach a recipe's fields for writing: copies of both are read through them.
    Recipe given = recipe;
    // What counts as a default is whatever a fresh Recipe holds. skip-unchanged = true is
    // therefore left out of the settings even if the file spelled it out, while false is kept.
    // Changing a default in Recipe changes what recipes already stored without that key mean.
    Recipe defaults;
    nlohmann::ordered_json settings = nlohmann::ordered_json::object();
    for (const RecipeKey& key : RecipeKeys()) {
        if (key.name == "name") {
            continue;  // the store keeps it in a column of its own
        }
        // A key's kind is tested before its accessor is called, as the other accessor is empty.
        if (key.isSwitch() && *key.switchOf(given) != *key.switchOf(defaults)) {
            settings[key.name] = *key.switchOf(given);
        } else if (!key.isSwitch() && *key.textOf(given) != *key.textOf(defaults)) {
            settings[key.name] = *key.textOf(given);
        }
    }
    return settings;
}

Result<Recipe> RecipeOfSettings(const std::string& name, const std::string& settings) {
    // With exceptions off, text that is not JSON gives a discarded value, which is no object and
    // so is refused by the same test as a list or a number.
    const auto json = nlohmann::json::parse(settings, nullptr, false);
    if (!json.is_object()) {
        return Failure{"recipe " + name + "'s settings in the store are not a JSON object"};
    }
    // Starts from the defaults, which is what a key missing from the settings stands for: the
    // reverse of SettingsOf.
    Recipe recipe;
    recipe.name = name;
    for (const auto& [field, value] : json.items()) {
        const RecipeKey* key = FindRecipeKey(field);
        // The null test comes first because the rest reads through key. The type is tested here
        // because get would throw on a value of another type.
        if (key == nullptr || (key->isSwitch() ? !value.is_boolean() : !value.is_string())) {
            return Failure{"recipe " + name + " holds '" + field +
                           "', which this program does not know: a later Veldmark added it"};
        }
        if (key->isSwitch()) {
            *key->switchOf(recipe) = value.get<bool>();
        } else {
            *key->textOf(recipe) = value.get<std::string>();
        }
    }
    return recipe;
}

}  // namespace veldmark::station

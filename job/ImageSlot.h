// The five image rows (u-boot, uImage, cramfs, shboot, tq5Locre) and what each brings along.
#pragma once

#include <array>
#include <cstdint>

namespace veldmark {

inline constexpr int kSlotCount = 5;

struct ImageSlot {
    const char* defaultAddress;         // the address field's text at dialog start
    const char* messageLabel;           // how messages and status texts name the slot
    const char* settingsSection;        // the slot's section in the settings file
    std::uint32_t defaultOverlapLimit;  // where the next slot's area starts by default
    const char* optionName;             // the command's option and a recipe's key for it
};

// Slot n (1 to 5) is entry n - 1. Slot 5's limit is fixed: the half of the flash above it is
// not an image area.
inline constexpr std::array<ImageSlot, kSlotCount> kImageSlots = {{
    {"00000000", "BINﾌｧｲﾙ1", "BIN1", 0x200000, "u-boot"},
    {"00200000", "BINﾌｧｲﾙ2", "BIN2", 0x600000, "uimage"},
    {"00600000", "BINﾌｧｲﾙ3", "BIN3", 0x1600000, "cramfs"},
    {"01600000", "BINﾌｧｲﾙ4", "BIN4", 0x1800000, "shboot"},
    {"01800000", "BINﾌｧｲﾙ5", "BIN5", 0x2000000, "tq5locre"},
}};

}  // namespace veldmark

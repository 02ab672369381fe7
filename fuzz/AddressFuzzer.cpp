// The address parsers on any text: an accepted address is exactly the hex value of its 1 to 8
// digits, a slot address is a sector start within the flash, an address as the record writes it
// reads back the same, and a refusal says why.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "job/InputValidation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veldmark;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto parsedAny = ParseHexAddress(text);
    const auto parsedSlot = ParseSlotAddress(text);
    if (parsedAny.ok() == !parsedAny.reason().empty() ||
        parsedSlot.ok() == !parsedSlot.reason().empty()) {
        __builtin_trap();  // a refusal without its reason, or a value with one
    }
    const std::uint32_t any = parsedAny.value_or(kInvalidAddress);
    const std::uint32_t slot = parsedSlot.value_or(kInvalidAddress);
    const bool hexDigits = !text.empty() && text.size() <= 8 &&
                           text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (hexDigits) {
        const auto expected = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
        if (any != expected) {
            __builtin_trap();
        }
    } else if (any != kInvalidAddress) {
        __builtin_trap();  // accepted text that is not 1 to 8 hex digits
    }
    if (slot != kInvalidAddress && (slot != any || slot % 0x20000 != 0 || slot > 0x3FE0000)) {
        __builtin_trap();
    }
    // What the record writes reads back as the same address.
    if (any != kInvalidAddress && ParseFormattedAddress(FormatAddress(any)).value_or(~any) != any) {
        __builtin_trap();
    }
    std::uint32_t value = 0;
    HexToUInt32(text, value);
    return 0;
}

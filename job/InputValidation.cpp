/*
 * Turns typed text into flash addresses and checks image files, giving back a value or a reason
 * worded for the operator. Slot text passes two layers: ParseHexAddress settles digits, length and
 * the reserved FFFFFFFF, then ParseSlotAddress adds the last-sector limit and the sector
 * alignment. The second layer recognises one refusal of the first by the end of its wording, so
 * the two texts must change together.
 */
#include "job/InputValidation.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "device/FlashGeometry.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/TextUtil.h"

namespace veldmark {

namespace {

constexpr std::size_t kMaxHexDigits = 8;

// The operator's text in quotes, as a reason names it. (Built up in place: GCC 12 takes
// "'" + std::string(text) for an overlapping copy and warns.)
std::string Quoted(std::string_view text) {
    std::string quoted(1, '\'');
    quoted.append(text);
    quoted.push_back('\'');
    return quoted;
}

}  // namespace

std::int32_t HexToUInt32(std::string_view text, std::uint32_t& value) {
    std::uint32_t result = 0;
    for (const char c : text) {
        const int digit = platform::HexDigitValue(c);
        if (digit < 0) {
            return -1;
        }
        result = result << 4 | static_cast<std::uint32_t>(digit);
    }
    // Stored only after the last digit, so a refused text leaves the caller's value as it was.
    // Empty text would store 0, which is why ParseHexAddress turns it away first.
    value = result;
    return 0;
}

Result<std::uint32_t> ParseHexAddress(std::string_view text) {
    const std::string quoted = Quoted(text);
    if (text.empty()) {
        return Failure{"empty"};
    }
    std::uint32_t value = 0;
    if (HexToUInt32(text, value) != 0) {
        return Failure{quoted + " is not hexadecimal"};
    }
    // The value has already lost its upper bits here, so the text itself is judged: "123456789"
    // has nine significant digits and is too high, while "000000001" is merely too long.
    if (text.size() > kMaxHexDigits) {
        const auto significant = text.find_first_not_of('0');
        return Failure{
            significant != std::string_view::npos && text.size() - significant > kMaxHexDigits
                ? quoted + " is above the NOR flash"
                : quoted + " has more than " + std::to_string(kMaxHexDigits) + " digits"};
    }
    if (value == kInvalidAddress) {
        return Failure{quoted + " is above the NOR flash"};
    }
    return value;
}

std::string FormatAddress(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", address);
    return text;
}

Result<std::uint32_t> ParseFormattedAddress(std::string_view text) {
    // At least one digit must follow the prefix, so a bare "0x" is refused here and not as empty.
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return Failure{Quoted(text) + " does not start with 0x"};
    }
    return ParseHexAddress(text.substr(2));
}

std::string SlotFieldText(std::string_view typed) {
    std::string digits(typed);
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.erase(0, 2);
    }
    const bool hex = digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    // Text of zeros alone finds no other digit; the minimum then makes its significant count 0,
    // and it is still cut to eight zeros. "0x0000200000" has six significant digits and becomes
    // "00200000".
    const std::size_t significant = std::min(digits.find_first_not_of('0'), digits.size());
    return hex && digits.size() > 8 && digits.size() - significant <= 8
               ? digits.substr(digits.size() - 8)
               : digits;
}

Result<std::uint32_t> ParseSlotAddress(std::string_view text) {
    const auto parsed = ParseHexAddress(text);
    const std::string lastSector = FormatAddress(device::kNorLastSectorStart);
    if (!parsed) {
        // Only a refusal for height gains the last sector's address; the others pass on unchanged.
        return parsed.reason().ends_with("above the NOR flash")
                   ? Failure{parsed.reason() + " (its last sector starts at " + lastSector + ")"}
                   : parsed.failure();
    }
    const std::uint32_t value = *parsed;
    const std::string quoted = Quoted(text);
    if (value > device::kNorLastSectorStart) {
        return Failure{quoted + " is above the NOR flash (its last sector starts at " + lastSector +
                       ")"};
    }
    if (value % device::kNorSectorSize != 0) {
        // For 210000 the two suggestions are 0x00200000 and 0x00220000. The limit test above comes
        // first, so the upper one is still a sector of the flash.
        const std::uint32_t below = value - value % device::kNorSectorSize;
        return Failure{quoted +
                       " is not on a 128 KiB sector boundary, as the writer erases whole "
                       "sectors (" +
                       FormatAddress(below) + " or " +
                       FormatAddress(below + device::kNorSectorSize) + "?)"};
    }
    return value;
}

Result<std::uint32_t> CheckImageFile(const std::string& path, std::uint32_t address) {
    const auto refuse = [&](const std::string& why) {
        return Failure{path.empty() ? why : path + ": " + why};
    };
    if (path.empty()) {
        return refuse("no file named");
    }
    std::error_code error;
    const auto kind = std::filesystem::status(platform::PathFromUtf8(path), error).type();
    if (kind == std::filesystem::file_type::not_found) {
        return refuse("not found");
    }
    if (kind == std::filesystem::file_type::directory) {
        return refuse("a folder, not a file");
    }
    // A status error other than "not found" goes on to the opening, whose system error gives the
    // reason.
    if (!error && kind != std::filesystem::file_type::regular) {
        return refuse("not a regular file");
    }
    // Others may go on reading and writing the file: it is opened for reading only.
    const auto file = platform::File::OpenForReading(path);
    if (!file.isOpen()) {
        return refuse(platform::LastSystemError());
    }
    // Asked again of the open file, as the path may have come to name something else since the
    // first test.
    const auto info = file.Info();
    if (!info || !info->regular) {
        return refuse("not a regular file");
    }
    const std::uint64_t length = info->size;
    if (length == 0) {
        return refuse("empty");
    }
    // The sum is 64-bit and cannot wrap at 4 GiB. A file ending exactly at the flash's end passes;
    // from 0x03FE0000, 131073 bytes are one too many.
    if (address + length > device::kNorSize) {
        return refuse("larger than the room from " + FormatAddress(address) +
                      " to the end of the NOR flash by " +
                      std::to_string(address + length - device::kNorSize) + " bytes");
    }
    return static_cast<std::uint32_t>(length);
}

}  // namespace veldmark

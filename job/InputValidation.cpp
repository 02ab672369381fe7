#include "job/InputValidation.h"

#include "device/FlashGeometry.h"
#include "platform/File.h"

namespace veldmark {

namespace {
constexpr std::size_t kMaxHexDigits = 8;
}  // namespace

std::int32_t HexToUInt32(std::string_view text, std::uint32_t& value) {
    std::uint32_t result = 0;
    for (const char c : text) {
        result <<= 4;
        if (c >= '0' && c <= '9') {
            result += static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            result += static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            result += static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return -1;
        }
    }
    value = result;
    return 0;
}

std::uint32_t ParseHexAddress(std::string_view text) {
    std::uint32_t value = 0;
    if (text.empty() || text.size() > kMaxHexDigits || HexToUInt32(text, value) != 0) {
        return kInvalidAddress;
    }
    return value;
}

std::uint32_t ParseSlotAddress(std::string_view text) {
    const std::uint32_t value = ParseHexAddress(text);
    if (value == kInvalidAddress || value > device::kNorLastSectorStart ||
        value % device::kNorSectorSize != 0) {
        return kInvalidAddress;
    }
    return value;
}

std::int32_t CheckImageFile(const std::string& path, std::uint32_t address) {
    if (path.empty()) {
        return -1;
    }
    // Others may go on reading and writing the file: it is opened for reading only.
    const auto file = platform::File::OpenForReading(path);
    const auto info = file.Info();
    // A folder opens here too, but is no image file.
    if (!info || !info->regular) {
        return -1;
    }
    const std::uint64_t length = info->size;
    if (length == 0 || address + length > device::kNorSize) {
        return -1;
    }
    return static_cast<std::int32_t>(length);
}

}  // namespace veldmark

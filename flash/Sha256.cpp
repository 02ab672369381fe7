#include "flash/Sha256.h"

#include <array>

#include "platform/File.h"

namespace veldmark {

std::string HexOf(const platform::Sha256::Digest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0x0F];
    }
    return hex;
}

std::string Sha256Hex(const std::uint8_t* bytes, std::size_t length) {
    platform::Sha256 hash;
    hash.Update(bytes, length);
    const auto digest = hash.Finish();
    return digest ? HexOf(*digest) : std::string();
}

std::optional<std::string> Sha256OfFile(const std::string& path) {
    auto file = platform::File::OpenForReading(path);
    if (!file.isOpen()) {
        return std::nullopt;
    }
    platform::Sha256 hash;
    std::array<std::uint8_t, 1 << 16> chunk{};
    for (;;) {
        const std::size_t got = file.ReadUpTo(chunk.data(), chunk.size());
        if (got > 0 && !hash.Update(chunk.data(), got)) {
            return std::nullopt;
        }
        if (got < chunk.size()) {
            break;
        }
    }
    const auto digest = hash.Finish();
    if (!digest) {
        return std::nullopt;
    }
    return HexOf(*digest);
}

}  // namespace veldmark

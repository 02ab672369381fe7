/*
 * Hashes bytes in memory, or a file read in pieces, into lower-case hex. When the digest cannot be
 * finished, Sha256Hex gives an empty string and Sha256OfFile no value.
 */
#include "flash/Sha256.h"

#include <array>

#include "platform/File.h"
#include "platform/Sha256.h"
#include "platform/TextUtil.h"

namespace veldmark {

std::string Sha256Hex(const std::uint8_t* bytes, std::size_t length) {
    platform::Sha256 hash;
    hash.Update(bytes, length);
    const auto digest = hash.Finish();
    return digest ? platform::LowerHex(digest->data(), digest->size()) : std::string();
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
        // A piece shorter than asked for ends the loop. A file of exactly 65536 bytes takes a
        // second read, which gets 0 bytes and adds nothing to the hash.
        if (got < chunk.size()) {
            break;
        }
    }
    const auto digest = hash.Finish();
    if (!digest) {
        return std::nullopt;
    }
    return platform::LowerHex(digest->data(), digest->size());
}

}  // namespace veldmark

#include "flash/Sha256.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

#include "platform/UniqueFd.h"

namespace veldmark {

namespace {

struct DigestRelease {
    void operator()(EVP_MD_CTX* digest) const { EVP_MD_CTX_free(digest); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestRelease>;

Digest StartSha256() {
    Digest digest(EVP_MD_CTX_new());
    if (digest && EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
        digest.reset();
    }
    return digest;
}

std::string Finish(EVP_MD_CTX* digest) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> value{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(digest, value.data(), &length) != 1) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[value[i] >> 4];
        hex += kHex[value[i] & 0x0F];
    }
    return hex;
}

}  // namespace

std::string Sha256Hex(const std::uint8_t* bytes, std::size_t length) {
    const Digest digest = StartSha256();
    if (!digest || EVP_DigestUpdate(digest.get(), bytes, length) != 1) {
        return {};
    }
    return Finish(digest.get());
}

std::optional<std::string> Sha256OfFile(const std::string& path) {
    const auto file = platform::UniqueFd::OpenForReading(path);
    const Digest digest = StartSha256();
    if (!file.isOpen() || !digest) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 1 << 16> chunk{};
    for (;;) {
        const std::size_t got = platform::ReadUpTo(file.get(), chunk.data(), chunk.size());
        if (got > 0 && EVP_DigestUpdate(digest.get(), chunk.data(), got) != 1) {
            return std::nullopt;
        }
        if (got < chunk.size()) {
            break;
        }
    }
    return Finish(digest.get());
}

}  // namespace veldmark

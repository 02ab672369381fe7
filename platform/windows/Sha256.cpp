/*
 * Computes a SHA-256 digest through the system's CNG library, fed piece by piece with Update and
 * read with Finish. A failure at any step, from opening the provider on, is kept in the state's ok
 * flag or returned by Finish, so a caller that checks only the result of Finish still learns of
 * it.
 */
#include "platform/Sha256.h"

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

namespace veldmark::platform {

namespace {

// The algorithm's provider, opened once for the process and kept.
BCRYPT_ALG_HANDLE Provider() {
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        if (BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) {
            opened = nullptr;
        }
        return opened;
    }();
    return provider;
}

}  // namespace

struct Sha256::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Must stay declared after hash: members are initialised in order, and this initialiser fills
    // hash in.
    bool ok = Provider() != nullptr &&
              BCryptCreateHash(Provider(), &hash, nullptr, 0, nullptr, 0, 0) >= 0;
    ~State() {
        if (hash != nullptr) {
            BCryptDestroyHash(hash);
        }
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}

// Defined here because the unique_ptr needs the complete State to delete it.
Sha256::~Sha256() = default;

bool Sha256::Update(const void* bytes, std::size_t length) {
    const auto* data = static_cast<const unsigned char*>(bytes);
    // CNG takes at most 4 GiB - 1 a call.
    constexpr std::size_t kLargest = std::size_t{1} << 30;
    // 2.5 GiB goes in as 1, 1 and 0.5 GiB.
    while (state_->ok && length > 0) {
        const std::size_t piece = length < kLargest ? length : kLargest;
        state_->ok = BCryptHashData(state_->hash, const_cast<PUCHAR>(data),
                                    static_cast<ULONG>(piece), 0) >= 0;
        data += piece;
        length -= piece;
    }
    return state_->ok;
}

// Call it once: the hash was not created as reusable, so it takes no more data afterwards.
std::optional<Sha256::Digest> Sha256::Finish() {
    Digest digest{};
    if (!state_->ok ||
        BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0) < 0) {
        return std::nullopt;
    }
    return digest;
}

}  // namespace veldmark::platform

/*
 * Hashes bytes with OpenSSL's EVP interface: the constructor begins a SHA-256 digest, Update feeds
 * it and Finish ends it. The first failure clears ok, after which Update returns false and Finish
 * returns nothing.
 */
#include "platform/Sha256.h"

#include <openssl/evp.h>

namespace veldmark::platform {

struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    // Freeing null is allowed, so a failed EVP_MD_CTX_new needs no case here.
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}

Sha256::~Sha256() = default;

bool Sha256::Update(const void* bytes, std::size_t length) {
    state_->ok = state_->ok && EVP_DigestUpdate(state_->context, bytes, length) == 1;
    return state_->ok;
}

std::optional<Sha256::Digest> Sha256::Finish() {
    Digest digest{};
    unsigned int length = 0;
    if (!state_->ok || EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1 ||
        length != digest.size()) {
        return std::nullopt;
    }
    return digest;
}

}  // namespace veldmark::platform

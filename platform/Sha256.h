// SHA-256 through the system's well-kept implementation: libcrypto on Linux, CNG on Windows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace veldmark::platform {

class Sha256 {
  public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // False once anything failed; the hash is then not to be used.
    bool Update(const void* bytes, std::size_t length);
    std::optional<Digest> Finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace veldmark::platform

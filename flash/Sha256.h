// SHA-256 of the bytes a job read, for its record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace veldmark {

// The digest in lower-case hex.
std::string Sha256Hex(const std::uint8_t* bytes, std::size_t length);

// The digest of the whole file; nothing when it cannot be read.
std::optional<std::string> Sha256OfFile(const std::string& path);

}  // namespace veldmark

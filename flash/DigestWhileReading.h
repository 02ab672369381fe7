// The SHA-256 of a file's bytes taken while they are read into memory: a thread of its own
// hashes each piece as soon as the reader has it, so the digest is ready soon after the last
// byte is read rather than a whole hash later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

namespace veldmark {

class DigestWhileReading {
  public:
    // bytes is where the reader puts the file; it stays in place until the digest is had.
    explicit DigestWhileReading(const std::uint8_t* bytes);
    // A digest never finished is given up: its thread is ended before this returns.
    ~DigestWhileReading();
    DigestWhileReading(const DigestWhileReading&) = delete;
    DigestWhileReading& operator=(const DigestWhileReading&) = delete;

    // The first count bytes are read and will not change.
    void Read(std::size_t count);
    // All length bytes are read: the digest in lower-case hex, when its thread has it.
    std::shared_future<std::string> Finish(std::size_t length);

  private:
    struct Progress;
    std::shared_ptr<Progress> progress_;
    const std::uint8_t* bytes_;
    std::shared_future<std::string> digest_;  // its thread's, when one could be had
    bool finished_ = false;
};

// The file's length bytes read into buffer, hashed while they are read when digest is given:
// false when the file cannot be opened or ends before length bytes.
bool ReadFileHashing(const std::string& path, std::uint8_t* buffer, std::uint32_t length,
                     DigestWhileReading* digest);

}  // namespace veldmark

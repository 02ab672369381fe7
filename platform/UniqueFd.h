// A file descriptor owned by one object and closed with it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <utility>

namespace veldmark::platform {

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    static UniqueFd OpenForReading(const std::string& path) {
        return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    }

    bool isOpen() const { return fd_ >= 0; }
    int get() const { return fd_; }
    void Reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_ = -1;
};

// Reads up to length bytes from fd at its position: how many arrived, fewer only at the end of
// the file or on a read error.
std::size_t ReadUpTo(int fd, void* buffer, std::size_t length);

}  // namespace veldmark::platform

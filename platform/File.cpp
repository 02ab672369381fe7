#include "platform/File.h"

#include <utility>

namespace veldmark::platform {

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)), appending_(other.appending_) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, kClosed);
        appending_ = other.appending_;
    }
    return *this;
}

}  // namespace veldmark::platform

// A whole file mapped read-only (copy-on-write), released with the object.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veldmark::platform {

class ReadOnlyMapping {
  public:
    ReadOnlyMapping() = default;
    ~ReadOnlyMapping();
    ReadOnlyMapping(const ReadOnlyMapping&) = delete;
    ReadOnlyMapping& operator=(const ReadOnlyMapping&) = delete;

    // Maps the whole file open on fd; false for a file that cannot be mapped (an empty one among
    // them). The mapping stays valid after fd is closed.
    bool Map(int fd);

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

  private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace veldmark::platform

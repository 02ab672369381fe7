/*
 * Maps a whole file privately for reading and unmaps it on destruction.
 */
#include "platform/ReadOnlyMapping.h"

#include <sys/mman.h>
#include <sys/stat.h>

namespace veldmark::platform {

ReadOnlyMapping::~ReadOnlyMapping() {
    if (data_ != nullptr) {
        munmap(data_, size_);
    }
}

bool ReadOnlyMapping::Map(int fd) {
    struct stat info {};
    // An object maps only once: a second mapping would overwrite data_ and leave the first never
    // unmapped.
    if (data_ != nullptr || fstat(fd, &info) != 0 || info.st_size <= 0) {
        return false;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
        return false;
    }
    data_ = static_cast<std::uint8_t*>(mapped);
    size_ = size;
    return true;
}

}  // namespace veldmark::platform

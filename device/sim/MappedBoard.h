// One board of the bench held open: its two image files mapped shared, so every call that
// returned is in the files even when the program dies, and locked, so no other process can open
// the board while this one has it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "device/FlashModel.h"

namespace veldmark::sim {

class MappedFile {
  public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Opens and maps the whole file read-write; with exclusive, also takes the file's lock
    // without waiting. False with a reason otherwise.
    bool Open(const std::filesystem::path& path, std::uint64_t expectedSize, bool exclusive,
              std::string& reason);
    std::span<std::uint8_t> bytes() const { return {data_, size_}; }

  private:
    int fd_ = -1;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

class MappedBoard {
  public:
    // Null with a reason when the board's images cannot be made, opened, mapped or locked.
    static std::unique_ptr<MappedBoard> Open(const std::filesystem::path& boardFolder,
                                             std::string& reason);

    device::BoardFlash& flash() { return *flash_; }

  private:
    MappedFile nor_;
    MappedFile spi_;
    std::unique_ptr<device::BoardFlash> flash_;
};

}  // namespace veldmark::sim

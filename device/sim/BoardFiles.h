// One board of the bench held open: its two image files read and written in place, so every
// call that returned is in the files even when the program dies, and the board locked, so no
// other process can open it while this one has it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "device/FlashModel.h"
#include "platform/File.h"

namespace veldmark::sim {

// A chip's cells in an image file of exactly the chip's size.
class FileCells final : public device::FlashCells {
  public:
    // Opens the file read-write; with exclusive, also takes its lock without waiting. False
    // with a reason otherwise.
    bool Open(const std::filesystem::path& path, std::uint64_t expectedSize, bool exclusive,
              std::string& reason);

    std::uint64_t size() const override { return size_; }
    bool Load(std::uint64_t address, void* out, std::uint64_t length) const override;
    bool Store(std::uint64_t address, const void* data, std::uint64_t length) override;

  private:
    platform::File file_;
    std::uint64_t size_ = 0;
};

class BoardFiles {
  public:
    // Null with a reason when the board's images cannot be made, opened or locked.
    static std::unique_ptr<BoardFiles> Open(const std::filesystem::path& boardFolder,
                                            std::string& reason);

    device::BoardFlash& flash() { return *flash_; }

  private:
    FileCells nor_;
    FileCells spi_;
    std::unique_ptr<device::BoardFlash> flash_;
};

}  // namespace veldmark::sim

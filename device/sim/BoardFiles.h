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
    // While the board is open its files are this process's.
    bool changedOnlyHere() const override { return true; }

  private:
    platform::File file_;
    std::uint64_t size_ = 0;
};

// A chip's cells in an image file that is made erased, and opened, at the first call that
// needs it: a bench of many boards that only their SPI flash is asked of holds no NOR images.
class LaterFileCells final : public device::FlashCells {
  public:
    LaterFileCells(std::filesystem::path path, std::uint64_t size)
        : path_(std::move(path)), size_(size) {}

    std::uint64_t size() const override { return size_; }
    bool Load(std::uint64_t address, void* out, std::uint64_t length) const override;
    bool Store(std::uint64_t address, const void* data, std::uint64_t length) override;
    bool changedOnlyHere() const override { return true; }
    // The image this object made, as long as nothing has been stored in it.
    bool allErased() const override;

  private:
    bool Opened() const;

    std::filesystem::path path_;
    std::uint64_t size_;
    mutable FileCells cells_;
    mutable bool open_ = false;
    mutable bool made_ = false;
    bool stored_ = false;
};

class BoardFiles {
  public:
    // Null with a reason when the board's images cannot be made, opened or locked.
    static std::unique_ptr<BoardFiles> Open(const std::filesystem::path& boardFolder,
                                            std::string& reason);

    device::BoardFlash& flash() { return *flash_; }

  private:
    std::unique_ptr<device::FlashCells> nor_;
    FileCells spi_;
    std::unique_ptr<device::BoardFlash> flash_;
};

}  // namespace veldmark::sim

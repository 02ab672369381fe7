/*
 * Backs a simulated board's two flash chips with image files, read and written at the chip's own
 * addresses. BoardFiles::Open makes the SPI image if needed, opens and locks it, then chooses the
 * NOR backing: an image already there is opened at once, a missing one is left to LaterFileCells
 * until a call needs it. The BoardFlash built last works through references to both cell objects,
 * so they must outlive it.
 */
#include "device/sim/BoardFiles.h"

#include "device/FlashGeometry.h"
#include "device/sim/BenchFolder.h"
#include "platform/Paths.h"

namespace veldmark::sim {

bool FileCells::Open(const std::filesystem::path& path, std::uint64_t expectedSize, bool exclusive,
                     std::string& reason) {
    // Closing the file also drops its lock.
    const std::string name = platform::Utf8FromPath(path);
    file_ = platform::File::Open(name, platform::File::Access::ReadWrite);
    if (!file_.isOpen()) {
        reason = name + ": " + platform::LastSystemError();
        return false;
    }
    if (exclusive && !file_.TryLock()) {
        reason = name + ": the board is open in another process";
        return false;
    }
    // An exact match lets a chip address serve directly as a file offset. On a mismatch size_
    // stays 0.
    const auto info = file_.Info();
    if (!info || info->size != expectedSize) {
        reason = name + ": expected " + std::to_string(expectedSize) + " bytes";
        return false;
    }
    size_ = expectedSize;
    return true;
}

bool FileCells::Load(std::uint64_t address, void* out, std::uint64_t length) const {
    return file_.ReadAt(address, out, length);
}

bool FileCells::Store(std::uint64_t address, const void* data, std::uint64_t length) {
    return file_.WriteAt(address, data, length);
}

// Const because reads trigger it too, hence the mutable members. A failed attempt leaves open_
// false, so the next call tries again; after a success the file is never reopened.
bool LaterFileCells::Opened() const {
    if (!open_) {
        std::string reason;
        open_ =
            EnsureImage(path_, size_, reason, &made_) && cells_.Open(path_, size_, false, reason);
    }
    return open_;
}

bool LaterFileCells::Load(std::uint64_t address, void* out, std::uint64_t length) const {
    return Opened() && cells_.Load(address, out, length);
}

bool LaterFileCells::Store(std::uint64_t address, const void* data, std::uint64_t length) {
    // Set before the write is tried, so even a store that fails ends allErased().
    stored_ = true;
    return Opened() && cells_.Store(address, data, length);
}

bool LaterFileCells::allErased() const {
    // Opened() has to run first: it is what fills in made_.
    return Opened() && made_ && !stored_;
}

std::unique_ptr<BoardFiles> BoardFiles::Open(const std::filesystem::path& boardFolder,
                                             std::string& reason) {
    const std::filesystem::path spiImage = boardFolder / kSpiImageName;
    const std::filesystem::path norImage = boardFolder / kNorImageName;
    if (!EnsureImage(spiImage, device::kSpiSize, reason)) {
        return nullptr;
    }
    auto board = std::unique_ptr<BoardFiles>(new BoardFiles);
    // The SPI image's lock stands for the whole board.
    if (!board->spi_.Open(spiImage, device::kSpiSize, true, reason)) {
        return nullptr;
    }
    std::error_code error;
    if (std::filesystem::exists(norImage, error)) {
        auto nor = std::make_unique<FileCells>();
        if (!nor->Open(norImage, device::kNorSize, false, reason)) {
            return nullptr;
        }
        board->nor_ = std::move(nor);
    } else {
        board->nor_ = std::make_unique<LaterFileCells>(norImage, device::kNorSize);
    }
    board->flash_ = std::make_unique<device::BoardFlash>(*board->nor_, board->spi_);
    return board;
}

}  // namespace veldmark::sim

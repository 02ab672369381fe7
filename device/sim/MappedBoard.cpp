/*
 * Maps a board's two image files into memory, so the flash model works on the file contents as
 * plain bytes. MappedBoard::Open makes sure the images exist, maps NOR under an exclusive lock,
 * then SPI without one, and hands both spans to BoardFlash. Those spans point into the mappings,
 * so flash_ is declared last and destroyed first.
 */
#include "device/sim/MappedBoard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "device/FlashGeometry.h"
#include "device/sim/BenchFolder.h"

namespace veldmark::sim {

MappedFile::~MappedFile() {
    // Also cleans up after an Open that failed half way: data_ is set only once the mapping
    // succeeded, fd_ as soon as the file is open.
    if (data_ != nullptr) {
        munmap(data_, size_);
    }
    if (fd_ >= 0) {
        close(fd_);  // also drops the lock
    }
}

bool MappedFile::Open(const std::filesystem::path& path, std::uint64_t expectedSize, bool exclusive,
                      std::string& reason) {
    // O_CLOEXEC matters for the lock: a descriptor inherited by an executed program would keep the
    // flock held after this process closed its own.
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        reason = path.string() + ": " + std::strerror(errno);
        return false;
    }
    if (exclusive && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        reason = path.string() + ": the board is open in another process";
        return false;
    }
    struct stat info {};
    // Checked before mapping, because touching mapped pages beyond the file's end raises SIGBUS
    // instead of returning an error.
    if (fstat(fd_, &info) != 0 || static_cast<std::uint64_t>(info.st_size) != expectedSize) {
        reason = path.string() + ": expected " + std::to_string(expectedSize) + " bytes";
        return false;
    }
    void* mapped = mmap(nullptr, expectedSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (mapped == MAP_FAILED) {
        reason = path.string() + ": " + std::strerror(errno);
        return false;
    }
    data_ = static_cast<std::uint8_t*>(mapped);
    size_ = expectedSize;
    return true;
}

std::unique_ptr<MappedBoard> MappedBoard::Open(const std::filesystem::path& boardFolder,
                                               std::string& reason) {
    if (!EnsureBoardImages(boardFolder, reason)) {
        return nullptr;
    }
    auto board = std::unique_ptr<MappedBoard>(new MappedBoard);
    // The NOR image's lock stands for the whole board.
    if (!board->nor_.Open(boardFolder / kNorImageName, device::kNorSize, true, reason) ||
        !board->spi_.Open(boardFolder / kSpiImageName, device::kSpiSize, false, reason)) {
        return nullptr;
    }
    board->flash_ = std::make_unique<device::BoardFlash>(board->nor_.bytes(), board->spi_.bytes());
    return board;
}

}  // namespace veldmark::sim

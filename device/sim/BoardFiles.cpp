#include "device/sim/BoardFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "device/FlashGeometry.h"
#include "device/sim/BenchFolder.h"
#include "platform/UniqueFd.h"

namespace veldmark::sim {

namespace {

// Moves length bytes at address with io (pread or pwrite), again after an interruption; false
// when the file ends or fails first.
template <typename Io>
bool TransferWhole(std::uint64_t address, std::uint64_t length, Io io) {
    for (std::uint64_t done = 0; done < length;) {
        const ssize_t moved = io(done, length - done, static_cast<off_t>(address + done));
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved <= 0) {
            return false;
        }
        done += static_cast<std::uint64_t>(moved);
    }
    return true;
}

}  // namespace

bool FileCells::Open(const std::filesystem::path& path, std::uint64_t expectedSize, bool exclusive,
                     std::string& reason) {
    // Closing the file also drops its lock.
    fd_ = platform::UniqueFd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd_.isOpen()) {
        reason = path.string() + ": " + std::strerror(errno);
        return false;
    }
    if (exclusive && flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        reason = path.string() + ": the board is open in another process";
        return false;
    }
    struct stat info {};
    if (fstat(fd_.get(), &info) != 0 || static_cast<std::uint64_t>(info.st_size) != expectedSize) {
        reason = path.string() + ": expected " + std::to_string(expectedSize) + " bytes";
        return false;
    }
    size_ = expectedSize;
    return true;
}

bool FileCells::Load(std::uint64_t address, void* out, std::uint64_t length) const {
    auto* bytes = static_cast<std::uint8_t*>(out);
    return TransferWhole(address, length, [&](std::uint64_t done, std::uint64_t left, off_t at) {
        return pread(fd_.get(), bytes + done, left, at);
    });
}

bool FileCells::Store(std::uint64_t address, const void* data, std::uint64_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return TransferWhole(address, length, [&](std::uint64_t done, std::uint64_t left, off_t at) {
        return pwrite(fd_.get(), bytes + done, left, at);
    });
}

std::unique_ptr<BoardFiles> BoardFiles::Open(const std::filesystem::path& boardFolder,
                                             std::string& reason) {
    if (!EnsureBoardImages(boardFolder, reason)) {
        return nullptr;
    }
    auto board = std::unique_ptr<BoardFiles>(new BoardFiles);
    // The NOR image's lock stands for the whole board.
    if (!board->nor_.Open(boardFolder / kNorImageName, device::kNorSize, true, reason) ||
        !board->spi_.Open(boardFolder / kSpiImageName, device::kSpiSize, false, reason)) {
        return nullptr;
    }
    board->flash_ = std::make_unique<device::BoardFlash>(board->nor_, board->spi_);
    return board;
}

}  // namespace veldmark::sim

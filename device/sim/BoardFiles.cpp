#include "device/sim/BoardFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "device/FlashGeometry.h"
#include "device/sim/BenchFolder.h"

namespace veldmark::sim {

FileCells::~FileCells() {
    if (fd_ >= 0) {
        close(fd_);  // also drops the lock
    }
}

bool FileCells::Open(const std::filesystem::path& path, std::uint64_t expectedSize, bool exclusive,
                     std::string& reason) {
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
    if (fstat(fd_, &info) != 0 || static_cast<std::uint64_t>(info.st_size) != expectedSize) {
        reason = path.string() + ": expected " + std::to_string(expectedSize) + " bytes";
        return false;
    }
    size_ = expectedSize;
    return true;
}

bool FileCells::Load(std::uint64_t address, void* out, std::uint64_t length) const {
    auto* bytes = static_cast<std::uint8_t*>(out);
    for (std::uint64_t done = 0; done < length;) {
        const ssize_t got =
            pread(fd_, bytes + done, length - done, static_cast<off_t>(address + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::uint64_t>(got);
    }
    return true;
}

bool FileCells::Store(std::uint64_t address, const void* data, std::uint64_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::uint64_t done = 0; done < length;) {
        const ssize_t put =
            pwrite(fd_, bytes + done, length - done, static_cast<off_t>(address + done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::uint64_t>(put);
    }
    return true;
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

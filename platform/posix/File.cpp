#include "platform/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace veldmark::platform {

namespace {

int Fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// Moves length bytes at offset with io (pread or pwrite), again after an interruption; false
// when the file ends or fails first.
template <typename Io>
bool TransferWhole(std::uint64_t offset, std::uint64_t length, Io io) {
    // A short transfer goes on where it stopped: with offset 100 and length 10, a first move of 6
    // bytes makes the next call ask for 4 bytes at 106. A length of 0 succeeds without calling io.
    for (std::uint64_t done = 0; done < length;) {
        const ssize_t moved = io(done, length - done, static_cast<off_t>(offset + done));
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

// Appends data in one write, so that writers at once never interleave. A write cut short (a full
// disk) is taken back when nothing was appended after it: the file never keeps a part of data.
bool AppendWhole(int fd, const void* data, std::size_t length) {
    ssize_t written = 0;
    do {
        written = ::write(fd, data, length);
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(length)) {
        return true;
    }
    // With 100 bytes to append to a file of 1000 and room for 40, end is 1040; the file is cut
    // back to 1000 only while its size is still 1040, since cutting later would take another
    // writer's data too.
    if (written > 0) {
        const off_t end = ::lseek(fd, 0, SEEK_CUR);  // where this write ended
        struct stat info {};
        if (end >= written && ::fstat(fd, &info) == 0 && info.st_size == end) {
            (void)::ftruncate(fd, end - written);
        }
        errno = ENOSPC;  // what leaves a write short on a file
    } else if (written == 0) {
        // A write that moves nothing sets no errno, so one is supplied here. Empty data never gets
        // this far, as 0 equals length above.
        errno = EIO;
    }
    return false;
}

}  // namespace

File File::Open(const std::string& path, Access access) {
    int flags = O_CLOEXEC;
    switch (access) {
        case Access::Read:
            flags |= O_RDONLY;
            break;
        case Access::ReadWrite:
            flags |= O_RDWR;
            break;
        case Access::Append:
            flags |= O_WRONLY | O_CREAT | O_APPEND;
            break;
        case Access::AppendExisting:
            flags |= O_WRONLY | O_APPEND;
            break;
        case Access::Create:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case Access::CreateNew:
            flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
            break;
    }
    const int fd = ::open(path.c_str(), flags, 0644);
    // O_APPEND: the system puts each write at the end, whole.
    const bool appending = access == Access::Append || access == Access::AppendExisting;
    return fd >= 0 ? File(fd, appending) : File();
}

void File::Close() {
    if (isOpen()) {
        ::close(Fd(handle_));
        // Makes a second Close do nothing; the system may have given the same descriptor number to
        // another file by then.
        handle_ = kClosed;
    }
}

std::optional<FileInfo> File::Info() const {
    struct stat info {};
    if (!isOpen() || ::fstat(Fd(handle_), &info) != 0) {
        return std::nullopt;
    }
    FileInfo result{S_ISREG(info.st_mode), static_cast<std::uint64_t>(info.st_size)};
    const std::time_t seconds = info.st_mtim.tv_sec;
    localtime_r(&seconds, &result.modifiedLocal);
    // Whole milliseconds, rounded down: 987,654,321 ns gives 987.
    result.modifiedMilliseconds = static_cast<std::uint16_t>(info.st_mtim.tv_nsec / 1'000'000);
    return result;
}

// Reads on after a short read, so a count below length means the end of the file or an error; the
// count alone does not tell which.
std::size_t File::ReadUpTo(void* buffer, std::size_t length) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::read(Fd(handle_), bytes + done, length - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;  // the end of the file, or an error
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool File::ReadAt(std::uint64_t offset, void* buffer, std::uint64_t length) const {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    return TransferWhole(offset, length, [&](std::uint64_t done, std::uint64_t left, off_t at) {
        return ::pread(Fd(handle_), bytes + done, left, at);
    });
}

bool File::WriteAt(std::uint64_t offset, const void* data, std::uint64_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return TransferWhole(offset, length, [&](std::uint64_t done, std::uint64_t left, off_t at) {
        return ::pwrite(Fd(handle_), bytes + done, left, at);
    });
}

bool File::Write(const void* data, std::size_t length) {
    if (appending_) {
        return AppendWhole(Fd(handle_), data, length);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t done = 0; done < length;) {
        const ssize_t written = ::write(Fd(handle_), bytes + done, length - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Unlike an append, a failure here leaves the bytes already written in the file.
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool File::Sync() {
    return isOpen() && ::fsync(Fd(handle_)) == 0;
}

// LOCK_NB makes this return false at once when another opening of the file holds the lock. The
// lock goes with the open descriptor, so the File must stay open as long as it is needed.
bool File::TryLock() {
    return isOpen() && ::flock(Fd(handle_), LOCK_EX | LOCK_NB) == 0;
}

std::string LastSystemError() {
    return std::strerror(errno);
}

WriteRefusal WriteRefusalOf(int systemError) {
    switch (systemError) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return WriteRefusal::NoRoom;
        case EACCES:
        case EPERM:
        case EROFS:
            return WriteRefusal::NotWritable;
        default:
            return WriteRefusal::None;
    }
}

// Replaces an existing target in one step; both paths must be on the same file system.
bool RenameOver(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RenameIfFree(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without it (some network shares): looked for, then renamed.
    struct stat there {};
    if (::lstat(to.c_str(), &there) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool WasTaken() {
    return errno == EEXIST;
}

void RemoveFile(const std::string& path) {
    ::unlink(path.c_str());
}

}  // namespace veldmark::platform

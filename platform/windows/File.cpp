#include "platform/File.h"

#include <windows.h>

#include <optional>

#include "platform/windows/Wide.h"

namespace veldmark::platform {

namespace {

HANDLE Handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// The locks are byte ranges far past any file's end, so holding one never keeps another handle
// from reading or writing the file's bytes, as Windows locks otherwise would: one for TryLock,
// one held across each append.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kAppendLockOffsetHigh = 0x7FFFFFFE;

// Holds the append lock of a file, waiting for it: appends from several threads and processes
// then land one after the other, whole, also where the system's own appends do not (Wine).
class AppendLock {
  public:
    explicit AppendLock(HANDLE file) : file_(file) {
        OVERLAPPED at{};
        at.OffsetHigh = kAppendLockOffsetHigh;
        held_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0;
    }
    ~AppendLock() {
        if (held_) {
            OVERLAPPED at{};
            at.OffsetHigh = kAppendLockOffsetHigh;
            UnlockFileEx(file_, 0, 1, 0, &at);
        }
    }
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;

  private:
    HANDLE file_;
    bool held_ = false;
};

// ReadFile and WriteFile move at most 4 GiB - 1 a call.
constexpr std::uint64_t kLargestTransfer = 1u << 30;

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

}  // namespace

File File::Open(const std::string& path, Access access) {
    DWORD rights = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    switch (access) {
        case Access::Read:
            break;
        case Access::ReadWrite:
            rights = GENERIC_READ | GENERIC_WRITE;
            break;
        case Access::Append:
            // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end, whole.
            rights = FILE_APPEND_DATA | GENERIC_READ;  // the append lock wants read or write access
            disposition = OPEN_ALWAYS;
            break;
        case Access::AppendExisting:
            rights = FILE_APPEND_DATA | GENERIC_READ;  // the append lock wants read or write access
            break;
        case Access::Create:
            rights = GENERIC_WRITE;
            disposition = CREATE_ALWAYS;
            break;
        case Access::CreateNew:
            // Fails where anything is at the name, a link included.
            rights = GENERIC_WRITE;
            disposition = CREATE_NEW;
            break;
    }
    // A folder opens for reading too, as on POSIX, so it is told apart by Info(), not by a
    // failed open: the same message for the same mistake on every system.
    const DWORD flags = access == Access::Read ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL;
    const HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), rights,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return File();
    }
    return File(reinterpret_cast<std::intptr_t>(handle),
                access == Access::Append || access == Access::AppendExisting);
}

void File::Close() {
    if (isOpen()) {
        CloseHandle(Handle(handle_));
        handle_ = kClosed;
    }
}

std::optional<FileInfo> File::Info() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!isOpen() || !GetFileInformationByHandle(Handle(handle_), &info)) {
        return std::nullopt;
    }
    FileInfo result;
    result.regular = GetFileType(Handle(handle_)) == FILE_TYPE_DISK &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    result.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    FILETIME local{};
    SYSTEMTIME time{};
    if (FileTimeToLocalFileTime(&info.ftLastWriteTime, &local) &&
        FileTimeToSystemTime(&local, &time)) {
        result.modifiedLocal.tm_year = time.wYear - 1900;
        result.modifiedLocal.tm_mon = time.wMonth - 1;
        result.modifiedLocal.tm_wday = time.wDayOfWeek;
        result.modifiedLocal.tm_mday = time.wDay;
        result.modifiedLocal.tm_hour = time.wHour;
        result.modifiedLocal.tm_min = time.wMinute;
        result.modifiedLocal.tm_sec = time.wSecond;
        result.modifiedMilliseconds = time.wMilliseconds;
    }
    return result;
}

std::size_t File::ReadUpTo(void* buffer, std::size_t length) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        DWORD got = 0;
        const auto wanted =
            static_cast<DWORD>(std::min<std::uint64_t>(length - done, kLargestTransfer));
        if (!ReadFile(Handle(handle_), bytes + done, wanted, &got, nullptr) || got == 0) {
            break;  // the end of the file, or an error
        }
        done += got;
    }
    return done;
}

bool File::ReadAt(std::uint64_t offset, void* buffer, std::uint64_t length) const {
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (std::uint64_t done = 0; done < length;) {
        OVERLAPPED at = At(offset + done);
        DWORD got = 0;
        const auto wanted = static_cast<DWORD>(std::min(length - done, kLargestTransfer));
        if (!ReadFile(Handle(handle_), bytes + done, wanted, &got, &at) || got == 0) {
            return false;
        }
        done += got;
    }
    return true;
}

bool File::WriteAt(std::uint64_t offset, const void* data, std::uint64_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::uint64_t done = 0; done < length;) {
        OVERLAPPED at = At(offset + done);
        DWORD written = 0;
        const auto wanted = static_cast<DWORD>(std::min(length - done, kLargestTransfer));
        if (!WriteFile(Handle(handle_), bytes + done, wanted, &written, &at) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

bool File::Write(const void* data, std::size_t length) {
    std::optional<AppendLock> lock;
    if (appending_) {
        lock.emplace(Handle(handle_));
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t done = 0; done < length;) {
        DWORD written = 0;
        const auto wanted =
            static_cast<DWORD>(std::min<std::uint64_t>(length - done, kLargestTransfer));
        // An offset of all ones is the end of the file, wherever another writer left it.
        OVERLAPPED end{};
        end.Offset = 0xFFFFFFFF;
        end.OffsetHigh = 0xFFFFFFFF;
        if (!WriteFile(Handle(handle_), bytes + done, wanted, &written,
                       appending_ ? &end : nullptr) ||
            written == 0) {
            if (written == 0) {
                SetLastError(ERROR_WRITE_FAULT);
            }
            return false;
        }
        done += written;
    }
    return true;
}

bool File::Sync() {
    return isOpen() && FlushFileBuffers(Handle(handle_));
}

bool File::TryLock() {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    return isOpen() &&
           LockFileEx(Handle(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &at);
}

std::string LastSystemError() {
    return SystemErrorText(GetLastError());
}

WriteRefusal WriteRefusalOf(int systemError) {
    switch (static_cast<DWORD>(systemError)) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_FILE_TOO_LARGE:
            return WriteRefusal::NoRoom;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return WriteRefusal::NotWritable;
        default:
            return WriteRefusal::None;
    }
}

bool RenameOver(const std::string& from, const std::string& to) {
    return MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RenameIfFree(const std::string& from, const std::string& to) {
    return MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(),
                       MOVEFILE_WRITE_THROUGH) != 0;
}

bool WasTaken() {
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

void RemoveFile(const std::string& path) {
    DeleteFileW(WideFromUtf8(path).c_str());
}

}  // namespace veldmark::platform

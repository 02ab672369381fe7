// A file named by its UTF-8 path, held through the system's own handle and closed with the
// object: the few operations the engine, the bench and the job record need, the same on every
// system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "platform/Result.h"

namespace veldmark::platform {

struct FileInfo {
    bool regular = false;  // a plain file: not a folder, a pipe or a device
    std::uint64_t size = 0;
    std::tm modifiedLocal{};  // the last write, in local time
    std::uint16_t modifiedMilliseconds = 0;
};

class File {
  public:
    enum class Access {
        Read,            // an existing file, read from its start
        ReadWrite,       // an existing file, read and written in place
        Append,          // made when missing; every write lands at the end, whole
        AppendExisting,  // as Append, but only to a file that is there
        Create,          // made, or emptied, for writing
        // made for writing where nothing is there yet, not even a link: what another user
        // planted at its name is never followed or written
        CreateNew,
    };

    File() = default;
    ~File() { Close(); }
    File(File&& other) noexcept;  // the other is left closed
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Others may read, write and rename the file while it is open, as on POSIX; a failure
    // leaves the object closed and LastSystemError() says why.
    static File Open(const std::string& path, Access access);
    static File OpenForReading(const std::string& path) { return Open(path, Access::Read); }

    bool isOpen() const { return handle_ != kClosed; }
    void Close();

    std::optional<FileInfo> Info() const;
    // Up to length bytes from the position: how many arrived, fewer only at the end of the file
    // or on a read error.
    std::size_t ReadUpTo(void* buffer, std::size_t length);
    // Exactly length bytes at offset, whatever the position; false when the file ends or fails
    // first. Calls from several threads at once are safe.
    bool ReadAt(std::uint64_t offset, void* buffer, std::uint64_t length) const;
    bool WriteAt(std::uint64_t offset, const void* data, std::uint64_t length);
    // All of data at the position (the end, for Append); false on a failed or short write.
    bool Write(const void* data, std::size_t length);
    // What was written reaches the disk before this returns.
    bool Sync();
    // Takes the file's lock for this handle without waiting; false when another handle holds
    // it. The lock goes with the handle and never keeps others from reading or writing.
    bool TryLock();

  private:
    static constexpr std::intptr_t kClosed = -1;
    File(std::intptr_t handle, bool appending) : handle_(handle), appending_(appending) {}

    std::intptr_t handle_ = kClosed;  // a descriptor, or a HANDLE
    bool appending_ = false;
};

// The reason the last failed system call gave, in the system's words.
std::string LastSystemError();

// What a system error code (errno; GetLastError() on Windows) says of a write that failed: no room
// on the disk (or for the file), a file or disk no one may write, or neither.
enum class WriteRefusal { None, NoRoom, NotWritable };
WriteRefusal WriteRefusalOf(int systemError);

// Renames from to to, replacing a file there, as one step; false with LastSystemError() set.
bool RenameOver(const std::string& from, const std::string& to);
// Renames from to to where nothing is at to yet, as one step where the file system can; false
// with LastSystemError() set (EEXIST, ERROR_ALREADY_EXISTS: taken).
bool RenameIfFree(const std::string& from, const std::string& to);
bool WasTaken();  // whether the last failed RenameIfFree found its name taken
// Removes the file, if it can; for clearing up after a failure.
void RemoveFile(const std::string& path);

// Writes bytes to path through a new file beside it, renamed over the old one: a failure
// leaves the old file as it was and no partial file.
Result<void> ReplaceFileContents(const std::string& path, const void* bytes, std::size_t size);
// Writes bytes to a new file, never over one: stem + ending, else stem-2 + ending, stem-3, ...
// Written beside first and named once whole, as ReplaceFileContents does. The path written.
Result<std::string> WriteNewFile(const std::string& stem, const std::string& ending,
                                 const void* bytes, std::size_t size);

}  // namespace veldmark::platform

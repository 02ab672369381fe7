/*
 * Gives the file handle one owner when it moves, and replaces a file's contents through a
 * temporary file that is written, synced, closed and then renamed.
 */
#include "platform/File.h"

#include <utility>

namespace veldmark::platform {

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)), appending_(other.appending_) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, kClosed);
        appending_ = other.appending_;
    }
    return *this;
}

Result<void> ReplaceFileContents(const std::string& path, const void* bytes, std::size_t size) {
    const std::string temporary = path + ".part";
    File file = File::Open(temporary, File::Access::Create);
    bool ok = file.isOpen() && file.Write(bytes, size) && file.Sync();
    if (ok) {
        file.Close();
        ok = RenameOver(temporary, path);
    }
    if (!ok) {
        // The reason is taken first, since closing and removing are system calls that could
        // overwrite it.
        Failure failure{LastSystemError()};
        file.Close();
        RemoveFile(temporary);
        return failure;
    }
    return {};
}

}  // namespace veldmark::platform

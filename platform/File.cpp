/*
 * Moves open files between File objects and writes whole files in two stages: the bytes go to a
 * randomly named ".part" file in the destination's folder, are synced, and only then get their
 * final name by a rename. Both writers share OpenBeside and differ in that rename, one replacing
 * what is there and the other trying numbered names until one is free.
 */
#include "platform/File.h"

#include <cstdint>
#include <random>
#include <utility>

#include "platform/TextUtil.h"

namespace veldmark::platform {

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)), appending_(other.appending_) {}

File& File::operator=(File&& other) noexcept {
    // Without this test a self-move would close the very handle it is meant to keep.
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, kClosed);
        appending_ = other.appending_;
    }
    return *this;
}

namespace {

// A new file beside path, under a name no one can guess and that nothing may already hold: in a
// folder others may write, a link planted there is never followed. Closed when none could be.
File OpenBeside(const std::string& path, std::string& temporary) {
    std::random_device random;
    File file;
    // Every failed open is retried, not just a taken name, so a missing folder fails eight times
    // before the caller reads the last error.
    for (int tries = 0; tries < 8 && !file.isOpen(); ++tries) {
        const std::uint64_t tag = (std::uint64_t{random()} << 32) ^ random();
        temporary = path + "." + LowerHex(&tag, sizeof tag) + ".part";
        file = File::Open(temporary, File::Access::CreateNew);
    }
    return file;
}

}  // namespace

Result<void> ReplaceFileContents(const std::string& path, const void* bytes, std::size_t size) {
    std::string temporary;
    File file = OpenBeside(path, temporary);
    if (!file.isOpen()) {
        return Failure{LastSystemError()};
    }
    bool ok = file.Write(bytes, size) && file.Sync();
    if (ok) {
        file.Close();
        ok = RenameOver(temporary, path);
    }
    if (!ok) {
        // The reason is taken first, since closing and removing make system calls that may
        // overwrite it.
        Failure failure{LastSystemError()};
        file.Close();
        RemoveFile(temporary);
        return failure;
    }
    return {};
}

Result<std::string> WriteNewFile(const std::string& stem, const std::string& ending,
                                 const void* bytes, std::size_t size) {
    std::string temporary;
    File file = OpenBeside(stem, temporary);
    if (!file.isOpen()) {
        return Failure{LastSystemError()};
    }
    if (!file.Write(bytes, size) || !file.Sync()) {
        Failure failure{LastSystemError()};
        file.Close();
        RemoveFile(temporary);
        return failure;
    }
    file.Close();
    // With stem "a" and ending ".txt" this tries a.txt, a-2.txt, up to a-9999.txt; a failure other
    // than a taken name ends the search.
    for (int number = 1; number <= 9999; ++number) {
        const std::string path =
            stem + (number == 1 ? std::string() : "-" + std::to_string(number)) + ending;
        if (RenameIfFree(temporary, path)) {
            return path;
        }
        if (!WasTaken()) {
            break;
        }
    }
    Failure failure{LastSystemError()};
    RemoveFile(temporary);
    return failure;
}

}  // namespace veldmark::platform

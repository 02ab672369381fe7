#include "job/SdkFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "flash/BoardLayout.h"
#include "platform/PathLimits.h"
#include "platform/UniqueFd.h"

namespace veldmark {

std::optional<std::string> JoinSdkPath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    if (path.size() + 1 > kMaxPath) {
        return std::nullopt;
    }
    return path;
}

std::optional<std::uint32_t> ReadSdkBoardType(const std::string& path) {
    const auto file = platform::UniqueFd::OpenForReading(path);
    struct stat info {};
    // A folder opens here too, but is no SDK file.
    if (!file.isOpen() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    std::array<char, layout::kSdkFileHeaderSize> header{};
    std::size_t got = 0;
    while (got < header.size()) {
        const ssize_t n = ::read(file.get(), header.data() + got, header.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;  // how many bytes arrived is not examined: the rest stays zero
        }
        got += static_cast<std::size_t>(n);
    }
    const auto byte = [&](std::uint32_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(header[i]));
    };
    const std::uint32_t at = layout::kBoardTypeOffset;
    return byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
}

}  // namespace veldmark

#include "job/SdkFiles.h"

#include <sys/stat.h>

#include <array>

#include "platform/ByteOrder.h"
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
    std::array<std::uint8_t, sdk::kFileHeaderSize> header{};
    // How many bytes arrive is not examined: the rest of the header stays zero.
    platform::ReadUpTo(file.get(), header.data(), header.size());
    return platform::LoadLe32(header.data() + sdk::kBoardTypeOffset);
}

}  // namespace veldmark

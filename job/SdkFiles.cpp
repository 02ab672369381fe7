#include "job/SdkFiles.h"

#include <array>

#include "platform/ByteOrder.h"
#include "platform/File.h"
#include "platform/PathLimits.h"
#include "platform/Paths.h"

namespace veldmark {

std::optional<std::string> JoinSdkPath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (path.empty() || (path.back() != '/' && path.back() != platform::kPathSeparator)) {
        path += platform::kPathSeparator;
    }
    path += name;
    if (path.size() + 1 > kMaxPath) {
        return std::nullopt;
    }
    return path;
}

std::optional<std::uint32_t> ReadSdkBoardType(const std::string& path) {
    auto file = platform::File::OpenForReading(path);
    const auto info = file.Info();
    // A folder opens here too, but is no SDK file.
    if (!info || !info->regular) {
        return std::nullopt;
    }
    std::array<std::uint8_t, sdk::kFileHeaderSize> header{};
    // How many bytes arrive is not examined: the rest of the header stays zero.
    file.ReadUpTo(header.data(), header.size());
    return platform::LoadLe32(header.data() + sdk::kBoardTypeOffset);
}

}  // namespace veldmark

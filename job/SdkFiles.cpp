#include "job/SdkFiles.h"

#include <array>
#include <fstream>

#include "flash/BoardLayout.h"
#include "platform/PathLimits.h"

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
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::array<char, layout::kSdkFileHeaderSize> header{};
    file.read(header.data(), header.size());
    const auto byte = [&](std::uint32_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(header[i]));
    };
    const std::uint32_t at = layout::kBoardTypeOffset;
    return byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
}

}  // namespace veldmark

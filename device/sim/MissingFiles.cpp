#include "device/sim/MissingFiles.h"

namespace veldmark::sim {

namespace fs = std::filesystem;

bool MissingFiles::Exists(const fs::path& path) {
    std::error_code error;
    const auto folderTime = fs::last_write_time(path.parent_path(), error);
    const std::lock_guard lock(mutex_);
    if (error) {
        missing_.erase(path);
        return fs::exists(path, error);
    }
    if (const auto found = missing_.find(path); found != missing_.end()) {
        if (found->second == folderTime) {
            return false;
        }
        missing_.erase(found);
    }
    if (fs::exists(path, error)) {
        return true;
    }
    missing_.emplace(path, folderTime);
    return false;
}

}  // namespace veldmark::sim

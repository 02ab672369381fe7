// The bench's optional files (faults, calls.log) are looked for on every call. Looking for a
// file that is not there is costly on some systems (Wine reads the whole folder, to rule out
// the name in another case), so a file found missing is looked for again only once its folder
// has changed: making, removing or renaming a file in a folder changes the folder's time (a
// folder changed within the last two seconds is not trusted so: its time may not have moved).
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

namespace veldmark::sim {

// The folders' times looked up during one library call, each looked up once: a call looks for
// several files in the same two folders. A file made or removed while a call runs counts from
// the next call on. Made at a call's start on its thread; without one, every look is fresh.
class OneCallsFolders {
  public:
    OneCallsFolders();
    ~OneCallsFolders();
    OneCallsFolders(const OneCallsFolders&) = delete;
    OneCallsFolders& operator=(const OneCallsFolders&) = delete;

    // The folder's time; nothing when it is not there.
    static std::optional<std::filesystem::file_time_type> TimeOf(
        const std::filesystem::path& folder);

  private:
    std::map<std::filesystem::path, std::optional<std::filesystem::file_time_type>> times_;
    OneCallsFolders* outer_;
};

class MissingFiles {
  public:
    // False when path was missing at the last look and its folder has not changed since; else
    // whether it is there now.
    bool Exists(const std::filesystem::path& path);

  private:
    std::mutex mutex_;
    // A missing file, with its folder's time when it was found missing.
    std::map<std::filesystem::path, std::filesystem::file_time_type> missing_;
};

}  // namespace veldmark::sim

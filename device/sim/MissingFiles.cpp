#include "device/sim/MissingFiles.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace veldmark::sim {

namespace fs = std::filesystem;

namespace {

// Each thread's call, by its thread: not a thread_local, which a library unloaded while the
// program's threads live on leaves behind in each thread's table of its TLS (LeakSanitizer's
// tracer crashed reading those at the program's end).
std::mutex callsMutex;
std::map<std::thread::id, OneCallsFolders*> calls;

OneCallsFolders* CurrentCall() {
    const std::lock_guard lock(callsMutex);
    const auto found = calls.find(std::this_thread::get_id());
    return found == calls.end() ? nullptr : found->second;
}

void SetCurrentCall(OneCallsFolders* call) {
    const std::lock_guard lock(callsMutex);
    if (call == nullptr) {
        calls.erase(std::this_thread::get_id());
    } else {
        calls[std::this_thread::get_id()] = call;
    }
}

// A folder changed so lately that a file made in it now may leave its time as it is (the system
// keeps file times to a coarse clock's tick): a file found missing there is looked for again at
// the next call, until its folder's time is this old.
constexpr std::chrono::seconds kSettled{2};

std::optional<fs::file_time_type> LookUp(const fs::path& folder) {
    std::error_code error;
    const auto time = fs::last_write_time(folder, error);
    if (error) {
        return std::nullopt;
    }
    return time;
}

}  // namespace

// A call inside a call (a library call's steps) keeps the outer one's looks.
OneCallsFolders::OneCallsFolders() : outer_(CurrentCall()) {
    if (outer_ == nullptr) {
        SetCurrentCall(this);
    }
}

OneCallsFolders::~OneCallsFolders() {
    if (outer_ == nullptr) {
        SetCurrentCall(nullptr);
    }
}

std::optional<fs::file_time_type> OneCallsFolders::TimeOf(const fs::path& folder) {
    OneCallsFolders* const call = CurrentCall();
    if (call == nullptr) {
        return LookUp(folder);
    }
    auto& times = call->times_;
    if (const auto found = times.find(folder); found != times.end()) {
        return found->second;
    }
    return times.emplace(folder, LookUp(folder)).first->second;
}

bool MissingFiles::Exists(const fs::path& path) {
    std::error_code error;
    const auto folderTime = OneCallsFolders::TimeOf(path.parent_path());
    const std::lock_guard lock(mutex_);
    if (!folderTime) {
        missing_.erase(path);
        return fs::exists(path, error);
    }
    if (const auto found = missing_.find(path); found != missing_.end()) {
        if (found->second == *folderTime) {
            return false;
        }
        missing_.erase(found);
    }
    if (fs::exists(path, error)) {
        return true;
    }
    if (fs::file_time_type::clock::now() - *folderTime >= kSettled) {
        missing_.emplace(path, *folderTime);
    }
    return false;
}

}  // namespace veldmark::sim

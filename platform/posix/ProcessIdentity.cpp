#include "platform/ProcessIdentity.h"

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace veldmark::platform {

namespace {

// Field 22 of /proc/PID/stat, the start in clock ticks since boot, with the boot's id: "" when
// there is no such process.
std::string StartOf(std::int64_t id) {
    std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return "";
    }
    // The command's name (field 2) is in parentheses and may hold blanks: count after it.
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return "";
    }
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    for (int number = 3; number <= 22 && fields >> field; ++number) {
    }
    std::ifstream bootFile("/proc/sys/kernel/random/boot_id");
    std::string boot;
    std::getline(bootFile, boot);
    return boot + "/" + field;
}

}  // namespace

ProcessIdentity ThisProcess() {
    const std::int64_t id = ::getpid();
    return {id, StartOf(id)};
}

bool IsRunning(const ProcessIdentity& process) {
    return process.id > 0 && !process.start.empty() && StartOf(process.id) == process.start;
}

std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return "";
    }
    return name;
}

std::string UserName() {
    // The reentrant form: another thread may ask the user database at the same time.
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) {
        return "";
    }
    return entry.pw_name;
}

}  // namespace veldmark::platform

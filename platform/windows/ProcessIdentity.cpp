/*
 * Identifies a process by its id together with its creation time, because Windows reuses ids and a
 * later process under the same id has another creation time. ThisProcess takes the pair, and
 * IsRunning reads the time again and compares. The host and user names come back as UTF-8, or
 * empty when the system call fails.
 */
#include "platform/ProcessIdentity.h"

#include <windows.h>

#include "platform/windows/Wide.h"

namespace veldmark::platform {

namespace {

// The process's creation time in 100 ns units, as text: "" when there is no such process.
std::string StartOf(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        return "";
    }
    return std::to_string(std::uint64_t{created.dwHighDateTime} << 32 | created.dwLowDateTime);
}

}  // namespace

ProcessIdentity ThisProcess() {
    return {static_cast<std::int64_t>(GetCurrentProcessId()), StartOf(GetCurrentProcess())};
}

bool IsRunning(const ProcessIdentity& process) {
    if (process.id <= 0 || process.start.empty()) {
        return false;
    }
    HANDLE handle =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process.id));
    if (handle == nullptr) {
        return false;
    }
    DWORD status = 0;
    // An ended process can still be opened while a handle to it exists, so its exit status is
    // asked first. The start time then rules out a reused id.
    const bool running = GetExitCodeProcess(handle, &status) && status == STILL_ACTIVE &&
                         StartOf(handle) == process.start;
    CloseHandle(handle);
    return running;
}

std::string HostName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size)) {
        return "";
    }
    return Utf8FromWide(std::wstring(name, size));
}

std::string UserName() {
    wchar_t name[257] = {};  // UNLEN + 1
    DWORD size = 257;
    if (!GetUserNameW(name, &size) || size == 0) {
        return "";
    }
    return Utf8FromWide(std::wstring(name, size - 1));  // its size counts the ending null
}

}  // namespace veldmark::platform

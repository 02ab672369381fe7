#include "tests/support/Process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <thread>

extern char** environ;

namespace veldmark::test {

RunningProcess::RunningProcess(const ProcessRun& run) {
    if (run.command.empty()) {
        return;
    }
    // The child inherits this process's variables with the run's changes laid over them; the map
    // keeps one entry for a name, so an override replaces the inherited value.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals != nullptr) {
            variables[std::string(*entry, static_cast<std::size_t>(equals - *entry))] = equals + 1;
        }
    }
    for (const auto& [name, value] : run.environment) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    std::vector<std::string> environment;
    for (const auto& [name, value] : variables) {
        environment.push_back(name + '=' + value);
    }
    // These are pointers into the strings above, so those vectors must not change until the spawn
    // is done.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> arguments = run.command;
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, run.input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, run.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // One shared open file gives both streams one write position; opened twice, each would write
    // from the start over the other's text.
    if (run.errors == run.output) {
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, run.errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t child = 0;
    // posix_spawnp returns the error number itself and does not report it through errno; a name
    // without a slash is looked up in PATH.
    const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started == 0) {
        id_ = child;
    } else {
        startError_ = "posix_spawnp " + run.command.front() + ": " + std::strerror(started);
    }
}

// Killing alone would leave a zombie, so the child is also waited for.
RunningProcess::~RunningProcess() {
    if (started() && !status_) {
        ::kill(static_cast<pid_t>(id_), SIGKILL);
        Wait();
    }
}

bool RunningProcess::RequestStop(platform::StopSignal signal) {
    // Once the child has been waited for, the system may give its id to another process, so no
    // signal goes out after that.
    return started() && !status_ &&
           ::kill(static_cast<pid_t>(id_),
                  signal == platform::StopSignal::Terminate ? SIGTERM : SIGINT) == 0;
}

void RunningProcess::Kill() {
    if (started() && !status_) {
        ::kill(static_cast<pid_t>(id_), SIGKILL);
    }
}

int RunningProcess::Wait() {
    if (!started()) {
        return -1;
    }
    // A child can be reaped just once, so the result is kept and later calls return it.
    if (!status_) {
        int status = 0;
        rusage usage{};
        pid_t waited = 0;
        while ((waited = ::wait4(static_cast<pid_t>(id_), &status, 0, &usage)) < 0 &&
               errno == EINTR) {
        }
        // A child ended by a signal has no exit status and gives -1; one that exits with 3 gives
        // 3.
        status_ = waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
        cpuSeconds_ = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        peakBytes_ = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // Linux counts KiB
    }
    return *status_;
}

std::uint64_t RunningProcess::PeakBytesSoFar() const {
    std::ifstream status("/proc/" + std::to_string(id_) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::stoull(line.substr(6)) * 1024;  // in KiB
        }
    }
    return 0;
}

int RunProcess(const ProcessRun& run) {
    return RunningProcess(run).Wait();
}

// Lowers the soft limit alone, which an ordinary process may raise again up to the hard limit; the
// cap holds for the whole process, not for one file.
FileSizeCap::FileSizeCap(std::uint64_t bytes) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return;
    }
    previous_ = limit.rlim_cur;
    // Without the signal the system ends the process at the cap; ignored, the write is cut short.
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!active_) {
        ::signal(SIGXFSZ, previousHandler_);
    }
}

FileSizeCap::~FileSizeCap() {
    if (!active_) {
        return;
    }
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(previous_);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, previousHandler_);
}

namespace {

// Sets the stack size used for threads started without attributes of their own, as std::thread
// starts them.
bool SetDefaultStackSize(std::size_t bytes) {
    pthread_attr_t attributes;
    if (::pthread_getattr_default_np(&attributes) != 0) {
        return false;
    }
    const bool set = ::pthread_attr_setstacksize(&attributes, bytes) == 0 &&
                     ::pthread_setattr_default_np(&attributes) == 0;
    ::pthread_attr_destroy(&attributes);
    return set;
}

// Whether a new thread starts now.
bool AThreadStarts() {
    try {
        std::thread([] {}).join();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

ThreadsUnavailable::ThreadsUnavailable() {
    pthread_attr_t attributes;
    if (::pthread_getattr_default_np(&attributes) != 0) {
        return;
    }
    ::pthread_attr_getstacksize(&attributes, &previousStackSize_);
    ::pthread_attr_destroy(&attributes);
    // Every new thread then asks for a stack larger than the address space, which no system
    // can map: the start fails as when threads have run out.
    if (!SetDefaultStackSize(std::size_t{1} << 60)) {
        return;
    }
    // The guard counts as active only after a trial thread has failed to start; if one still
    // starts, the old size goes back at once.
    active_ = !AThreadStarts();
    if (!active_) {
        SetDefaultStackSize(previousStackSize_);
    }
}

ThreadsUnavailable::~ThreadsUnavailable() {
    if (active_) {
        SetDefaultStackSize(previousStackSize_);
    }
}

}  // namespace veldmark::test

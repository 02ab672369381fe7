// What the tests and the benchmarks do with processes: start another program and wait for it
// (with what it used), and make this one meet a full disk or a system out of threads. One file
// per system below this folder; the installed programs link none of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/StopRequests.h"

namespace veldmark::test {

struct ProcessRun {
    std::vector<std::string> command;  // the program, then its arguments, each passed as it is
    // Changes to this process's environment for the program: a value, or nothing to remove it.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::string input;  // files for the standard streams; errors may name the output file
    std::string output;
    std::string errors;
};

// Runs the program and waits for it: its exit status, or -1 when it could not start or did not
// exit by itself.
int RunProcess(const ProcessRun& run);

// A program started and not yet waited for. One still running when this goes is ended.
class RunningProcess {
  public:
    explicit RunningProcess(const ProcessRun& run);
    ~RunningProcess();
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    bool started() const { return id_ > 0; }
    // The system's number for it, while it runs.
    long long id() const { return id_; }
    // Why it did not start: the step that failed and the system's error number.
    const std::string& startError() const { return startError_; }
    // Asks the program to stop as Ctrl-C (an interrupt) or the system (a request to terminate)
    // would. False when it could not be asked: a Windows program gets only an interrupt, as
    // Ctrl-Break in its own process group, for which both need a console.
    bool RequestStop(platform::StopSignal signal);
    // Ends it at once, as SIGKILL does (TerminateProcess on Windows): it has no say.
    void Kill();
    // Its exit status once it has ended, as RunProcess gives it.
    int Wait();
    // Once waited for: the processor time it took (user and system, all its threads) and its
    // peak resident memory.
    double cpuSeconds() const { return cpuSeconds_; }
    // While it runs: its peak resident memory so far (0 when the system does not say).
    std::uint64_t PeakBytesSoFar() const;
    std::uint64_t peakBytes() const { return peakBytes_; }

  private:
    long long id_ = 0;           // the process id
    void* handle_ = nullptr;     // Windows: the process handle
    std::optional<int> status_;  // once waited for
    std::string startError_;
    double cpuSeconds_ = 0;
    std::uint64_t peakBytes_ = 0;
};

// Caps the size of the files this process writes, as a disk that fills up would: a write that
// would pass the cap is cut short at it, and one that starts there fails. The cap goes with this
// object. Not active where the system has no such cap for a process (Windows).
class FileSizeCap {
  public:
    explicit FileSizeCap(std::uint64_t bytes);
    ~FileSizeCap();
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

    bool active() const { return active_; }

  private:
    bool active_ = false;
    std::uint64_t previous_ = 0;  // the soft limit it replaced
    void (*previousHandler_)(int) = nullptr;
};

// While this object lives, no new thread of this process can start (creating one fails as when
// the system has run out of threads). Not active where that cannot be arranged (Windows).
class ThreadsUnavailable {
  public:
    ThreadsUnavailable();
    ~ThreadsUnavailable();
    ThreadsUnavailable(const ThreadsUnavailable&) = delete;
    ThreadsUnavailable& operator=(const ThreadsUnavailable&) = delete;

    bool active() const { return active_; }

  private:
    bool active_ = false;
    std::size_t previousStackSize_ = 0;
};

}  // namespace veldmark::test

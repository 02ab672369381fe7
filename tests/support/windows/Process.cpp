#include "tests/support/Process.h"

#include <windows.h>
// after windows.h
#include <psapi.h>

#include <map>
#include <string>

#include "platform/windows/Wide.h"

namespace veldmark::test {

namespace {

// The names of the environment compare without regard to case, as Windows has them.
struct NoCase {
    // As the map's order this makes Path and PATH one key, so an override replaces the inherited
    // entry whatever its case.
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                    static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
    }
};

std::wstring EnvironmentBlock(const ProcessRun& run) {
    std::map<std::wstring, std::wstring, NoCase> variables;
    wchar_t* strings = GetEnvironmentStringsW();
    // The strings lie one after another, each ended by a zero, and an empty string ends the list.
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring text = entry;
        // Searching from the second character splits "=C:=C:\src" into the name "=C:" and the
        // value "C:\src".
        const std::size_t equals = text.find(L'=', 1);  // "=C:" entries start with '='
        if (equals != std::wstring::npos) {
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    FreeEnvironmentStringsW(strings);
    for (const auto& [name, value] : run.environment) {
        if (value) {
            variables[platform::WideFromUtf8(name)] = platform::WideFromUtf8(*value);
        } else {
            variables.erase(platform::WideFromUtf8(name));
        }
    }
    // The block has the same form: NAME=value and a zero for each variable, then one more zero.
    // The map already yields the names in the case-blind order Windows wants.
    std::wstring block;
    for (const auto& [name, value] : variables) {
        block += name + L'=' + value;
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

std::string StartError(const char* call, const std::string& path, DWORD error) {
    std::string text = call;
    text += ' ';
    text += path;
    text += ": error ";
    text += std::to_string(error);
    return text;
}

HANDLE OpenStream(const std::string& path, bool writing) {
    // TRUE makes the handle inheritable; without it the child could not use the file as a standard
    // stream.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Writing empties a file that is already there, and the sharing flags let a test read the
    // output while the child still runs.
    return CreateFileW(platform::WideFromUtf8(path).c_str(), writing ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                       writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

RunningProcess::RunningProcess(const ProcessRun& run) {
    if (run.command.empty()) {
        return;
    }
    // CreateProcessW takes one string for the whole command line, so each argument is quoted for
    // the child to split it back as given.
    std::wstring commandLine;
    for (const std::string& argument : run.command) {
        commandLine += (commandLine.empty() ? L"" : L" ") +
                       platform::QuotedArgument(platform::WideFromUtf8(argument));
    }
    std::wstring environment = EnvironmentBlock(run);
    const auto open = [this](const std::string& path, bool writing) {
        const HANDLE stream = OpenStream(path, writing);
        // The first stream that fails gives the message; later failures do not replace it.
        if (stream == INVALID_HANDLE_VALUE && startError_.empty()) {
            startError_ = StartError("CreateFileW", path, GetLastError());
        }
        return stream;
    };
    const HANDLE input = open(run.input, false);
    const HANDLE output = open(run.output, true);
    // One handle for both streams means one write position, so neither overwrites the other.
    const HANDLE errors = run.errors == run.output ? output : open(run.errors, true);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION process{};
    // If a stream failed to open, CreateProcessW is not reached and the message from the opening
    // stands.
    const bool started =
        input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE &&
        errors != INVALID_HANDLE_VALUE &&
        CreateProcessW(platform::WideFromUtf8(run.command.front()).c_str(), commandLine.data(),
                       nullptr,
                       // Its own process group: a Ctrl-Break sent to it reaches it alone.
                       nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP,
                       environment.data(), nullptr, &startup, &process);
    if (!started && startError_.empty()) {
        startError_ = StartError("CreateProcessW", run.command.front(), GetLastError());
    }
    // The child has its own copies by now, so these are closed whether or not it started; a handle
    // shared by output and errors must be closed just once.
    for (const HANDLE handle : {input, output, errors != output ? errors : INVALID_HANDLE_VALUE}) {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    if (started) {
        CloseHandle(process.hThread);
        id_ = process.dwProcessId;
        // While this handle is open the exit status stays readable and Windows does not reuse the
        // process id.
        handle_ = process.hProcess;
    }
}

RunningProcess::~RunningProcess() {
    if (started() && !status_) {
        // TerminateProcess returns before the process is gone, so the wait follows.
        TerminateProcess(handle_, 1);
        Wait();
    }
    if (handle_ != nullptr) {
        CloseHandle(handle_);
    }
}

bool RunningProcess::RequestStop(platform::StopSignal signal) {
    // A console sends Ctrl-C to a whole group only when the group asks for it; Ctrl-Break
    // always, and the program takes it as an interrupt. A request to terminate (a closing
    // console) cannot be sent to another program.
    return signal == platform::StopSignal::Interrupt && started() && !status_ &&
           GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(id_)) != 0;
}

void RunningProcess::Kill() {
    if (started() && !status_) {
        // 137 is 128 + 9, the status a Unix shell shows for a program ended by SIGKILL; Wait()
        // then returns it.
        TerminateProcess(handle_, 137);
    }
}

int RunningProcess::Wait() {
    if (!started()) {
        return -1;
    }
    if (!status_) {
        WaitForSingleObject(handle_, INFINITE);
        DWORD status = 0;
        status_ = GetExitCodeProcess(handle_, &status) ? static_cast<int>(status) : -1;
        FILETIME created{}, exited{}, kernel{}, user{};
        if (GetProcessTimes(handle_, &created, &exited, &kernel, &user)) {
            const auto ticks = [](const FILETIME& t) {
                // A FILETIME counts steps of 100 ns, ten million to the second, so 25000000 gives
                // 2.5. The high half is widened to 64 bits before the shift, which would otherwise
                // lose it.
                return (std::uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime) / 1e7;
            };
            cpuSeconds_ = ticks(kernel) + ticks(user);
        }
        PROCESS_MEMORY_COUNTERS memory{};
        if (K32GetProcessMemoryInfo(handle_, &memory, sizeof memory)) {
            peakBytes_ = memory.PeakWorkingSetSize;
        }
    }
    return *status_;
}

std::uint64_t RunningProcess::PeakBytesSoFar() const {
    PROCESS_MEMORY_COUNTERS memory{};
    return K32GetProcessMemoryInfo(handle_, &memory, sizeof memory) ? memory.PeakWorkingSetSize : 0;
}

int RunProcess(const ProcessRun& run) {
    return RunningProcess(run).Wait();
}

// Windows has no cap on the size of the files a process writes (a quota is per user and volume).
FileSizeCap::FileSizeCap(std::uint64_t) {}

FileSizeCap::~FileSizeCap() = default;

// Windows gives a thread's stack size with each start, so no default can refuse them all.
ThreadsUnavailable::ThreadsUnavailable() = default;

ThreadsUnavailable::~ThreadsUnavailable() = default;

}  // namespace veldmark::test

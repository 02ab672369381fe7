/*
 * Runs child processes over a pair of pipes and shares memory with them through Windows section
 * objects. A parent creates the bytes, fills them through data(), seals them and names handle() to
 * Start, which lets the child inherit that one handle; Open maps it again from the same text.
 * Start returns an object that owns the process and the parent's pipe ends, and destroying it ends
 * a child that still runs. TakeParentChannel is for the child: it keeps the output pipe for
 * messages and sends ordinary prints to standard error.
 */
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/windows/Wide.h"

namespace veldmark::platform {

namespace {

// Call it straight after the call that failed: any later system call, even a CloseHandle, may
// replace the error number.
std::string Why(const char* call) {
    return std::string(call) + ": error " + std::to_string(GetLastError());
}

// Every child is in this job, which kills them when its last handle goes: when this process
// ends, however it ends.
HANDLE ChildrensJob() {
    // Made once, on first use, also when several threads start children together. Nothing here
    // closes it, so the system does so at the end of the process. It is null if the job could not
    // be made, and Start then goes on without one.
    static const HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (made != nullptr) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits,
                                    sizeof limits);
        }
        return made;
    }();
    return job;
}

// Owns one section handle and one view of it, and releases both.
class SectionBytes final : public SharedBytes {
  public:
    SectionBytes(HANDLE section, std::size_t size, void* view, bool writable)
        : section_(section), size_(size), view_(view), writable_(writable) {}
    ~SectionBytes() override {
        if (view_ != nullptr) {
            UnmapViewOfFile(view_);
        }
        if (section_ != nullptr) {
            CloseHandle(section_);
        }
    }

    // Null once sealed, or when the bytes came from Open; read through bytes() then.
    std::uint8_t* data() override {
        return writable_ ? static_cast<std::uint8_t*>(view_) : nullptr;
    }
    const std::uint8_t* bytes() const override { return static_cast<const std::uint8_t*>(view_); }
    std::size_t size() const override { return size_; }

    // Call it before handing handle() to a child: the section from Create is not inheritable,
    // while the duplicate made here is. The handle's number and the view's address both change, so
    // earlier results of handle(), data() and bytes() no longer hold.
    Result<void> Seal() override {
        // Only a handle that can read stays, in this process and the children: the handle that
        // could write is closed.
        HANDLE readOnly = nullptr;
        // Done first, so that a failure leaves the bytes mapped and writable as they were.
        if (!DuplicateHandle(GetCurrentProcess(), section_, GetCurrentProcess(), &readOnly,
                             FILE_MAP_READ, TRUE, 0)) {
            return Failure{Why("DuplicateHandle")};
        }
        UnmapViewOfFile(view_);
        CloseHandle(section_);
        section_ = readOnly;
        writable_ = false;
        // A size of 0 maps the whole section, here the single byte that Create reserved.
        view_ = MapViewOfFile(section_, FILE_MAP_READ, 0, 0, size_);
        if (view_ == nullptr) {
            return Failure{Why("MapViewOfFile")};
        }
        return {};
    }

    // The handle's value as decimal text, which Open and Start turn back with stoull. An inherited
    // handle has the same value in the child.
    std::string handle() const override {
        return std::to_string(reinterpret_cast<std::uintptr_t>(section_));
    }

  private:
    HANDLE section_;
    std::size_t size_;
    // Null only after a failed mapping in Seal; the destructor then has no view to release.
    void* view_;
    bool writable_;
};

class WindowsChild final : public ChildProcess {
  public:
    WindowsChild(HANDLE process, HANDLE input, HANDLE output)
        : process_(process), input_(input), output_(output) {}
    // The process must be waited for before its handle is closed. TerminateProcess only asks for
    // the end, and Wait returns once it has come.
    ~WindowsChild() override {
        CloseInput();
        if (!ended_) {
            Kill();
            Wait();
        }
        CloseHandle(output_);
        CloseHandle(process_);
    }

    // A pipe may take only part of the text, so the loop goes on from what was written. False
    // means that the child no longer reads, or another error.
    bool Write(const std::string& text) override {
        std::size_t done = 0;
        while (done < text.size()) {
            DWORD wrote = 0;
            if (!WriteFile(input_, text.data() + done, static_cast<DWORD>(text.size() - done),
                           &wrote, nullptr) ||
                wrote == 0) {
                return false;
            }
            done += wrote;
        }
        return true;
    }

    // Blocks until the child writes something. 0 stands for the end and for an error alike: once
    // the last writing end is closed, ReadFile fails with a broken pipe.
    std::size_t Read(char* buffer, std::size_t size) override {
        DWORD got = 0;
        if (!ReadFile(output_, buffer, static_cast<DWORD>(size), &got, nullptr)) {
            return 0;
        }
        return got;
    }

    // The child sees the end of its input. A second call does nothing, as the handle is null by
    // then.
    void CloseInput() override {
        if (input_ != nullptr) {
            CloseHandle(input_);
            input_ = nullptr;
        }
    }

    // Takes no lock, so it can end a child for which another thread is blocked in Wait, and so
    // release that thread.
    void Kill() override {
        if (!ended_) {
            TerminateProcess(process_, 137);
        }
    }

    // The first caller waits and stores the result; others block on the mutex and then get the
    // same text.
    std::string Wait() override {
        const std::lock_guard lock(waitMutex_);
        if (!ended_) {
            WaitForSingleObject(process_, INFINITE);
            ended_ = true;
            DWORD code = 0;
            GetExitCodeProcess(process_, &code);
            // For example, an access violation gives "exception 0xC0000005" and leaves exitStatus_
            // empty, while code 3 gives "exit 3" and status 3.
            if (code >= 0xC0000000) {  // an exception ended it, as a signal would on Linux
                char text[32];
                std::snprintf(text, sizeof text, "exception 0x%08lX",
                              static_cast<unsigned long>(code));
                how_ = text;
            } else {
                exitStatus_ = static_cast<int>(code);
                how_ = "exit " + std::to_string(code);
            }
        }
        return how_;
    }

    bool Running() const override {
        // A timeout of 0 only asks and never waits.
        return !ended_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
    }

    // Empty until Wait has seen the end, and also after an exception.
    std::optional<int> exitStatus() const override { return exitStatus_; }

  private:
    HANDLE process_;
    HANDLE input_;
    HANDLE output_;
    std::mutex waitMutex_;
    // Atomic because Kill and Running read it without the mutex.
    std::atomic<bool> ended_ = false;
    std::string how_;
    std::optional<int> exitStatus_;
};

}  // namespace

Result<std::unique_ptr<SharedBytes>> SharedBytes::Create(std::size_t size) {
    // Windows refuses a section of size 0, so one byte is reserved while size() still says 0. The
    // size goes in as two halves: 5 GiB is 0x140000000, so high 1 and low 0x40000000.
    const std::uint64_t mapped = size == 0 ? 1 : size;
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                        static_cast<DWORD>(mapped >> 32),
                                        static_cast<DWORD>(mapped & 0xFFFFFFFF), nullptr);
    if (section == nullptr) {
        return Failure{Why("CreateFileMappingW")};
    }
    void* view = MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, mapped);
    if (view == nullptr) {
        // The text is made before CloseHandle, which could change the error number.
        Failure failure{Why("MapViewOfFile")};
        CloseHandle(section);
        return failure;
    }
    return std::make_unique<SectionBytes>(section, size, view, true);
}

Result<std::unique_ptr<SharedBytes>> SharedBytes::Open(const std::string& handle,
                                                       std::size_t size) {
    const auto inherited =
        reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(handle)));
    // A copy of the inherited handle is kept: the child may open the same bytes again.
    HANDLE section = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), inherited, GetCurrentProcess(), &section, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        return Failure{Why("DuplicateHandle")};
    }
    void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, size == 0 ? 1 : size);
    if (view == nullptr) {
        Failure failure{Why("MapViewOfFile")};
        CloseHandle(section);
        return failure;
    }
    return std::make_unique<SectionBytes>(section, size, view, false);
}

Result<std::unique_ptr<ChildProcess>> ChildProcess::Start(const std::string& named,
                                                          const std::vector<std::string>& arguments,
                                                          const std::vector<std::string>& shared) {
    wchar_t self[32768];
    if (named.empty() && GetModuleFileNameW(nullptr, self, 32768) == 0) {
        return Failure{Why("GetModuleFileNameW")};
    }
    const std::wstring program = named.empty() ? std::wstring(self) : WideFromUtf8(named);
    // A handle must be inheritable itself to be allowed in the list of handles below.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childInput = nullptr, input = nullptr, output = nullptr, childOutput = nullptr;
    if (!CreatePipe(&childInput, &input, &inheritable, 0) ||
        !CreatePipe(&output, &childOutput, &inheritable, 0)) {
        return Failure{Why("CreatePipe")};
    }
    // This process's ends stay here.
    SetHandleInformation(input, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
    HANDLE childErrors = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(),
                    &childErrors, 0, TRUE, DUPLICATE_SAME_ACCESS);
    std::vector<HANDLE> handed = {childInput, childOutput};
    if (childErrors != nullptr) {
        handed.push_back(childErrors);
    }
    for (const std::string& handle : shared) {
        handed.push_back(
            reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(handle))));
    }
    // The first call is meant to fail: it only tells how many bytes a list of two attributes
    // needs, the handles and the job.
    SIZE_T attributeSize = 0;
    InitializeProcThreadAttributeList(nullptr, 2, 0, &attributeSize);
    std::vector<char> attributeList(attributeSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeList.data());
    InitializeProcThreadAttributeList(attributes, 2, 0, &attributeSize);
    // Only these handles go to the child, not every inheritable one of this process.
    UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed.data(),
                              handed.size() * sizeof(HANDLE), nullptr, nullptr);
    // Born in the job where the system can (Windows 10 and later), so that it can never outlive
    // this process. It is never started suspended to be put there afterwards: this process ended
    // between the two would leave it suspended for good, holding its files and folder.
    HANDLE job = ChildrensJob();
    // The list keeps pointers to job and handed, not copies, so both must live until it is
    // deleted.
    if (job != nullptr) {
        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job, sizeof job,
                                  nullptr, nullptr);
    }
    STARTUPINFOEXW startup{};
    // The size of the extended structure, which together with EXTENDED_STARTUPINFO_PRESENT makes
    // the system read the attribute list.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = childInput;
    startup.StartupInfo.hStdOutput = childOutput;
    startup.StartupInfo.hStdError = childErrors;
    startup.lpAttributeList = attributes;
    // The program comes first because the child takes the first word as its own name.
    // CreateProcessW may write into this text, so it must be a buffer of its own.
    std::wstring commandLine = QuotedArgument(program);
    for (const std::string& argument : arguments) {
        commandLine += L" " + QuotedArgument(WideFromUtf8(argument));
    }
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        EXTENDED_STARTUPINFO_PRESENT | CREATE_NEW_PROCESS_GROUP,
                                        nullptr, nullptr, &startup.StartupInfo, &process);
    // Read before the calls below can change the error number.
    const std::string why = started ? "" : Why("CreateProcessW");
    DeleteProcThreadAttributeList(attributes);
    // The child has its own copies now. If this process kept the writing end of the output, Read
    // would never see the end after the child is gone.
    CloseHandle(childInput);
    CloseHandle(childOutput);
    if (childErrors != nullptr) {
        CloseHandle(childErrors);
    }
    if (!started) {
        CloseHandle(input);
        CloseHandle(output);
        return Failure{why};
    }
    // Where the system could not put it in the job at its start, it joins now. Ended in between,
    // this process leaves a child that ends by itself: a worker at its next step, as its input
    // ends; a probe once it has said its line.
    BOOL inJob = FALSE;
    if (job != nullptr && (!IsProcessInJob(process.hProcess, job, &inJob) || !inJob)) {
        AssignProcessToJobObject(job, process.hProcess);
    }
    CloseHandle(process.hThread);
    return std::make_unique<WindowsChild>(process.hProcess, input, output);
}

// Call it before anything is printed that must not reach the parent. The caller owns the stream
// returned.
Result<std::FILE*> TakeParentChannel() {
    std::fflush(stdout);
    const int channel = _dup(_fileno(stdout));
    // From here descriptor 1 leads to standard error, so a stray print cannot mix with the
    // messages on the channel.
    if (channel < 0 || _dup2(_fileno(stderr), _fileno(stdout)) != 0) {
        return Failure{std::string(channel < 0 ? "_dup" : "_dup2") + " failed"};
    }
    // A library of its own C runtime writes to the process's standard handle.
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
    // Otherwise each "\n" would go out as "\r\n" and change binary data.
    _setmode(channel, _O_BINARY);
    std::FILE* stream = _fdopen(channel, "wb");
    if (stream == nullptr) {
        // Only a stream that was made takes over the descriptor.
        _close(channel);
        return Failure{"_fdopen failed"};
    }
    return stream;
}

}  // namespace veldmark::platform

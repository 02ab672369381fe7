#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace veldmark::platform {

namespace {

std::string Why(const char* call) {
    return std::string(call) + ": " + std::strerror(errno);
}

class MemfdBytes final : public SharedBytes {
  public:
    MemfdBytes(int fd, std::size_t size, void* mapping, bool writable)
        : fd_(fd), size_(size), mapping_(mapping), writable_(writable) {}
    ~MemfdBytes() override {
        if (mapping_ != MAP_FAILED && mapping_ != nullptr) {
            ::munmap(mapping_, Mapped());
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    std::uint8_t* data() override {
        return writable_ ? static_cast<std::uint8_t*>(mapping_) : nullptr;
    }
    const std::uint8_t* bytes() const override {
        return static_cast<const std::uint8_t*>(mapping_);
    }
    std::size_t size() const override { return size_; }

    Result<void> Seal() override {
        // No writable mapping may stay for the write seal: the bytes are mapped again,
        // read-only.
        ::munmap(mapping_, Mapped());
        mapping_ = nullptr;
        writable_ = false;
        if (::fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) !=
            0) {
            return Failure{Why("fcntl F_ADD_SEALS")};
        }
        mapping_ = ::mmap(nullptr, Mapped(), PROT_READ, MAP_SHARED, fd_, 0);
        if (mapping_ == MAP_FAILED) {
            return Failure{Why("mmap")};
        }
        return {};
    }

    std::string handle() const override { return std::to_string(fd_); }

  private:
    std::size_t Mapped() const { return size_ == 0 ? 1 : size_; }

    int fd_;
    std::size_t size_;
    void* mapping_;
    bool writable_;
};

class ForkedChild final : public ChildProcess {
  public:
    ForkedChild(pid_t pid, int input, int output) : pid_(pid), input_(input), output_(output) {}
    ~ForkedChild() override {
        CloseInput();
        if (!ended_) {
            Kill();
            Wait();
        }
        ::close(output_);
    }

    bool Write(const std::string& text) override {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t wrote = ::write(input_, text.data() + done, text.size() - done);
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            if (wrote <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(wrote);
        }
        return true;
    }

    void CloseInput() override {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
    }

    std::size_t Read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t got = ::read(output_, buffer, size);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return got > 0 ? static_cast<std::size_t>(got) : 0;
        }
    }

    void Kill() override {
        if (!ended_) {
            ::kill(pid_, SIGKILL);
        }
    }

    std::string Wait() override {
        const std::lock_guard lock(waitMutex_);
        if (!ended_) {
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            ended_ = true;
            if (WIFEXITED(status)) {
                exitStatus_ = WEXITSTATUS(status);
                how_ = "exit " + std::to_string(*exitStatus_);
            } else if (WIFSIGNALED(status)) {
                const char* name = ::sigabbrev_np(WTERMSIG(status));
                how_ = name != nullptr ? std::string("SIG") + name
                                       : "signal " + std::to_string(WTERMSIG(status));
            }
        }
        return how_;
    }

    bool Running() const override {
        if (ended_) {
            return false;
        }
        // WNOWAIT: an ended child is looked at, not reaped, so that Wait still says how it ended.
        siginfo_t info{};
        const int looked =
            ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        return looked == 0 && info.si_pid == 0;
    }

    std::optional<int> exitStatus() const override { return exitStatus_; }

  private:
    pid_t pid_;
    int input_;
    int output_;
    std::mutex waitMutex_;
    std::atomic<bool> ended_ = false;
    std::string how_;
    std::optional<int> exitStatus_;
};

}  // namespace

Result<std::unique_ptr<SharedBytes>> SharedBytes::Create(std::size_t size) {
    const int fd = ::memfd_create("veldmark-image", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return Failure{Why("memfd_create")};
    }
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        Failure failure{Why("ftruncate")};
        ::close(fd);
        return failure;
    }
    void* mapping =
        ::mmap(nullptr, size == 0 ? 1 : size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) {
        Failure failure{Why("mmap")};
        ::close(fd);
        return failure;
    }
    return std::make_unique<MemfdBytes>(fd, size, mapping, true);
}

Result<std::unique_ptr<SharedBytes>> SharedBytes::Open(const std::string& handle,
                                                       std::size_t size) {
    const int fd = std::atoi(handle.c_str());
    // Only bytes nobody can change any more are taken: the board is written from what the
    // checks saw.
    const int seals = fd <= 2 ? -1 : ::fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (seals & F_SEAL_WRITE) == 0) {
        return Failure{"shared bytes " + handle + ": not sealed"};
    }
    // A copy of the inherited handle is kept: the child may open the same bytes again.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own < 0) {
        return Failure{Why("fcntl F_DUPFD_CLOEXEC")};
    }
    void* mapping = ::mmap(nullptr, size == 0 ? 1 : size, PROT_READ, MAP_SHARED, own, 0);
    if (mapping == MAP_FAILED) {
        Failure failure{Why("mmap")};
        ::close(own);
        return failure;
    }
    return std::make_unique<MemfdBytes>(own, size, mapping, false);
}

Result<std::unique_ptr<ChildProcess>> ChildProcess::Start(const std::string& program,
                                                          const std::vector<std::string>& arguments,
                                                          const std::vector<std::string>& shared) {
    // A child that has gone leaves its pipe: writing there must fail, not end this program.
    static std::once_flag ignorePipes;
    std::call_once(ignorePipes, [] { ::signal(SIGPIPE, SIG_IGN); });
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        Failure failure{Why("pipe2")};
        for (const int fd : {input[0], input[1], output[0], output[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        return failure;
    }
    // Everything the child needs is made before the fork: after it, only calls that are safe
    // in a copy of a threaded process.
    std::vector<std::string> words = {program.empty() ? "/proc/self/exe" : program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<int> inherited;
    for (const std::string& handle : shared) {
        inherited.push_back(std::atoi(handle.c_str()));
    }
    const pid_t parent = ::getpid();
    // vfork: the child borrows this process's memory until it execs, where a fork would copy
    // its page tables and then every page this process writes meanwhile (a station starts a
    // worker for each board). No signal is handled across it: a handler run in the child would
    // run on this process's memory.
    sigset_t all, before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t child = ::vfork();
    if (child == 0) {
        // Its own handlers' table: the handled signals taken back to their defaults before
        // they are let through.
        for (int signal = 1; signal < NSIG; ++signal) {
            struct sigaction action {};
            if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_DFL &&
                action.sa_handler != SIG_IGN) {
                action = {};
                action.sa_handler = SIG_DFL;
                ::sigaction(signal, &action, nullptr);
            }
        }
        // Ends with the parent, whatever ends it; its own process group, so a terminal's
        // Ctrl-C reaches the parent alone.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        ::setpgid(0, 0);
        ::dup2(input[0], 0);
        ::dup2(output[1], 1);
        for (const int fd : inherited) {
            ::fcntl(fd, F_SETFD, 0);
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const int startError = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (child < 0) {
        errno = startError;
        Failure failure{Why("vfork")};
        for (const int fd : {input[0], input[1], output[0], output[1]}) {
            ::close(fd);
        }
        return failure;
    }
    ::close(input[0]);
    ::close(output[1]);
    return std::make_unique<ForkedChild>(child, input[1], output[0]);
}

Result<std::FILE*> TakeParentChannel() {
    std::fflush(stdout);
    const int channel = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (channel < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        return Failure{Why(channel < 0 ? "fcntl" : "dup2")};
    }
    std::FILE* stream = ::fdopen(channel, "wb");
    if (stream == nullptr) {
        Failure failure{Why("fdopen")};
        ::close(channel);
        return failure;
    }
    return stream;
}

}  // namespace veldmark::platform

// A child process (another run of this very program, by default) with its standard input and
// output piped to this one, that ends when this one ends however it ends; and bytes this process
// shares with its children read-only. The board workers run on these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "platform/StopRequests.h"

namespace veldmark::platform {

// Bytes made once by this process and then shared with its children, which can only read them:
// a sealed memfd on Linux, a section of the paging file on Windows. A child maps them from the
// text handle() gives.
class SharedBytes {
  public:
    virtual ~SharedBytes() = default;

    // size bytes, writable by this process until Seal, or why the system gives none.
    static Result<std::unique_ptr<SharedBytes>> Create(std::size_t size);
    // In a child: the bytes of handle (from the parent's handle()), read-only.
    static Result<std::unique_ptr<SharedBytes>> Open(const std::string& handle, std::size_t size);

    virtual std::uint8_t* data() = 0;  // null once sealed, and in a child
    virtual const std::uint8_t* bytes() const = 0;
    virtual std::size_t size() const = 0;
    // From now on nobody, this process included, can change them.
    virtual Result<void> Seal() = 0;
    // What a child started after Seal opens them by.
    virtual std::string handle() const = 0;
};

// A child process running a program (this one again, where none is named) with arguments, its
// standard input and output pipes to this process, its standard error this process's own. It ends
// when this process ends, whatever ends it (a parent-death signal on Linux, a job object on
// Windows), and is killed when this object goes while it runs. The shared bytes named (by their
// handle()) are passed on to it.
class ChildProcess {
  public:
    virtual ~ChildProcess() = default;

    static Result<std::unique_ptr<ChildProcess>> Start(const std::string& program,
                                                       const std::vector<std::string>& arguments,
                                                       const std::vector<std::string>& shared);

    // All of text into its standard input; false once it cannot take more.
    virtual bool Write(const std::string& text) = 0;
    // Up to size bytes of its standard output, waiting for some: how many (0 at its end).
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
    // Ends its standard input: it reads no more.
    virtual void CloseInput() = 0;
    virtual void Kill() = 0;
    // Waits for its end: how it ended, "exit 3" or "SIGSEGV".
    virtual std::string Wait() = 0;
    // Whether it has not ended yet (ended, it is still waited for by Wait).
    virtual bool Running() const = 0;
    // Its exit status once Wait says it exited by itself; nothing when a signal ended it.
    virtual std::optional<int> exitStatus() const = 0;
};

// In a child: the stream to its parent, which was its standard output. Standard output is its
// standard error from now on, so that nothing a library prints comes between the parent's
// lines. Or why the system refuses.
Result<std::FILE*> TakeParentChannel();

}  // namespace veldmark::platform

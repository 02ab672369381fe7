// Requests from outside that a command-line program stop: Ctrl-C and the system's request to end
// (SIGINT and SIGTERM; a console's Ctrl-C, Ctrl-Break and close events).
#pragma once

#include <functional>

namespace veldmark::platform {

enum class StopSignal { None, Interrupt, Terminate };

// From now on the first request is only noted, for the program to stop where it is safe to; a
// second one ends the program at once, as the system's default would have.
void CatchStopRequests();

// The first request caught since CatchStopRequests, or None. Safe from any thread.
StopSignal StopRequested();

// The exit status shells give a program that a request of this kind ended: 130 for an
// interrupt, 143 for a request to terminate.
int ExitStatusFor(StopSignal signal);

// Runs work to its end while the program's first thread does nothing but wait for it. A program
// whose loop starts processes runs that loop here: under Wine a stop request is handled on the
// thread it interrupts, the first one where it can be, and one that interrupts a thread in the
// middle of starting a process deadlocks the program. Work's exception reaches the caller.
void RunAwayFromStopRequests(const std::function<void()>& work);

}  // namespace veldmark::platform

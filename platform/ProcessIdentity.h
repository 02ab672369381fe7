// This process as others can tell it apart from any other, now and after a restart of the
// system: its id and when it started. And the names of the machine it runs on and of its user.
#pragma once

#include <cstdint>
#include <string>

namespace veldmark::platform {

struct ProcessIdentity {
    std::int64_t id = 0;
    // When it started, as the system keeps it (with the boot it started in): an id the system
    // gives again later has another.
    std::string start;
};

ProcessIdentity ThisProcess();

// Whether the process is still running: its id is in use, by a process that started when it
// did. False for one of another machine's boot, or of no start at all.
bool IsRunning(const ProcessIdentity& process);

// The machine's name, as the network knows it ("" when the system cannot say).
std::string HostName();

// The name of the system's user this process runs as ("" when the system cannot say).
std::string UserName();

}  // namespace veldmark::platform

/*
 * Sends bytes to a host and port over TCP. SendToPort looks up the host and tries its addresses in
 * order until one connects, then sends everything there; its sockets do not block, so WaitFor does
 * the waiting, against one deadline shared by all steps. A failed connection moves on to the next
 * address, but a failure while sending ends the call, because the receiver may already have part
 * of the bytes and a new try would repeat them.
 */
#include "platform/RawPrinting.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace veldmark::platform {

namespace {

// A socket closed when it goes.
struct Socket {
    // The destructor closes this on each continue and return in SendToPort. A copy would close the
    // same descriptor twice, so keep a Socket in one place.
    int fd = -1;
    ~Socket() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Waits until fd is ready for events, within the time left; why not.
Result<void> WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline,
                     const std::string& doing) {
    while (true) {
        // Worked out anew each round, so interruptions do not stretch the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Must come before poll, which takes a negative time as no limit. Less than a whole
        // millisecond left rounds down to 0 and counts as over.
        if (left.count() <= 0) {
            return Failure{doing + ": no answer in time"};
        }
        pollfd ready{fd, events, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        // An error or a hang-up on the socket also ends the wait here; the caller finds it with
        // its next call.
        if (polled > 0) {
            return {};
        }
        if (polled < 0 && errno != EINTR) {
            return Failure{doing + ": " + std::strerror(errno)};
        }
    }
}

}  // namespace

const bool kNamedPrinters = false;

Result<void> SendToPort(const std::string& host, std::uint16_t port, const std::string& bytes,
                        std::chrono::milliseconds timeout) {
    // Set before the lookup, so the time that takes is gone from the connecting and sending.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string where = host + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int error = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
        error != 0) {
        return Failure{"cannot find " + host + ": " + ::gai_strerror(error)};
    }
    // Frees the list on every way out; the loop's address pointers reach into it.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
    std::string why = "cannot connect to " + where;
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        Socket socket{::socket(address->ai_family,
                               address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                               address->ai_protocol)};
        if (socket.fd < 0) {
            why = "cannot connect to " + where + ": " + std::strerror(errno);
            continue;
        }
        if (::connect(socket.fd, address->ai_addr, address->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                why = "cannot connect to " + where + ": " + std::strerror(errno);
                continue;
            }
            if (auto ready = WaitFor(socket.fd, POLLOUT, deadline, "connecting to " + where);
                !ready) {
                why = ready.reason();
                continue;
            }
            // Being writable only tells that the attempt has ended; SO_ERROR tells whether it
            // succeeded.
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &size);
            if (error != 0) {
                why = "cannot connect to " + where + ": " + std::strerror(error);
                continue;
            }
        }
        // The socket may take only a part: after 600 of 1000 bytes the next round sends 400 from
        // position 600. With no bytes, connecting is enough to succeed.
        for (std::size_t sent = 0; sent < bytes.size();) {
            // MSG_NOSIGNAL turns a connection closed by the other side into an error; without it
            // SIGPIPE would by default end the process.
            const ssize_t wrote =
                ::send(socket.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (wrote > 0) {
                sent += static_cast<std::size_t>(wrote);
                continue;
            }
            if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                if (auto ready = WaitFor(socket.fd, POLLOUT, deadline, "sending to " + where);
                    !ready) {
                    return ready.failure();
                }
                continue;
            }
            return Failure{"sending to " + where + ": " + std::strerror(errno)};
        }
        ::shutdown(socket.fd, SHUT_WR);
        return {};
    }
    // Holds the reason of the last address tried, or the general text when there was none.
    return Failure{why};
}

Result<void> SendToNamedPrinter(const std::string& printer, const std::string& /*document*/,
                                const std::string& /*bytes*/) {
    return Failure{"printer " + printer +
                   ": a printer by name is a Windows one; here give tcp://HOST:9100 or a folder"};
}

}  // namespace veldmark::platform

#include "tests/support/RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace veldmark::test {

RawConnection::RawConnection(std::uint16_t port) {
    const int connection = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connection < 0) {
        return;
    }
    if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(connection);
        return;
    }
    socket_ = connection;
}

RawConnection::~RawConnection() {
    if (socket_ >= 0) {
        ::close(static_cast<int>(socket_));
    }
}

bool RawConnection::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        pollfd ready{static_cast<int>(socket_), POLLIN | POLLOUT, 0};
        if (::poll(&ready, 1, 60000) <= 0) {
            stalled_ = true;  // a server that neither reads nor answers is a fault to be told
            return false;
        }
        if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            return false;  // its answer, its end or a reset
        }
        // MSG_NOSIGNAL: a closed connection is an answer here, not a signal that ends the test.
        const ssize_t sent = ::send(static_cast<int>(socket_), bytes.data(), bytes.size(),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool RawConnection::ClosedWithin(std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    char buffer[4096];
    for (;;) {
        const auto left = std::max(std::chrono::milliseconds(0),
                                   std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now()));
        pollfd readable{static_cast<int>(socket_), POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        const ssize_t got = ::recv(static_cast<int>(socket_), buffer, sizeof buffer, 0);
        if (got <= 0) {
            return true;  // its end, or a reset
        }
        received_.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace veldmark::test

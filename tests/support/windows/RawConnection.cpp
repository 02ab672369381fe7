#include "tests/support/RawConnection.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>

namespace veldmark::test {

RawConnection::RawConnection(std::uint16_t port) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return;
    }
    const SOCKET connection = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connection == INVALID_SOCKET) {
        return;
    }
    if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(connection);
        return;
    }
    u_long nonBlocking = 1;  // each send waits for room by WSAPoll, which also sees an answer
    ::ioctlsocket(connection, FIONBIO, &nonBlocking);
    socket_ = static_cast<std::intptr_t>(connection);
}

RawConnection::~RawConnection() {
    if (socket_ >= 0) {
        closesocket(static_cast<SOCKET>(socket_));
    }
    WSACleanup();
}

bool RawConnection::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        WSAPOLLFD ready{static_cast<SOCKET>(socket_), POLLRDNORM | POLLWRNORM, 0};
        if (WSAPoll(&ready, 1, 60000) <= 0) {
            stalled_ = true;  // a server that neither reads nor answers is a fault to be told
            return false;
        }
        if ((ready.revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0) {
            return false;  // its answer, its end or a reset
        }
        const int part = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
        const int sent = ::send(static_cast<SOCKET>(socket_), bytes.data(), part, 0);
        if (sent < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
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
        WSAPOLLFD readable{static_cast<SOCKET>(socket_), POLLRDNORM, 0};
        if (WSAPoll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        const int got = ::recv(static_cast<SOCKET>(socket_), buffer, sizeof buffer, 0);
        if (got <= 0) {
            return true;  // its end, or a reset
        }
        received_.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace veldmark::test

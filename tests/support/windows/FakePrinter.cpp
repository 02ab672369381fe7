#include "tests/support/FakePrinter.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <utility>

namespace veldmark::test {

FakePrinter::FakePrinter(Answer answer) : answer_(std::move(answer)) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return;
    }
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (listener == INVALID_SOCKET ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener, 8) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (listener != INVALID_SOCKET) {
            closesocket(listener);
        }
        return;
    }
    listener_ = static_cast<std::intptr_t>(listener);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

FakePrinter::~FakePrinter() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (listener_ >= 0) {
        closesocket(static_cast<SOCKET>(listener_));
    }
}

std::vector<std::string> FakePrinter::labels() {
    const std::lock_guard lock(mutex_);
    return labels_;
}

void FakePrinter::Serve() {
    const auto listener = static_cast<SOCKET>(listener_);
    while (!stopping_) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener, &readable);
        timeval wait{0, 50000};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) {
            continue;
        }
        const SOCKET connection = ::accept(listener, nullptr, nullptr);
        if (connection == INVALID_SOCKET) {
            continue;
        }
        std::string label;
        char buffer[4096];
        for (int got; (got = ::recv(connection, buffer, sizeof buffer, 0)) > 0;) {
            label.append(buffer, static_cast<std::size_t>(got));
            if (const std::string reply = answer_ ? answer_(label) : std::string();
                !reply.empty()) {
                ::send(connection, reply.data(), static_cast<int>(reply.size()), 0);
            }
        }
        closesocket(connection);
        const std::lock_guard lock(mutex_);
        labels_.push_back(label);
    }
}

}  // namespace veldmark::test

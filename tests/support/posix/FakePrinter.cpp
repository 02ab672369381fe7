/*
 * Binds a loopback listener in the constructor and serves it from one background thread, which
 * reads each connection to its end before accepting the next. The destructor raises the stop flag,
 * joins that thread and only then closes the listener the thread polls.
 */
#include "tests/support/FakePrinter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace veldmark::test {

FakePrinter::FakePrinter(Answer answer) : answer_(std::move(answer)) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The zeroed port makes bind pick a free one; getsockname then writes it back into address.
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener, 8) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (listener >= 0) {
            ::close(listener);
        }
        return;
    }
    listener_ = listener;
    port_ = ntohs(address.sin_port);
    // Started last, so Serve finds listener_ already set.
    thread_ = std::thread([this] { Serve(); });
}

FakePrinter::~FakePrinter() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (listener_ >= 0) {
        ::close(static_cast<int>(listener_));
    }
}

std::vector<std::string> FakePrinter::labels() {
    const std::lock_guard lock(mutex_);
    return labels_;
}

void FakePrinter::Serve() {
    while (!stopping_) {
        pollfd ready{static_cast<int>(listener_), POLLIN, 0};
        // The 50 ms timeout lets an idle loop notice stopping_.
        if (::poll(&ready, 1, 50) <= 0) {
            continue;
        }
        const int connection = ::accept(static_cast<int>(listener_), nullptr, nullptr);
        if (connection < 0) {
            continue;
        }
        std::string label;
        char buffer[4096];
        // Both the peer's close (0) and an error (-1) end the label; a connection that sent
        // nothing still adds an empty one.
        for (ssize_t got; (got = ::recv(connection, buffer, sizeof buffer, 0)) > 0;) {
            label.append(buffer, static_cast<std::size_t>(got));
            if (const std::string reply = answer_ ? answer_(label) : std::string();
                !reply.empty()) {
                ::send(connection, reply.data(), reply.size(), 0);
            }
        }
        ::close(connection);
        const std::lock_guard lock(mutex_);
        labels_.push_back(label);
    }
}

}  // namespace veldmark::test

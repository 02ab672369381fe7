// A label printer's raw port, as the tests stand it up on 127.0.0.1: each connection's bytes, up
// to its end, are one label received. Given an answer, it is any server that talks back: after
// each read, answer is given what the connection sent so far and says what to send back (empty:
// nothing yet), as a fake database server that asks for a password does.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veldmark::test {

class FakePrinter {
  public:
    using Answer = std::function<std::string(const std::string& received)>;

    // Listens on a free port of 127.0.0.1 at once.
    explicit FakePrinter(Answer answer = {});
    ~FakePrinter();
    FakePrinter(const FakePrinter&) = delete;
    FakePrinter& operator=(const FakePrinter&) = delete;

    // 0 when it could not listen.
    std::uint16_t port() const { return port_; }
    // The labels received so far, each whole.
    std::vector<std::string> labels();

  private:
    void Serve();

    std::intptr_t listener_ = -1;  // the listening socket
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::string> labels_;
    Answer answer_;  // called on the serving thread alone, one connection at a time
    std::thread thread_;
};

}  // namespace veldmark::test

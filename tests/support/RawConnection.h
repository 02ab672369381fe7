// A client's TCP connection to 127.0.0.1 that sends bytes as given, as a client that breaks the
// rules of HTTP does: endless header fields, a header trickled a byte at a time, a body without
// end. The server's answer is read as it comes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace veldmark::test {

class RawConnection {
  public:
    explicit RawConnection(std::uint16_t port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return socket_ >= 0; }
    // Sends all of bytes; false once the server has answered, closed the connection or reset it
    // (it takes no more of the request then: what it sent is for ClosedWithin to read), or has
    // taken none of them for a minute (stalled() then says so). A connection the server closed
    // while bytes were on their way may take a minute to say so; its answer comes at once.
    bool Send(std::string_view bytes);
    bool stalled() const { return stalled_; }
    // Whether the server has closed the connection within the time: what it sent before is
    // added to received().
    bool ClosedWithin(std::chrono::milliseconds time);
    const std::string& received() const { return received_; }

  private:
    std::intptr_t socket_ = -1;
    std::string received_;
    bool stalled_ = false;
};

}  // namespace veldmark::test

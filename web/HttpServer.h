// An HTTP server on a thread of its own, with the settings every page and route of Veldmark
// shares: limits on what a request may hold, a pool sized for the viewers' event streams, and
// headers that keep a browser from running anything but the program's own scripts.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "platform/Result.h"
#include "web/ListenAddress.h"
#include "web/ReadAccess.h"

namespace httplib {
class Server;
struct Response;
}  // namespace httplib

namespace veldmark::web {

// Every error's answer: {"error": message, "status": status}, with that HTTP status.
void AnswerError(httplib::Response& response, int status, const std::string& message);

class HttpServer {
  public:
    HttpServer();
    // Stops it: the open requests end, the thread is joined.
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The routes are added here, before Start.
    httplib::Server& routes() { return *server_; }

    // Who may read its pages and API (ReadAccess.h); before Start. Open until it is set.
    void SetReadAccess(ReadAccess access) { readAccess_ = std::move(access); }

    // Binds the address and serves from a thread; the address as bound (its port chosen by the
    // system when 0 was asked). A port already taken is said so.
    Result<ListenAddress> Start(const ListenAddress& address);

  private:
    std::unique_ptr<httplib::Server> server_;
    ReadAccess readAccess_;
    std::shared_ptr<TokenTries> readTries_;
    std::thread serving_;
    std::atomic<bool> ended_{false};  // the thread has stopped serving
};

}  // namespace veldmark::web

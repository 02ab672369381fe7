#include "web/HttpServer.h"

#include <httplib.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/ListeningSocket.h"
#include "platform/ProcessIdentity.h"
#include "platform/TextUtil.h"
#include "web/ControlToken.h"

namespace veldmark::web {

namespace {

// Each open event stream holds a thread of the pool: room for a line's viewers and the
// requests beside them.
constexpr std::size_t kThreads = 64;
constexpr std::size_t kPayloadMax = 64 * 1024;  // a POST carries a few words, never a file

// Only the program's own scripts, styles and images run or show; nothing embeds the page.
const httplib::Headers kSafeHeaders = {
    {"Content-Security-Policy",
     "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
     "connect-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'; "
     "form-action 'self'"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"X-Frame-Options", "DENY"},
    {"Cache-Control", "no-store"},
};

bool IsIpLiteral(std::string_view host) {
    if (host.starts_with('[')) {
        return true;  // an IPv6 address, as a URL writes one
    }
    return !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// Whether a request's Host names this server: an address, localhost, this machine's name, or
// the name the server was told to listen on. A page of another site whose name an attacker
// pointed at this machine (DNS rebinding) names its own, and is refused: its scripts would read
// the station's answers as their own site's.
bool NamesThisServer(const std::string& header, const ListenAddress& bound) {
    std::string_view host = header;
    if (host.empty()) {
        return true;  // HTTP/1.0: no browser's
    }
    // Its port, where it gives one, after the last ':' that is not within an IPv6 address.
    if (const auto colon = host.rfind(':');
        colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) {
        host = host.substr(0, colon);
    }
    const std::string name = platform::AsciiLower(host);
    return IsIpLiteral(name) || name == "localhost" || name == platform::AsciiLower(bound.host) ||
           name == platform::AsciiLower(platform::HostName());
}

// Why a request's body is refused before a byte of it is read, if it is. The library reads a
// body in chunks whole, whatever its size, before any route sees it; nothing of Veldmark's sends
// one, so a body must say its length, and that length must be within the limit.
std::optional<std::pair<int, std::string>> BodyRefusal(const httplib::Request& request) {
    if (request.has_header("Transfer-Encoding")) {
        return std::pair{411,
                         std::string("a request's body must give its length (Content-Length)")};
    }
    const std::string length = request.get_header_value("Content-Length");
    if (length.empty()) {
        // Read to the connection's end otherwise: the client would wait for its answer first.
        if (request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
            return std::pair{411, "a " + request.method +
                                      " gives its body's length: Content-Length (0 for none)"};
        }
        return std::nullopt;
    }
    std::uint64_t bytes = 0;
    const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), bytes);
    if (error != std::errc() || end != length.data() + length.size()) {
        return std::pair{400, std::string("the request's Content-Length is not a number")};
    }
    if (bytes > kPayloadMax) {
        return std::pair{413, "the request is too large: a body holds at most " +
                                  std::to_string(kPayloadMax / 1024) + " KiB"};
    }
    return std::nullopt;
}

}  // namespace

void AnswerError(httplib::Response& response, int status, const std::string& message) {
    response.status = status;
    response.set_content(nlohmann::json({{"error", message}, {"status", status}}).dump(),
                         "application/json");
}

HttpServer::HttpServer()
    : server_(std::make_unique<httplib::Server>()), readTries_(std::make_shared<TokenTries>()) {
    server_->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    server_->set_payload_max_length(kPayloadMax);
    server_->set_read_timeout(10, 0);
    server_->set_write_timeout(10, 0);
    server_->set_keep_alive_max_count(100);
    server_->set_default_headers(kSafeHeaders);
    server_->set_socket_options(
        [](socket_t socket) { platform::ListenAlone(static_cast<std::intptr_t>(socket)); });
    // What no route answered, and what a route threw: JSON that says so, never a crash.
    server_->set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty()) {
            AnswerError(response, response.status,
                        response.status == 404   ? "no such page or route"
                        : response.status == 413 ? "the request is too large"
                                                 : "the request could not be served");
        }
    });
    server_->set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            AnswerError(response, 500, "the server failed to answer this request");
        });
}

HttpServer::~HttpServer() {
    if (!serving_.joinable()) {
        return;
    }
    // A stop that comes before the thread has begun to listen is not seen by the library: asked
    // again until the thread has ended.
    while (!ended_) {
        server_->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    serving_.join();
}

Result<ListenAddress> HttpServer::Start(const ListenAddress& address) {
    ListenAddress bound = address;
    if (address.port == 0) {
        bound.port = server_->bind_to_any_port(address.host);
        if (bound.port <= 0) {
            return Failure{"cannot listen on " + address.host + ": no port could be had"};
        }
    } else if (!server_->bind_to_port(address.host, address.port)) {
        return Failure{"cannot listen on " + address.host + ":" + std::to_string(address.port) +
                       ": the port is taken or the address is not this machine's"};
    }
    server_->set_pre_routing_handler(
        [bound, access = readAccess_, tries = readTries_](const httplib::Request& request,
                                                          httplib::Response& response) {
            if (!NamesThisServer(request.get_header_value("Host"), bound)) {
                AnswerError(
                    response, 421,
                    "the request names another server (Host: " + request.get_header_value("Host") +
                        "): open the page by this station's address or its name");
                return httplib::Server::HandlerResponse::Handled;
            }
            // A POST carries the control token, which each of its routes checks.
            if ((request.method == "GET" || request.method == "HEAD") &&
                !MayRead(access, *tries, request, response)) {
                return httplib::Server::HandlerResponse::Handled;
            }
            if (const auto refusal = BodyRefusal(request)) {
                // Its body is left unread: the connection ends with this answer.
                AnswerError(response, refusal->first, refusal->second);
                response.set_header("Connection", "close");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    serving_ = std::thread([this] {
        server_->listen_after_bind();
        ended_ = true;
    });
    return bound;
}

}  // namespace veldmark::web

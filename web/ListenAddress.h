// Where a web server listens, as --http gives it: "HOST:PORT" (an IPv4 address or a name,
// "[v6]:PORT" for IPv6; port 0 lets the system choose), or "off" for no server.
#pragma once

#include <optional>
#include <string>

#include "platform/Result.h"

namespace veldmark::web {

struct ListenAddress {
    std::string host;
    int port = 0;
};

inline constexpr const char* kDefaultListenAddress = "127.0.0.1:8080";

// Nothing for "off"; a failure says what is wrong with the text.
Result<std::optional<ListenAddress>> ParseListenAddress(const std::string& text);

// The address as a browser is given it: http://HOST:PORT/ (IPv6 in brackets).
std::string UrlOf(const ListenAddress& address);

}  // namespace veldmark::web

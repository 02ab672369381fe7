/*
 * Turns a listen setting into host and port and back into a URL. The parser cuts the text at its
 * last colon, judges the host side and then the port side, and keeps an IPv6 host without its
 * brackets, which UrlOf puts back.
 */
#include "web/ListenAddress.h"

#include <charconv>

namespace veldmark::web {

Result<std::optional<ListenAddress>> ParseListenAddress(const std::string& text) {
    if (text == "off") {
        return std::optional<ListenAddress>();
    }
    const auto colon = text.rfind(':');
    // A colon at 0, as in ":8080", leaves no host; refusing it also keeps host.front() below
    // valid.
    if (colon == std::string::npos || colon == 0) {
        return Failure{"\"" + text + "\" is no HOST:PORT (or off)"};
    }
    std::string host = text.substr(0, colon);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') {
            return Failure{"\"" + text + "\": an IPv6 address goes in brackets, as [::1]:8080"};
        }
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return Failure{"\"" + text + "\": an IPv6 address goes in brackets, as [::1]:8080"};
    }
    const std::string port = text.substr(colon + 1);
    int number = -1;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    // The end check refuses "80x", where from_chars stops early; "-1" parses and falls to the
    // range.
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || number < 0 ||
        number > 65535) {
        return Failure{"\"" + text + "\": the port is a number from 0 to 65535"};
    }
    return std::optional<ListenAddress>(ListenAddress{host, number});
}

std::string UrlOf(const ListenAddress& address) {
    const bool v6 = address.host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + address.host + "]" : address.host) + ":" +
           std::to_string(address.port) + "/";
}

}  // namespace veldmark::web

/*
 * Settles at start whether a server may listen at an address and with which tokens, then checks
 * each request against that. ReadAccessFor yields the ReadAccess that MayRead is later given, and
 * an empty viewer's token in it lets every request through. Whenever MayRead returns false it has
 * already filled in the response, so the caller must stop there.
 */
#include "web/ReadAccess.h"

#include <httplib.h>

#include <string_view>

#include "web/ControlToken.h"
#include "web/HttpServer.h"

namespace veldmark::web {

namespace {

constexpr std::string_view kCookie = "veldmark_view";

bool OnThisMachine(const std::string& host) {
    return host.starts_with("127.") || host == "::1" || host == "[::1]" || host == "localhost";
}

// The value of the request's cookie of that name, or "".
std::string CookieOf(const httplib::Request& request, std::string_view name) {
    const std::string cookies = request.get_header_value("Cookie");
    std::string_view rest = cookies;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        std::string_view pair = rest.substr(0, end);
        // With no ';' left the rest becomes empty and the loop ends; npos + 1 would wrap to 0 and
        // give the same pair again without end.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (pair.starts_with(' ')) {
            pair.remove_prefix(1);
        }
        // The size test keeps the index within the pair, and the '=' straight after the name keeps
        // a longer name such as veldmark_viewer from matching.
        if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
            return std::string(pair.substr(name.size() + 1));
        }
    }
    return "";
}

}  // namespace

Result<ReadAccess> ReadAccessFor(const ListenAddress& address, const std::string& viewToken,
                                 const std::string& controlToken, bool openRead) {
    // A viewer's token goes before openRead and a local address: once given, it is needed even on
    // 127.0.0.1.
    if (!viewToken.empty()) {
        if (const auto good = CheckControlToken(viewToken); !good) {
            return Failure{"the viewer's token: " + good.reason()};
        }
        return ReadAccess{viewToken, controlToken};
    }
    if (openRead || OnThisMachine(address.host)) {
        return ReadAccess{};
    }
    return Failure{"on " + address.host +
                   ", the line's network reads the pages and the API: give the viewer's token "
                   "(--view-token-file FILE, or VELDMARK_VIEW_TOKEN) or, for a network where "
                   "anyone may read the line's history, --open-read"};
}

bool MayRead(const ReadAccess& access, TokenTries& tries, const httplib::Request& request,
             httplib::Response& response) {
    if (access.viewToken.empty()) {
        return true;
    }
    // A token in the address wins over the header, and the cookie is the fallback, so a new ?view=
    // replaces the one a browser kept. An empty ?view= passes over the header and goes to the
    // cookie.
    std::string given =
        request.has_param("view") ? request.get_param_value("view") : BearerToken(request);
    if (given.empty()) {
        given = CookieOf(request, kCookie);
    }
    if (given.empty()) {
        response.set_header("WWW-Authenticate", "Bearer");
        AnswerError(response, 401,
                    "this station's pages are read with the viewer's token: open the page as "
                    "/?view=TOKEN, or send Authorization: Bearer TOKEN");
        return false;
    }
    // Asked before the tokens are compared, so even the right one is turned away during the wait.
    // A request without a token was answered above and is not counted as a try.
    if (AnsweredWait(tries, request, response, "tokens")) {
        return false;
    }
    const bool right = SameToken(given, access.viewToken) ||
                       (!access.controlToken.empty() && SameToken(given, access.controlToken));
    if (!right) {
        tries.Failed(request.remote_addr);
        response.set_header("WWW-Authenticate", "Bearer");
        AnswerError(response, 401, "the viewer's token is not this station's");
        return false;
    }
    tries.Succeeded(request.remote_addr);
    if (request.has_param("view")) {
        // Kept by the browser for this page alone, never read by its scripts; the address
        // without it, so that it stays out of the history and of what is shown or shared.
        response.set_header("Set-Cookie", std::string(kCookie) + "=" + given +
                                              "; Path=/; HttpOnly; SameSite=Strict");
        // Only view is taken out: /line?view=T&page=2 leads to /line?page=2. The result is false
        // although the token was right, because the redirect is the answer; the browser's next
        // request brings the cookie.
        httplib::Params rest = request.params;
        rest.erase("view");
        response.set_redirect(rest.empty()
                                  ? request.path
                                  : request.path + "?" + httplib::detail::params_to_query_str(rest),
                              303);
        return false;
    }
    return true;
}

}  // namespace veldmark::web

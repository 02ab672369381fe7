// Who may read the pages and the API. A server on this machine's own address is read by whoever
// sits at it; one on the line's network is read with the viewer's token (or the control token),
// unless it was started open to the whole network. A browser gives the token once, in the page's
// address (?view=TOKEN), and keeps it as a cookie of the page's own, which its event streams
// send too; a program sends it as Authorization: Bearer.
#pragma once

#include <memory>
#include <string>

#include "platform/Result.h"
#include "web/ListenAddress.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace veldmark::web {

class TokenTries;

struct ReadAccess {
    std::string viewToken;     // empty: every read is open
    std::string controlToken;  // reads too, where there is one
};

// The access for a server at the address: with no viewer's token and not open, refused (a
// server beyond this machine would show the line's history to anyone on its network).
Result<ReadAccess> ReadAccessFor(const ListenAddress& address, const std::string& viewToken,
                                 const std::string& controlToken, bool openRead);

// Whether the request may be read; if not, it is answered: 401 without the token, 429 while its
// address waits after wrong tries, and a page's address with the right token in it is sent on
// to itself without it, the cookie set.
bool MayRead(const ReadAccess& access, TokenTries& tries, const httplib::Request& request,
             httplib::Response& response);

}  // namespace veldmark::web

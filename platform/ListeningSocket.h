// A server's listening socket held by this program alone: a second server asked to listen on a
// port a running one holds is refused, as a port taken is, rather than sharing the port and
// answering half of its requests (SO_REUSEPORT on Linux, Windows' shared binding). A port left
// in TIME_WAIT by a server that ended may be listened on again at once.
#pragma once

#include <cstdint>

namespace veldmark::platform {

// Before the socket is bound.
void ListenAlone(std::intptr_t socket);

}  // namespace veldmark::platform

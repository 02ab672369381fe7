/*
 * Lets a restarted listener bind its port while old connections sit in TIME_WAIT.
 */
#include "platform/ListeningSocket.h"

#include <sys/socket.h>

namespace veldmark::platform {

void ListenAlone(std::intptr_t socket) {
    const int yes = 1;
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace veldmark::platform

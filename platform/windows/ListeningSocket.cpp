#include "platform/ListeningSocket.h"

#include <winsock2.h>

namespace veldmark::platform {

void ListenAlone(std::intptr_t socket) {
    // Windows' SO_REUSEADDR would let another program bind the port over this one's.
    const BOOL yes = TRUE;
    ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&yes), sizeof yes);
}

}  // namespace veldmark::platform

#include "platform/UniqueFd.h"

#include <cerrno>

namespace veldmark::platform {

std::size_t ReadUpTo(int fd, void* buffer, std::size_t length) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::read(fd, bytes + done, length - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;  // the end of the file, or an error
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace veldmark::platform

#include "platform/Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace veldmark::platform {

void PrepareConsole() {}  // a terminal here takes UTF-8 as it comes

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) != 0;
}

int TerminalColumns(std::FILE* stream) {
    winsize size{};
    return ::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

void SetBinaryMode(std::FILE* /*stream*/) {}  // bytes pass as they are here

void DiscardStream(std::FILE* stream) {
    std::fflush(stream);
    (void)std::freopen("/dev/null", "w", stream);
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return {argv, argv + argc};
}

}  // namespace veldmark::platform

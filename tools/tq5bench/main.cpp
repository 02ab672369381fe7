// tq5bench: makes and inspects the simulated board bench for people and tests.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "tools/tq5bench/Commands.h"

namespace veldmark::bench {

bool IsHelp(const Arguments& args) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            return true;
        }
    }
    return false;
}

bool ParseNumber(const std::string& text, unsigned long long& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 0);
    return errno == 0 && end != text.c_str() && *end == '\0';
}

int Fail(const std::string& message) {
    std::cerr << "tq5bench: " << message << '\n';
    return 1;
}

}  // namespace veldmark::bench

namespace {

constexpr const char* kUsage = R"(Usage: tq5bench COMMAND [OPTIONS]

Makes and inspects the simulated board bench that libtq5link.so serves.

Commands:
  create   make a bench with boards, each with a valid identity record
  sdk      make a demo SDK folder and the registry file naming it
  show     show a board: identity record, flash ranges, SYS block chain

'tq5bench COMMAND --help' describes a command.
The bench folder is $TQ5LINK_BENCH, else $XDG_DATA_HOME/tq5link/bench,
else ~/.local/share/tq5link/bench.
)";

}  // namespace

int main(int argc, char** argv) {
    using namespace veldmark::bench;
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0) {
        std::cout << kUsage;
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    const Arguments args(argv + 2, argv + argc);
    if (command == "create") {
        return CreateBench(args);
    }
    if (command == "sdk") {
        return CreateDemoSdk(args);
    }
    if (command == "show") {
        return ShowBoard(args);
    }
    std::cerr << "tq5bench: unknown command '" << command << "'\n" << kUsage;
    return 2;
}

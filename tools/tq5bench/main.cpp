// tq5bench: makes and inspects the simulated board bench for people and tests.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "tools/tq5bench/Commands.h"

namespace {

constexpr const char* kUsage = R"(Usage: tq5bench COMMAND [OPTIONS]
  or:  tq5bench --help | --version

Makes and inspects the simulated board bench that libtq5link.so serves.

Commands:
  create   make a bench with boards, each with a valid identity record
  sdk      make a demo SDK folder and the registry file naming it
  show     show a board: identity record, flash ranges, SYS block chain
  demo     make a demo folder: SDK, registry file, bench, sample images, settings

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
    if (std::strcmp(argv[1], "--version") == 0) {
        std::cout << "tq5bench " << VELDMARK_VERSION << "\n";
        return 0;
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
    if (command == "demo") {
        return CreateDemo(args);
    }
    std::cerr << "tq5bench: unknown command '" << command << "'\n" << kUsage;
    return 2;
}

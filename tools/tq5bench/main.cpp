// tq5bench: makes and inspects the simulated board bench for people and tests.
#include <iostream>
#include <string>

#include "platform/Console.h"
#include "tools/tq5bench/Commands.h"

namespace {

// Printed whole for a help request, for a call without a command and after an unknown command. The
// exit statuses listed here are a contract with scripts, so the returns in main and in the command
// functions must keep to them.
constexpr const char* kUsage = R"(Usage: tq5bench COMMAND [OPTIONS]
  or:  tq5bench --help | --version

Makes and inspects the simulated board bench that the simulated board access library
(libtq5link.so, TQ5LINK.dll) serves.

Commands:
  create   make a bench with boards, each with a valid identity record
  sdk      make a demo SDK folder and the registry file naming it
  show     show a board: identity record, flash ranges, SYS block chain
  demo     make a demo folder: SDK, registry file, bench, sample images, settings
  attach   put a board into its head: the one taken out, or a new one
  detach   take a board out of its head, its flash kept

'tq5bench COMMAND --help' describes a command.

Exit status:
  0   done
  1   it could not be done (a file or folder that cannot be made, read or written)
  2   a usage error: an unknown command or option, a missing or unreadable value

Environment:
  TQ5LINK_BENCH   the bench folder, else tq5link/bench in the user's data folder:
                  $XDG_DATA_HOME (else ~/.local/share) on Linux, %LOCALAPPDATA% on Windows

Files:
  BENCH/N/nor.bin, BENCH/N/spi.bin   board N's NOR flash (64 MiB) and SPI flash (2 MiB)
  BENCH/N/detached  board N is out of its head (tq5bench detach)
  BENCH/config      delays = datasheet: calls take the datasheet's times
  BENCH/faults      calls that fail (OPERATION N), or leave a byte unprogrammed (corrupt ...)
  BENCH/calls.log   when present, one line per call the library takes

Examples:
  $ tq5bench create --boards 2
  $ tq5bench sdk --sdk ~/sdk --registry ~/veldmark.reg
  $ tq5bench show 1 --spi 0xfc00 256 --sys
  $ tq5bench demo --dir ~/veldmark-demo
  $ tq5bench detach 2; tq5bench attach 2 --new --blank
)";

}  // namespace

int main(int argc, char** argv) {
    using namespace veldmark::bench;
    veldmark::platform::PrepareConsole();
    const auto all = veldmark::platform::Utf8Arguments(argc, argv);
    // The size is tested first because all[1] does not exist when the program is called bare. That
    // case prints the same text as a help request but exits with 2, as no command was given.
    if (all.size() < 2 || all[1] == "--help" || all[1] == "-h" || all[1] == "help") {
        std::cout << kUsage;
        return all.size() < 2 ? 2 : 0;
    }
    if (all[1] == "--version") {
        std::cout << "tq5bench " << VELDMARK_VERSION << "\n";
        return 0;
    }
    const std::string command = all[1];
    // all holds at least two entries here, so begin() + 2 is at most end() and a command without
    // options gets an empty list. The commands see neither the program's name nor their own.
    const Arguments args(all.begin() + 2, all.end());
    // From here on the result of the command function becomes the exit status unchanged.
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
    if (command == "attach") {
        return AttachBoard(args);
    }
    if (command == "detach") {
        return DetachBoard(args);
    }
    // Goes to the error stream, unlike requested help, so a script that captures the output does
    // not take the usage text for a result.
    std::cerr << "tq5bench: unknown command '" << command << "'\n" << kUsage;
    return 2;
}

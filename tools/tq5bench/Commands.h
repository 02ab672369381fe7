// The bench tool's commands; each takes its own arguments (after the command name) and gives the
// process exit code.
#pragma once

#include <string>
#include <vector>

namespace veldmark::bench {

using Arguments = std::vector<std::string>;

int CreateBench(const Arguments& args);
int CreateDemoSdk(const Arguments& args);
int ShowBoard(const Arguments& args);
int CreateDemo(const Arguments& args);
int AttachBoard(const Arguments& args);
int DetachBoard(const Arguments& args);

// Helpers shared by the commands.
bool IsHelp(const Arguments& args);
bool ParseNumber(const std::string& text, unsigned long long& value);  // decimal or 0x-hex
int Fail(const std::string& message);  // prints "tq5bench: message" and gives 1
// A command line the command cannot take: prints "tq5bench: message" and gives 2.
int UsageError(const std::string& message);

}  // namespace veldmark::bench

// The console a command-line program runs in.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace veldmark::platform {

// Sets the console up for UTF-8 output; call once, first thing in main.
void PrepareConsole();
// Whether stream is a terminal (a console), rather than a file or a pipe.
bool IsTerminal(std::FILE* stream);
// How many columns the terminal stream writes to is wide now; 0 where it cannot say.
int TerminalColumns(std::FILE* stream);
// From now on stream carries bytes as they are (no line ends translated, as Windows would).
void SetBinaryMode(std::FILE* stream);
// From now on what is written to stream is thrown away (the system's null device): a helper
// process whose libraries talk to a person who is not there.
void DiscardStream(std::FILE* stream);
// The program's arguments as UTF-8, whatever the system handed main.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace veldmark::platform

// Which boards are attached, asked of a short-lived process: the board library allows
// EnumAttachIPDev only at a process's start, so a program that keeps running (a station) starts a
// probe each time it looks, and the probe opens no board.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace veldmark {

inline constexpr const char* kBoardProbeArgument = "--board-probe";

// The probe's side: the library loaded and the boards enumerated once, then one line on output,
// {"boards":[1,2]}, or {"error":"..."} with why there is no list. Its exit status. What the
// library says on standard error is thrown away.
int RunBoardProbe(std::FILE* output);

// The station's side: a probe started (program: this one, where none is named) and its line
// read. A probe that says nothing within timeout is killed; one that ends without its line, or
// says why it has none, is a failure with its reason.
Result<std::vector<std::int32_t>> ProbeBoards(std::chrono::milliseconds timeout,
                                              const std::string& program = "");

}  // namespace veldmark

// The commands of veldmark-cli, each giving its exit status.
#pragma once

#include "cli/ConsoleDisplay.h"
#include "cli/Invocation.h"
#include "flash/JobSession.h"
#include "job/Startup.h"

namespace veldmark::cli {

inline constexpr int kExitCompleted = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitWarnings = 3;

struct CommandContext {
    const Invocation& invocation;
    const StartupFindings& startup;
    JobSession& session;
    ConsoleDisplay& display;
    nlohmann::ordered_json result =
        nlohmann::ordered_json::object();  // fields the "result" object adds
};

int ListBoards(CommandContext& command);
int ShowIdentity(CommandContext& command);
// write and restore-sdk: the job as the window runs it.
int RunJob(CommandContext& command);
int ReadChips(CommandContext& command);
int VerifySlots(CommandContext& command);

}  // namespace veldmark::cli

// The commands of veldmark-cli, each giving its exit status.
#pragma once

#include <optional>

#include "cli/ConsoleDisplay.h"
#include "cli/Invocation.h"
#include "session/JobSession.h"
#include "session/Startup.h"

namespace veldmark::cli {

inline constexpr int kExitCompleted = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitWarnings = 3;

struct CommandContext {
    const Invocation& invocation;
    const StartupFindings& startup;
    device::DeviceLibrary& library;
    const JobRecordSettings& record;
    JobSession& session;
    ConsoleDisplay& display;
    nlohmann::ordered_json result =
        nlohmann::ordered_json::object();  // fields the "result" object adds
    // A job on several boards ends with a summary of them instead of the "result" object.
    std::optional<nlohmann::ordered_json> summary;
};

int ListBoards(CommandContext& command);
int ShowIdentity(CommandContext& command);
// write and restore-sdk: the job as the window runs it, on one board or on several at once.
int RunJob(CommandContext& command);
int ReadChips(CommandContext& command);
int VerifySlots(CommandContext& command);

}  // namespace veldmark::cli

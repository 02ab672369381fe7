// The commands of veldmark-cli, in the order its help lists them.
#pragma once

#include <memory>
#include <vector>

#include "cli/Command.h"

namespace veldmark::cli {

std::unique_ptr<Command> MakeBoardsCommand();
std::unique_ptr<Command> MakeIdentityCommand();
std::unique_ptr<Command> MakeWriteCommand();
std::unique_ptr<Command> MakeRestoreSdkCommand();
std::unique_ptr<Command> MakeReadCommand();
std::unique_ptr<Command> MakeVerifyCommand();
std::unique_ptr<Command> MakeHistoryCommand();
std::unique_ptr<Command> MakePoolCommand();
std::unique_ptr<Command> MakeProvisionCommand();
std::unique_ptr<Command> MakeRecipeCommand();
std::unique_ptr<Command> MakeStationCommand();
std::unique_ptr<Command> MakeStationsCommand();
std::unique_ptr<Command> MakeLabelCommand();
std::unique_ptr<Command> MakeServeCommand();
std::unique_ptr<Command> MakeAuditCommand();
std::unique_ptr<Command> MakeStoreCommand();

std::vector<std::unique_ptr<Command>> MakeCommands();

}  // namespace veldmark::cli

#include "cli/CommandList.h"

namespace veldmark::cli {

std::vector<std::unique_ptr<Command>> MakeCommands() {
    std::vector<std::unique_ptr<Command>> commands;
    for (auto* make :
         {MakeBoardsCommand, MakeIdentityCommand, MakeWriteCommand, MakeRestoreSdkCommand,
          MakeReadCommand, MakeVerifyCommand, MakeHistoryCommand, MakePoolCommand,
          MakeProvisionCommand, MakeRecipeCommand, MakeStationCommand, MakeStationsCommand,
          MakeLabelCommand, MakeServeCommand, MakeAuditCommand, MakeStoreCommand}) {
        commands.push_back(make());
    }
    return commands;
}

}  // namespace veldmark::cli

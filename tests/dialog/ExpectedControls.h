// The controls usable outside a job, from the job's flags alone: the rule both windows keep.
#pragma once

#include <set>

#include "job/ExecuteCommand.h"
#include "res/DialogTemplates.h"

namespace veldmark::test {

inline std::set<int> ExpectedEnabled(const JobOptions& job) {
    namespace ctl = res::ctl;
    // These stay usable whatever the flags are. In legacy mode they are the whole result.
    std::set<int> enabled = {ctl::kRestoreSdk, ctl::kBoardLabel, ctl::kBoardList, ctl::kExecute,
                             ctl::kExit,       ctl::kStatus,     ctl::kProgress};
    if (!job.legacySdkMode) {
        enabled.insert({ctl::kChipErase, ctl::kAddressHeading, ctl::kFileHeading});
        if (!job.chipErase) {
            enabled.insert(ctl::kSystemData);
        }
        for (int slot = 0; slot < kSlotCount; ++slot) {
            // A slot's switch and label do not depend on the slot being on, or it could not be
            // turned on again. Chip erase takes away kSystemData alone and leaves the slots as
            // they are.
            enabled.insert({ctl::kSlotEnable[slot], ctl::kSlotLabel[slot]});
            if (job.slotEnabled[slot]) {
                enabled.insert(
                    {ctl::kSlotAddress[slot], ctl::kSlotFile[slot], ctl::kSlotBrowse[slot]});
            }
        }
    }
    return enabled;
}

}  // namespace veldmark::test

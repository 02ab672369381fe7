// The option and slot rules both windows keep, as the tables their tests run: the controls
// usable outside a job from the job's flags alone, click sequences with the flags each click
// leaves, and the modes locking and unlocking are tried in.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "res/DialogTemplates.h"
#include "session/ExecuteCommand.h"

namespace veldmark::test {

inline std::set<int> ExpectedEnabled(const JobOptions& job) {
    namespace ctl = res::ctl;
    std::set<int> enabled = {ctl::kRestoreSdk, ctl::kBoardLabel, ctl::kBoardList, ctl::kExecute,
                             ctl::kExit,       ctl::kStatus,     ctl::kProgress};
    if (!job.legacySdkMode) {
        enabled.insert({ctl::kChipErase, ctl::kAddressHeading, ctl::kFileHeading});
        if (!job.chipErase) {
            enabled.insert(ctl::kSystemData);
        }
        for (int slot = 0; slot < kSlotCount; ++slot) {
            enabled.insert({ctl::kSlotEnable[slot], ctl::kSlotLabel[slot]});
            if (job.slotEnabled[slot]) {
                enabled.insert(
                    {ctl::kSlotAddress[slot], ctl::kSlotFile[slot], ctl::kSlotBrowse[slot]});
            }
        }
    }
    return enabled;
}

struct ClickStep {
    int click;
    bool legacy, chip, system;
    std::vector<bool> rows;
};
struct ClickSequence {
    const char* name;
    std::vector<ClickStep> steps;
};

inline std::vector<ClickSequence> ClickSequences() {
    namespace ctl = res::ctl;
    return {
        {"chip erase, untick slot 2, untick chip erase",
         {{ctl::kChipErase, false, true, true, {1, 1, 1, 1, 1}},
          {ctl::kSlotEnable[1], false, true, true, {1, 0, 1, 1, 1}},
          {ctl::kChipErase, false, false, true, {1, 0, 1, 1, 1}}}},
        {"restore SDK over chip erase and back",
         {{ctl::kChipErase, false, true, true, {1, 1, 1, 1, 1}},
          {ctl::kSlotEnable[3], false, true, true, {1, 1, 1, 0, 1}},
          {ctl::kRestoreSdk, true, true, true, {1, 1, 1, 0, 1}},
          {ctl::kRestoreSdk, false, true, true, {1, 1, 1, 0, 1}}}},
        {"system data alone, then a slot, then restore SDK",
         {{ctl::kSystemData, false, false, true, {0, 0, 0, 0, 0}},
          {ctl::kSlotEnable[4], false, false, true, {0, 0, 0, 0, 1}},
          {ctl::kSystemData, false, false, false, {0, 0, 0, 0, 1}},
          {ctl::kRestoreSdk, true, false, false, {0, 0, 0, 0, 1}},
          {ctl::kRestoreSdk, false, false, false, {0, 0, 0, 0, 1}}}},
    };
}

// The flags the step's click left.
inline void ExpectFlags(const JobOptions& job, const ClickStep& step, const std::string& where) {
    EXPECT_EQ(job.legacySdkMode, step.legacy) << where;
    EXPECT_EQ(job.chipErase, step.chip) << where;
    EXPECT_EQ(job.writeSystemData, step.system) << where;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        EXPECT_EQ(job.slotEnabled[slot], step.rows[slot]) << where << " slot " << slot;
    }
}

// The clicks before a job is locked and unlocked.
inline std::vector<std::vector<int>> LockModes() {
    namespace ctl = res::ctl;
    return {
        {},
        {ctl::kChipErase, ctl::kSlotEnable[1]},
        {ctl::kSlotEnable[0], ctl::kSystemData},
        {ctl::kSlotEnable[4], ctl::kRestoreSdk},
    };
}

}  // namespace veldmark::test

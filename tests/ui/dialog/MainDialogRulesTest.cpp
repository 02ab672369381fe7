// The main dialog's rules without a toolkit, on a window of plain state: its first state, the
// option and slot boxes, locking, closing, browsing, the menu's options and the board a job
// opens. Both windows show exactly these rules.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "res/DialogTemplates.h"
#include "tests/support/FakeDevice.h"
#include "tests/support/TempDir.h"
#include "tests/ui/dialog/ExpectedControls.h"
#include "tests/ui/dialog/FakeWindow.h"
#include "ui/dialog/VeldmarkDlg.h"
#include "ui/settings/SettingsFile.h"

namespace veldmark::ui {
namespace {

namespace ctl = res::ctl;

using test::ExpectedEnabled;

// Drives VeldmarkDlg through FakeWindow, calling its handlers directly and reading the results
// back from the window's maps. Show builds the window, then the dialog on it, then runs
// OnInitDialog, and a test has to write any stored settings before that. Click turns a tick and
// calls the matching handler, after which ExpectConsistent compares ticks and enabled controls
// with the dialog's flags. The settings file and job records stay in the fixture's temporary
// folder. Executing a job starts a worker, so that test waits on the window and destroys the
// dialog before it reads the device's calls.
class MainDialogRules : public ::testing::Test {
  protected:
    MainDialogRules() {
        startup.boardNumbers[0] = 2;
        startup.boardNumbers[1] = 10;
        // Tells how many entries of boardNumbers count. The numbers have a gap so that a list
        // index cannot pass for a board number: index 1 is board 10.
        startup.boardCount = 2;
        device.boards = {2, 10};
    }

    // A dialog on a fresh window, initialised as its window does once its controls exist.
    struct Shown {
        // Declared before the dialog, which holds on to this window: members are destroyed in
        // reverse order, so the dialog goes first.
        test::FakeWindow window;
        std::unique_ptr<VeldmarkDlg> dialog;
    };
    std::unique_ptr<Shown> Show() {
        auto shown = std::make_unique<Shown>();
        shown->dialog = std::make_unique<VeldmarkDlg>(startup, device, shown->window);
        shown->dialog->OnInitDialog();
        return shown;
    }

    // Each box's handler, as the windows route a click.
    static void Click(Shown& shown, int id) {
        VeldmarkDlg& dialog = *shown.dialog;
        if (id == ctl::kRestoreSdk) {
            // ClickBox turns the tick before it calls the handler, so the handler sees the new
            // state. It does not look at the enabled state, unlike a click on a Qt button.
            shown.window.ClickBox(id, [&] { dialog.OnRestoreSdkClicked(); });
        } else if (id == ctl::kChipErase) {
            shown.window.ClickBox(id, [&] { dialog.OnChipEraseClicked(); });
        } else if (id == ctl::kSystemData) {
            shown.window.ClickBox(id, [&] { dialog.OnSystemDataClicked(); });
        } else {
            // An id that belongs to no box falls through this loop and does nothing.
            for (int slot = 0; slot < kSlotCount; ++slot) {
                if (id == ctl::kSlotEnable[slot]) {
                    shown.window.ClickBox(id, [&] { dialog.OnSlotEnableClicked(slot); });
                }
            }
        }
    }

    // The rules hold and every check mark agrees with its flag.
    static void ExpectConsistent(const Shown& shown, const std::string& where) {
        const JobOptions& job = shown.dialog->options();
        // FakeWindow starts with every control enabled, so the dialog must have disabled the
        // others itself for the sets to match.
        EXPECT_EQ(shown.window.EnabledControls(), ExpectedEnabled(job)) << where;
        EXPECT_EQ(shown.window.IsTicked(ctl::kRestoreSdk), job.legacySdkMode) << where;
        EXPECT_EQ(shown.window.IsTicked(ctl::kChipErase), job.chipErase) << where;
        EXPECT_EQ(shown.window.IsTicked(ctl::kSystemData), job.writeSystemData) << where;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            EXPECT_EQ(shown.window.IsTicked(ctl::kSlotEnable[slot]), job.slotEnabled[slot])
                << where;
        }
    }

    // Comes first because the members below take their paths from it, and so it is also destroyed
    // after them.
    test::TempDir dir;
    test::InDirectory here{dir.path()};
    // A refused job's record goes here, not into the user's own folders.
    test::ScopedEnv state{"XDG_STATE_HOME", (dir / "state").string()};
    // Both variables are set so that the record folder is redirected whichever of them the
    // platform uses.
    test::ScopedEnv localAppData{"LOCALAPPDATA", (dir / "state").string()};
    test::FakeDevice device;
    StartupFindings startup;
};

TEST_F(MainDialogRules, StartsWithTheBoardsListedTheDefaultsAndTheStoredSettings) {
    const std::string settings = *BuildSettingsPath();
    WriteSettings(settings, {"/img/u-boot.bin", "", "/img/cramfs.bin", "", ""});
    // Written to the same file after the names. The checks below expect both, so this call must
    // keep the names already stored. The values are verify on and skip unchanged off.
    WriteOptionSettings(settings, {true, false});

    const auto shown = Show();
    const test::FakeWindow& window = shown->window;
    EXPECT_EQ(window.listEntries, (std::vector<std::string>{"2", "10"}));
    // The first entry is selected from the start, so a job run without touching the list goes to
    // board 2.
    EXPECT_EQ(window.selected, 0);
    const char* defaults[] = {"00000000", "00200000", "00600000", "01600000", "01800000"};
    const char* files[] = {"/img/u-boot.bin", "", "/img/cramfs.bin", "", ""};
    for (int slot = 0; slot < kSlotCount; ++slot) {
        EXPECT_EQ(window.Text(ctl::kSlotAddress[slot]), defaults[slot]);
        EXPECT_EQ(window.Text(ctl::kSlotFile[slot]), files[slot]);
    }
    ExpectConsistent(*shown, "start");
    EXPECT_FALSE(shown->dialog->options().chipErase);
    EXPECT_TRUE(shown->dialog->options().verifyAfterWrite) << "the stored menu option";
    EXPECT_FALSE(shown->dialog->options().skipUnchanged);
    EXPECT_EQ(window.bar, 0);
    EXPECT_EQ(window.focused, ctl::kExecute);
    EXPECT_EQ(shown->dialog->job().sysPartitionStart, 0xFFFFFFFFu);
}

TEST_F(MainDialogRules, ClickSequencesKeepFlagsAndControlsInStep) {
    for (const test::ClickSequence& sequence : test::ClickSequences()) {
        const auto shown = Show();
        for (const test::ClickStep& step : sequence.steps) {
            // The sequence stays on one dialog, so each expected row depends on the clicks before
            // it.
            Click(*shown, step.click);
            const std::string where =
                std::string(sequence.name) + ", click " + std::to_string(step.click);
            test::ExpectFlags(shown->dialog->options(), step, where);
            ExpectConsistent(*shown, where);
        }
    }
}

TEST_F(MainDialogRules, LockDisablesAllButTheDisplayAndUnlockRestoresTheRules) {
    for (const auto& clicks : test::LockModes()) {
        const auto shown = Show();
        for (int id : clicks) {
            Click(*shown, id);
        }
        shown->dialog->LockControls();
        // The set holds every enabled control, so any other one left usable during a job fails
        // here.
        EXPECT_EQ(shown->window.EnabledControls(), (std::set<int>{ctl::kStatus, ctl::kProgress}));
        shown->dialog->UnlockControls();
        shown->dialog->UnlockControls();  // harmless twice
        ExpectConsistent(*shown, "unlocked after " + std::to_string(clicks.size()) + " clicks");
    }
}

// Closing stores every non-empty file name; an emptied field keeps its earlier entry. While a
// job runs (the exit button disabled) nothing closes the dialog and nothing is stored.
TEST_F(MainDialogRules, CancelStoresTheFileNamesUnlessAJobRuns) {
    const std::string settings = *BuildSettingsPath();
    // Gives slot index 2 an earlier entry, which the emptied field below must not erase.
    WriteSettings(settings, {"", "", "/old/cramfs.bin", "", ""});
    const auto shown = Show();
    shown->window.SetText(ctl::kSlotFile[0], "/img/u-boot.bin");
    shown->window.SetText(ctl::kSlotFile[2], "");
    shown->window.SetText(ctl::kSlotFile[4], "relative/tq5Locre");

    // Stands in for a running job: locking disables the exit button, and OnCancel must then do
    // nothing.
    shown->dialog->LockControls();
    shown->dialog->OnCancel();
    EXPECT_FALSE(shown->window.ended);
    EXPECT_EQ(ReadSettings(settings)[0], "") << "nothing stored while the job runs";

    shown->dialog->UnlockControls();
    shown->dialog->OnCancel();
    EXPECT_TRUE(shown->window.ended);
    // Index 0 takes the new name, index 2 keeps /old/cramfs.bin although its field is empty, and
    // index 4 is stored as typed, without being made absolute.
    EXPECT_EQ(ReadSettings(settings),
              (SlotFileNames{"/img/u-boot.bin", "", "/old/cramfs.bin", "", "relative/tq5Locre"}));
}

TEST_F(MainDialogRules, BrowseFillsOnlyItsSlotAndACancelChangesNothing) {
    const auto shown = Show();
    shown->window.SetText(ctl::kSlotFile[3], "/kept/shboot.bin");
    // Answers are taken from the front: the first browse is cancelled, the second returns a path.
    shown->window.chosenFiles = {std::nullopt, "/chosen/shboot.bin"};
    shown->dialog->OnBrowseClicked(3);
    EXPECT_EQ(shown->window.Text(ctl::kSlotFile[3]), "/kept/shboot.bin");
    shown->dialog->OnBrowseClicked(3);
    EXPECT_EQ(shown->window.Text(ctl::kSlotFile[3]), "/chosen/shboot.bin");
    for (int slot : {0, 1, 2, 4}) {
        EXPECT_EQ(shown->window.Text(ctl::kSlotFile[slot]), "") << slot;
    }
    EXPECT_EQ(shown->window.Text(ctl::kSlotAddress[3]), "01600000");
    // Choosing a file must not enable the slot, or a browse alone would add it to the next job.
    EXPECT_FALSE(shown->window.IsTicked(ctl::kSlotEnable[3]));
}

TEST_F(MainDialogRules, MenuOptionsAreStoredAndNotChangedWhileAJobRuns) {
    const auto shown = Show();
    ASSERT_TRUE(shown->dialog->MenuOptionsChangeable());
    shown->dialog->SetMenuOption(kMenuOptions[1].option, true);
    EXPECT_TRUE(shown->dialog->options().skipUnchanged);
    // Reads the file while the dialog is still open, so the option must be stored when it is set
    // and not only on closing.
    const OptionSettings stored = ReadOptionSettings(*BuildSettingsPath());
    EXPECT_FALSE(stored.verify);
    EXPECT_TRUE(stored.skipUnchanged);

    shown->dialog->LockControls();
    EXPECT_FALSE(shown->dialog->MenuOptionsChangeable());
    // Calls the setter directly, so the dialog itself must refuse the change and not rely on the
    // menu being greyed out.
    shown->dialog->SetMenuOption(kMenuOptions[0].option, true);
    EXPECT_FALSE(shown->dialog->options().verifyAfterWrite);
}

// List entry i stands for entry i of the board table: selecting "10" opens board 10. A job
// refused by its checks leaves every control usable and the bar at 0.
TEST_F(MainDialogRules, ExecuteOpensTheBoardAtTheSelectedEntry) {
    auto shown = Show();
    shown->dialog->OnExecute();
    // With nothing ticked the job is refused with a single box, before any board is opened.
    EXPECT_EQ(shown->window.boxes, (std::vector<std::string>{"作業が選択されてません"}));
    ExpectConsistent(*shown, "refused");
    EXPECT_EQ(shown->window.bar, 0);
    EXPECT_TRUE(device.CallsOf("OpenIPDev").empty());

    shown->window.SelectListEntry(ctl::kBoardList, 1);
    // System data alone is enough work for a job to start, so no image file is needed.
    Click(*shown, ctl::kSystemData);
    shown->dialog->OnExecute();
    const auto& window = shown->window;
    // The job runs on a worker thread. WaitUntil tests the condition under the lock that the
    // worker's window calls take, up to 1000 times with 5 ms between, or about 5 seconds.
    ASSERT_TRUE(shown->window.WaitUntil([&] { return window.enabled.at(ctl::kExecute); }));
    // Once the worker has ended, no further call can be added while the device's list is read.
    shown->dialog.reset();  // waits for the job's worker
    const auto opened = device.CallsOf("OpenIPDev");
    ASSERT_EQ(opened.size(), 1u);
    // For this call the recorded address field carries the board number, here 10 and not the list
    // index 1.
    EXPECT_EQ(opened[0].address, 10u);
}

}  // namespace
}  // namespace veldmark::ui

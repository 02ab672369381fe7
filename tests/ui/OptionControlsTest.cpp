// The option and slot boxes: the flags they set and the controls they leave usable, checked
// after every click against the rules the operator relies on.
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <set>
#include <vector>

#include "res/DialogTemplates.h"
#include "tests/dialog/ExpectedControls.h"
#include "tests/ui/DialogFixture.h"

namespace veldmark::ui {
namespace {

namespace ctl = res::ctl;

// Clicks real Qt buttons and compares the resulting widget states with a model computed from the
// dialog's own job flags. AllControls takes its ids from the dialog template, EnabledOf keeps
// those that Qt reports enabled, and ExpectConsistent holds that set and the check marks against
// the flags. The table tests build a new dialog per row with Fresh, while the restore SDK test
// works on the fixture's single dialog. Flags are checked against literal expectations first where
// a table gives them, because ExpectConsistent alone would accept wrong flags that the controls
// merely follow.
std::vector<int> AllControls() {
    std::vector<int> ids;
    for (const res::ControlTemplate& control : res::kMainDialog.controls) {
        ids.push_back(control.id);
    }
    return ids;
}

using test::ExpectedEnabled;

// Dereferences every id of the template, so the dialog must have a widget for each one, labels
// included.
std::set<int> EnabledOf(const QtMainDialog& dialog) {
    std::set<int> enabled;
    for (int id : AllControls()) {
        if (dialog.control(id)->isEnabled()) {
            enabled.insert(id);
        }
    }
    return enabled;
}

bool Checked(const QtMainDialog& dialog, int id) {
    return dialog.controlAs<QCheckBox>(id)->isChecked();
}

// The rules hold and every check mark agrees with its flag.
void ExpectConsistent(const QtMainDialog& dialog, const std::string& where) {
    const JobOptions& job = dialog.options();
    // Comparing whole sets catches both a control left usable by mistake and one wrongly disabled.
    EXPECT_EQ(EnabledOf(dialog), ExpectedEnabled(job)) << where;
    EXPECT_EQ(Checked(dialog, ctl::kRestoreSdk), job.legacySdkMode) << where;
    EXPECT_EQ(Checked(dialog, ctl::kChipErase), job.chipErase) << where;
    EXPECT_EQ(Checked(dialog, ctl::kSystemData), job.writeSystemData) << where;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        EXPECT_EQ(Checked(dialog, ctl::kSlotEnable[slot]), job.slotEnabled[slot]) << where;
    }
}

class OptionControls : public test::DialogTest {
  protected:
    // A dialog of its own for each case of a table.
    std::unique_ptr<QtMainDialog> Fresh() {
        // A new dialog starts with its own flags and ticks, so one row's clicks cannot carry over
        // into the next.
        return std::make_unique<QtMainDialog>(startup, device);
    }
};

TEST_F(OptionControls, ClickSequencesKeepFlagsAndControlsInStep) {
    struct Step {
        int click;
        bool legacy, chip, system;
        std::vector<bool> rows;
    };
    // Rows are indexed by slot from 0, so kSlotEnable[1] is the box called slot 2. Ticking chip
    // erase turns on system data and all five slots, but unticking it clears only its own flag:
    // {1, 0, 1, 1, 1} stays as it was. Restore SDK changes the legacy flag alone.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } sequences[] = {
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
    for (const auto& sequence : sequences) {
        const auto dialog = Fresh();
        for (const Step& step : sequence.steps) {
            // Qt ignores click() on a disabled button, so a step aimed at an unusable box would
            // leave the flags unchanged.
            dialog->controlAs<QAbstractButton>(step.click)->click();
            const JobOptions& job = dialog->options();
            const std::string where =
                std::string(sequence.name) + ", click " + std::to_string(step.click);
            EXPECT_EQ(job.legacySdkMode, step.legacy) << where;
            EXPECT_EQ(job.chipErase, step.chip) << where;
            EXPECT_EQ(job.writeSystemData, step.system) << where;
            for (int slot = 0; slot < kSlotCount; ++slot) {
                EXPECT_EQ(job.slotEnabled[slot], step.rows[slot]) << where << " slot " << slot;
            }
            ExpectConsistent(*dialog, where);
        }
    }
}

TEST_F(OptionControls, RestoreSdkTickedAndUntickedChangesNoMarkOrText) {
    Click(ctl::kSlotEnable[2]);
    Click(ctl::kSystemData);
    get<QLineEdit>(ctl::kSlotFile[2])->setText("/img/cramfs.bin");
    // Differs from the slot's default address, so a reset to defaults would show up at the end.
    get<QLineEdit>(ctl::kSlotAddress[2])->setText("00800000");
    Click(ctl::kRestoreSdk);
    // The box is disabled by now but must keep its mark, since the flag behind it decides what
    // becomes usable again.
    EXPECT_TRUE(Checked(dialog(), ctl::kSlotEnable[2]));
    EXPECT_TRUE(Checked(dialog(), ctl::kSystemData));
    ExpectConsistent(dialog(), "ticked");
    Click(ctl::kRestoreSdk);
    ExpectConsistent(dialog(), "unticked");
    EXPECT_EQ(get<QLineEdit>(ctl::kSlotFile[2])->text(), "/img/cramfs.bin");
    EXPECT_EQ(get<QLineEdit>(ctl::kSlotAddress[2])->text(), "00800000");
}

TEST_F(OptionControls, LockDisablesAllButTheDisplayAndUnlockRestoresTheRules) {
    const std::vector<std::vector<int>> modes = {
        {},
        {ctl::kChipErase, ctl::kSlotEnable[1]},
        {ctl::kSlotEnable[0], ctl::kSystemData},
        {ctl::kSlotEnable[4], ctl::kRestoreSdk},
    };
    for (const auto& clicks : modes) {
        const auto dialog = Fresh();
        for (int id : clicks) {
            dialog->controlAs<QAbstractButton>(id)->click();
        }
        dialog->LockControls();
        for (int id : AllControls()) {
            const bool display = id == ctl::kStatus || id == ctl::kProgress;
            EXPECT_EQ(dialog->control(id)->isEnabled(), display) << "locked: " << id;
        }
        // Unlocking has to work from the flags, not enable everything: after chip erase and a
        // click on slot 2, that slot's address, file and browse controls stay disabled, and so
        // does system data.
        dialog->UnlockControls();
        dialog->UnlockControls();  // harmless twice
        ExpectConsistent(*dialog, "unlocked after " + std::to_string(clicks.size()) + " clicks");
    }
}

}  // namespace
}  // namespace veldmark::ui

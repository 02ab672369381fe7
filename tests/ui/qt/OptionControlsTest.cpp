// The option and slot boxes: the flags they set and the controls they leave usable, checked
// after every click against the rules the operator relies on.
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <set>
#include <vector>

#include "res/DialogTemplates.h"
#include "tests/ui/dialog/ExpectedControls.h"
#include "tests/ui/qt/DialogFixture.h"

namespace veldmark::ui {
namespace {

namespace ctl = res::ctl;

// Checks the dialog's flags, check marks and enabled controls against one another after clicks.
// The helpers read a dialog into plain values, the ids of its enabled controls and the state of a
// box, and ExpectConsistent compares these with what ExpectedEnabled derives from the dialog's own
// flags. The tests feed it click sequences, a tick and untick of the restore option, and a lock
// followed by an unlock. Table cases each get a new dialog, so no tick carries over from one to
// the next.
std::vector<int> AllControls() {
    std::vector<int> ids;
    for (const res::ControlTemplate& control : res::kMainDialog.controls) {
        ids.push_back(control.id);
    }
    return ids;
}

using test::ExpectedEnabled;

// A set, so the comparison with the expected ids does not depend on template order.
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
    // The expectation comes from the dialog's own flags, so this shows only that flags and
    // controls agree. Whether the flags are the right ones is for ExpectFlags to tell.
    const JobOptions& job = dialog.options();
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
        return std::make_unique<QtMainDialog>(startup, device);
    }
};

TEST_F(OptionControls, ClickSequencesKeepFlagsAndControlsInStep) {
    for (const test::ClickSequence& sequence : test::ClickSequences()) {
        const auto dialog = Fresh();
        for (const test::ClickStep& step : sequence.steps) {
            // The common button base lets a step name any kind of button. As with the mouse,
            // click() does nothing on a disabled one.
            dialog->controlAs<QAbstractButton>(step.click)->click();
            const std::string where =
                std::string(sequence.name) + ", click " + std::to_string(step.click);
            // Checked after each click and not just at the end, so a wrong state that a later
            // click would hide still fails, with the sequence and click named.
            test::ExpectFlags(dialog->options(), step, where);
            ExpectConsistent(*dialog, where);
        }
    }
}

TEST_F(OptionControls, RestoreSdkTickedAndUntickedChangesNoMarkOrText) {
    Click(ctl::kSlotEnable[2]);
    Click(ctl::kSystemData);
    get<QLineEdit>(ctl::kSlotFile[2])->setText("/img/cramfs.bin");
    get<QLineEdit>(ctl::kSlotAddress[2])->setText("00800000");
    // The restore option may change which controls are usable, but the marks and texts set above
    // have to survive both clicks.
    Click(ctl::kRestoreSdk);
    EXPECT_TRUE(Checked(dialog(), ctl::kSlotEnable[2]));
    EXPECT_TRUE(Checked(dialog(), ctl::kSystemData));
    ExpectConsistent(dialog(), "ticked");
    Click(ctl::kRestoreSdk);
    ExpectConsistent(dialog(), "unticked");
    EXPECT_EQ(get<QLineEdit>(ctl::kSlotFile[2])->text(), "/img/cramfs.bin");
    EXPECT_EQ(get<QLineEdit>(ctl::kSlotAddress[2])->text(), "00800000");
}

TEST_F(OptionControls, LockDisablesAllButTheDisplayAndUnlockRestoresTheRules) {
    for (const auto& clicks : test::LockModes()) {
        const auto dialog = Fresh();
        for (int id : clicks) {
            dialog->controlAs<QAbstractButton>(id)->click();
        }
        dialog->LockControls();
        for (int id : AllControls()) {
            // The status line and the progress bar stay enabled under the lock, as they show the
            // job while it runs.
            const bool display = id == ctl::kStatus || id == ctl::kProgress;
            EXPECT_EQ(dialog->control(id)->isEnabled(), display) << "locked: " << id;
        }
        dialog->UnlockControls();
        dialog->UnlockControls();  // harmless twice
        // Unlocking goes back to the rules and does not simply enable everything: an unticked
        // slot's address field must come back disabled.
        ExpectConsistent(*dialog, "unlocked after " + std::to_string(clicks.size()) + " clicks");
    }
}

}  // namespace
}  // namespace veldmark::ui

// The option boxes, the slot boxes and the browse buttons: the job's flags and which controls
// they leave usable.
#include <QCheckBox>
#include <QLineEdit>

#include "res/DialogTemplates.h"
#include "ui/ImageFileDialog.h"
#include "ui/VeldmarkDlg.h"

namespace veldmark::ui {

namespace ctl = res::ctl;

// The flags in options_ lead and the screen follows, so a handler changes slotEnabled first and
// then calls this. Calling it in SDK restore mode would re-enable the rows of ticked slots.
void VeldmarkDlg::SyncSlotRows() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const bool enabled = options_.slotEnabled[slot];
        controlAs<QCheckBox>(ctl::kSlotEnable[slot])->setChecked(enabled);
        SetEnabled(ctl::kSlotAddress[slot], enabled);
        SetEnabled(ctl::kSlotFile[slot], enabled);
        SetEnabled(ctl::kSlotBrowse[slot], enabled);
    }
}

// Box 1002, the slot boxes, the headings and the slot labels: usable outside SDK restore mode.
void VeldmarkDlg::SetOptionControlsEnabled(bool enabled) {
    // The system-data box and the rows' address, file and browse controls are left to the callers,
    // because those also depend on chipErase and on each slot's flag.
    SetEnabled(ctl::kChipErase, enabled);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        SetEnabled(ctl::kSlotEnable[slot], enabled);
        SetEnabled(ctl::kSlotLabel[slot], enabled);
    }
    SetEnabled(ctl::kAddressHeading, enabled);
    SetEnabled(ctl::kFileHeading, enabled);
}

// Ticking disables the option controls but keeps their flags, so unticking can rebuild the former
// screen from options_.
void VeldmarkDlg::OnRestoreSdkClicked() {
    if (IsTicked(ctl::kRestoreSdk)) {
        options_.legacySdkMode = true;
        SetOptionControlsEnabled(false);
        SetEnabled(ctl::kSystemData, false);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            SetEnabled(ctl::kSlotAddress[slot], false);
            SetEnabled(ctl::kSlotFile[slot], false);
            SetEnabled(ctl::kSlotBrowse[slot], false);
        }
        return;
    }
    options_.legacySdkMode = false;
    SetOptionControlsEnabled(true);
    // With chipErase still set from before, this box stays disabled.
    SetEnabled(ctl::kSystemData, !options_.chipErase);
    SyncSlotRows();
}

// Ticking turns system data and every slot on, while the slot boxes stay usable, so a slot can be
// unticked again afterwards.
void VeldmarkDlg::OnChipEraseClicked() {
    if (!IsTicked(ctl::kChipErase)) {
        // Box 1003 keeps its check mark and the slots keep theirs.
        options_.chipErase = false;
        SetEnabled(ctl::kSystemData, true);
        return;
    }
    options_.chipErase = true;
    SetEnabled(ctl::kSystemData, false);
    // setChecked does not emit clicked, so OnSystemDataClicked does not run and the flag is set by
    // hand.
    controlAs<QCheckBox>(ctl::kSystemData)->setChecked(true);
    options_.writeSystemData = true;
    options_.slotEnabled.fill(true);
    SyncSlotRows();
}

void VeldmarkDlg::OnSystemDataClicked() {
    options_.writeSystemData = IsTicked(ctl::kSystemData);
}

void VeldmarkDlg::OnSlotEnableClicked(int slot) {
    options_.slotEnabled[slot] = IsTicked(ctl::kSlotEnable[slot]);
    SyncSlotRows();
}

void VeldmarkDlg::OnBrowseClicked(int slot) {
    // Cancelling leaves the name already in the field.
    if (const auto path = ChooseImageFile(this)) {
        controlAs<QLineEdit>(ctl::kSlotFile[slot])->setText(*path);
    }
}

}  // namespace veldmark::ui

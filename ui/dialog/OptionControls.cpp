// The option boxes, the slot boxes and the browse buttons: the job's flags and which controls
// they leave usable.
#include "res/DialogTemplates.h"
#include "ui/dialog/DialogWindow.h"
#include "ui/dialog/VeldmarkDlg.h"

namespace veldmark::ui {

namespace ctl = res::ctl;

// Copies slotEnabled to the window, so the flags must be up to date before the call. It does not
// look at legacySdkMode: called in that mode, it would make the rows of ticked slots usable again.
void VeldmarkDlg::SyncSlotRows() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const bool enabled = options_.slotEnabled[slot];
        window_.SetTicked(ctl::kSlotEnable[slot], enabled);
        window_.SetEnabled(ctl::kSlotAddress[slot], enabled);
        window_.SetEnabled(ctl::kSlotFile[slot], enabled);
        window_.SetEnabled(ctl::kSlotBrowse[slot], enabled);
    }
}

// Box 1002, the slot boxes, the headings and the slot labels: usable outside SDK restore mode.
void VeldmarkDlg::SetOptionControlsEnabled(bool enabled) {
    // Callers settle the system-data box and the rows' address, file and browse controls
    // themselves, as those hang on further flags.
    window_.SetEnabled(ctl::kChipErase, enabled);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        window_.SetEnabled(ctl::kSlotEnable[slot], enabled);
        window_.SetEnabled(ctl::kSlotLabel[slot], enabled);
    }
    window_.SetEnabled(ctl::kAddressHeading, enabled);
    window_.SetEnabled(ctl::kFileHeading, enabled);
}

// Entering the mode disables controls without clearing chipErase, writeSystemData or the slot
// flags, so leaving it brings the earlier choices back.
void VeldmarkDlg::OnRestoreSdkClicked() {
    if (window_.IsTicked(ctl::kRestoreSdk)) {
        options_.legacySdkMode = true;
        SetOptionControlsEnabled(false);
        window_.SetEnabled(ctl::kSystemData, false);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            window_.SetEnabled(ctl::kSlotAddress[slot], false);
            window_.SetEnabled(ctl::kSlotFile[slot], false);
            window_.SetEnabled(ctl::kSlotBrowse[slot], false);
        }
        return;
    }
    options_.legacySdkMode = false;
    SetOptionControlsEnabled(true);
    // Usable unless chipErase is set, the same rule as in UnlockControls.
    window_.SetEnabled(ctl::kSystemData, !options_.chipErase);
    SyncSlotRows();
}

// Ticking overrides the system-data choice and all slot flags; unticking does not bring the
// earlier values back.
void VeldmarkDlg::OnChipEraseClicked() {
    if (!window_.IsTicked(ctl::kChipErase)) {
        // Box 1003 keeps its check mark and the slots keep theirs.
        options_.chipErase = false;
        window_.SetEnabled(ctl::kSystemData, true);
        return;
    }
    options_.chipErase = true;
    window_.SetEnabled(ctl::kSystemData, false);
    window_.SetTicked(ctl::kSystemData, true);
    // Set along with the tick, so that flag and box agree without relying on a click event.
    options_.writeSystemData = true;
    options_.slotEnabled.fill(true);
    SyncSlotRows();
}

void VeldmarkDlg::OnSystemDataClicked() {
    options_.writeSystemData = window_.IsTicked(ctl::kSystemData);
}

// The sync afterwards makes the row's fields usable or not to match the new tick.
void VeldmarkDlg::OnSlotEnableClicked(int slot) {
    options_.slotEnabled[slot] = window_.IsTicked(ctl::kSlotEnable[slot]);
    SyncSlotRows();
}

void VeldmarkDlg::OnBrowseClicked(int slot) {
    // No path means the operator cancelled, and the field keeps its text.
    if (const auto path = window_.ChooseImageFile()) {
        window_.SetText(ctl::kSlotFile[slot], *path);
    }
}

}  // namespace veldmark::ui

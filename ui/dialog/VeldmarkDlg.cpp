#include "ui/dialog/VeldmarkDlg.h"

#include <algorithm>

#include "platform/Paths.h"
#include "res/DialogTemplates.h"
#include "res/StringTable.h"
#include "ui/dialog/DialogWindow.h"
#include "ui/settings/SettingsFile.h"

#ifndef VELDMARK_VERSION
// Used when the build defines no version; the job record settings then carry "0".
#define VELDMARK_VERSION "0"
#endif

namespace veldmark::ui {

namespace ctl = res::ctl;

namespace {

// The environment names the store and station first (for this run), then the settings file.
StationStore OpenWindowStore(const std::optional<std::string>& settingsPath) {
    const StoreChoice stored = settingsPath ? ReadStoreChoice(*settingsPath) : StoreChoice{};
    const auto url = platform::GetEnv("VELDMARK_STORE");
    const auto station = platform::GetEnv("VELDMARK_STATION");
    // The window runs jobs: a line's store login of another role refuses them, saying so.
    return OpenStationStore(url ? url : stored.url, station ? station : stored.station,
                            DefaultJobRecordPath(), store::StoreAccess::ReadWrite,
                            {"veldmark", RoleNeed{store::StoreRole::Station, "the window's job"}});
}

}  // namespace

// The initialisers depend on the declaration order in the class: settingsPath_ before store_,
// which reads it, and both store_ and display_ before session_. startup and window are held by
// reference and must outlive the dialog.
VeldmarkDlg::VeldmarkDlg(const StartupFindings& startup, device::DeviceLibrary& device,
                         DialogWindow& window)
    : startup_(startup),
      window_(window),
      settingsPath_(BuildSettingsPath()),
      store_(OpenWindowStore(settingsPath_)),
      session_(device, display_, std::string(startup.sdkPath.data()), [this] {
          JobRecordSettings record{
              "veldmark", VELDMARK_VERSION, "",
              [this](std::int32_t, const std::string& path, const std::string&) {
                  ShowError(display_, ids::kJobRecordFailed, path);
              },
              store_.settings};
          // OpenWindowStore knows no dialog, so the store's failure callback is added here, where
          // it can reach the display.
          record.store.onFailure = [this](std::int32_t, const std::string& name,
                                          const std::string&) {
              ShowError(display_, ids::kJobStoreFailed, name);
          };
          return record;
      }()) {}

// Meant to run once: the board entries are appended, so a second call would list each board twice.
void VeldmarkDlg::OnInitDialog() {
    for (const std::int32_t board : startup_.boards()) {
        window_.AddListEntry(ctl::kBoardList, res::Format(ids::kBoardNumberEntry, board));
    }
    window_.SelectListEntry(ctl::kBoardList, 0);

    options_ = JobOptions{};
    window_.SetTicked(ctl::kChipErase, false);
    window_.SetTicked(ctl::kSystemData, false);
    SyncSlotRows();

    for (int slot = 0; slot < kSlotCount; ++slot) {
        window_.SetText(ctl::kSlotAddress[slot], kImageSlots[slot].defaultAddress);
        window_.SetText(ctl::kSlotFile[slot], "");
    }
    // Stored values replace the defaults set above; without a settings path those defaults stand.
    if (settingsPath_) {
        const OptionSettings stored = ReadOptionSettings(*settingsPath_);
        options_.verifyAfterWrite = stored.verify;
        options_.skipUnchanged = stored.skipUnchanged;
        const SlotFileNames names = ReadSettings(*settingsPath_);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            window_.SetText(ctl::kSlotFile[slot], names[slot]);
        }
    }
    window_.SetBarPosition(ctl::kProgress, 0);
    window_.Focus(ctl::kExecute);
}

void VeldmarkDlg::OnExecute() {
    // Enter reaches the default button's command even while a job has it disabled.
    if (!window_.IsEnabled(ctl::kExecute)) {
        return;
    }
    ExecuteRequest request;
    request.options = options_;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        request.addressTexts[slot] = window_.Text(ctl::kSlotAddress[slot]);
        request.fileTexts[slot] = window_.Text(ctl::kSlotFile[slot]);
    }
    // The index counts entries in the order of startup_.boards(), the same list passed to Execute,
    // so both must stay in step.
    request.selectedBoard = window_.SelectedListEntry(ctl::kBoardList);
    session_.Execute(request, startup_.boards());
}

void VeldmarkDlg::OnCancel() {
    // A running job disables the exit button: then nothing closes the dialog.
    if (!window_.IsEnabled(ctl::kExit)) {
        return;
    }
    // The texts are read before EndDialog, while the dialog is still open. Without a settings path
    // the names are dropped and the dialog still ends.
    if (settingsPath_) {
        SlotFileNames names;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            names[slot] = window_.Text(ctl::kSlotFile[slot]);
        }
        WriteSettings(*settingsPath_, names);
    }
    window_.EndDialog();
}

bool VeldmarkDlg::MenuOptionsChangeable() const {
    return window_.IsEnabled(ctl::kExecute);
}

// Checks for a running job itself, so a window that calls it at the wrong time changes neither
// options_ nor the file.
void VeldmarkDlg::SetMenuOption(bool JobOptions::*option, bool on) {
    if (!MenuOptionsChangeable()) {
        return;
    }
    // Takes effect for the next job even when there is no settings file to keep it.
    options_.*option = on;
    if (settingsPath_) {
        WriteOptionSettings(*settingsPath_, {options_.verifyAfterWrite, options_.skipUnchanged});
    }
}

void VeldmarkDlg::ShowStatus(const std::string& text) {
    window_.SetText(ctl::kStatus, text);
}

void VeldmarkDlg::ShowProgress(int position) {
    // The bar's range stays 0 to 100: a position above it shows a full bar.
    window_.SetBarPosition(ctl::kProgress, std::clamp(position, 0, 100));
}

// Saves no earlier states, because UnlockControls derives them from options_.
void VeldmarkDlg::LockControls() {
    for (int id : {ctl::kBoardLabel, ctl::kBoardList, ctl::kRestoreSdk, ctl::kChipErase,
                   ctl::kSystemData, ctl::kAddressHeading, ctl::kFileHeading}) {
        window_.SetEnabled(id, false);
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        for (int id : {ctl::kSlotLabel[slot], ctl::kSlotEnable[slot], ctl::kSlotAddress[slot],
                       ctl::kSlotFile[slot], ctl::kSlotBrowse[slot]}) {
            window_.SetEnabled(id, false);
        }
    }
    window_.SetEnabled(ctl::kExecute, false);
    window_.SetEnabled(ctl::kExit, false);
}

void VeldmarkDlg::UnlockControls() {
    window_.SetEnabled(ctl::kBoardLabel, true);
    window_.SetEnabled(ctl::kBoardList, true);
    window_.SetEnabled(ctl::kRestoreSdk, true);
    // In SDK restore mode the option controls and slot rows stay disabled. With chipErase set, the
    // slot rows come back but the system-data box does not.
    if (!options_.legacySdkMode) {
        SetOptionControlsEnabled(true);
        if (!options_.chipErase) {
            window_.SetEnabled(ctl::kSystemData, true);
        }
        SyncSlotRows();
    }
    window_.SetEnabled(ctl::kExecute, true);
    window_.SetEnabled(ctl::kExit, true);
}

}  // namespace veldmark::ui

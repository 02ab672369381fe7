// The main dialog, toolkit-free: the operator's only working window as its rules see it. Its
// boxes and fields make the execute request of a job session; the session's job shows on its
// status line and progress bar through the dialog's display. A window (Qt or Win32) shows it
// and hands it its controls' events; the dialog answers through the window's controls.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "res/StringIds.h"
#include "session/ExecuteCommand.h"
#include "session/JobSession.h"
#include "session/Startup.h"
#include "session/StationStore.h"
#include "ui/dialog/DialogDisplay.h"

namespace veldmark::ui {

class DialogWindow;

// The job options beyond the template, offered as checkable menu items above the About item.
struct MenuOption {
    int text;  // string id
    bool JobOptions::*option;
};
inline constexpr std::array<MenuOption, 2> kMenuOptions = {{
    {ids::kVerifyMenuItem, &JobOptions::verifyAfterWrite},
    {ids::kSkipUnchangedMenuItem, &JobOptions::skipUnchanged},
}};

class VeldmarkDlg {
  public:
    // No control is touched before OnInitDialog.
    VeldmarkDlg(const StartupFindings& startup, device::DeviceLibrary& device,
                DialogWindow& window);
    VeldmarkDlg(const VeldmarkDlg&) = delete;
    VeldmarkDlg& operator=(const VeldmarkDlg&) = delete;

    // Once the window's controls exist: boards, options, default addresses, stored file names.
    void OnInitDialog();

    // The controls' clicks.
    void OnRestoreSdkClicked();
    void OnChipEraseClicked();
    void OnSystemDataClicked();
    void OnSlotEnableClicked(int slot);
    void OnBrowseClicked(int slot);
    void OnExecute();
    // The exit button, Esc and the window's close command: refused while the exit button is
    // disabled (a job runs); otherwise the file names are stored and the dialog ends.
    void OnCancel();

    // The menu's job options: changeable only between jobs (the job took them when it started).
    bool MenuOptionsChangeable() const;
    void SetMenuOption(bool JobOptions::*option, bool on);

    // The display's work, on the dialog's thread only.
    void ShowStatus(const std::string& text);
    void ShowProgress(int position);
    void LockControls();
    void UnlockControls();

    // The boxes' ticks as the option rules keep them.
    const JobOptions& options() const { return options_; }
    // The last job's state; read only between jobs.
    const FlashJob& job() const { return session_.job(); }
    // What the engine drives, from the worker thread too.
    JobDisplay& display() { return display_; }
    const std::optional<std::string>& settingsPath() const { return settingsPath_; }

  private:
    void SyncSlotRows();
    void SetOptionControlsEnabled(bool enabled);

    const StartupFindings& startup_;
    DialogWindow& window_;
    JobOptions options_;
    DialogDisplay display_{*this, window_};
    std::optional<std::string> settingsPath_;
    // The record store: VELDMARK_STORE, else [Store] url in the settings file, else the
    // station's own file; opened before the session that records in it.
    StationStore store_;
    // Declared after the display: destroyed first, waiting for a job still running.
    JobSession session_;
};

}  // namespace veldmark::ui

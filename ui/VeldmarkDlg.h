// The main dialog: the operator's only working window. Its boxes and fields make the execute
// request of a job session; the session's job shows on its status line and progress bar
// through the dialog's display.
#pragma once

#include <QDialog>
#include <QIcon>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "flash/JobSession.h"
#include "job/ExecuteCommand.h"
#include "job/Startup.h"
#include "ui/DialogDisplay.h"
#include "ui/settings/SettingsFile.h"

class QCheckBox;
class QMenu;

namespace veldmark::ui {

class VeldmarkDlg : public QDialog {
    Q_OBJECT
  public:
    VeldmarkDlg(const StartupFindings& startup, device::DeviceLibrary& device,
                QWidget* parent = nullptr);
    ~VeldmarkDlg() override;

    QWidget* control(int id) const { return controls_.at(id); }
    template <typename T>
    T* controlAs(int id) const {
        return static_cast<T*>(control(id));
    }
    // The boxes' ticks as the option rules keep them.
    const JobOptions& options() const { return options_; }
    // The last job's state; read only between jobs.
    const FlashJob& job() const { return session_.job(); }
    // What the engine drives, from the worker thread too.
    JobDisplay& display() { return display_; }
    const std::optional<std::string>& settingsPath() const { return settingsPath_; }

    // The dialog's menu: the two job options beyond the template as checkable items, then the
    // About item (left out when its text is empty).
    std::unique_ptr<QMenu> CreateContextMenu();

    // The display's work, on the dialog's thread only.
    void ShowStatus(const QString& text);
    void ShowProgress(int position);
    void LockControls();
    void UnlockControls();

  protected:
    // Esc, the exit button and the window's close command all end in OnCancel.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    // Linux gives a program no system menu of its own: the About item lives here.
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void OnInitDialog();
    void OnCancel();
    void OnExecute();
    void ShowAbout();
    void SetOption(bool JobOptions::*option, bool on);
    void NameControlsForAccessibility();
    void ConnectHandlers();

    // The option and image-slot controls.
    void OnRestoreSdkClicked();
    void OnChipEraseClicked();
    void OnSystemDataClicked();
    void OnSlotEnableClicked(int slot);
    void OnBrowseClicked(int slot);
    void SyncSlotRows();
    void SetOptionControlsEnabled(bool enabled);

    bool IsTicked(int id) const;
    void SetEnabled(int id, bool enabled) const;

    const StartupFindings& startup_;
    std::map<int, QWidget*> controls_;
    JobOptions options_;
    DialogDisplay display_{*this};
    std::optional<std::string> settingsPath_;
    // Declared after the display: destroyed first, waiting for a job still running.
    JobSession session_;
    QIcon icon_;
};

}  // namespace veldmark::ui

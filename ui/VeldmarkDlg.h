// The main dialog: the operator's only working window. It shows the engine's job on its status
// line and progress bar (it is the engine's JobDisplay) and holds the job's state.
#pragma once

#include <QDialog>
#include <QIcon>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "job/FlashJob.h"
#include "job/JobContext.h"
#include "job/JobDisplay.h"

class QCheckBox;
class QMenu;

namespace veldmark {

class VeldmarkApp;

namespace ui {

class VeldmarkDlg : public QDialog, public JobDisplay {
    Q_OBJECT
  public:
    explicit VeldmarkDlg(const VeldmarkApp& app, QWidget* parent = nullptr);
    ~VeldmarkDlg() override;

    QWidget* control(int id) const { return controls_.at(id); }
    template <typename T>
    T* controlAs(int id) const {
        return static_cast<T*>(control(id));
    }
    const FlashJob& job() const { return job_; }
    const std::optional<std::string>& settingsPath() const { return settingsPath_; }

    // The dialog's menu with the About item; none when the item's text is empty.
    std::unique_ptr<QMenu> CreateContextMenu();

    // JobDisplay: callable from the worker thread too. Status and bar updates are queued; the
    // box, the question, lock and unlock return once the dialog's thread has carried them out,
    // after every update queued before them.
    void SetStatusText(const std::string& text) override;
    void SetProgressPosition(int position) override;
    void LockControls() override;
    void UnlockControls() override;
    void ShowErrorBox(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;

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
    bool StartWorker();
    void ShowAbout();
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
    template <typename Action>
    void OnDialogThread(Action action);
    template <typename Action>
    void PostToDialogThread(Action action);

    const VeldmarkApp& app_;
    std::map<int, QWidget*> controls_;
    FlashJob job_;
    SystemDataRecord systemData_{};
    JobContext context_;
    // The last job's worker; it has given the controls back before another job can start.
    std::thread worker_;
    std::optional<std::string> settingsPath_;
    QIcon icon_;
};

}  // namespace ui
}  // namespace veldmark

// The main dialog's Qt window (Linux): the template's widgets, the menu, the boxes and the file
// dialog. What the dialog decides lives in the toolkit-free dialog; this window shows it and
// hands it the widgets' events.
#pragma once

#include <QDialog>
#include <QIcon>
#include <map>
#include <memory>

#include "ui/dialog/DialogWindow.h"
#include "ui/dialog/VeldmarkDlg.h"

class QMenu;

namespace veldmark::ui {

class QtMainDialog : public QDialog, public DialogWindow {
    Q_OBJECT
  public:
    QtMainDialog(const StartupFindings& startup, device::DeviceLibrary& device,
                 QWidget* parent = nullptr);
    ~QtMainDialog() override;

    QWidget* control(int id) const { return controls_.at(id); }
    template <typename T>
    T* controlAs(int id) const {
        return static_cast<T*>(control(id));
    }
    VeldmarkDlg& dialog() { return dialog_; }
    const JobOptions& options() const { return dialog_.options(); }
    const FlashJob& job() const { return dialog_.job(); }
    JobDisplay& display() { return dialog_.display(); }
    void LockControls() { dialog_.LockControls(); }
    void UnlockControls() { dialog_.UnlockControls(); }

    // The dialog's menu: the job options beyond the template as checkable items, then the
    // About item (left out when its text is empty).
    std::unique_ptr<QMenu> CreateContextMenu();

    // DialogWindow.
    bool IsTicked(int id) const override;
    void SetTicked(int id, bool ticked) override;
    bool IsEnabled(int id) const override;
    void SetEnabled(int id, bool enabled) override;
    std::string Text(int id) const override;
    void SetText(int id, const std::string& text) override;
    void AddListEntry(int id, const std::string& text) override;
    void SelectListEntry(int id, int index) override;
    int SelectedListEntry(int id) const override;
    void SetBarPosition(int id, int position) override;
    void Focus(int id) override;
    void ShowErrorBox(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    std::optional<std::string> ChooseImageFile() override;
    void ShowAbout() override;
    void EndDialog() override;
    void SendToDialogThread(const std::function<void()>& action) override;
    void PostToDialogThread(std::function<void()> action) override;

  protected:
    // Esc, the exit button and the window's close command all end in OnCancel.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    // Linux gives a program no system menu of its own: the About item lives here.
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void NameControlsForAccessibility();
    void ConnectHandlers();

    std::map<int, QWidget*> controls_;
    QIcon icon_;
    // Declared last: destroyed first, waiting for a job still running while the widgets exist.
    VeldmarkDlg dialog_;
};

}  // namespace veldmark::ui

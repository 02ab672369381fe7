// The main dialog: the operator's only working window.
#pragma once

#include <QDialog>
#include <QIcon>
#include <map>
#include <memory>

#include "job/FlashJob.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;

namespace veldmark {

class VeldmarkApp;

namespace ui {

class VeldmarkDlg : public QDialog {
    Q_OBJECT
  public:
    explicit VeldmarkDlg(const VeldmarkApp& app, QWidget* parent = nullptr);

    QWidget* control(int id) const { return controls_.at(id); }
    template <typename T>
    T* controlAs(int id) const {
        return static_cast<T*>(control(id));
    }
    const FlashJob& job() const { return job_; }

    // The dialog's menu with the About item; none when the item's text is empty.
    std::unique_ptr<QMenu> CreateContextMenu();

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
    void SyncSlotRows();
    void NameControlsForAccessibility();

    QCheckBox* slotEnableBox(int slot) const;

    const VeldmarkApp& app_;
    std::map<int, QWidget*> controls_;
    FlashJob job_;
    QIcon icon_;
};

}  // namespace ui
}  // namespace veldmark

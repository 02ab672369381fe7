#include "ui/DialogDisplay.h"

#include <QMetaObject>
#include <QThread>

#include "ui/MessageBoxes.h"
#include "ui/VeldmarkDlg.h"

namespace veldmark::ui {

// From the worker the action runs on the dialog's thread and the worker waits for it, so the
// worker's calls arrive in order and a box holds the worker.
template <typename Action>
void DialogDisplay::OnDialogThread(Action action) {
    if (QThread::currentThread() == dialog_.thread()) {
        action();
    } else {
        QMetaObject::invokeMethod(&dialog_, action, Qt::BlockingQueuedConnection);
    }
}

// The status line and the bar do not hold the worker: their updates are queued, and the
// dialog's thread serves them in order, before any later box or unlock the worker asks for.
template <typename Action>
void DialogDisplay::PostToDialogThread(Action action) {
    if (QThread::currentThread() == dialog_.thread()) {
        action();
    } else {
        QMetaObject::invokeMethod(&dialog_, std::move(action), Qt::QueuedConnection);
    }
}

void DialogDisplay::SetStatusText(const std::string& text) {
    PostToDialogThread([this, shown = QString::fromStdString(text)] { dialog_.ShowStatus(shown); });
}

void DialogDisplay::SetProgressPosition(int position) {
    PostToDialogThread([this, position] { dialog_.ShowProgress(position); });
}

void DialogDisplay::LockControls() {
    OnDialogThread([this] { dialog_.LockControls(); });
}

void DialogDisplay::UnlockControls() {
    OnDialogThread([this] { dialog_.UnlockControls(); });
}

void DialogDisplay::ShowErrorBox(int /*id*/, const std::string& text) {
    OnDialogThread([this, &text] { ui::ShowErrorBox(&dialog_, QString::fromStdString(text)); });
}

bool DialogDisplay::AskYesNo(const std::string& text) {
    bool yes = false;
    OnDialogThread(
        [this, &text, &yes] { yes = ui::AskYesNo(&dialog_, QString::fromStdString(text)); });
    return yes;
}

}  // namespace veldmark::ui

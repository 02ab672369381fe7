// The status line, the progress bar, the locking of the controls and the message boxes, as the
// execute command and the worker drive them.
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QThread>
#include <algorithm>

#include "res/DialogTemplates.h"
#include "ui/MessageBoxes.h"
#include "ui/VeldmarkDlg.h"

namespace veldmark::ui {

namespace ctl = res::ctl;

// On the dialog's thread the action runs at once; from the worker it runs there and the worker
// waits for it, so the worker's calls arrive in order and a box holds the worker.
template <typename Action>
void VeldmarkDlg::OnDialogThread(Action action) {
    if (QThread::currentThread() == thread()) {
        action();
    } else {
        QMetaObject::invokeMethod(this, action, Qt::BlockingQueuedConnection);
    }
}

// The status line and the bar do not hold the worker: their updates are queued, and the
// dialog's thread serves them in order, before any later box or unlock the worker asks for.
template <typename Action>
void VeldmarkDlg::PostToDialogThread(Action action) {
    if (QThread::currentThread() == thread()) {
        action();
    } else {
        QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
    }
}

void VeldmarkDlg::SetStatusText(const std::string& text) {
    PostToDialogThread([this, shown = QString::fromStdString(text)] {
        controlAs<QLineEdit>(ctl::kStatus)->setText(shown);
    });
}

void VeldmarkDlg::SetProgressPosition(int position) {
    PostToDialogThread([this, position] {
        // The bar's range stays 0 to 100: a position above it shows a full bar.
        controlAs<QProgressBar>(ctl::kProgress)->setValue(std::clamp(position, 0, 100));
    });
}

void VeldmarkDlg::LockControls() {
    OnDialogThread([this] {
        for (int id : {ctl::kBoardLabel, ctl::kBoardList, ctl::kRestoreSdk, ctl::kChipErase,
                       ctl::kSystemData, ctl::kAddressHeading, ctl::kFileHeading}) {
            SetEnabled(id, false);
        }
        for (int slot = 0; slot < kSlotCount; ++slot) {
            for (int id : {ctl::kSlotLabel[slot], ctl::kSlotEnable[slot], ctl::kSlotAddress[slot],
                           ctl::kSlotFile[slot], ctl::kSlotBrowse[slot]}) {
                SetEnabled(id, false);
            }
        }
        SetEnabled(ctl::kExecute, false);
        SetEnabled(ctl::kExit, false);
    });
}

void VeldmarkDlg::UnlockControls() {
    OnDialogThread([this] {
        SetEnabled(ctl::kBoardLabel, true);
        SetEnabled(ctl::kBoardList, true);
        SetEnabled(ctl::kRestoreSdk, true);
        if (!job_.legacySdkMode) {
            SetOptionControlsEnabled(true);
            if (!job_.chipErase) {
                SetEnabled(ctl::kSystemData, true);
            }
            SyncSlotRows();
        }
        SetEnabled(ctl::kExecute, true);
        SetEnabled(ctl::kExit, true);
    });
}

void VeldmarkDlg::ShowErrorBox(const std::string& text) {
    OnDialogThread([this, &text] { ui::ShowErrorBox(this, QString::fromStdString(text)); });
}

bool VeldmarkDlg::AskYesNo(const std::string& text) {
    bool yes = false;
    OnDialogThread([this, &text, &yes] { yes = ui::AskYesNo(this, QString::fromStdString(text)); });
    return yes;
}

}  // namespace veldmark::ui

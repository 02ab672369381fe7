#include "ui/dialog/DialogDisplay.h"

#include "ui/dialog/DialogWindow.h"
#include "ui/dialog/VeldmarkDlg.h"

namespace veldmark::ui {

// The status line and the bar do not hold the worker; a box holds it until the operator
// answers, and the controls are locked or unlocked before the worker goes on.
void DialogDisplay::SetStatusText(const std::string& text) {
    window_.PostToDialogThread([this, text] { dialog_.ShowStatus(text); });
}

void DialogDisplay::SetProgressPosition(int position) {
    window_.PostToDialogThread([this, position] { dialog_.ShowProgress(position); });
}

void DialogDisplay::LockControls() {
    window_.SendToDialogThread([this] { dialog_.LockControls(); });
}

void DialogDisplay::UnlockControls() {
    window_.SendToDialogThread([this] { dialog_.UnlockControls(); });
}

void DialogDisplay::ShowErrorBox(int /*id*/, const std::string& text) {
    window_.SendToDialogThread([this, &text] { window_.ShowErrorBox(text); });
}

bool DialogDisplay::AskYesNo(const std::string& text) {
    bool yes = false;
    window_.SendToDialogThread([this, &text, &yes] { yes = window_.AskYesNo(text); });
    return yes;
}

}  // namespace veldmark::ui

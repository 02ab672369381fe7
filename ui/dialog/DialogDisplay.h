// The main dialog as the engine sees it: the job's display, callable from the worker thread.
#pragma once

#include "job/JobDisplay.h"

namespace veldmark::ui {

class DialogWindow;
class VeldmarkDlg;

// Status and bar updates are posted; the box, the question, lock and unlock return once the
// dialog's thread has carried them out, after every update posted before them.
class DialogDisplay final : public JobDisplay {
  public:
    DialogDisplay(VeldmarkDlg& dialog, DialogWindow& window) : dialog_(dialog), window_(window) {}

    void SetStatusText(const std::string& text) override;
    void SetProgressPosition(int position) override;
    void LockControls() override;
    void UnlockControls() override;
    void ShowErrorBox(int id, const std::string& text) override;
    bool AskYesNo(const std::string& text) override;

  private:
    VeldmarkDlg& dialog_;
    DialogWindow& window_;
};

}  // namespace veldmark::ui

// The main dialog as the engine sees it: the job's display, callable from the worker thread.
#pragma once

#include "job/JobDisplay.h"

namespace veldmark::ui {

class VeldmarkDlg;

// Status and bar updates are queued; the box, the question, lock and unlock return once the
// dialog's thread has carried them out, after every update queued before them. On the dialog's
// own thread every call runs at once.
class DialogDisplay final : public JobDisplay {
  public:
    explicit DialogDisplay(VeldmarkDlg& dialog) : dialog_(dialog) {}

    void SetStatusText(const std::string& text) override;
    void SetProgressPosition(int position) override;
    void LockControls() override;
    void UnlockControls() override;
    void ShowErrorBox(int id, const std::string& text) override;
    bool AskYesNo(const std::string& text) override;

  private:
    template <typename Action>
    void OnDialogThread(Action action);
    template <typename Action>
    void PostToDialogThread(Action action);

    VeldmarkDlg& dialog_;
};

}  // namespace veldmark::ui

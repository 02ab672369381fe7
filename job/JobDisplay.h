// The engine's only view of the window: the status line, the progress bar, the locking of the
// controls around a job, and the message boxes. Every call returns once the window has done it,
// so the calls of a job reach the window in the order they were made.
#pragma once

#include <string>

namespace veldmark {

class JobDisplay {
  public:
    virtual ~JobDisplay() = default;

    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetProgressPosition(int position) = 0;  // 0 to 100; above 100 shows a full bar
    virtual void LockControls() = 0;
    virtual void UnlockControls() = 0;
    // An error box (error icon, OK); returns when the operator has closed it.
    virtual void ShowErrorBox(const std::string& text) = 0;
    // The question box (question icon, Yes and No); true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
};

}  // namespace veldmark

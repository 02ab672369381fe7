// The engine's only view of a front end: the status line, the progress bar, the locking of the
// controls around a job, and the message boxes. Every call returns once the front end has done
// it, so the calls of a job reach it in the order they were made.
#pragma once

#include <string>

#include "res/StringTable.h"

namespace veldmark {

class JobDisplay {
  public:
    virtual ~JobDisplay() = default;

    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetProgressPosition(int position) = 0;  // 0 to 100; above 100 shows a full bar
    virtual void LockControls() = 0;
    virtual void UnlockControls() = 0;
    // An error box (error icon, OK) showing string id's text, formatted; returns when the
    // operator has closed it.
    virtual void ShowErrorBox(int id, const std::string& text) = 0;
    // The question box (question icon, Yes and No); true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // What is wrong, in words beside the next error box's own text (a path and why): shown by
    // a front end that has room for it; the windows show their boxes as they are.
    virtual void SetErrorReason(const std::string& /*reason*/) {}
};

// The error box of string id, its text formatted with args; with a reason when one is known.
template <typename... Args>
void ShowErrorWithReason(JobDisplay& display, const std::string& reason, int id,
                         const Args&... args) {
    display.SetErrorReason(reason);
    display.ShowErrorBox(id, res::Format(id, args...));
}

// The error box of string id, its text formatted with args.
template <typename... Args>
void ShowError(JobDisplay& display, int id, const Args&... args) {
    display.ShowErrorBox(id, res::Format(id, args...));
}

}  // namespace veldmark

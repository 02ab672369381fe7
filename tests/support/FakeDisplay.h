// A JobDisplay that records every call in order, for engine tests.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "job/JobDisplay.h"

namespace veldmark::test {

class FakeDisplay final : public JobDisplay {
  public:
    // Every call as one line: "status TEXT", "progress N", "lock", "unlock", "error TEXT",
    // "ask TEXT".
    std::vector<std::string> calls;
    std::string status;
    int progress = 0;
    bool locked = false;
    std::vector<std::string> errors;
    std::vector<int> errorIds;  // the string ids of the errors, in turn
    std::vector<std::string> questions;
    std::deque<bool> answers;  // answers to the questions in turn; Yes once they run out

    void SetStatusText(const std::string& text) override;
    void SetProgressPosition(int position) override;
    void LockControls() override;
    void UnlockControls() override;
    void ShowErrorBox(int id, const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
};

}  // namespace veldmark::test

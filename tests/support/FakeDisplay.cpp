/*
 * Each call leaves its latest value or state in a field and appends one line to the shared call
 * log, so a test can check both the outcome and the order of calls.
 */
#include "tests/support/FakeDisplay.h"

namespace veldmark::test {

void FakeDisplay::SetStatusText(const std::string& text) {
    status = text;
    calls.push_back("status " + text);
}

void FakeDisplay::SetProgressPosition(int position) {
    progress = position;
    calls.push_back("progress " + std::to_string(position));
}

void FakeDisplay::LockControls() {
    locked = true;
    calls.push_back("lock");
}

void FakeDisplay::UnlockControls() {
    locked = false;
    calls.push_back("unlock");
}

void FakeDisplay::ShowErrorBox(int id, const std::string& text) {
    errorIds.push_back(id);
    errors.push_back(text);
    calls.push_back("error " + text);
}

bool FakeDisplay::AskYesNo(const std::string& text) {
    questions.push_back(text);
    calls.push_back("ask " + text);
    // With answers holding just false, the first question gets No and the second gets Yes.
    if (answers.empty()) {
        return true;
    }
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

}  // namespace veldmark::test

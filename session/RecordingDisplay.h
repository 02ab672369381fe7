// A front end's display with the job's last status text and its messages kept for the record.
#pragma once

#include <string>
#include <vector>

#include "job/JobDisplay.h"
#include "session/JobRecord.h"

namespace veldmark {

// Passes each display call on to another display and keeps copies of the status text and error
// boxes on the way. The other display is held by reference, so it must outlive this one.
class RecordingDisplay final : public JobDisplay {
  public:
    explicit RecordingDisplay(JobDisplay& shown) : shown_(shown) {}

    void Clear() {
        status_.clear();
        errors_.clear();
    }
    const std::string& status() const { return status_; }
    const std::vector<ShownMessage>& errors() const { return errors_; }

    void SetStatusText(const std::string& text) override {
        status_ = text;
        shown_.SetStatusText(text);
    }
    void SetProgressPosition(int position) override { shown_.SetProgressPosition(position); }
    void LockControls() override { shown_.LockControls(); }
    void UnlockControls() override { shown_.UnlockControls(); }
    // A reason arrives before the box it belongs to, so it waits here until ShowErrorBox takes it.
    void SetErrorReason(const std::string& reason) override {
        reason_ = reason;
        shown_.SetErrorReason(reason);
    }
    void ShowErrorBox(int id, const std::string& text) override {
        errors_.push_back({id, text, reason_});
        // The reason belongs to one box only: without this, a later box with no reason would be
        // recorded with the old one.
        reason_.clear();
        shown_.ShowErrorBox(id, text);
    }
    bool AskYesNo(const std::string& text) override { return shown_.AskYesNo(text); }

  private:
    JobDisplay& shown_;
    std::string status_;
    std::string reason_;  // of the next error box
    std::vector<ShownMessage> errors_;
};

}  // namespace veldmark

// A window for the toolkit-free dialog made of plain state: each control's tick, enabled state,
// text and list, the boxes shown, and answers queued for the boxes and the file dialog. Calls
// from another thread run at once, one at a time.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "res/DialogTemplates.h"
#include "ui/dialog/DialogWindow.h"

namespace veldmark::test {

class FakeWindow final : public ui::DialogWindow {
  public:
    FakeWindow() {
        for (const res::ControlTemplate& control : res::kMainDialog.controls) {
            enabled[control.id] = true;
        }
    }

    std::map<int, bool> ticked;
    std::map<int, bool> enabled;
    std::map<int, std::string> texts;
    std::vector<std::string> listEntries;
    int selected = -1;
    int bar = -1;
    int focused = 0;
    std::vector<std::string> boxes;  // error boxes and questions, in order
    std::deque<bool> answers;        // for the questions; none left answers No
    std::deque<std::optional<std::string>> chosenFiles;
    int aboutShown = 0;
    bool ended = false;

    bool IsTicked(int id) const override { return Get(ticked, id); }
    void SetTicked(int id, bool on) override { ticked[id] = on; }
    bool IsEnabled(int id) const override { return Get(enabled, id); }
    void SetEnabled(int id, bool on) override { enabled[id] = on; }
    std::string Text(int id) const override {
        const auto found = texts.find(id);
        return found != texts.end() ? found->second : std::string();
    }
    void SetText(int id, const std::string& text) override { texts[id] = text; }
    void AddListEntry(int, const std::string& text) override { listEntries.push_back(text); }
    void SelectListEntry(int, int index) override { selected = index; }
    int SelectedListEntry(int) const override { return selected; }
    void SetBarPosition(int, int position) override { bar = position; }
    void Focus(int id) override { focused = id; }
    void ShowErrorBox(const std::string& text) override { boxes.push_back(text); }
    bool AskYesNo(const std::string& text) override {
        boxes.push_back(text);
        const bool yes = !answers.empty() && answers.front();
        if (!answers.empty()) {
            answers.pop_front();
        }
        return yes;
    }
    std::optional<std::string> ChooseImageFile() override {
        if (chosenFiles.empty()) {
            return std::nullopt;
        }
        auto chosen = chosenFiles.front();
        chosenFiles.pop_front();
        return chosen;
    }
    void ShowAbout() override { ++aboutShown; }
    void EndDialog() override { ended = true; }
    void SendToDialogThread(const std::function<void()>& action) override {
        const std::lock_guard lock(mutex_);
        action();
    }
    void PostToDialogThread(std::function<void()> action) override {
        const std::lock_guard lock(mutex_);
        action();
    }

    // A click on a box: its tick turns, then its handler runs, as a window delivers it.
    template <typename Handler>
    void ClickBox(int id, Handler handler) {
        ticked[id] = !IsTicked(id);
        handler();
    }
    // Waits, up to a few seconds, until done() holds between the worker's calls.
    template <typename Condition>
    bool WaitUntil(Condition done) {
        for (int tries = 0; tries < 1000; ++tries) {
            {
                const std::lock_guard lock(mutex_);
                if (done()) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::set<int> EnabledControls() const {
        std::set<int> on;
        for (const auto& [id, isOn] : enabled) {
            if (isOn) {
                on.insert(id);
            }
        }
        return on;
    }

  private:
    static bool Get(const std::map<int, bool>& values, int id) {
        const auto found = values.find(id);
        return found != values.end() && found->second;
    }
    std::recursive_mutex mutex_;
};

}  // namespace veldmark::test

// What the toolkit-free dialog needs from the window that shows it: its controls by template id
// (texts in UTF-8), its boxes, and a way onto its thread. The Qt window and the Win32 window
// each implement it over their own widgets.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace veldmark::ui {

class DialogControls {
  public:
    virtual ~DialogControls() = default;

    // A box counts as ticked when its state is anything but unchecked.
    virtual bool IsTicked(int id) const = 0;
    virtual void SetTicked(int id, bool ticked) = 0;
    virtual bool IsEnabled(int id) const = 0;
    virtual void SetEnabled(int id, bool enabled) = 0;
    virtual std::string Text(int id) const = 0;
    virtual void SetText(int id, const std::string& text) = 0;
    // The drop-down list: entries stay in the order added.
    virtual void AddListEntry(int id, const std::string& text) = 0;
    virtual void SelectListEntry(int id, int index) = 0;
    virtual int SelectedListEntry(int id) const = 0;
    // The bar's range is 0 to 100.
    virtual void SetBarPosition(int id, int position) = 0;
    virtual void Focus(int id) = 0;
};

class DialogWindow : public DialogControls {
  public:
    // The error box (error icon, OK) and the question (Yes, No), titled with the program's name.
    virtual void ShowErrorBox(const std::string& text) = 0;
    virtual bool AskYesNo(const std::string& text) = 0;
    // The file-open dialog of the browse buttons: the chosen file's full path, or nothing.
    virtual std::optional<std::string> ChooseImageFile() = 0;
    virtual void ShowAbout() = 0;
    // Ends the modal dialog with the cancel result.
    virtual void EndDialog() = 0;

    // Runs action on the dialog's thread and returns once it has run, after every action sent
    // or posted before it; on the dialog's own thread it runs at once.
    virtual void SendToDialogThread(const std::function<void()>& action) = 0;
    // Runs action on the dialog's thread in order with the others; it may return before.
    virtual void PostToDialogThread(std::function<void()> action) = 0;
};

}  // namespace veldmark::ui

// The main dialog's Win32 window (Windows): template 102 from the program's resources, its
// system menu, the message boxes and the file-open dialog. What the dialog decides lives in the
// toolkit-free dialog; this window shows it and hands it the controls' notifications.
#pragma once

#include <windows.h>

#include <string>

#include "ui/dialog/DialogWindow.h"
#include "ui/dialog/VeldmarkDlg.h"

namespace veldmark::ui {

// The system menu's commands beyond the system's own: their low four bits stay clear.
inline constexpr UINT kAboutCommand = 0x10;
inline constexpr UINT kVerifyCommand = 0x20;
inline constexpr UINT kSkipUnchangedCommand = 0x30;

class Win32MainDialog final : public DialogWindow {
  public:
    // title: the message boxes' caption, the program file's name without its extension.
    Win32MainDialog(const StartupFindings& startup, device::DeviceLibrary& device,
                    HINSTANCE instance, std::wstring title);
    Win32MainDialog(const Win32MainDialog&) = delete;
    Win32MainDialog& operator=(const Win32MainDialog&) = delete;

    // Runs the dialog modally until it ends.
    void Run();

    VeldmarkDlg& dialog() { return dialog_; }

    // DialogWindow.
    bool IsTicked(int id) const override;
    void SetTicked(int id, bool ticked) override;
    bool IsEnabled(int id) const override;
    void SetEnabled(int id, bool enabled) override;
    std::string Text(int id) const override;
    void SetText(int id, const std::string& text) override;
    void AddListEntry(int id, const std::string& text) override;
    void SelectListEntry(int id, int index) override;
    int SelectedListEntry(int id) const override;
    void SetBarPosition(int id, int position) override;
    void Focus(int id) override;
    void ShowErrorBox(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    std::optional<std::string> ChooseImageFile() override;
    void ShowAbout() override;
    void EndDialog() override;
    void SendToDialogThread(const std::function<void()>& action) override;
    void PostToDialogThread(std::function<void()> action) override;

  private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void OnCommand(int id);
    bool OnSysCommand(UINT command);
    void SyncSystemMenu();
    bool PaintMinimisedIcon();
    HWND Control(int id) const { return GetDlgItem(window_, id); }

    HINSTANCE instance_;
    std::wstring title_;
    HWND window_ = nullptr;
    HICON icon_;
    DWORD thread_;
    // Declared last: destroyed first, waiting for a job still running.
    VeldmarkDlg dialog_;
};

}  // namespace veldmark::ui

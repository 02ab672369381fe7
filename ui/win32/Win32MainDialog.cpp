/*
 * Puts the toolkit-free dialog on screen: window messages go in through DialogProc and Handle to
 * dialog_, and dialog_ works the controls back through the DialogWindow overrides. window_ links
 * the two; it is set on WM_INITDIALOG, before a control is touched, and holds while Run is
 * running. The thread that builds the object must also call Run, and work from other threads comes
 * over through SendToDialogThread. Text is UTF-8 towards dialog_ and UTF-16 towards Windows,
 * converted at this border.
 */
#include "ui/win32/Win32MainDialog.h"

#include <commctrl.h>

#include "platform/windows/Wide.h"
#include "res/DialogTemplates.h"
#include "ui/win32/Win32Boxes.h"

namespace veldmark::ui {

namespace ctl = res::ctl;
using platform::Utf8FromWide;
using platform::WideFromUtf8;

namespace {

// A worker's call into the window: lParam points to the action, run on the dialog's thread.
constexpr UINT kRunAction = WM_APP + 1;

// Ties a system menu command to one of the dialog's options. option.text is the string id of the
// menu text, and option.option a pointer to the member that holds the setting, so one loop serves
// them all.
struct SystemMenuOption {
    UINT command;
    const MenuOption& option;
};
// Paired by position: reordering kMenuOptions would make a command switch the other option.
const SystemMenuOption kSystemMenuOptions[] = {{kVerifyCommand, kMenuOptions[0]},
                                               {kSkipUnchangedCommand, kMenuOptions[1]}};

}  // namespace

// Notes the constructing thread as the dialog's own. The icon from LoadIconW is shared, so nothing
// here destroys it.
Win32MainDialog::Win32MainDialog(const StartupFindings& startup, device::DeviceLibrary& device,
                                 HINSTANCE instance, std::wstring title)
    : instance_(instance),
      title_(std::move(title)),
      icon_(LoadIconW(instance, MAKEINTRESOURCEW(res::kIconId))),
      thread_(GetCurrentThreadId()),
      dialog_(startup, device, *this) {}

void Win32MainDialog::Run() {
    DialogBoxParamW(instance_, MAKEINTRESOURCEW(res::kMainDialog.id), nullptr, DialogProc,
                    reinterpret_cast<LPARAM>(this));
    // The handle is dead by now, and Windows may give its value to another window.
    window_ = nullptr;
}

INT_PTR CALLBACK Win32MainDialog::DialogProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<Win32MainDialog*>(lParam)->window_ = window;
    }
    // Messages that come before WM_INITDIALOG find no pointer yet and get FALSE, the default
    // handling.
    auto* self = reinterpret_cast<Win32MainDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->Handle(message, wParam, lParam) : FALSE;
}

INT_PTR Win32MainDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            return FALSE;  // the dialog has put the focus on the execute button
        case WM_COMMAND:
            // BN_CLICKED is 0, as is the high word of the IDCANCEL that Esc sends, so such keys
            // pass here as clicks do.
            if (HIWORD(wParam) == BN_CLICKED) {
                OnCommand(LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        case WM_SYSCOMMAND:
            // Windows uses the low four bits of a system command itself; without the mask a
            // command might match no entry.
            return OnSysCommand(static_cast<UINT>(wParam & 0xFFF0)) ? TRUE : FALSE;
        case WM_INITMENUPOPUP:
            if (HIWORD(lParam) != 0) {  // the system menu
                SyncSystemMenu();
            }
            return FALSE;
        case WM_PAINT:
            return PaintMinimisedIcon() ? TRUE : FALSE;
        case WM_QUERYDRAGICON:
            return reinterpret_cast<INT_PTR>(icon_);
        case kRunAction:
            (*reinterpret_cast<const std::function<void()>*>(lParam))();
            return TRUE;
        default:
            return FALSE;
    }
}

void Win32MainDialog::OnInitDialog() {
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    // FALSE asks for this window's own copy of the menu, which can be changed without touching
    // other windows.
    if (HMENU menu = GetSystemMenu(window_, FALSE)) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        for (const SystemMenuOption& item : kSystemMenuOptions) {
            AppendMenuW(menu, MF_STRING, item.command,
                        LoadResourceString(instance_, item.option.text).c_str());
        }
        if (const std::wstring about = LoadResourceString(instance_, ids::kAboutMenuItem);
            !about.empty()) {
            AppendMenuW(menu, MF_STRING, kAboutCommand, about.c_str());
        }
    }
    dialog_.OnInitDialog();
    // Comes after dialog_ has set itself up, so the ticks show its options as they then stand.
    SyncSystemMenu();
}

void Win32MainDialog::OnCommand(int id) {
    if (id == ctl::kExecute) {
        dialog_.OnExecute();
    } else if (id == ctl::kExit) {  // the exit button, Esc and the close command
        dialog_.OnCancel();
    } else if (id == ctl::kRestoreSdk) {
        dialog_.OnRestoreSdkClicked();
    } else if (id == ctl::kChipErase) {
        dialog_.OnChipEraseClicked();
    } else if (id == ctl::kSystemData) {
        dialog_.OnSystemDataClicked();
    }
    // Slot controls are found by their place in the id tables; that index is the slot number
    // handed to dialog_.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (id == ctl::kSlotEnable[slot]) {
            dialog_.OnSlotEnableClicked(slot);
        } else if (id == ctl::kSlotBrowse[slot]) {
            dialog_.OnBrowseClicked(slot);
        }
    }
}

bool Win32MainDialog::OnSysCommand(UINT command) {
    if (command == kAboutCommand) {
        ShowAbout();
        return true;
    }
    for (const SystemMenuOption& item : kSystemMenuOptions) {
        if (command == item.command) {
            // Flips the setting held by dialog_, not the menu's tick; the tick is then set again
            // from it.
            dialog_.SetMenuOption(item.option.option, !(dialog_.options().*item.option.option));
            SyncSystemMenu();
            return true;
        }
    }
    return false;  // the system's own commands
}

void Win32MainDialog::SyncSystemMenu() {
    HMENU menu = GetSystemMenu(window_, FALSE);
    if (menu == nullptr) {
        return;
    }
    // Not while a job runs: the job took the options when it started.
    const UINT enabled = dialog_.MenuOptionsChangeable() ? MF_ENABLED : MF_GRAYED;
    for (const SystemMenuOption& item : kSystemMenuOptions) {
        const bool on = dialog_.options().*item.option.option;
        CheckMenuItem(menu, item.command, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
        EnableMenuItem(menu, item.command, MF_BYCOMMAND | enabled);
    }
}

// Minimised, the window shows its icon in the middle of its client area.
bool Win32MainDialog::PaintMinimisedIcon() {
    if (!IsIconic(window_)) {
        return false;
    }
    PAINTSTRUCT paint;
    // BeginPaint and EndPaint must pair on this path: they mark the area as painted, or WM_PAINT
    // would keep coming.
    HDC dc = BeginPaint(window_, &paint);
    SendMessageW(window_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(window_, &client);
    // Centred, with an odd pixel rounded up: a client 37 wide and an icon 32 wide give (37 - 32 +
    // 1) / 2 = 3.
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    DrawIcon(dc, x, y, icon_);
    EndPaint(window_, &paint);
    return true;
}

bool Win32MainDialog::IsTicked(int id) const {
    return IsDlgButtonChecked(window_, id) != BST_UNCHECKED;
}

void Win32MainDialog::SetTicked(int id, bool ticked) {
    CheckDlgButton(window_, id, ticked ? BST_CHECKED : BST_UNCHECKED);
}

bool Win32MainDialog::IsEnabled(int id) const {
    return IsWindowEnabled(Control(id)) != FALSE;
}

void Win32MainDialog::SetEnabled(int id, bool enabled) {
    EnableWindow(Control(id), enabled ? TRUE : FALSE);
}

std::string Win32MainDialog::Text(int id) const {
    HWND control = Control(id);
    // One more for the closing null. The length may be an overestimate, so the text is then cut to
    // what was really copied; an empty control gives an empty string.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return Utf8FromWide(text);
}

void Win32MainDialog::SetText(int id, const std::string& text) {
    SetWindowTextW(Control(id), WideFromUtf8(text).c_str());
}

void Win32MainDialog::AddListEntry(int id, const std::string& text) {
    SendMessageW(Control(id), CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(WideFromUtf8(text).c_str()));
}

void Win32MainDialog::SelectListEntry(int id, int index) {
    SendMessageW(Control(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int Win32MainDialog::SelectedListEntry(int id) const {
    return static_cast<int>(SendMessageW(Control(id), CB_GETCURSEL, 0, 0));
}

void Win32MainDialog::SetBarPosition(int id, int position) {
    SendMessageW(Control(id), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void Win32MainDialog::Focus(int id) {
    // As the dialog manager moves the focus: the default button follows.
    SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(id)), TRUE);
}

void Win32MainDialog::ShowErrorBox(const std::string& text) {
    MessageBoxW(window_, WideFromUtf8(text).c_str(), title_.c_str(), MB_OK | MB_ICONERROR);
}

bool Win32MainDialog::AskYesNo(const std::string& text) {
    return MessageBoxW(window_, WideFromUtf8(text).c_str(), title_.c_str(),
                       MB_YESNO | MB_ICONQUESTION) == IDYES;
}

std::optional<std::string> Win32MainDialog::ChooseImageFile() {
    if (const auto path = ChooseImageFileW(window_)) {
        return Utf8FromWide(*path);
    }
    return std::nullopt;
}

void Win32MainDialog::ShowAbout() {
    ShowAboutBox(instance_, window_);
}

// The dialog is marked to end, but the handler that called this still finishes before
// DialogBoxParamW returns to Run, which ignores the code.
void Win32MainDialog::EndDialog() {
    ::EndDialog(window_, IDCANCEL);
}

// The worker's calls reach the window as synchronous window messages: each returns once the
// dialog's thread has carried it out, so they arrive in order and a box holds the worker.
void Win32MainDialog::SendToDialogThread(const std::function<void()>& action) {
    if (GetCurrentThreadId() == thread_) {
        action();
    } else {
        // A pointer to the caller's action is enough, since SendMessageW returns after it has run.
        // The caller must hold no lock the dialog's thread may wait for, or both stand still.
        SendMessageW(window_, kRunAction, 0, reinterpret_cast<LPARAM>(&action));
    }
}

// Waits as SendToDialogThread does, so action outlives its run.
void Win32MainDialog::PostToDialogThread(std::function<void()> action) {
    SendToDialogThread(action);
}

}  // namespace veldmark::ui

// Veldmark's entry point on Windows: loads the board access library, checks the SDK
// installation and the attached boards, and runs the main dialog until the operator closes it.
#include <windows.h>

#include <commctrl.h>

#include <filesystem>

#include "platform/windows/Wide.h"
#include "ui/dialog/WindowStartup.h"
#include "ui/win32/Win32MainDialog.h"

namespace {

// Every message box carries the program file's name without its extension.
std::wstring ProgramName() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return std::filesystem::path(path).stem().wstring();
}

// Before any window exists: the box has no owner.
void ShowStartupBox(const std::wstring& title, const std::string& text) {
    MessageBoxW(nullptr, veldmark::platform::WideFromUtf8(text).c_str(), title.c_str(),
                MB_OK | MB_ICONERROR);
}

}  // namespace

int main() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    const std::wstring title = ProgramName();

    const veldmark::ui::WindowStartup started = veldmark::ui::StartWindow();
    if (!started.failureText.empty()) {
        ShowStartupBox(title, started.failureText);
        return started.exitStatus;
    }
    veldmark::ui::Win32MainDialog dialog(started.findings, *started.library,
                                         GetModuleHandleW(nullptr), title);
    dialog.Run();
    return 0;
}

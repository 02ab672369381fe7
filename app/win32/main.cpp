// Veldmark's entry point on Windows: loads the board access library, checks the SDK
// installation and the attached boards, and runs the main dialog until the operator closes it.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <filesystem>

#include "device/DeviceLibraryLoader.h"
#include "job/Startup.h"
#include "platform/windows/Wide.h"
#include "res/StringTable.h"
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

    veldmark::device::DeviceLibraryLoadError error;
    const auto library = veldmark::device::LoadDeviceLibrary(error);
    if (!library) {
        std::fprintf(stderr, "veldmark: %s\n", error.searched.c_str());
        ShowStartupBox(title, veldmark::LibraryLoadFailureText(error));
        return 1;
    }
    veldmark::StartupFindings startup;
    if (const int message = veldmark::CheckInstallationAndEnumerate(*library, startup);
        message != 0) {
        if (const std::string hint = veldmark::StartupFailureHint(message); !hint.empty()) {
            std::fprintf(stderr, "veldmark: %s\n", hint.c_str());
        }
        // Format, not LoadString: <windows.h> takes that name for its own.
        ShowStartupBox(title, veldmark::res::Format(message));
        return 0;
    }
    veldmark::ui::Win32MainDialog dialog(startup, *library, GetModuleHandleW(nullptr), title);
    dialog.Run();
    return 0;
}

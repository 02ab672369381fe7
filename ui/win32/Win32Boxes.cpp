/*
 * Shows the program's modal boxes and reads its string table through plain Win32 calls, keeping no
 * state between them. Each box runs its own message loop and returns to the caller once closed.
 * Texts stay UTF-16 here, and a cancelled choice or a string that cannot be loaded comes back as
 * an empty result.
 */
#include "ui/win32/Win32Boxes.h"

#include "res/DialogTemplates.h"

#ifndef VELDMARK_VERSION
#define VELDMARK_VERSION "0"
#endif

namespace veldmark::ui {

namespace {

INT_PTR CALLBACK AboutProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetDlgItemTextW(window, res::about::kVersionLine, L"Veldmark Version " VELDMARK_VERSION);
        return TRUE;
    }
    // Esc and the close button arrive as IDCANCEL, so both ids must end the box.
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(window, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void ShowAboutBox(HINSTANCE instance, HWND owner) {
    DialogBoxParamW(instance, MAKEINTRESOURCEW(res::kAboutDialog.id), owner, AboutProc, 0);
}

std::optional<std::wstring> ChooseImageFileW(HWND owner) {
    // Room for any path the system takes, not only MAX_PATH.
    std::wstring path(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    // The literal's own closing null is the second of the two that end the list.
    dialog.lpstrFilter = L"Absolute File (*.bin)\0*.bin\0all (*.*)\0*.*\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrDefExt = L"bin";
    dialog.Flags = OFN_HIDEREADONLY | OFN_CREATEPROMPT | OFN_EXPLORER;
    if (!GetOpenFileNameW(&dialog)) {
        return std::nullopt;
    }
    return std::wstring(path.c_str());
}

std::wstring LoadResourceString(HINSTANCE instance, int id) {
    const wchar_t* text = nullptr;
    // With no buffer, the length of the resource's own text and a pointer to it.
    const int length =
        LoadStringW(instance, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
    // The resource's text need not end in a null, so length must bound the copy.
    return length > 0 ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}

}  // namespace veldmark::ui

// The Win32 window's other boxes: the About box (template 100), the file-open dialog of the
// browse buttons, and the string table's texts from the program's resources.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace veldmark::ui {

void ShowAboutBox(HINSTANCE instance, HWND owner);

// The chosen file's full path, or nothing when the operator cancels. "Absolute File (*.bin)"
// first, then "all (*.*)"; a name typed without an extension gets ".bin"; a name that does not
// exist is asked about (the dialog creates no file).
std::optional<std::wstring> ChooseImageFileW(HWND owner);

// The resource string table's text of id; empty when it holds none.
std::wstring LoadResourceString(HINSTANCE instance, int id);

}  // namespace veldmark::ui

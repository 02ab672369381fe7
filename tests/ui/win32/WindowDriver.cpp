/*
 * Operates a dialog of another process purely through window handles and messages. Find polls that
 * process's visible dialogs until one has the wanted caption, and the driver then looks its
 * controls up by id on each call. Sent messages return only when the other process has handled
 * them, while posted ones return at once; anything that may open or end a modal box is therefore
 * posted. Boxes are found as the process's dialogs other than the driven one, through the same
 * enumeration that Find uses.
 */
#include "tests/ui/win32/WindowDriver.h"

#include <commctrl.h>

#include <filesystem>
#include <fstream>

#include "platform/windows/Wide.h"

namespace veldmark::test {

namespace {

using platform::Utf8FromWide;
using platform::WideFromUtf8;

// Carries the filter and the result through the single LPARAM that EnumWindows hands to its
// callback. A null except leaves nothing out, since an enumerated window is never null.
struct DialogSearch {
    DWORD process;
    HWND except;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectDialog(HWND window, LPARAM state) {
    auto* search = reinterpret_cast<DialogSearch*>(state);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // A longer class name is cut to 15 characters, which still cannot equal the six of "#32770".
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (owner == search->process && window != search->except && IsWindowVisible(window) &&
        std::wstring(name) == L"#32770") {
        search->found.push_back(window);
    }
    // FALSE would end the enumeration at this window.
    return TRUE;
}

// The process's dialogs (class "#32770") other than except, in the system's order.
std::vector<HWND> DialogsOf(DWORD process, HWND except) {
    DialogSearch search{process, except, {}};
    // EnumWindows returns only after the last callback, so a pointer to the local search stays
    // valid throughout.
    EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

// Sends WM_GETTEXT itself because GetWindowText does not fetch a control's text from another
// process. The buffer has one place more than the length for the terminator, and the resize drops
// it: "veldmark" needs 9 and ends as 8.
std::string WindowText(HWND window) {
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied = SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return Utf8FromWide(text);
}

std::optional<WindowDriver> WindowDriver::Find(DWORD process, const std::wstring& caption,
                                               int timeoutMs) {
    HWND found = nullptr;
    // The dialogs are listed afresh on each poll, so one that appears or gets its caption late is
    // still found. The result is judged by found, which stays null after a timeout.
    WaitFor(
        [&] {
            for (HWND dialog : DialogsOf(process, nullptr)) {
                if (WindowText(dialog) == Utf8FromWide(caption)) {
                    found = dialog;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    if (found == nullptr) {
        return std::nullopt;
    }
    return WindowDriver(found, process);
}

void WindowDriver::Click(int id) const {
    HWND control = Control(id);
    const WPARAM click = MAKEWPARAM(id, BN_CLICKED);
    // A box turns as a click would turn it, and the dialog has heard of it when this returns:
    // no box opens behind a check box. A push button's click is posted.
    if ((GetWindowLongW(control, GWL_STYLE) & 0xF) == BS_AUTOCHECKBOX) {
        const bool ticked = IsTicked(id);
        // BM_SETCHECK changes the mark without telling the dialog, so the BN_CLICKED notification
        // follows by hand. The mark comes first because the handler may read it.
        SendMessageW(control, BM_SETCHECK, ticked ? BST_UNCHECKED : BST_CHECKED, 0);
        SendMessageW(dialog_, WM_COMMAND, click, reinterpret_cast<LPARAM>(control));
    } else {
        PostMessageW(dialog_, WM_COMMAND, click, reinterpret_cast<LPARAM>(control));
    }
}

void WindowDriver::SendCommand(WPARAM command) const {
    PostMessageW(dialog_, WM_COMMAND, command, 0);
}

void WindowDriver::SetText(int id, const std::string& text) const {
    // The temporary wide string lives until SendMessageW has returned, by which time the control
    // has taken the text; a posted message would outlive it.
    SendMessageW(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(WideFromUtf8(text).c_str()));
}

std::string WindowDriver::Text(int id) const {
    return WindowText(Control(id));
}

bool WindowDriver::IsTicked(int id) const {
    // The indeterminate state of a three-state box counts as ticked too.
    return SendMessageW(Control(id), BM_GETCHECK, 0, 0) != BST_UNCHECKED;
}

bool WindowDriver::IsEnabled(int id) const {
    return IsWindowEnabled(Control(id)) != FALSE;
}

int WindowDriver::BarPosition(int id) const {
    return static_cast<int>(SendMessageW(Control(id), PBM_GETPOS, 0, 0));
}

std::vector<std::string> WindowDriver::ListEntries(int id) const {
    std::vector<std::string> entries;
    const auto count = SendMessageW(Control(id), CB_GETCOUNT, 0, 0);
    // CB_ERR is negative, so a failed count gives an empty list.
    for (LRESULT i = 0; i < count; ++i) {
        const auto length = SendMessageW(Control(id), CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(Control(id), CB_GETLBTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(length));
        entries.push_back(Utf8FromWide(text));
    }
    return entries;
}

std::optional<HWND> WindowDriver::WaitForBox(int timeoutMs) const {
    HWND box = nullptr;
    WaitFor(
        [&] {
            const auto dialogs = DialogsOf(process_, dialog_);
            // Assigned on each poll, so a box that has gone is not kept from an earlier one. With
            // several open, the first in the system's order is taken.
            box = dialogs.empty() ? nullptr : dialogs.front();
            return box != nullptr;
        },
        timeoutMs);
    if (box == nullptr) {
        return std::nullopt;
    }
    return box;
}

std::optional<WindowDriver::Box> WindowDriver::AnswerBox(int answer, int timeoutMs) const {
    const auto box = WaitForBox(timeoutMs);
    if (!box) {
        return std::nullopt;
    }
    // A message box's text is its static control 0xFFFF.
    Box shown{WindowText(*box), WindowText(GetDlgItem(*box, 0xFFFF))};
    // The title and text are read before this, as the box's windows are gone once it is answered.
    // Both waits get the full timeout, so with 20000 ms the call can take about 40 seconds.
    Answer(*box, answer, timeoutMs);
    return shown;
}

void WindowDriver::Answer(HWND box, int answer, int timeoutMs) {
    PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(answer), 0);
    // A box that is only hidden counts as gone. The result is dropped, so the caller is not told
    // of a timeout.
    WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, timeoutMs);
}

bool WindowDriver::SaveScreenshot(const std::wstring& file) const {
    RECT place;
    GetWindowRect(dialog_, &place);
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, picture);
    const bool copied =
        BitBlt(memory, 0, 0, width, height, screen, place.left, place.top, SRCCOPY) != FALSE;
    // GetDIBits needs a bitmap that is not selected into a device context, and so does
    // DeleteObject below.
    SelectObject(memory, old);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    // A positive height means rows stored from the bottom up.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // BMP rows are padded to a multiple of four bytes: a width of 101 gives 303 bytes of pixels
    // and a row of 304.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    std::vector<char> pixels(rowBytes * static_cast<std::size_t>(height));
    const bool read = GetDIBits(memory, picture, 0, static_cast<UINT>(height), pixels.data(),
                                reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS) == height;
    DeleteObject(picture);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // Checked only after the handles are released, so the failing path frees them too.
    if (!copied || !read) {
        return false;
    }
    BITMAPFILEHEADER fileHeader{};
    fileHeader.bfType = 0x4D42;  // "BM"
    // The pixels follow both headers directly, at 14 + 40 = 54 bytes.
    fileHeader.bfOffBits = sizeof fileHeader + sizeof header;
    fileHeader.bfSize = static_cast<DWORD>(fileHeader.bfOffBits + pixels.size());
    std::ofstream out(std::filesystem::path(file), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&fileHeader), sizeof fileHeader);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    // False as well when the file could not be opened, since the writes then fail on the stream.
    return static_cast<bool>(out);
}

}  // namespace veldmark::test

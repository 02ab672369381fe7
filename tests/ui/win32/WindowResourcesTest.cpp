// The Win32 window inside this process, on its resources linked into this program: the string
// table resource is the source table, template 102 is the template both windows share, and the
// system menu offers the job options and the About box (another process's system menu cannot
// be reached under Wine).
#include <gtest/gtest.h>

#include <windows.h>

#include <future>
#include <memory>
#include <thread>

#include "platform/windows/Wide.h"
#include "res/DialogTemplates.h"
#include "res/StringTable.h"
#include "tests/support/FakeDevice.h"
#include "tests/support/TempDir.h"
#include "tests/ui/win32/WindowDriver.h"
#include "ui/settings/SettingsFile.h"
#include "ui/win32/Win32Boxes.h"
#include "ui/win32/Win32MainDialog.h"

namespace veldmark::test {
namespace {

namespace ctl = res::ctl;
using platform::Utf8FromWide;

// Compares each entry of the source string table with the linked resource, then runs the real
// dialog on a second thread and questions it from the test thread with Win32 calls. The fixture
// gives it one fake board, number 4, and a state directory of its own, and closes it by a cancel
// command. Where a test posts a message, it polls for the effect, since the dialog's thread
// handles it later.
TEST(WindowResources, TheStringTableResourceIsTheSourceTable) {
    for (const auto& [id, text] : res::StringTableEntries()) {
        EXPECT_EQ(Utf8FromWide(ui::LoadResourceString(GetModuleHandleW(nullptr), id)), text) << id;
    }
}

// The window on a thread of its own, as its program runs it, on a fake board.
class InProcessWindow : public ::testing::Test {
  protected:
    InProcessWindow() {
        startup.boardNumbers[0] = 4;
        startup.boardCount = 1;
        // The dialog is built and run on one thread because a window's messages go to the thread
        // that created it. The findings are filled in before that thread starts to use them.
        running = std::async(std::launch::async, [this] {
            ui::Win32MainDialog dialog(startup, device, GetModuleHandleW(nullptr), L"tests");
            dialog.Run();
        });
        window = WindowDriver::Find(GetCurrentProcessId(), L"Veldmark");
    }
    ~InProcessWindow() override {
        if (window) {
            window->SendCommand(IDCANCEL);
        }
        // The other thread reaches startup and device through this, so it must finish before the
        // members are destroyed.
        running.wait();
    }

    // Declared before here and records, which take their paths from it, so it outlives both.
    TempDir dir;
    InDirectory here{dir.path()};
    ScopedEnv records{"LOCALAPPDATA", (dir / "state").string()};
    FakeDevice device;
    StartupFindings startup;
    std::future<void> running;
    std::optional<WindowDriver> window;
};

TEST_F(InProcessWindow, ControlsStandAsTheTemplateSays) {
    ASSERT_TRUE(window);
    HWND dialog = window->dialog();
    // Siblings come in Z order, which for a fresh dialog is the template's order, so one walk
    // checks both order and count.
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const res::ControlTemplate& control : res::kMainDialog.controls) {
        ASSERT_NE(child, nullptr) << "missing control " << control.id;
        EXPECT_EQ(GetDlgCtrlID(child), control.id) << "template order";
        const bool tabStop = (GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) != 0;
        EXPECT_EQ(tabStop, control.tabStop) << control.id;
        // As the dialog manager places a control: its place and its size, each in pixels.
        RECT expected{control.x, control.y, control.width, control.height};
        // Width and height are mapped on their own and added afterwards, because rounding differs
        // for a sum. With a horizontal base unit of 6, x 1 and width 1 each give 1.5, rounded to
        // 2, so the right edge is 4; mapping 2 units at once would give 3.
        MapDialogRect(dialog, &expected);
        expected.right += expected.left;
        expected.bottom += expected.top;
        RECT actual;
        GetWindowRect(child, &actual);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_EQ(actual.left, expected.left) << control.id;
        EXPECT_EQ(actual.top, expected.top) << control.id;
        EXPECT_EQ(actual.right, expected.right) << control.id;
        if (control.kind != res::ControlKind::DropDownList) {  // its height is the open list's
            EXPECT_EQ(actual.bottom, expected.bottom) << control.id;
        }
        if (control.kind != res::ControlKind::Edit && control.kind != res::ControlKind::Icon &&
            control.kind != res::ControlKind::DropDownList) {  // these show what start-up put there
            EXPECT_EQ(WindowText(child), control.text) << control.id;
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_EQ(child, nullptr) << "a control the template lacks";
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    // GetFocus would look only at the calling thread, and the focus belongs to the dialog's.
    GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &thread);
    EXPECT_EQ(thread.hwndFocus, window->Control(ctl::kExecute)) << "the focus starts on 実行";
    EXPECT_EQ(window->ListEntries(ctl::kBoardList), (std::vector<std::string>{"4"}));
}

TEST_F(InProcessWindow, TheSystemMenuOffersTheJobOptionsAndTheAboutBox) {
    ASSERT_TRUE(window);
    HMENU menu = GetSystemMenu(window->dialog(), FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    // Positions count from the end, after the system's own items: with 11 items the separator is
    // at 7 and the About box at 10. Fewer than 4 would make the first position negative.
    ASSERT_GE(count, 4);
    const auto textAt = [&](int position) {
        wchar_t text[128] = {};
        GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
        return Utf8FromWide(text);
    };
    EXPECT_EQ(GetMenuState(menu, static_cast<UINT>(count - 4), MF_BYPOSITION) & MF_SEPARATOR,
              static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(textAt(count - 3), "書き込み後に検証する");
    EXPECT_EQ(textAt(count - 2), "変更のないｾｸﾀを書き込まない");
    EXPECT_EQ(textAt(count - 1), "バージョン情報 Veldmark(&A)...");
    EXPECT_EQ(GetMenuItemID(menu, count - 1), ui::kAboutCommand);
    // GetMenuState returns all bits set for a missing item, so its absence fails here too.
    EXPECT_EQ(GetMenuState(menu, ui::kVerifyCommand, MF_BYCOMMAND) & MF_CHECKED, 0u)
        << "off unless the operator turns it on";

    PostMessageW(window->dialog(), WM_SYSCOMMAND, ui::kVerifyCommand, 0);
    EXPECT_TRUE(WindowDriver::WaitFor(
        [&] { return (GetMenuState(menu, ui::kVerifyCommand, MF_BYCOMMAND) & MF_CHECKED) != 0; }));
    const OptionSettings stored = ReadOptionSettings(*BuildSettingsPath());
    EXPECT_TRUE(stored.verify);
    EXPECT_FALSE(stored.skipUnchanged);

    // Posted, not sent: a sent message returns only when its handler does, which would hold this
    // thread for as long as a modal box stays open.
    PostMessageW(window->dialog(), WM_SYSCOMMAND, ui::kAboutCommand, 0);
    const auto about = WindowDriver::Find(GetCurrentProcessId(), L"バージョン情報 Veldmark");
    ASSERT_TRUE(about) << "the About box";
    EXPECT_EQ(WindowText(about->Control(res::about::kVersionLine)).rfind("Veldmark Version ", 0),
              0u);
    about->SendCommand(IDOK);
    EXPECT_TRUE(WindowDriver::WaitFor([&] { return !IsWindow(about->dialog()); }, 5000));
}

}  // namespace
}  // namespace veldmark::test

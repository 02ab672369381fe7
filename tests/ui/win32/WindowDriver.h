// Drives a Veldmark window of another process as an operator would, by its template's control
// ids: finds the dialog, clicks, types, reads the status line and the bar, finds and answers
// the message boxes. What it cannot reach in another process under Wine (the system menu) is
// tested in-process.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace veldmark::test {

class WindowDriver {
  public:
    // Waits for the process's top-level dialog captioned caption; nothing after the timeout.
    static std::optional<WindowDriver> Find(DWORD process, const std::wstring& caption,
                                            int timeoutMs = 20000);

    HWND dialog() const { return dialog_; }
    HWND Control(int id) const { return GetDlgItem(dialog_, id); }

    // A check box's click returns once the dialog has handled it; a push button's returns at
    // once, as a box it opens would otherwise hold the driver.
    void Click(int id) const;
    void SetText(int id, const std::string& text) const;
    std::string Text(int id) const;
    bool IsTicked(int id) const;
    bool IsEnabled(int id) const;
    int BarPosition(int id) const;
    std::vector<std::string> ListEntries(int id) const;
    void SendCommand(WPARAM command) const;

    // The process's next box (a message box, a file dialog) once it shows; nothing when none
    // shows before the timeout.
    std::optional<HWND> WaitForBox(int timeoutMs = 20000) const;
    // The next message box's title and text, answered with the button answer (IDOK, IDYES,
    // IDNO, IDCANCEL); nothing when none shows before the timeout.
    struct Box {
        std::string title;
        std::string text;
    };
    std::optional<Box> AnswerBox(int answer, int timeoutMs = 20000) const;
    // Answers box with answer and waits until it is gone.
    static void Answer(HWND box, int answer, int timeoutMs = 20000);
    // Waits until condition holds; false after the timeout.
    template <typename Condition>
    static bool WaitFor(Condition condition, int timeoutMs = 60000) {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (condition()) {
                return true;
            }
            Sleep(20);
        }
        return condition();
    }
    // The window's picture as a BMP file: for the README.
    bool SaveScreenshot(const std::wstring& file) const;

  private:
    explicit WindowDriver(HWND dialog, DWORD process) : dialog_(dialog), process_(process) {}
    HWND dialog_;
    DWORD process_;
};

std::string WindowText(HWND window);

}  // namespace veldmark::test

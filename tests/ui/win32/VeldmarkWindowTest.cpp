// veldmark.exe as the operator meets it, driven from another process by its control ids on a
// simulated bench: its first state, jobs that leave the bytes the command leaves (which leaves
// Linux's), the overlap question, a device fault's box, and the settings file at closing.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/windows/Wide.h"
#include "res/DialogTemplates.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SdkRegistry.h"
#include "tests/support/TempDir.h"
#include "tests/ui/win32/WindowDriver.h"
#include "ui/settings/SettingsFile.h"

namespace veldmark::test {
namespace {

namespace ctl = res::ctl;
namespace fs = std::filesystem;

std::string Quoted(const fs::path& path) {
    std::string text = path.string();
    text.insert(text.begin(), '"');
    text.push_back('"');
    return text;
}

// veldmark.exe started in folder; ended, and if need be stopped, with the object.
class RunningWindow {
  public:
    explicit RunningWindow(const fs::path& folder) {
        std::wstring commandLine = L"\"" + platform::WideFromUtf8(VELDMARK_EXE_PATH) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder.wstring().c_str(), &startup, &process_)) {
            process_ = {};
        }
    }
    ~RunningWindow() {
        if (process_.hProcess == nullptr) {
            return;
        }
        if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) {
            TerminateProcess(process_.hProcess, 1);
            WaitForSingleObject(process_.hProcess, INFINITE);
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    RunningWindow(const RunningWindow&) = delete;
    RunningWindow& operator=(const RunningWindow&) = delete;

    DWORD id() const { return process_.dwProcessId; }
    // True when the program has ended before the timeout.
    bool Ended(int timeoutMs = 20000) const {
        return WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeoutMs)) ==
               WAIT_OBJECT_0;
    }

  private:
    PROCESS_INFORMATION process_{};
};

class VeldmarkWindow : public ::testing::Test {
  protected:
    VeldmarkWindow() {
        fs::create_directories(folder);
        Run(std::string(TQ5BENCH_PATH) + " create --bench " + Quoted(bench) +
            " --boards 2 --set-up");
        Run(std::string(TQ5BENCH_PATH) + " create --bench " + Quoted(twin) +
            " --boards 2 --set-up");
        Run(std::string(TQ5BENCH_PATH) + " sdk --sdk " + Quoted(sdk));
        registry.Install(sdk.string());
        for (int slot = 0; slot < 5; ++slot) {
            images[slot] = dir / ("画像" + std::to_string(slot + 1) + ".bin");
            std::vector<std::uint8_t> bytes(40000 + 1000 * slot);
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                bytes[i] = static_cast<std::uint8_t>(i * 7 + slot);
            }
            WriteBytes(images[slot], bytes);
        }
    }

    void Run(const std::string& commandLine) {
        const ProgramRun run = RunProgramMerged(commandLine, dir.path());
        ASSERT_EQ(run.exitCode, 0) << commandLine << "\n" << run.out;
    }

    // The same job through the command, on the twin bench.
    void RunCommand(const std::string& arguments) {
        Run("TQ5LINK_BENCH=" + twin.string() + " " + VELDMARK_CLI_PATH + " " + arguments +
            " --record " + Quoted(dir / "command.jsonl"));
    }

    void ExpectSameBoards() {
        for (const char* image : {"1/nor.bin", "1/spi.bin", "2/nor.bin", "2/spi.bin"}) {
            EXPECT_EQ(ReadBytes(bench / image), ReadBytes(twin / image)) << image;
        }
    }

    // veldmark.exe started in the working folder, and its window found; null when none shows.
    const WindowDriver* Start() {
        program_.emplace(folder);
        window_ = WindowDriver::Find(program_->id(), L"Veldmark");
        return window_ ? &*window_ : nullptr;
    }
    // The exit button pressed: true once the program has ended.
    bool CloseWithExit() {
        window_->Click(ctl::kExit);
        return program_->Ended();
    }

    // Runs the job the window's controls describe and waits for its end; its last status.
    static std::string ExecuteAndWait(const WindowDriver& window) {
        window.Click(ctl::kExecute);
        WindowDriver::WaitFor([&] { return !window.IsEnabled(ctl::kExit); }, 5000);
        WindowDriver::WaitFor([&] { return window.IsEnabled(ctl::kExit); });
        return window.Text(ctl::kStatus);
    }

    TempDir dir;
    fs::path folder = dir / "作業";  // the window's current folder: its Veldmark.ini
    fs::path bench = dir / "bench";
    fs::path twin = dir / "twin";
    fs::path sdk = dir / "sdk";
    std::array<fs::path, 5> images;
    SdkRegistry registry{dir.path()};
    ScopedEnv benchVariable{"TQ5LINK_BENCH", bench.string()};
    // The window's job records go here, not into the prefix's user folder.
    ScopedEnv records{"LOCALAPPDATA", (dir / "state").string()};

  private:
    // Last: the program ends before its folders go.
    std::optional<RunningWindow> program_;
    std::optional<WindowDriver> window_;
};

TEST_F(VeldmarkWindow, StartsAsTheTemplateSaysAndStoresTheFileNamesAtClosing) {
    WriteSettings((folder / kSettingsFileName).string(),
                  {"", "C:\\images\\uImage.bin", "", "", ""});
    const WindowDriver* window = Start();
    ASSERT_NE(window, nullptr) << "no window captioned Veldmark";

    EXPECT_EQ(window->ListEntries(ctl::kBoardList), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(SendMessageW(window->Control(ctl::kBoardList), CB_GETCURSEL, 0, 0), 0);
    for (int id : {ctl::kRestoreSdk, ctl::kChipErase, ctl::kSystemData}) {
        EXPECT_FALSE(window->IsTicked(id)) << id;
        EXPECT_TRUE(window->IsEnabled(id)) << id;
    }
    const char* defaults[] = {"00000000", "00200000", "00600000", "01600000", "01800000"};
    for (int slot = 0; slot < 5; ++slot) {
        EXPECT_FALSE(window->IsTicked(ctl::kSlotEnable[slot]));
        EXPECT_TRUE(window->IsEnabled(ctl::kSlotEnable[slot]));
        EXPECT_EQ(window->Text(ctl::kSlotAddress[slot]), defaults[slot]);
        EXPECT_FALSE(window->IsEnabled(ctl::kSlotFile[slot])) << slot;
        EXPECT_FALSE(window->IsEnabled(ctl::kSlotBrowse[slot])) << slot;
    }
    EXPECT_EQ(window->Text(ctl::kSlotFile[1]), "C:\\images\\uImage.bin");
    EXPECT_EQ(window->Text(ctl::kStatus), "");
    EXPECT_EQ(window->BarPosition(ctl::kProgress), 0);
    EXPECT_EQ(WindowText(window->Control(ctl::kRestoreSdk)), "従来SDK(SH動作)に戻す");
    // The README's picture of the window.
    window->SaveScreenshot(fs::path(VELDMARK_SCREENSHOT_PATH).wstring());

    window->Click(ctl::kSlotEnable[0]);
    window->SetText(ctl::kSlotFile[0], images[0].string());
    window->SetText(ctl::kSlotFile[1], "");  // an emptied field keeps its stored name
    ASSERT_TRUE(CloseWithExit()) << "the exit button closes the window";
    const SlotFileNames stored = ReadSettings((folder / kSettingsFileName).string());
    EXPECT_EQ(stored[0], images[0].string());
    EXPECT_EQ(stored[1], "C:\\images\\uImage.bin");
}

TEST_F(VeldmarkWindow, ImageChipEraseAndSdkRestoreJobsLeaveTheCommandsBytes) {
    const WindowDriver* window = Start();
    ASSERT_NE(window, nullptr);

    // Two slots on board 2.
    SendMessageW(window->Control(ctl::kBoardList), CB_SETCURSEL, 1, 0);
    for (int slot : {0, 1}) {
        window->Click(ctl::kSlotEnable[slot]);
        window->SetText(ctl::kSlotFile[slot], images[slot].string());
    }
    EXPECT_EQ(ExecuteAndWait(*window), "完了...");
    EXPECT_EQ(window->BarPosition(ctl::kProgress), 100);
    RunCommand("write --board 2 --u-boot " + Quoted(images[0]) + " --uimage " + Quoted(images[1]));
    ExpectSameBoards();

    // Chip erase ticks every slot and the system data.
    window->Click(ctl::kChipErase);
    for (int slot = 0; slot < 5; ++slot) {
        EXPECT_TRUE(window->IsTicked(ctl::kSlotEnable[slot]));
        window->SetText(ctl::kSlotFile[slot], images[slot].string());
    }
    EXPECT_TRUE(window->IsTicked(ctl::kSystemData));
    EXPECT_FALSE(window->IsEnabled(ctl::kSystemData));
    EXPECT_EQ(ExecuteAndWait(*window), "完了...");
    RunCommand("write --board 2 --chip-erase --u-boot " + Quoted(images[0]) + " --uimage " +
               Quoted(images[1]) + " --cramfs " + Quoted(images[2]) + " --shboot " +
               Quoted(images[3]) + " --tq5locre " + Quoted(images[4]));
    ExpectSameBoards();

    window->Click(ctl::kRestoreSdk);
    EXPECT_FALSE(window->IsEnabled(ctl::kChipErase));
    EXPECT_EQ(ExecuteAndWait(*window), "完了...");
    RunCommand("restore-sdk --board 2");
    ExpectSameBoards();
    EXPECT_TRUE(CloseWithExit());
}

// An image that reaches the next slot's area: No leaves the board as it was, Yes writes it.
TEST_F(VeldmarkWindow, TheOverlapQuestionAnsweredNoThenYes) {
    const WindowDriver* window = Start();
    ASSERT_NE(window, nullptr);
    const auto before = ReadBytes(bench / "1" / "nor.bin");
    window->Click(ctl::kSlotEnable[0]);
    window->SetText(ctl::kSlotFile[0], images[4].string());
    window->SetText(ctl::kSlotAddress[1], "00008000");  // slot 2 starts inside slot 1's image

    window->Click(ctl::kExecute);
    const auto question = window->AnswerBox(IDNO);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text.rfind("BINﾌｧｲﾙ1 : FLASHの後続領域を破壊する可能性があります。", 0), 0u)
        << question->text;
    EXPECT_EQ(question->title, "veldmark") << "the program file's name without its extension";
    EXPECT_TRUE(WindowDriver::WaitFor([&] { return window->IsEnabled(ctl::kExecute); }));
    EXPECT_EQ(ReadBytes(bench / "1" / "nor.bin"), before) << "No: nothing written";

    window->Click(ctl::kExecute);
    EXPECT_TRUE(window->AnswerBox(IDYES));
    WindowDriver::WaitFor([&] { return window->Text(ctl::kStatus) == "完了..."; });
    EXPECT_TRUE(WindowDriver::WaitFor([&] { return window->IsEnabled(ctl::kExit); }));
    const auto after = ReadBytes(bench / "1" / "nor.bin");
    const auto image = ReadBytes(images[4]);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), after.begin())) << "Yes: written";
    EXPECT_TRUE(CloseWithExit());
}

TEST_F(VeldmarkWindow, ADeviceFaultShowsItsBoxAndTheControlsComeBack) {
    WriteText(bench / "faults", "fmSectorErase 1\n");
    const WindowDriver* window = Start();
    ASSERT_NE(window, nullptr);
    window->Click(ctl::kSlotEnable[2]);
    window->SetText(ctl::kSlotFile[2], images[2].string());
    window->Click(ctl::kExecute);
    const auto box = window->AnswerBox(IDOK);
    ASSERT_TRUE(box);
    EXPECT_NE(box->text.find("FLASHｾｸﾀ消去に失敗しました。"), std::string::npos) << box->text;
    EXPECT_EQ(box->title, "veldmark");
    ASSERT_TRUE(WindowDriver::WaitFor([&] { return window->IsEnabled(ctl::kExit); }));
    for (int id : {ctl::kBoardList, ctl::kRestoreSdk, ctl::kChipErase, ctl::kSystemData,
                   ctl::kSlotEnable[2], ctl::kSlotFile[2], ctl::kExecute}) {
        EXPECT_TRUE(window->IsEnabled(id)) << id;
    }
    EXPECT_FALSE(window->IsEnabled(ctl::kSlotFile[0])) << "the rules, not all enabled";
    EXPECT_TRUE(CloseWithExit());
}

// The browse button's file-open dialog: cancelled, the field stays; a name typed without its
// extension gets ".bin" and the field the file's full path.
TEST_F(VeldmarkWindow, TheBrowseButtonFillsItsSlotFromTheFileDialog) {
    const WindowDriver* window = Start();
    ASSERT_NE(window, nullptr);
    window->Click(ctl::kSlotEnable[3]);
    window->SetText(ctl::kSlotFile[3], "kept.bin");
    window->Click(ctl::kSlotBrowse[3]);
    const auto cancelled = window->WaitForBox();
    ASSERT_TRUE(cancelled) << "no file dialog";
    WindowDriver::Answer(*cancelled, IDCANCEL);
    EXPECT_EQ(window->Text(ctl::kSlotFile[3]), "kept.bin");

    window->Click(ctl::kSlotBrowse[3]);
    const auto chosen = window->WaitForBox();
    ASSERT_TRUE(chosen);
    // The file name field: an edit, or the combo box around one.
    HWND name = GetDlgItem(*chosen, 0x480);
    if (name == nullptr) {
        name = GetDlgItem(*chosen, 0x47C);
    }
    ASSERT_NE(name, nullptr);
    const fs::path typed = fs::path(images[3]).replace_extension();
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.wstring().c_str()));
    WindowDriver::Answer(*chosen, IDOK);
    EXPECT_TRUE(WindowDriver::WaitFor(
        [&] { return window->Text(ctl::kSlotFile[3]) == images[3].string(); }, 10000))
        << window->Text(ctl::kSlotFile[3]);
    EXPECT_EQ(window->Text(ctl::kSlotFile[2]), "") << "only its own slot";
    EXPECT_TRUE(CloseWithExit());
}

}  // namespace
}  // namespace veldmark::test

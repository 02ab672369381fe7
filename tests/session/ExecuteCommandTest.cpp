// The execute command against the fake board and the fake display: what it checks, what it
// asks, the steps it counts and how it hands the job over.
#include "session/ExecuteCommand.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "job/InputValidation.h"
#include "platform/Paths.h"
#include "res/StringTable.h"
#include "tests/support/FakeDevice.h"
#include "tests/support/FakeDisplay.h"
#include "tests/support/TempDir.h"

namespace veldmark {
namespace {

namespace fs = std::filesystem;

// Runs OnExecute without a real worker: the start callback only counts and answers. After an
// accepted job the board therefore stays open and the display locked, and a test that runs the
// command again closes the board itself first.
class ExecuteCommand : public ::testing::Test {
  protected:
    // Starts with nothing ticked, a default address in every slot and an empty SDK directory, so
    // each test adds only what it is about.
    ExecuteCommand() {
        device.boards = {2, 10};
        for (int slot = 0; slot < kSlotCount; ++slot) {
            request.addressTexts[slot] = kImageSlots[slot].defaultAddress;
        }
        fs::create_directories(sdk);
    }

    // The callback's result tells OnExecute whether the worker thread started. The count goes up
    // even when threadStarts is false, so it counts attempts.
    void Run() {
        OnExecute(context, request, boards, [this] {
            ++workersStarted;
            return threadStarts;
        });
    }

    // Sets the length without writing any data, so even the 32 MiB image costs little to make; the
    // content reads as zeros.
    std::string Image(const std::string& name, std::uintmax_t size) {
        const fs::path path = dir / name;
        test::WriteText(path, "");
        fs::resize_file(path, size);
        return path.string();
    }

    // An empty address leaves the slot's present text alone, be it the constructor's default or
    // one from an earlier call.
    void Enable(int slot, const std::string& file, const std::string& address = "") {
        request.options.slotEnabled[slot] = true;
        request.fileTexts[slot] = file;
        if (!address.empty()) {
            request.addressTexts[slot] = address;
        }
    }

    // Writes a header of at most 256 bytes with the board type at offset 8, low byte first: 0x200
    // becomes 00 02 00 00. A file of 8 bytes ends before that field, so no type is written.
    // Anything above 256 bytes is added as zeros by resizing.
    void SdkFile(const char* name, std::uint32_t boardType, std::uintmax_t size = 256) {
        std::vector<std::uint8_t> bytes(std::min<std::uintmax_t>(size, 256), 0x00);
        for (int i = 0; i < 4 && 8 + i < static_cast<int>(bytes.size()); ++i) {
            bytes[8 + i] = static_cast<std::uint8_t>(boardType >> (8 * i));
        }
        test::WriteBytes(sdk / name, bytes);
        if (size > bytes.size()) {
            fs::resize_file(sdk / name, size);
        }
    }

    std::vector<std::string> Errors() const { return display.errors; }
    std::size_t Opens() const { return device.CallsOf("OpenIPDev").size(); }

    test::TempDir dir;
    fs::path sdk = dir / "sdk";
    test::FakeDevice device;
    test::FakeDisplay display;
    FlashJob job;
    SystemDataRecord record{};
    // Must stay below job, record, device, display and sdk, since members are initialised in the
    // order they are declared. The context refers to the job, so tests read the command's results
    // straight from it.
    JobContext context{job, record, device, display, sdk.string()};
    ExecuteRequest request;
    // The selection is an index into this list, not a board number: selectedBoard 1 means board
    // 10.
    std::vector<std::int32_t> boards{2, 10};
    int workersStarted = 0;
    bool threadStarts = true;
};

TEST_F(ExecuteCommand, NothingTickedIsRefusedBeforeAnythingIsLocked) {
    // A leftover value from an earlier job, to show that the progress is reset even when the
    // command is then refused.
    display.progress = 40;
    Run();
    EXPECT_EQ(Errors(), std::vector<std::string>{"作業が選択されてません"});
    EXPECT_EQ(display.calls.front(), "progress 0");
    EXPECT_FALSE(display.locked);
    EXPECT_EQ(Opens(), 0u);
    EXPECT_EQ(workersStarted, 0);
}

TEST_F(ExecuteCommand, AcceptedJobLocksConnectsAndHandsOver) {
    request.options.writeSystemData = true;
    request.selectedBoard = 1;
    Run();
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(job.progressTotal, 3) << "two fixed steps and the system data";
    EXPECT_EQ(job.progressCount, 0);
    ASSERT_GE(display.calls.size(), 3u);
    EXPECT_EQ(display.calls[1], "lock");
    EXPECT_EQ(display.calls[2], "status 接続中...");
    EXPECT_EQ(device.CallsOf("OpenIPDev").at(0).address, 10u) << "the board at the selection";
    EXPECT_EQ(job.deviceHandle, test::FakeDevice::kHandle);
    EXPECT_EQ(workersStarted, 1);
    EXPECT_TRUE(display.locked) << "the worker unlocks";
    EXPECT_EQ(job.sysPartitionStart, 0xFFFFFFFFu) << "no record on an erased board: goes on";
    // With no record to find, the search gives up after 16 reads and leaves the start at
    // 0xFFFFFFFF; that does not count as an error.
    EXPECT_EQ(device.CallsOf("fmReadDataBuffer").size(), 16u);
}

TEST_F(ExecuteCommand, ThePartitionRecordIsCopiedIntoTheJob) {
    // Some task has to be ticked or the command is refused before it reads the board. No worker
    // runs, so nothing is erased.
    request.options.chipErase = true;
    std::uint8_t* record = device.nor.data() + 0x70000;
    // Little-endian 32-bit values placed from offset 16 of the record: the start 0x100000, an
    // unused zero here, the sector size 0x20000 and the block size 0x800. The name at offset 72 is
    // copied with its terminating zero.
    const std::uint8_t fields[] = {0x00, 0x00, 0x10, 0x00, 0,    0,    0,    0,
                                   0x00, 0x00, 0x02, 0x00, 0x00, 0x08, 0x00, 0x00};
    std::copy(std::begin(fields), std::end(fields), record + 16);
    std::copy_n("sys", 4, record + 72);
    Run();
    EXPECT_EQ(job.sysPartitionStart, 0x100000u);
    EXPECT_EQ(job.sysSectorSize, 0x20000u);
    EXPECT_EQ(job.sysBlockSize, 0x800u);
}

TEST_F(ExecuteCommand, StepTotalsCountSectorsAndPiecesOfEachImage) {
    // Each image adds its sectors of 0x20000 and its pieces of 0x10000, both rounded up: 0x20001
    // bytes make 2 sectors and 3 pieces. With a chip erase the base is 34 instead of 2 and the
    // sectors are not counted, so the fourth case gives 34 + 3 + 1 + 1 = 39.
    const struct {
        bool chipErase, systemData;
        std::vector<std::pair<int, std::uintmax_t>> slots;  // slot, file size
        std::int32_t total;
    } cases[] = {
        {false, false, {{0, 1}}, 2 + 1 + 1},
        {false, false, {{0, 0x20000}}, 2 + 1 + 2},
        {false, true, {{0, 0x20001}, {2, 0x10000}}, 2 + (2 + 3) + (1 + 1) + 1},
        {true, true, {{0, 0x20001}, {2, 0x10000}}, 34 + 3 + 1 + 1},
        {true, false, {}, 34},
    };
    for (const auto& c : cases) {
        // Has to come before the job is reset, which would lose the handle.
        device.CloseIPDev(job.deviceHandle);  // as the worker would
        job = FlashJob{};
        request.options = JobOptions{};
        request.options.chipErase = c.chipErase;
        request.options.writeSystemData = c.systemData;
        for (const auto& [slot, size] : c.slots) {
            Enable(slot, Image("slot" + std::to_string(slot), size));
        }
        Run();
        EXPECT_EQ(job.progressTotal, c.total) << c.slots.size() << " slots, chip " << c.chipErase;
        EXPECT_TRUE(Errors().empty());
    }
}

TEST_F(ExecuteCommand, AnImageReachingTheNextAreaIsAskedAbout) {
    Enable(0, Image("u-boot.bin", 0x200000), "00000000");
    display.answers = {false};
    Run();
    ASSERT_EQ(display.questions.size(), 1u);
    EXPECT_EQ(display.questions[0], res::Format(ids::kMayDestroyFollowingArea, "BINﾌｧｲﾙ1"));
    EXPECT_TRUE(Errors().empty()) << "No ends the command silently";
    EXPECT_FALSE(display.locked);
    EXPECT_EQ(job.slotEnd[0], 0x200000u) << "the slot keeps its new values";
    EXPECT_EQ(job.slotSize[0], 0x200000u);

    // The next slot's address counts whether or not that slot is ticked; text that does not
    // parse gives way to the default.
    const struct {
        const char* nextAddress;
        bool asked;
    } limits[] = {{"00300000", false}, {"xyz", true}, {"001FFFFF", true}};
    // The image ends at 0x200000. A next address of 0x300000 leaves room, 0x1FFFFF is overlapped
    // by one byte, and "xyz" falls back to the default that already led to the question above.
    for (const auto& limit : limits) {
        display.questions.clear();
        display.answers = {true};
        request.addressTexts[1] = limit.nextAddress;
        device.CloseIPDev(job.deviceHandle);
        Run();
        EXPECT_EQ(display.questions.size(), limit.asked ? 1u : 0u) << limit.nextAddress;
        EXPECT_EQ(workersStarted > 0, true);
    }
}

TEST_F(ExecuteCommand, TheLastSlotMayNotReachPast32MiB) {
    // 32 MiB placed at 0x2000000 end at 0x4000000. That brings up the question, not a refusal, so
    // the answer decides.
    Enable(4, Image("locre.bin", 0x2000000), "02000000");
    display.answers = {true};
    Run();
    EXPECT_EQ(display.questions.size(), 1u);
    EXPECT_EQ(job.slotEnd[4], 0x4000000u);
    EXPECT_EQ(workersStarted, 1) << "Yes goes on";
}

// A 0x prefix, a leading space, nine digits and values too high are refused as addresses; a
// missing name, an empty file and an absent file are refused as files. Slot 1 appears in the
// messages as number 2.
TEST_F(ExecuteCommand, BadAddressesAndFilesNameTheirSlotAndStopThere) {
    const std::string good = Image("good.bin", 16);
    const struct {
        std::string address, file;
        int message;
    } cases[] = {
        {"0x200000", good, ids::kInvalidAddress},
        {" 200000", good, ids::kInvalidAddress},
        {"", good, ids::kInvalidAddress},
        {"123456789", good, ids::kInvalidAddress},
        {"3FE0001", good, ids::kInvalidAddress},
        {"4000000", good, ids::kInvalidAddress},
        {"200000", "", ids::kInvalidFileName},
        {"200000", Image("empty.bin", 0), ids::kInvalidFileName},
        {"200000", (dir / "missing.bin").string(), ids::kInvalidFileName},
    };
    for (const auto& c : cases) {
        job = FlashJob{};
        request.options = JobOptions{};
        display.errors.clear();
        Enable(1, c.file, c.address);
        Enable(2, good, "00600000");
        // A marker value: slot 2 is ticked with a good address and file, so it would be
        // overwritten if the command went on past the bad slot.
        job.slotAddress[2] = 0x12345678;
        Run();
        ASSERT_EQ(Errors().size(), 1u) << c.address;
        EXPECT_EQ(Errors()[0], res::Format(c.message, "BINﾌｧｲﾙ2")) << c.address;
        EXPECT_EQ(job.slotAddress[2], 0x12345678u) << "later slots are not looked at";
        EXPECT_FALSE(display.locked);
        if (c.message == ids::kInvalidAddress) {
            EXPECT_EQ(job.slotAddress[1], kInvalidAddress);
        } else {
            EXPECT_EQ(job.slotSize[1], kInvalidAddress);
        }
    }
    EXPECT_EQ(Opens(), 0u);
}

TEST_F(ExecuteCommand, SdkRestoreChecksTheRomAndSysHeaders) {
    request.options.legacySdkMode = true;
    request.options.slotEnabled[0] = true;  // the slots play no part
    // The cases build on each other, because files stay in the SDK directory: the third replaces
    // the short ROM with a good one, which the fourth and fifth need to get as far as the SYS
    // file. Their order must be kept.
    const struct {
        const char* what;
        std::function<void()> arrange;
        std::string error;
    } cases[] = {
        {"missing ROM", [] {}, "ROMﾌｧｲﾙのｵｰﾌﾟﾝに失敗しました。"},
        {"ROM of 8 bytes", [this] { SdkFile("tq5boot.rom", 0x200, 8); },
         "ROMﾌｧｲﾙのﾎﾞｰﾄﾞﾀｲﾌﾟが不正です。"},
        {"missing SYS", [this] { SdkFile("tq5boot.rom", 0x200); },
         "SYSﾌｧｲﾙのｵｰﾌﾟﾝに失敗しました。"},
        {"SYS of another board", [this] { SdkFile("tq5core.sys", 0x201); },
         "SYSﾌｧｲﾙのﾎﾞｰﾄﾞﾀｲﾌﾟが不正です。"},
        {"SYS beyond the flash", [this] { SdkFile("tq5core.sys", 0x200, 0x4000001); },
         (sdk / "tq5core.sys").string() + " : SYSﾌｧｲﾙのｻｲｽﾞが不正です。"},
    };
    for (const auto& c : cases) {
        display.errors.clear();
        c.arrange();
        Run();
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error}) << c.what;
        EXPECT_FALSE(display.locked) << c.what;
    }
    EXPECT_EQ(Opens(), 0u);
    EXPECT_EQ(job.romPath, (sdk / "tq5boot.rom").string());
    EXPECT_EQ(job.sysPath, (sdk / "tq5core.sys").string());

    display.errors.clear();
    // Five bytes over 0x180000, to show that the job keeps the exact file size and does not round
    // it.
    SdkFile("tq5core.sys", 0x200, 0x180000 + 5);
    Run();
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(job.sysFileSize, 0x180005);
    EXPECT_EQ(job.progressTotal, 12 + 36);
    EXPECT_EQ(workersStarted, 1);
}

TEST_F(ExecuteCommand, SdkPathsGetOneSeparatorAndAreNeverCut) {
    request.options.legacySdkMode = true;
    SdkFile("tq5boot.rom", 0x200);
    SdkFile("tq5core.sys", 0x200);
    context.startupSdkPath = sdk.string() + platform::kPathSeparator;
    Run();
    EXPECT_EQ(job.romPath, (sdk / "tq5boot.rom").string());
    EXPECT_EQ(workersStarted, 1);

    device.CloseIPDev(job.deviceHandle);
    // The slash and 247 letters make 248 characters, and the 12 of "/tq5boot.rom" bring the path
    // to 260. No such directory exists, so the ordinary message for a ROM that cannot be opened is
    // expected.
    context.startupSdkPath = "/" + std::string(247, 's');  // + "/tq5boot.rom" needs 260
    Run();
    EXPECT_EQ(Errors(), std::vector<std::string>{"ROMﾌｧｲﾙのｵｰﾌﾟﾝに失敗しました。"});
}

TEST_F(ExecuteCommand, ABoardThatCannotBeOpenedIsNamedByItsNumber) {
    request.options.chipErase = true;
    request.selectedBoard = 1;
    // Zero and negative results both count as failure, and the handle ends as 0 in either case, so
    // -3 is never kept as if it were an open board.
    for (const std::int32_t result : {0, -3}) {
        display.errors.clear();
        display.calls.clear();
        device.openResult = result;
        Run();
        EXPECT_EQ(Errors(), std::vector<std::string>{"ﾎﾞｰﾄﾞ番号=10 : 接続できません。"});
        EXPECT_EQ(display.status, " ");
        EXPECT_EQ(display.calls.back(), "unlock");
        EXPECT_EQ(job.deviceHandle, 0);
        EXPECT_EQ(workersStarted, 0);
    }
}

// The worker normally closes the board and unlocks the display. When it never starts, the command
// has to undo its own steps: close the board once, clear the handle, blank the status and unlock.
TEST_F(ExecuteCommand, AFailedThreadStartLeavesNoBoardOpen) {
    request.options.writeSystemData = true;
    threadStarts = false;
    Run();
    EXPECT_EQ(Errors(), std::vector<std::string>{"ｼｽﾃﾑｴﾗｰ(ｽﾚｯﾄﾞ生成に失敗しました)。"});
    EXPECT_FALSE(device.boardOpen());
    EXPECT_EQ(device.CallsOf("CloseIPDev").size(), 1u);
    EXPECT_EQ(job.deviceHandle, 0);
    EXPECT_EQ(display.status, " ");
    EXPECT_FALSE(display.locked);
}

}  // namespace
}  // namespace veldmark

// The job's two options beyond the window's template: verify after write catches a cell that
// did not take its bit in every kind of write, and skip-unchanged leaves out the calls that would
// change nothing while the board ends byte for byte as without it.
#include <functional>

#include "session/ExecuteCommand.h"
#include "session/JobRunner.h"
#include "tests/support/FlashFixture.h"
#include "tests/support/SdkRegistry.h"

namespace veldmark {
namespace {

namespace fs = std::filesystem;

// One whole job on a board of its own: "実行", then the worker in line.
struct BoardJob {
    test::FakeDevice device;
    test::FakeDisplay display;
    FlashJob job;
    SystemDataRecord record{};

    // arrange injects faults into the freshly attached board.
    JobOutcome Run(const ExecuteRequest& request, const std::string& sdk,
                   const std::function<void(test::FakeDevice&)>& arrange = {}) {
        device.Restart();
        if (arrange) {
            arrange(device);
        }
        display = test::FakeDisplay{};
        job = FlashJob{};
        JobContext context{job, record, device, display, sdk};
        const std::vector<std::int32_t> boards{1};
        OnExecute(context, request, boards, [&] {
            JobThreadProc(context);
            return true;
        });
        return context.outcome;
    }
    std::size_t Calls(const std::string& operation) const {
        return device.CallsOf(operation).size();
    }
};

class VerifyAndSkip : public test::FlashFixture {
  protected:
    VerifyAndSkip() {
        MakeSdk(sdk);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            request.addressTexts[slot] = kImageSlots[slot].defaultAddress;
        }
        image = Pattern(0x50000, 61);  // three sectors, the last one half full
        request.fileTexts[1] = File("uImage", image);
        request.options.slotEnabled[1] = true;
        request.options.writeSystemData = true;
    }

    // Both boards start with the same identity record and the same NOR bytes.
    void SetBoards(const std::vector<std::uint8_t>& nor) {
        auto identity = Pattern(256, 62);
        identity[32] = 0x02;
        for (BoardJob* board : {&plain, &skipping}) {
            board->device.nor = nor;
            std::copy(identity.begin(), identity.end(), board->device.spi.begin() + 0xFC00);
        }
    }

    test::SdkRegistry noRegistry{"/nonexistent"};
    fs::path sdk = dir / "sdk";
    std::vector<std::uint8_t> image;
    ExecuteRequest request;
    BoardJob plain;
    BoardJob skipping;
};

TEST_F(VerifyAndSkip, VerifyCatchesACorruptedWriteOfEachKind) {
    const std::string bootFile = (sdk / "tq5spiboot.bin").string();
    const struct {
        const char* what;
        bool sdkRestore;
        const char* operation;
        int call;
        std::string message;
        std::uint32_t difference;
        bool completes;  // boot files are reported and the job goes on
    } cases[] = {
        {"an image piece", false, "fmWriteDataBuffer", 2, "BINﾌｧｲﾙ2 : FLASHﾗｲﾄに失敗しました。",
         0x210000 + 0x8000, false},
        {"a boot file page", false, "SPIFLASH_page_program", 1,
         bootFile + " : SPIﾌﾗｯｼｭﾗｲﾄに失敗しました。", 0x80, true},
        {"the identity sector", false, "fmWriteDataBuffer", 7,
         "ｼｽﾃﾑﾃﾞｰﾀ更新 : FLASHﾗｲﾄに失敗しました。", 0x17F0000 + 0x8000, false},
        {"the ROM", true, "fmWriteProgram", 1, "romﾌｧｲﾙ : FLASHﾗｲﾄに失敗しました。",
         (0x70000 + 88) / 2, false},
        {"a SYS block", true, "fmWriteDataBuffer", 2, "sysﾌｧｲﾙ : FLASHﾗｲﾄに失敗しました。",
         0x100800 + 0x400, false},
    };
    // Corruptions show only where the byte kept differs from the one meant: the ROM's middle
    // and the identity sector's other bytes are not erased bytes here.
    auto rom = SdkRomFile();
    rom[rom.size() / 2] = 0x00;
    test::WriteBytes(sdk / "tq5boot.rom", rom);
    for (const auto& c : cases) {
        for (const bool verify : {false, true}) {
            ExecuteRequest asked = request;
            asked.options.legacySdkMode = c.sdkRestore;
            asked.options.verifyAfterWrite = verify;
            BoardJob board;
            auto identity = Pattern(256, 63);
            identity[32] = 0x02;
            std::copy(identity.begin(), identity.end(), board.device.spi.begin() + 0xFC00);
            std::fill_n(board.device.nor.begin() + 0x17E0000, 0x20000, 0x00);
            const JobOutcome outcome = board.Run(asked, sdk.string(), [&](test::FakeDevice& d) {
                d.CorruptCall(c.operation, c.call);
            });
            const std::string where = std::string(c.what) + (verify ? ", verified" : "");
            if (!verify) {
                EXPECT_TRUE(board.display.errors.empty()) << where << ": the corruption is silent";
                EXPECT_TRUE(outcome.completed) << where;
                continue;
            }
            EXPECT_EQ(board.display.errors, std::vector<std::string>{c.message}) << where;
            EXPECT_EQ(outcome.completed, c.completes) << where;
            EXPECT_EQ(outcome.firstDifference, std::optional<std::uint32_t>(c.difference)) << where;
            EXPECT_FALSE(board.display.locked) << where;
        }
    }
}

TEST_F(VerifyAndSkip, AVerifiedCleanJobReadsBackWhatItWroteAndCompletes) {
    for (const bool sdkRestore : {false, true}) {
        ExecuteRequest asked = request;
        asked.options.legacySdkMode = sdkRestore;
        asked.options.verifyAfterWrite = true;
        SetBoards(std::vector<std::uint8_t>(device::kNorSize, 0xFF));
        const JobOutcome outcome = plain.Run(asked, sdk.string());
        EXPECT_TRUE(plain.display.errors.empty()) << plain.display.errors.front();
        EXPECT_TRUE(outcome.completed);
        EXPECT_FALSE(outcome.firstDifference);
        EXPECT_GT(plain.Calls("fmReadDataBuffer"), plain.Calls("fmWriteDataBuffer"))
            << "every program is read back, besides the job's own reads";
    }
}

// The skipping job against the plain one from the same board: the same bytes, fewer calls.
TEST_F(VerifyAndSkip, SkippingLeavesTheSameBytesWithFewerCalls) {
    const auto erased = std::vector<std::uint8_t>(device::kNorSize, 0xFF);
    // The board as the plain job leaves it, once.
    SetBoards(erased);
    plain.Run(request, sdk.string());
    const auto written = plain.device.nor;
    auto oneChanged = image;
    oneChanged[0x20010] ^= 0x5A;
    auto dirty = written;
    std::fill(dirty.begin() + 0x600000, dirty.begin() + 0x600100, 0x00);  // beyond the image
    const struct {
        const char* what;
        std::vector<std::uint8_t> board;
        std::vector<std::uint8_t> file;
        bool chipErase;
        std::size_t erases, programs;  // the skipping job's image and identity calls
    } cases[] = {
        {"unchanged", written, image, false, 0, 0},
        {"one sector changed", written, oneChanged, false, 1, 2},
        // Blank sectors are not erased; erased bytes are not programmed.
        {"blank target", erased, image, false, 0, 5 + 1},
        // The dirty sector and the identity's; the record again into its blank sector.
        {"chip erase over the same image", dirty, image, true, 2, 1},
    };
    for (const auto& c : cases) {
        test::WriteBytes(dir / "uImage", c.file);
        ExecuteRequest asked = request;
        if (c.chipErase) {
            asked.options.chipErase = true;
            asked.options.slotEnabled = {false, true, false, false, false};
        }
        SetBoards(c.board);
        plain.Run(asked, sdk.string());
        asked.options.skipUnchanged = true;
        const JobOutcome outcome = skipping.Run(asked, sdk.string());
        EXPECT_TRUE(outcome.completed) << c.what;
        EXPECT_TRUE(skipping.display.errors.empty()) << c.what;
        EXPECT_TRUE(skipping.device.nor == plain.device.nor) << c.what << ": NOR bytes differ";
        EXPECT_TRUE(skipping.device.spi == plain.device.spi) << c.what << ": SPI bytes differ";
        EXPECT_EQ(skipping.Calls("fmSectorErase"), c.erases) << c.what;
        EXPECT_EQ(skipping.Calls("fmWriteDataBuffer"), c.programs) << c.what;
        EXPECT_EQ(skipping.job.progressCount, skipping.job.progressTotal)
            << c.what << ": skipped calls still step";
        EXPECT_EQ(skipping.display.progress, 100) << c.what;
    }
}

}  // namespace
}  // namespace veldmark

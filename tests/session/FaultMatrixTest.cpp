// Every device call of a job, failing in turn: whatever fails, the operator is told what the
// step says (or nothing, where the step goes on), the board is closed once, the controls come
// back and the identity record in the SPI flash is never touched. The same when the board is
// unplugged at any call, and once plugged back in it takes a whole job.
#include <cstdlib>
#include <map>
#include <set>

#include "platform/Paths.h"
#include "session/ExecuteCommand.h"
#include "session/JobRunner.h"
#include "tests/support/FlashFixture.h"
#include "tests/support/SdkRegistry.h"

namespace veldmark {
namespace {

namespace fs = std::filesystem;

// Every call position by default; every Nth (and the last) where VELDMARK_TEST_FAULT_STRIDE says
// so: under Wine, whose every job here costs fifteen times what it does on Linux, the matrix is a
// sample of the positions the Linux run goes through one by one.
bool PositionTaken(std::size_t k, std::size_t positions) {
    static const std::size_t stride = [] {
        const int given =
            std::atoi(platform::GetEnv("VELDMARK_TEST_FAULT_STRIDE").value_or("1").c_str());
        return given > 1 ? static_cast<std::size_t>(given) : std::size_t{1};
    }();
    return k % stride == 0 || k + 1 == positions;
}

enum class Outcome {
    NoBoard,       // the board never opened: its message, nothing to close
    SilentGoesOn,  // the result is not examined: the job completes without a message
    ErrorGoesOn,   // the step's message, and the job still completes
    ErrorEnds,     // the step's message, and no completion
    // A boot file's close is not examined, but the SPI flash it left open refuses the next
    // boot file's open: that file's message, and the job completes.
    SpiLeftOpen,
};

const char* Name(Outcome outcome) {
    switch (outcome) {
        case Outcome::NoBoard:
            return "no board";
        case Outcome::SilentGoesOn:
            return "silent, goes on";
        case Outcome::ErrorGoesOn:
            return "message, goes on";
        case Outcome::ErrorEnds:
            return "message, ends";
        case Outcome::SpiLeftOpen:
            return "SPI flash left open, goes on";
    }
    return "";
}

struct RecordedCall {
    std::string operation;
    std::string statusAtCall;  // which step the call belongs to
};

class FaultMatrix : public test::FlashFixture {
  protected:
    FaultMatrix() {
        MakeSdk(sdk);
        context.startupSdkPath = sdk.string();
        for (int slot = 0; slot < kSlotCount; ++slot) {
            request.addressTexts[slot] = kImageSlots[slot].defaultAddress;
            request.fileTexts[slot] =
                File("image" + std::to_string(slot) + ".bin",
                     Pattern(0x100 + 0x40 * slot, static_cast<std::uint8_t>(60 + slot)));
        }
        auto identity = Pattern(256, 54);
        identity[32] = 0x02;
        std::copy(identity.begin(), identity.end(), device.spi.begin() + 0xFC00);
        device.afterCall = [this](const test::DeviceCall& call) {
            recorded.push_back({call.operation, display.status});
        };
        norSnapshot = device.nor;
        spiSnapshot = device.spi;
    }

    // One whole job from "実行" on a board as it was at the start; the worker runs in line.
    void RunJob(const JobOptions& setUp, const std::string& failing = "", int ordinal = 0) {
        ResetBoard();
        if (!failing.empty()) {
            device.FailCall(failing, ordinal);
        }
        RunJobOnTheBoardAsItIs(setUp);
    }

    // The board as it was at the start, freshly attached.
    void ResetBoard() {
        device.nor = norSnapshot;
        device.spi = spiSnapshot;
        device.Restart();
    }

    bool SpiIdentityUnchanged() const {
        return std::equal(device.spi.begin() + 0xFC00, device.spi.begin() + 0xFD00,
                          spiSnapshot.begin() + 0xFC00);
    }

    void RunJobOnTheBoardAsItIs(const JobOptions& setUp) {
        recorded.clear();
        display = test::FakeDisplay{};
        job = FlashJob{};
        request.options = setUp;
        OnExecute(context, request, boards, [this] {
            JobThreadProc(context);
            return true;
        });
    }

    // What the job must do when call k of the clean run fails.
    static Outcome Expected(const std::vector<RecordedCall>& calls, std::size_t k) {
        static const std::set<std::string> kBootFileSteps = {"SPIﾌﾗｯｼｭﾁｪｯｸ", "SPIﾌﾗｯｼｭ消去",
                                                             "SPIﾌﾗｯｼｭ書き込み"};
        const RecordedCall& call = calls[k];
        const bool last =
            std::none_of(calls.begin() + static_cast<long>(k) + 1, calls.end(),
                         [&](const RecordedCall& c) { return c.operation == call.operation; });
        if (call.operation == "OpenIPDev") {
            return Outcome::NoBoard;
        }
        if (call.statusAtCall == "接続中..." || call.operation == "IPTimeToFileTime" ||
            call.operation == "CloseIPDev" || (call.operation == "fmReadDataBuffer" && last)) {
            return Outcome::SilentGoesOn;  // the early lookup, the time stamp, the close, the
                                           // read-back
        }
        if (kBootFileSteps.count(call.statusAtCall) > 0) {
            return call.operation == "SPIFLASH_close" ? Outcome::SpiLeftOpen : Outcome::ErrorGoesOn;
        }
        return Outcome::ErrorEnds;
    }

    // A piece of the message the failing step shows.
    static std::string ExpectedMessage(const RecordedCall& call) {
        static const std::map<std::string, std::string> kByOperation = {
            {"OpenIPDev", "接続できません。"},
            {"SPIFLASH_open", "SPIﾌﾗｯｼｭｵｰﾌﾟﾝに失敗しました。"},
            {"SPIFLASH_read_data", "SPIﾌﾗｯｼｭﾘｰﾄﾞに失敗しました。"},
            {"SPIFLASH_close", "SPIﾌﾗｯｼｭｸﾛｰｽﾞに失敗しました。"},
            {"SPIFLASH_block_erase", "SPIﾌﾗｯｼｭ消去に失敗しました。"},
            {"SPIFLASH_sector_erase", "SPIﾌﾗｯｼｭ消去に失敗しました。"},
            {"SPIFLASH_page_program", "SPIﾌﾗｯｼｭﾗｲﾄに失敗しました。"},
            {"fmWriteDataBuffer", "FLASHﾗｲﾄに失敗しました。"},
            {"fmSectorErase", "FLASHｾｸﾀ消去に失敗しました。"},
            {"fmReadDataBuffer", "FLASHﾘｰﾄﾞに失敗しました。"},
            {"fmWriteProgram", "romﾌｧｲﾙ : FLASHﾗｲﾄに失敗しました。"},
        };
        if (call.operation == "fmSectorErase" && call.statusAtCall.rfind("ﾁｯﾌﾟｲﾚｰｽ", 0) == 0) {
            return "ﾌﾗｯｼｭﾒﾓﾘのﾁｯﾌﾟ消去に失敗しました。";
        }
        if (call.operation == "fmReadDataBuffer" && call.statusAtCall == "ROMﾌｧｲﾙ書き込み") {
            return "ｼｽﾃﾑﾊﾟｰﾃｨｼｮﾝ情報の取得に失敗しました。";
        }
        const auto found = kByOperation.find(call.operation);
        return found != kByOperation.end() ? found->second : "?";
    }

    void CheckEveryPosition(const JobOptions& setUp) {
        RunJob(setUp);
        ASSERT_TRUE(display.errors.empty()) << display.errors.front();
        ASSERT_EQ(display.status, "完了...");
        const std::vector<RecordedCall> clean = recorded;
        std::map<std::string, int> ordinals;
        for (std::size_t k = 0; k < clean.size(); ++k) {
            const std::string& operation = clean[k].operation;
            const int ordinal = ++ordinals[operation];
            if (!PositionTaken(k, clean.size())) {
                continue;
            }
            const Outcome outcome = Expected(clean, k);
            RunJob(setUp, operation, ordinal);
            const std::string where = "call " + std::to_string(k) + ": " + operation + " #" +
                                      std::to_string(ordinal) + " during \"" +
                                      clean[k].statusAtCall + "\", expected " + Name(outcome);
            const bool silent = outcome == Outcome::SilentGoesOn;
            const bool completes =
                silent || outcome == Outcome::ErrorGoesOn || outcome == Outcome::SpiLeftOpen;
            if (outcome == Outcome::SpiLeftOpen) {
                EXPECT_LE(display.errors.size(), 1u) << where;
                for (const std::string& error : display.errors) {
                    EXPECT_NE(error.find("SPIﾌﾗｯｼｭｵｰﾌﾟﾝに失敗しました。"), std::string::npos)
                        << where;
                }
            } else {
                EXPECT_EQ(display.errors.size(), silent ? 0u : 1u) << where;
                if (!silent && display.errors.size() == 1) {
                    EXPECT_NE(display.errors[0].find(ExpectedMessage(clean[k])), std::string::npos)
                        << where << ": shown " << display.errors[0];
                }
            }
            EXPECT_EQ(display.status.rfind("完了...", 0) == 0, completes) << where;
            EXPECT_EQ(device.CallsOf("CloseIPDev").size(), outcome == Outcome::NoBoard ? 0u : 1u)
                << where;
            EXPECT_EQ(job.deviceHandle, 0) << where;
            if (operation != "CloseIPDev") {  // a close that fails may leave the board open
                EXPECT_FALSE(device.boardOpen()) << where;
            }
            EXPECT_FALSE(device.spiOpen()) << where;
            EXPECT_FALSE(display.locked) << where;
            EXPECT_EQ(display.calls.back(), "unlock") << where;
            EXPECT_TRUE(SpiIdentityUnchanged())
                << where << ": the identity record in the SPI flash changed";
            if (::testing::Test::HasFailure()) {
                return;  // one broken position tells enough
            }
        }
    }

    // The board unplugged at each call of the clean run in turn.
    void CheckUnplugAtEveryPosition(const JobOptions& setUp) {
        RunJob(setUp);
        ASSERT_EQ(display.status, "完了...");
        const std::vector<RecordedCall> clean = recorded;
        std::size_t readBack = 0;
        for (std::size_t k = 0; k < clean.size(); ++k) {
            if (clean[k].operation == "fmReadDataBuffer") {
                readBack = k;
            }
        }
        for (std::size_t k = 0; k < clean.size(); ++k) {
            if (!PositionTaken(k, clean.size())) {
                continue;
            }
            ResetBoard();
            device.UnplugAtCall(k);
            RunJobOnTheBoardAsItIs(setUp);
            const std::string where = "unplugged at call " + std::to_string(k) + ": " +
                                      clean[k].operation + " during \"" + clean[k].statusAtCall +
                                      "\"";
            // Everything is written when only the record's read-back and the close are left:
            // the job completes, and says (in its outcome) that the record was not read back.
            const bool onlyTheEndLeft = std::all_of(
                clean.begin() + static_cast<long>(k), clean.end(), [&](const RecordedCall& call) {
                    return call.operation == "CloseIPDev" || call.operation == "IPTimeToFileTime" ||
                           (call.operation == "fmReadDataBuffer" && &call == &clean[readBack]);
                });
            EXPECT_EQ(display.status.rfind("完了...", 0) == 0, onlyTheEndLeft)
                << where << ": status " << display.status;
            EXPECT_EQ(display.errors.empty(), onlyTheEndLeft) << where;
            EXPECT_EQ(context.outcome.identityUnread, onlyTheEndLeft && k <= readBack) << where;
            const bool opened =
                std::any_of(clean.begin(), clean.begin() + static_cast<long>(k),
                            [](const RecordedCall& call) { return call.operation == "OpenIPDev"; });
            EXPECT_EQ(device.CallsOf("CloseIPDev").size(), opened ? 1u : 0u) << where;
            EXPECT_EQ(job.deviceHandle, 0) << where;
            EXPECT_FALSE(device.boardOpen()) << where;
            EXPECT_FALSE(display.locked) << where;
            EXPECT_TRUE(SpiIdentityUnchanged())
                << where << ": the identity record in the SPI flash changed";

            device.PlugBack();
            RunJobOnTheBoardAsItIs(setUp);
            EXPECT_EQ(display.status, "完了...") << where << ", then plugged back in";
            EXPECT_TRUE(SpiIdentityUnchanged())
                << where << ", then plugged back in: the identity record changed";
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }

    test::SdkRegistry noRegistry{"/nonexistent"};
    fs::path sdk = dir / "sdk";
    ExecuteRequest request;
    std::vector<std::int32_t> boards{1};
    std::vector<RecordedCall> recorded;
    std::vector<std::uint8_t> norSnapshot;
    std::vector<std::uint8_t> spiSnapshot;
};

// The image job with everything it can do: chip erase, every slot, the system data.
JobOptions WholeImageJob() {
    JobOptions setUp;
    setUp.chipErase = true;
    setUp.writeSystemData = true;
    setUp.slotEnabled.fill(true);
    return setUp;
}

JobOptions SdkRestore() {
    JobOptions setUp;
    setUp.legacySdkMode = true;
    return setUp;
}

TEST_F(FaultMatrix, ImageJobWithChipEraseAllSlotsAndSystemData) {
    CheckEveryPosition(WholeImageJob());
}

TEST_F(FaultMatrix, ImageJobWithoutChipErase) {
    JobOptions setUp;
    setUp.writeSystemData = true;
    setUp.slotEnabled[0] = true;
    setUp.slotEnabled[2] = true;
    CheckEveryPosition(setUp);
}

TEST_F(FaultMatrix, SdkRestoreJob) {
    CheckEveryPosition(SdkRestore());
}

TEST_F(FaultMatrix, ImageJobUnpluggedAtEveryCall) {
    CheckUnplugAtEveryPosition(WholeImageJob());
}

TEST_F(FaultMatrix, SdkRestoreJobUnpluggedAtEveryCall) {
    CheckUnplugAtEveryPosition(SdkRestore());
}

}  // namespace
}  // namespace veldmark

// Writing the captured identity record back into the NOR flash by a read-modify-write of its
// sector.
#include <cstring>

#include "flash/SystemData.h"
#include "tests/support/FlashFixture.h"

namespace veldmark {
namespace {

// Both tests treat a sector as 0x20000 bytes (128 KiB) handled in two 64 KiB halves for reading
// and writing, but erased in one go.
class SystemDataUpdate : public test::FlashFixture {
  protected:
    // The record gets another second argument to Pattern than FillSector uses, so its bytes can be
    // told from the sector's own.
    SystemDataUpdate() {
        const auto identity = Pattern(256, 11);
        std::copy(identity.begin(), identity.end(), record.begin());
    }

    // The sector as an image wrote it: bytes with 0 bits everywhere, so a missing erase shows.
    void FillSector(std::uint32_t base) {
        const auto bytes = Pattern(0x20000, 2);
        std::copy(bytes.begin(), bytes.end(), device.nor.begin() + base);
    }
};

TEST_F(SystemDataUpdate, OnlyTheRecordsBytesChangeAtEitherPlace) {
    // The offsets put the record in different halves: 0x17E0000 + 0x1FC00 = 0x17FFC00 lies in the
    // upper half, 0xC00 in the lower. In both places the two halves are still read before the
    // erase and written after it.
    const struct {
        std::uint32_t sector, offset;
        StepStatus (*update)(JobContext&, const std::string&);
        std::vector<std::string> statuses;
    } places[] = {
        {0x17E0000,
         0x1FC00,
         UpdateSystemDataLinux,
         {"ｼｽﾃﾑﾃﾞｰﾀ更新 : FLASH読み込み ... 0x017e0000",
          "ｼｽﾃﾑﾃﾞｰﾀ更新 : FLASH読み込み ... 0x017f0000",
          "ｼｽﾃﾑﾃﾞｰﾀ更新 : FLASHｾｸﾀ消去 ... 0x017e0000",
          "ｼｽﾃﾑﾃﾞｰﾀ更新 : FLASH書き込み ... 0x017e0000",
          "ｼｽﾃﾑﾃﾞｰﾀ更新 : FLASH書き込み ... 0x017f0000"}},
        {0x0,
         0xC00,
         UpdateSystemDataLegacy,
         {"ｼｽﾃﾑﾃﾞｰﾀ更新 : FLASH読み込み ... 0x00000000",
          "ｼｽﾃﾑﾃﾞｰﾀ更新 : FLASH読み込み ... 0x00010000",
          "ｼｽﾃﾑﾃﾞｰﾀ更新 : FLASHｾｸﾀ消去 ... 0x00000000",
          "ｼｽﾃﾑﾃﾞｰﾀ更新 : FLASH書き込み ... 0x00000000",
          "ｼｽﾃﾑﾃﾞｰﾀ更新 : FLASH書き込み ... 0x00010000"}},
    };
    for (const auto& place : places) {
        FillSector(place.sector);
        std::vector<std::uint8_t> expected(device.nor.begin() + place.sector,
                                           device.nor.begin() + place.sector + 0x20000);
        // The expected sector is the old one with the record laid over it, so a lost neighbouring
        // byte fails as surely as a wrong record.
        std::copy(record.begin(), record.end(), expected.begin() + place.offset);
        // Both places share one display; without this, statuses of the first pass would stay in
        // the log searched below.
        display.calls.clear();
        ASSERT_EQ(place.update(context, "ｼｽﾃﾑﾃﾞｰﾀ更新"), 0);
        EXPECT_TRUE(
            std::equal(expected.begin(), expected.end(), device.nor.begin() + place.sector));
        EXPECT_EQ(device.nor[place.sector + 0x20000], 0xFF) << "the next sector is not touched";
        // Starting at -1 lets a status at index 0 count; each must then come strictly after the
        // one before.
        long last = -1;
        for (const auto& status : place.statuses) {
            const long at = IndexOf("status " + status);
            EXPECT_GT(at, last) << status;
            last = at;
        }
        EXPECT_EQ(job.progressCount, 0) << "the runner counts the step";
    }
}

TEST_F(SystemDataUpdate, AFailedReadLeavesTheSectorAndLaterFailuresAreReported) {
    FillSector(0x17E0000);
    // This sector only serves as the source of the copy; each case below puts it into a board of
    // its own.
    const std::vector<std::uint8_t> before(device.nor.begin() + 0x17E0000,
                                           device.nor.begin() + 0x1800000);
    // The number picks which call fails: the second read, the only erase, the second write. By the
    // second write the sector is already erased and half written, so only there is it expected to
    // differ.
    const struct {
        const char* failing;
        int n;
        std::string message;
        bool sectorUnchanged;
    } cases[] = {
        {"fmReadDataBuffer", 2, "ｼｽﾃﾑﾃﾞｰﾀ更新 : FLASHﾘｰﾄﾞに失敗しました。", true},
        {"fmSectorErase", 1, "ｼｽﾃﾑﾃﾞｰﾀ更新 : FLASHｾｸﾀ消去に失敗しました。", true},
        {"fmWriteDataBuffer", 2, "ｼｽﾃﾑﾃﾞｰﾀ更新 : FLASHﾗｲﾄに失敗しました。", false},
    };
    for (const auto& c : cases) {
        const auto board = OpenFreshBoard();
        std::copy(before.begin(), before.end(), board->device.nor.begin() + 0x17E0000);
        // The display outlives the boards, so the previous case's message has to go first.
        display.errors.clear();
        board->device.FailCall(c.failing, c.n);
        EXPECT_EQ(UpdateSystemDataLinux(board->context, "ｼｽﾃﾑﾃﾞｰﾀ更新"), -1);
        EXPECT_EQ(display.errors, std::vector<std::string>{c.message});
        const bool unchanged =
            std::equal(before.begin(), before.end(), board->device.nor.begin() + 0x17E0000);
        EXPECT_EQ(unchanged, c.sectorUnchanged) << c.failing;
        if (std::string(c.failing) == "fmWriteDataBuffer") {
            // 0x17F0000 is the first byte of the upper half: erased to 0xFF, then left so by the
            // failed write.
            EXPECT_EQ(board->device.nor[0x17F0000], 0xFF) << "the second half is not written";
        }
    }
}

}  // namespace
}  // namespace veldmark

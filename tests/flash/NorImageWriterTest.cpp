// Images into the NOR flash: the flash model programs by AND, so a sector left unerased shows
// as wrong bytes.
#include "flash/NorImageWriter.h"

#include <filesystem>

#include "tests/support/FlashFixture.h"
#include "tests/support/Process.h"

namespace veldmark {
namespace {

// Each test drives the writer through the fixture's context, then reads the fake device's call log
// and flash. The bytes last written stay in image, so ExpectImageAt has a meaning only after image
// was set.
class NorImageWriter : public test::FlashFixture {
  protected:
    // Writes an image of size bytes at start over flash that holds zeros (as old data would).
    std::int32_t Write(std::uint32_t start, std::size_t size, std::uint8_t seed = 3) {
        image = Pattern(size, seed);
        // A program can only clear bits, so wherever an erase were skipped these zeros would stay
        // in place of the image or its 0xFF tail.
        std::fill(device.nor.begin(), device.nor.end(), 0x00);
        const std::string path = File("image.bin", image);
        const auto length = static_cast<std::uint32_t>(size);
        // The end address is exclusive: start 0x200000 with one byte gives 0x200001.
        return WriteNorImage(context, path, start, start + length, length, "BINﾌｧｲﾙ2");
    }

    // The flash holds the image at start, 0xFF to the end of the last touched sector.
    void ExpectImageAt(std::uint32_t start) {
        ASSERT_TRUE(std::equal(image.begin(), image.end(), device.nor.begin() + start));
        // Rounds the image's end up to a 0x20000-byte sector. One byte at 0x200000 gives 0x220000,
        // so 0x200001 to 0x21FFFF must read 0xFF; an image ending on a boundary leaves the loop
        // nothing to check.
        const std::size_t sectorEnd = (start + image.size() + 0x1FFFF) / 0x20000 * 0x20000;
        for (std::size_t a = start + image.size(); a < sectorEnd; ++a) {
            ASSERT_EQ(device.nor[a], 0xFF) << "at " << a;
        }
    }

    std::vector<std::uint8_t> image;
};

TEST_F(NorImageWriter, AOneByteImageIsOneEraseAndOnePaddedPiece) {
    ASSERT_EQ(Write(0x200000, 1), 0);
    EXPECT_EQ(AddressesOf("fmSectorErase"), std::vector<std::uint32_t>{0x200000});
    const auto programs = device.CallsOf("fmWriteDataBuffer");
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].address, 0x200000u);
    // The single byte is padded to a whole 0x10000-byte piece. The other half of the sector is
    // erased but gets no program.
    EXPECT_EQ(programs[0].length, 0x8000u) << "64 KiB in 16-bit words";
    ExpectImageAt(0x200000);
    EXPECT_EQ(job.progressCount, 2);
    const std::vector<std::string> statuses = {
        "status BINﾌｧｲﾙ2 : ﾜｰｸﾒﾓﾘ確保...",
        "status BINﾌｧｲﾙ2 : ﾌｧｲﾙ読み込み ... 0x00200000",
        "status BINﾌｧｲﾙ2 : FLASHｾｸﾀ消去 ... 0x00200000",
        "status BINﾌｧｲﾙ2 : FLASH書き込み ... 0x00200000",
    };
    // Only the order of neighbouring statuses counts; other log entries may lie between them.
    for (std::size_t i = 1; i < statuses.size(); ++i) {
        EXPECT_LT(IndexOf(statuses[i - 1]), IndexOf(statuses[i])) << statuses[i];
    }
}

// The image's hash for the record is taken on another thread; with none to be had, on the job's
// own, and the job goes on.
TEST_F(NorImageWriter, WithNoThreadToBeHadTheImageIsHashedOnTheJobsThread) {
    context.recordFiles = true;
    const std::string path = File("abc.img", {'a', 'b', 'c'});
    {
        // The scope holds just the write, so the results are checked after this object is gone.
        // Where threads cannot be refused the test would prove nothing, so it is skipped.
        const test::ThreadsUnavailable noThreads;
        if (!noThreads.active()) {
            GTEST_SKIP() << "this system cannot refuse a process its threads";
        }
        ASSERT_EQ(WriteNorImage(context, path, 0x200000, 0x200003, 3, "BINﾌｧｲﾙ2"), 0);
    }
    ASSERT_EQ(context.outcome.files.size(), 1u);
    EXPECT_EQ(context.outcome.files[0].sha256, test::kAbcSha256);
    EXPECT_EQ(device.nor[0x200002], 'c');
}

TEST_F(NorImageWriter, SectorsAreAllErasedBeforeThePiecesAreProgrammed) {
    // The sizes lie on both sides of a sector's end: 0x20000 bytes fill one sector with two
    // pieces, and one byte more needs a second sector and a third piece at 0x420000. With
    // chipErase set the same pieces are programmed, but no sector is erased.
    const struct {
        std::size_t size;
        bool chipErase;
        std::vector<std::uint32_t> erases, programs;
    } cases[] = {
        {0x20000, false, {0x400000}, {0x400000, 0x410000}},
        {0x20001, false, {0x400000, 0x420000}, {0x400000, 0x410000, 0x420000}},
        {0x20001, true, {}, {0x400000, 0x410000, 0x420000}},
    };
    for (const auto& c : cases) {
        // The cases share one board, so the logs and the progress count start over for each.
        device.calls.clear();
        display.calls.clear();
        job.progressCount = 0;
        job.chipErase = c.chipErase;
        if (c.chipErase) {
            // Write is no use here: it fills the flash with zeros, and with chipErase set the
            // writer would not erase them.
            image = Pattern(c.size);
            std::fill(device.nor.begin(), device.nor.end(), 0xFF);  // the chip erase ran
            const auto length = static_cast<std::uint32_t>(c.size);
            ASSERT_EQ(WriteNorImage(context, File("image.bin", image), 0x400000, 0x400000 + length,
                                    length, "BINﾌｧｲﾙ3"),
                      0);
        } else {
            ASSERT_EQ(Write(0x400000, c.size), 0);
        }
        EXPECT_EQ(AddressesOf("fmSectorErase"), c.erases) << c.size;
        EXPECT_EQ(AddressesOf("fmWriteDataBuffer"), c.programs) << c.size;
        // 0x20001 bytes take 2 erases and 3 pieces, 5 steps, or just 3 steps when the chip was
        // erased beforehand.
        EXPECT_EQ(job.progressCount,
                  static_cast<std::int32_t>(c.erases.size() + c.programs.size()));
        ExpectImageAt(0x400000);
        // This is the log position of a program call; from there on no erase may appear.
        const long lastErase = IndexOf("device fmWriteDataBuffer");
        for (std::size_t i = lastErase; i < display.calls.size(); ++i) {
            EXPECT_NE(display.calls[i], "device fmSectorErase") << "erase after a program";
        }
    }
}

TEST_F(NorImageWriter, AWholeFlashImageIs1024Pieces) {
    ASSERT_EQ(Write(0, 0x4000000), 0);
    // 0x4000000 bytes are 512 sectors of 0x20000 and 1024 pieces of 0x10000.
    EXPECT_EQ(device.CallsOf("fmSectorErase").size(), 512u);
    EXPECT_EQ(device.CallsOf("fmWriteDataBuffer").size(), 1024u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), device.nor.begin()));
}

TEST_F(NorImageWriter, ALargeImageEndsInErasedBytesUpToItsLastPiece) {
    // A buffer of several MiB is allocated differently from a small one; its tail is filled too.
    ASSERT_EQ(Write(0x400000, 0x200001), 0);
    // 0x200000 bytes make 32 pieces; the one byte left over needs a 33rd, filled up with 0xFF.
    EXPECT_EQ(device.CallsOf("fmWriteDataBuffer").size(), 33u);
    ExpectImageAt(0x400000);
}

TEST_F(NorImageWriter, AShortenedFileFailsBeforeAnythingIsErased) {
    // The file holds 0x100 of the 0x200 bytes announced, so the shortage has to be found while
    // reading, before old flash content is lost.
    const std::string path = File("short.bin", Pattern(0x100));
    EXPECT_EQ(WriteNorImage(context, path, 0x200000, 0x200200, 0x200, "BINﾌｧｲﾙ2"), -1);
    EXPECT_EQ(display.errors,
              std::vector<std::string>{"BINﾌｧｲﾙ2 : ﾊﾞｲﾅﾘﾌｧｲﾙの読み込みに失敗しました。"});
    EXPECT_TRUE(device.CallsOf("fmSectorErase").empty());
    EXPECT_EQ(WriteNorImage(context, (dir / "gone.bin").string(), 0, 4, 4, "BINﾌｧｲﾙ1"), -1);
    // The log was not cleared in between, so this covers the short file as well as the missing
    // one.
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(NorImageWriter, AFailedEraseOrProgramStopsThereAndKeepsTheBoardOpen) {
    // The image has two sectors and four pieces. Both sectors are erased, the pieces at 0x600000
    // and 0x610000 succeed, and the one at 0x620000 fails without a progress step.
    device.FailCall("fmWriteDataBuffer", 3);
    EXPECT_EQ(Write(0x600000, 0x40000), -1);
    EXPECT_EQ(display.errors, std::vector<std::string>{"BINﾌｧｲﾙ2 : FLASHﾗｲﾄに失敗しました。"});
    EXPECT_EQ(device.CallsOf("fmWriteDataBuffer").size(), 3u);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x20000, device.nor.begin() + 0x600000));
    EXPECT_EQ(device.nor[0x620000], 0xFF) << "erased, never programmed";
    EXPECT_EQ(job.progressCount, 2 + 2);
    EXPECT_TRUE(device.boardOpen());

    display.errors.clear();
    device.FailCall("fmSectorErase", 4);  // the second erase of the next write
    EXPECT_EQ(Write(0x600000, 0x40000), -1);
    EXPECT_EQ(display.errors, std::vector<std::string>{"BINﾌｧｲﾙ2 : FLASHｾｸﾀ消去に失敗しました。"});
    EXPECT_TRUE(device.boardOpen());
}

TEST_F(NorImageWriter, ChipEraseStepsEvery16SectorsAndStopsAtAFailure) {
    std::fill(device.nor.begin(), device.nor.end(), 0x00);
    ASSERT_EQ(EraseNorChip(context), 0);
    EXPECT_EQ(device.CallsOf("fmSectorErase").size(), 512u);
    // One step for every 16 of the 512 sectors. The last status names sector 511, and 511 *
    // 0x20000 is 0x03FE0000.
    EXPECT_EQ(job.progressCount, 32);
    EXPECT_EQ(std::count(device.nor.begin(), device.nor.end(), 0xFF), 0x4000000);
    EXPECT_EQ(display.status, "ﾁｯﾌﾟｲﾚｰｽ ... 0x03fe0000");

    device.calls.clear();
    job.progressCount = 0;
    // Clearing the call log does not restart the count FailCall goes by, so the 512 erases of the
    // first run are added.
    device.FailCall("fmSectorErase", 512 + 100);
    EXPECT_EQ(EraseNorChip(context), -1);
    EXPECT_EQ(device.CallsOf("fmSectorErase").size(), 100u) << "later sectors are not tried";
    // 99 erases succeeded before the failure, which makes 99 / 16 = 6 full steps.
    EXPECT_EQ(job.progressCount, 6);
    EXPECT_EQ(display.errors, std::vector<std::string>{"ﾌﾗｯｼｭﾒﾓﾘのﾁｯﾌﾟ消去に失敗しました。"});
    EXPECT_TRUE(device.CallsOf("CloseIPDev").empty()) << "the job's ending closes the board";
    EXPECT_NE(job.deviceHandle, 0);
}

}  // namespace
}  // namespace veldmark

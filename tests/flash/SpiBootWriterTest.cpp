// The SPI flash: the identity capture and the boot files, written only where they differ.
#include "flash/SpiBootWriter.h"

#include "device/BoardLayout.h"
#include "tests/support/FlashFixture.h"

namespace veldmark {
namespace {

// The fixture supplies the board, the display log and the context. Tests compare the fake chip's
// bytes and call log before and after a write.
class SpiBootWriter : public test::FlashFixture {
  protected:
    SpiBootWriter() {
        // The board's identity record, which no boot file write may touch.
        const auto identity = Pattern(256, 9);
        // 0xFC00 lies in the 0x1000-byte sector at 0xF000, within the first 64 KiB block. Erasing
        // either would wipe the record.
        std::copy(identity.begin(), identity.end(), device.spi.begin() + 0xFC00);
    }

    std::vector<std::uint8_t> IdentityInFlash() const {
        return {device.spi.begin() + 0xFC00, device.spi.begin() + 0xFD00};
    }
};

TEST_F(SpiBootWriter, AFileTheFlashAlreadyHoldsIsOnlyCompared) {
    const auto boot2 = Pattern(0x30000);
    // The chip is given the same bytes beforehand, so the comparison finds no difference and the
    // writer must stop after reading.
    std::copy(boot2.begin(), boot2.end(), device.spi.begin() + 0x10000);
    WriteSpiBootFile(context, File("tq5boot2.bin", boot2), 0x10000);
    EXPECT_EQ(device.CallsOf("SPIFLASH_open").size(), 1u);
    // The 0x30000 bytes are compared in three reads of 64 KiB.
    EXPECT_EQ(AddressesOf("SPIFLASH_read_data"),
              (std::vector<std::uint32_t>{0x10000, 0x20000, 0x30000}));
    EXPECT_EQ(device.CallsOf("SPIFLASH_close").size(), 1u);
    EXPECT_TRUE(device.CallsOf("SPIFLASH_sector_erase").empty());
    EXPECT_TRUE(device.CallsOf("SPIFLASH_block_erase").empty());
    EXPECT_TRUE(device.CallsOf("SPIFLASH_page_program").empty());
    EXPECT_EQ(display.status, "SPIﾌﾗｯｼｭﾁｪｯｸ");
    EXPECT_FALSE(device.spiOpen());
}

TEST_F(SpiBootWriter, ADifferingFileIsErasedByBlocksThenSectorsAndProgrammedInPages) {
    const auto boot2 = Pattern(0x30000);
    WriteSpiBootFile(context, File("tq5boot2.bin", boot2), 0x10000);
    // The first two 64 KiB go by block erase. The last 64 KiB, from 0x30000, goes by 16 single
    // sectors although it too is a whole block.
    EXPECT_EQ(AddressesOf("SPIFLASH_block_erase"), (std::vector<std::uint32_t>{0x10000, 0x20000}));
    std::vector<std::uint32_t> sectors;
    for (std::uint32_t a = 0x30000; a < 0x40000; a += 0x1000) {
        sectors.push_back(a);
    }
    EXPECT_EQ(AddressesOf("SPIFLASH_sector_erase"), sectors);
    // 0x30000 bytes / 256 per page = 768.
    EXPECT_EQ(device.CallsOf("SPIFLASH_page_program").size(), 768u);
    EXPECT_TRUE(std::equal(boot2.begin(), boot2.end(), device.spi.begin() + 0x10000));
    EXPECT_EQ(display.status, "SPIﾌﾗｯｼｭ書き込み");
    EXPECT_TRUE(display.errors.empty());
    EXPECT_FALSE(device.spiOpen());
}

TEST_F(SpiBootWriter, ASmallBootFileLeavesTheIdentitySectorAlone) {
    const auto before = IdentityInFlash();
    WriteSpiBootFile(context, File("tq5spiboot.bin", Pattern(0x3000)), 0);
    // Three sectors cover 0x3000 bytes. A block erase at 0 would reach up to 0xFFFF and take the
    // identity with it.
    EXPECT_EQ(AddressesOf("SPIFLASH_sector_erase"),
              (std::vector<std::uint32_t>{0, 0x1000, 0x2000}));
    EXPECT_EQ(IdentityInFlash(), before);

    device.calls.clear();
    const auto page = Pattern(1000, 5);
    WriteSpiBootFile(context, File("small.bin", page), 0x20000);
    const auto programs = device.CallsOf("SPIFLASH_page_program");
    // 1000 bytes are three full pages and 232 bytes; the fourth page is filled with 24 bytes of
    // 0xFF to the full 256.
    ASSERT_EQ(programs.size(), 4u);
    for (const auto& call : programs) {
        EXPECT_EQ(call.length, 256u);
    }
    EXPECT_TRUE(std::equal(page.begin(), page.end(), device.spi.begin() + 0x20000));
    EXPECT_EQ(
        std::count(device.spi.begin() + 0x20000 + 1000, device.spi.begin() + 0x20000 + 1024, 0xFF),
        24);
}

TEST_F(SpiBootWriter, AnEmptyFileReadsNothingAndWritesNothing) {
    WriteSpiBootFile(context, File("empty.bin", {}), 0);
    EXPECT_TRUE(device.CallsOf("SPIFLASH_read_data").empty());
    // An empty file still opens and closes the SPI flash once, and is not reported as an error.
    EXPECT_EQ(device.CallsOf("SPIFLASH_open").size(), 1u);
    EXPECT_EQ(device.CallsOf("SPIFLASH_close").size(), 1u);
    EXPECT_TRUE(device.CallsOf("SPIFLASH_page_program").empty());
    EXPECT_TRUE(display.errors.empty());
}

TEST_F(SpiBootWriter, BootFilesThatWouldReachTheIdentityOrLeaveTheirAreaAreRefused) {
    const auto before = IdentityInFlash();
    // The limits are tried at their last allowed byte and one past it. For the file at 0x10000,
    // 0x1F0000 bytes end at 0x200000, the end of the chip.
    const struct {
        std::size_t size;
        std::uint32_t address;
        bool written;
    } cases[] = {
        {0xF000, 0, true},    // ends where the identity's sector starts
        {0xF001, 0, false},   // its last sector would be the identity's
        {0x10001, 0, false},  // runs into tq5boot2.bin's area
        {0x1F0000, 0x10000, true}, {0x1F0001, 0x10000, false},  // past the end of the chip
    };
    for (const auto& c : cases) {
        device.calls.clear();
        display.errors.clear();
        const std::string path = File("boot.bin", Pattern(c.size, 4));
        WriteSpiBootFile(context, path, c.address);
        // A refused file must leave no page program and a written one at least one, so both
        // outcomes share one check.
        EXPECT_EQ(!device.CallsOf("SPIFLASH_page_program").empty(), c.written) << c.size;
        if (!c.written) {
            EXPECT_TRUE(device.calls.empty()) << "refused before the SPI flash is touched";
            EXPECT_EQ(display.errors,
                      std::vector<std::string>{path + " : ﾌｧｲﾙｻｲｽﾞがSPIﾌﾗｯｼｭの領域を超えています。"
                                                      "ｼｽﾃﾑﾃﾞｰﾀ保護のため書き込みません。"});
        }
        EXPECT_EQ(IdentityInFlash(), before) << c.size;
    }
    // Lengths past 32 bits are taken whole, never cut to the small file they would pass for
    // (sparse files: nothing is stored).
    for (const std::uint64_t size : {0x100000100ULL, 0xC0000000ULL}) {
        device.calls.clear();
        display.errors.clear();
        const std::string path = File("huge.bin", Pattern(256, 4));
        std::filesystem::resize_file(path, size);
        WriteSpiBootFile(context, path, 0);
        EXPECT_TRUE(device.calls.empty()) << size;
        EXPECT_EQ(display.errors,
                  std::vector<std::string>{path + " : ﾌｧｲﾙｻｲｽﾞがSPIﾌﾗｯｼｭの領域を超えています。"
                                                  "ｼｽﾃﾑﾃﾞｰﾀ保護のため書き込みません。"})
            << size;
    }
}

TEST_F(SpiBootWriter, FailuresNameTheFileAndCloseTheSpiFlash) {
    const std::string path = File("boot.bin", Pattern(0x800));
    const std::string missing = (dir / "tq5spiboot.bin").string();
    // The missing file is reported before the SPI flash is opened, so there are no device calls at
    // all.
    WriteSpiBootFile(context, missing, 0);
    EXPECT_EQ(display.errors, std::vector<std::string>{missing + " : ﾌｧｲﾙｵｰﾌﾟﾝに失敗しました。"});
    EXPECT_TRUE(device.calls.empty());

    // n is the number of the call that fails. The 0x800-byte file has 8 pages, so failing the
    // third stops in the middle of programming. closeBeforeMessage tells whether the close comes
    // ahead of the error message: it does so only for a failed page program.
    const struct {
        const char* failing;
        int n;
        std::string message;
        bool closeBeforeMessage;
    } cases[] = {
        {"SPIFLASH_open", 1, path + " : SPIﾌﾗｯｼｭｵｰﾌﾟﾝに失敗しました。", false},
        {"SPIFLASH_read_data", 1, path + " : SPIﾌﾗｯｼｭﾘｰﾄﾞに失敗しました。", false},
        {"SPIFLASH_sector_erase", 1, path + " : SPIﾌﾗｯｼｭ消去に失敗しました。", false},
        {"SPIFLASH_page_program", 3, path + " : SPIﾌﾗｯｼｭﾗｲﾄに失敗しました。", true},
    };
    for (const auto& c : cases) {
        // A fresh board starts with unused call counts and a closed SPI flash, so a case does not
        // inherit the failure before it.
        const auto board = OpenFreshBoard();
        // Puts the device calls into the same log as the error messages, so their order can be
        // compared by position.
        board->device.afterCall = [this](const test::DeviceCall& call) {
            display.calls.push_back("device " + call.operation);
        };
        display.calls.clear();
        display.errors.clear();
        board->device.FailCall(c.failing, c.n);
        WriteSpiBootFile(board->context, path, 0);
        EXPECT_EQ(display.errors, std::vector<std::string>{c.message}) << c.failing;
        EXPECT_FALSE(board->device.spiOpen()) << c.failing;
        const long box = IndexOf("error " + c.message);
        const long close = IndexOf("device SPIFLASH_close");
        // With no close in the log its position is -1, which would pass for a close before the
        // message, so this case is checked apart.
        if (std::string(c.failing) == "SPIFLASH_open") {
            EXPECT_EQ(close, -1) << "nothing to close";
        } else {
            EXPECT_EQ(close < box, c.closeBeforeMessage) << c.failing;
        }
    }
}

TEST_F(SpiBootWriter, OnlyANegativePageProgramResultIsAFailure) {
    // The first page program returns 5 but still programs its page, as the flash comparison below
    // shows. Testing for a nonzero result would wrongly stop here.
    device.OverrideResult("SPIFLASH_page_program", 1, 5);
    const auto boot = Pattern(0x400);
    WriteSpiBootFile(context, File("boot.bin", boot), 0);
    EXPECT_TRUE(display.errors.empty());
    EXPECT_EQ(device.CallsOf("SPIFLASH_page_program").size(), 4u);
    EXPECT_TRUE(std::equal(boot.begin(), boot.end(), device.spi.begin()));
}

TEST_F(SpiBootWriter, TheCaptureNeedsOpenReadAndCloseToSucceed) {
    // A successful capture copies the 256 bytes at 0xFC00 into the fixture's record.
    ASSERT_EQ(ReadSystemDataFromSpi(context, "ｼｽﾃﾑﾃﾞｰﾀ取込"), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(record.begin(), record.end()), IdentityInFlash());
    EXPECT_EQ(display.status, "SPIﾌﾗｯｼｭﾃﾞｰﾀ読み出し");

    // closes is the number of close calls expected: none if the open failed, one after a failed
    // read, and one when the close itself fails, as it is not tried again.
    const struct {
        const char* failing;
        std::string message;
        std::size_t closes;
    } cases[] = {
        {"SPIFLASH_open", "ｼｽﾃﾑﾃﾞｰﾀ取込 : SPIﾌﾗｯｼｭｵｰﾌﾟﾝに失敗しました。", 0},
        {"SPIFLASH_read_data", "ｼｽﾃﾑﾃﾞｰﾀ取込 : SPIﾌﾗｯｼｭﾘｰﾄﾞに失敗しました。", 1},
        {"SPIFLASH_close", "ｼｽﾃﾑﾃﾞｰﾀ取込 : SPIﾌﾗｯｼｭｸﾛｰｽﾞに失敗しました。", 1},
    };
    for (const auto& c : cases) {
        const auto board = OpenFreshBoard();
        display.errors.clear();
        // The first call of the named operation returns -1; on a fresh board that is the only one
        // the capture makes.
        board->device.OverrideResult(c.failing, 1, -1);
        EXPECT_EQ(ReadSystemDataFromSpi(board->context, "ｼｽﾃﾑﾃﾞｰﾀ取込"), -1) << c.failing;
        EXPECT_EQ(display.errors, std::vector<std::string>{c.message});
        EXPECT_EQ(board->device.CallsOf("SPIFLASH_close").size(), c.closes) << c.failing;
    }
}

}  // namespace
}  // namespace veldmark

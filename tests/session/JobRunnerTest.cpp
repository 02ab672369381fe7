// Both jobs' step sequences on the fake board: what reaches the flash, in which order, what the
// operator is told, and how every job ends.
#include "flash/SysFileWriter.h"
#include "session/JobRunner.h"

#include <filesystem>

#include "device/BoardLayout.h"
#include "job/SdkFiles.h"
#include "platform/Paths.h"
#include "tests/support/FlashFixture.h"
#include "tests/support/SdkRegistry.h"

namespace veldmark {
namespace {

namespace fs = std::filesystem;

// Runs the job procedure against a fake board and compares the flash bytes, the device calls and
// the operator's texts with what each kind of job should leave. The fixture puts two boot files in
// an SDK folder and an identity record in the SPI flash; a test then fills in the shared job, may
// arm one device call to fail, and runs. Tests that go through several cases open a fresh board
// for each but keep the same job and display, so state from one case carries into the next unless
// it is reset. The text constant is compared byte for byte, trailing space included.
constexpr const char* kBothWarnings = "完了... WARNNING-Invald-Seral , WARNNING-Invald-MAC ";

// Supplies a job context that can run without further setup. The SDK folder comes from
// startupSdkPath, because noRegistry points the registry lookup at a folder that does not exist.
class JobRunner : public test::FlashFixture {
  protected:
    JobRunner() {
        fs::create_directories(sdk);
        context.startupSdkPath = sdk.string();
        spiBoot = Pattern(0x2000, 21);
        boot2 = Pattern(0x30000, 22);
        test::WriteBytes(sdk / "tq5spiboot.bin", spiBoot);
        test::WriteBytes(sdk / "tq5boot2.bin", boot2);
        identity = Pattern(256, 23);
        // Bit 0 of a MAC address's first byte marks a group address. 0x02 has it clear, so jobs
        // that write this record back end with the plain completion text; an odd pattern byte here
        // would add the MAC warning.
        identity[32] = 0x02;  // a unicast MAC address
        std::copy(identity.begin(), identity.end(), device.spi.begin() + 0xFC00);
        display.locked = true;  // as the execute command leaves it
    }

    // Turns the job into an SDK restore with a ROM image and a 0x5000-byte SYS file. Tests that
    // need a damaged ROM call this first and then replace romPath.
    void PrepareSdkRestore() {
        job.legacySdkMode = true;
        job.romPath = File("tq5boot.rom", SdkRomFile());
        sys = Pattern(0x5000, 24);
        sys[8] = 0x00, sys[9] = 0x02;
        job.sysPath = File("tq5core.sys", sys);
        job.sysFileSize = static_cast<std::int32_t>(sys.size());
        // The division is in whole numbers: 0x5000 / 0x20000 is 0, so the total is 36, the count
        // the successful restore must reach.
        job.progressTotal = 0x5000 / 0x20000 + 36;
    }

    // Ticks a slot and gives it an image file whose pattern depends on the slot, so an image
    // written to another slot's place is noticed. slotEnd is the address just past the image: slot
    // 3 at 0x1600000 with 0x1000 bytes ends at 0x1601000.
    void EnableSlot(int slot, std::uint32_t address, std::size_t size) {
        images[slot] = Pattern(size, static_cast<std::uint8_t>(30 + slot));
        job.slotEnabled[slot] = true;
        job.slotFile[slot] = File("slot" + std::to_string(slot) + ".bin", images[slot]);
        job.slotAddress[slot] = address;
        job.slotSize[slot] = static_cast<std::uint32_t>(size);
        job.slotEnd[slot] = address + static_cast<std::uint32_t>(size);
    }

    // Calls the thread procedure directly on the test's own thread, so everything can be checked
    // as soon as it returns. It uses the fixture's board; tests with a fresh board pass that
    // board's context themselves.
    std::uint32_t Run() { return JobThreadProc(context); }

    // Copies from the fake's memory and not through a device call, so checking the flash does not
    // disturb the recorded calls. The range must lie inside the NOR flash.
    std::vector<std::uint8_t> NorAt(std::uint32_t address, std::size_t size) const {
        return {device.nor.begin() + address, device.nor.begin() + address + size};
    }

    // Every job ends with the board closed once, the handle cleared, and then the controls back.
    void ExpectEndedCleanly() {
        EXPECT_EQ(device.CallsOf("CloseIPDev").size(), 1u);
        EXPECT_FALSE(device.boardOpen());
        EXPECT_EQ(job.deviceHandle, 0);
        EXPECT_FALSE(display.locked);
        EXPECT_EQ(display.calls.back(), "unlock");
        EXPECT_LT(IndexOf("device CloseIPDev"), IndexOf("unlock")) << "unlocked before the close";
    }

    test::SdkRegistry noRegistry{"/nonexistent"};
    fs::path sdk = dir / "sdk";
    std::vector<std::uint8_t> spiBoot, boot2, identity, sys;
    std::array<std::vector<std::uint8_t>, kSlotCount> images;
};

TEST_F(JobRunner, SystemDataAloneCapturesWritesBootFilesAndTheRecord) {
    job.writeSystemData = true;
    job.progressTotal = 3;
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(NorAt(0x17FFC00, 256), identity);
    EXPECT_TRUE(std::equal(spiBoot.begin(), spiBoot.end(), device.spi.begin()));
    EXPECT_TRUE(std::equal(boot2.begin(), boot2.end(), device.spi.begin() + 0x10000));
    // The record occupies 0xFC00 to 0xFCFF, between the end of the first boot file at 0x2000 and
    // the start of the second at 0x10000, so writing both must leave it intact.
    EXPECT_EQ(std::vector<std::uint8_t>(device.spi.begin() + 0xFC00, device.spi.begin() + 0xFD00),
              identity)
        << "the SPI copy of the record is never erased";
    EXPECT_EQ(display.status, "完了...");
    EXPECT_EQ(display.progress, 100);
    EXPECT_EQ(job.progressCount, 3);
    EXPECT_TRUE(display.errors.empty());
    ExpectEndedCleanly();
}

TEST_F(JobRunner, WithoutSystemDataTheRecordIsStillReadBackAndJudged) {
    // The rows cover each combination of good and bad halves: nothing stored, a good serial with
    // the group MAC 01:00:5E:00:00:01, an all-zero serial with a good MAC, and both good.
    const struct {
        std::vector<std::uint8_t> atLinuxPlace;  // serial bytes then MAC bytes
        std::string status;
    } cases[] = {
        {{}, kBothWarnings},
        {{'S', 'N', 0, 0, 0, 0, 0, 0, 0x01, 0, 0x5E, 0, 0, 1}, "完了... WARNNING-Invald-MAC "},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0, 1}, "完了... WARNNING-Invald-Seral "},
        {{'S', 'N', 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0, 1}, "完了..."},
    };
    for (const auto& c : cases) {
        const auto board = OpenFreshBoard(sdk.string());
        if (!c.atLinuxPlace.empty()) {
            // The table packs 14 bytes together, but in the record the 8 serial bytes are at
            // offset 0 and the 6 MAC bytes at offset 32. Both lie within the 0x80 bytes the job
            // reads back.
            std::copy_n(c.atLinuxPlace.begin(), 8, board->device.nor.begin() + 0x17FFC00);
            std::copy_n(c.atLinuxPlace.begin() + 8, 6, board->device.nor.begin() + 0x17FFC00 + 32);
        }
        JobThreadProc(board->context);
        EXPECT_EQ(display.status, c.status);
        EXPECT_TRUE(board->device.CallsOf("fmSectorErase").empty())
            << "nothing written to the NOR flash";
        const auto readBack = board->device.CallsOf("fmReadDataBuffer");
        ASSERT_EQ(readBack.size(), 1u);
        EXPECT_EQ(readBack[0].address, 0x17FFC00u);
        EXPECT_EQ(readBack[0].length, 0x80u);
    }
}

// A board with nothing at the record's place gets both warnings when the read works, so the plain
// text here shows that a failed read skips the judgement altogether.
TEST_F(JobRunner, AFailingReadBackCompletesWithoutWarnings) {
    device.FailCall("fmReadDataBuffer", 1);
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(display.status, "完了...");
    EXPECT_TRUE(display.errors.empty());
    ExpectEndedCleanly();
}

TEST_F(JobRunner, SlotsAreWrittenInSlotOrderAndTheFirstFailureEndsTheJob) {
    // The slots are enabled out of order on purpose, so that the erase addresses below show the
    // job going by slot number.
    EnableSlot(3, 0x1600000, 0x1000);
    EnableSlot(0, 0x0, 0x30000);
    EnableSlot(1, 0x200000, 0x100);
    job.writeSystemData = true;
    // Slot 0's 0x30000 bytes take 2 sectors of 0x20000 and 3 pieces of 0x10000; the two small
    // images take 1 and 1 each. The outer 2 and 1 are the 3 steps of a job with system data alone,
    // giving 12.
    job.progressTotal = 2 + (2 + 3) + (1 + 1) + (1 + 1) + 1;
    EXPECT_EQ(Run(), 0u);
    // The last erase is for the record: 0x17FFC00 lies in the 0x20000-byte sector that starts at
    // 0x17E0000.
    EXPECT_EQ(AddressesOf("fmSectorErase"),
              (std::vector<std::uint32_t>{0x0, 0x20000, 0x200000, 0x1600000, 0x17E0000}));
    EXPECT_EQ(NorAt(0, 0x30000), images[0]);
    EXPECT_EQ(NorAt(0x200000, 0x100), images[1]);
    EXPECT_EQ(NorAt(0x1600000, 0x1000), images[3]);
    EXPECT_EQ(NorAt(0x17FFC00, 256), identity) << "written after every image";
    EXPECT_EQ(job.progressCount, job.progressTotal);
    EXPECT_EQ(display.status, "完了...");

    // The second run keeps the job's slots and files and changes only the board, so the same
    // sequence is repeated up to the armed failure.
    const auto board = OpenFreshBoard(sdk.string());
    display.errors.clear();
    // Slot 0 uses up write calls 1 to 3, so call 4 belongs to index 1, which the operator's text
    // counts as 2.
    board->device.FailCall("fmWriteDataBuffer", 4);  // the first piece of slot 2
    JobThreadProc(board->context);
    EXPECT_EQ(display.errors, std::vector<std::string>{"BINﾌｧｲﾙ2 : FLASHﾗｲﾄに失敗しました。"});
    EXPECT_EQ(board->device.nor[0x1600000], 0xFF) << "slot 4 is never written";
    EXPECT_EQ(board->device.nor[0x17FFC00], 0xFF) << "nor the record";
    // rfind with position 0 tests for a prefix. The first run left its completion text in the
    // shared display, so this also requires the second run to have replaced it.
    EXPECT_NE(display.status.rfind("完了", 0), 0u) << "no completion text";
    EXPECT_EQ(board->device.CallsOf("CloseIPDev").size(), 1u);
    EXPECT_FALSE(display.locked);
}

// Unlike a failed image write, a boot file that cannot be opened does not stop the job: the error
// names the full path, the other boot file is still written and the completion text appears.
TEST_F(JobRunner, AMissingBootFileIsReportedAndTheJobStillCompletes) {
    fs::remove(sdk / "tq5spiboot.bin");
    job.writeSystemData = true;
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(display.errors, std::vector<std::string>{(sdk / "tq5spiboot.bin").string() +
                                                       " : ﾌｧｲﾙｵｰﾌﾟﾝに失敗しました。"});
    EXPECT_TRUE(std::equal(boot2.begin(), boot2.end(), device.spi.begin() + 0x10000));
    EXPECT_EQ(display.status, "完了...");
    ExpectEndedCleanly();
}

TEST_F(JobRunner, TheRegistrysSdkFolderIsPreferredAndJoinedWithOneSeparator) {
    const fs::path other = dir / "other-sdk";
    fs::create_directories(other);
    const auto otherBoot = Pattern(0x1000, 40);
    test::WriteBytes(other / "tq5spiboot.bin", otherBoot);
    // The second boot file has to be here as well, or its absence would be reported and the check
    // for no errors would fail.
    test::WriteBytes(other / "tq5boot2.bin", boot2);
    test::SdkRegistry registry{dir.path()};
    // Before :: only namespaces and types are looked up, so sdk::kPathKey means the namespace
    // although the fixture has a member called sdk.
    registry.Set({{sdk::kPathKey, sdk::kPathValue, platform::Utf8FromPath(other)}});
    EXPECT_EQ(Run(), 0u);
    EXPECT_TRUE(display.errors.empty());
    // startupSdkPath still names the other folder, whose boot file differs, so finding these bytes
    // proves the registry's folder won. No system data was asked for, yet the boot files are
    // written.
    EXPECT_TRUE(std::equal(otherBoot.begin(), otherBoot.end(), device.spi.begin()));
}

TEST_F(JobRunner, AFailedCaptureEndsTheJobBeforeAnythingIsWritten) {
    job.writeSystemData = true;
    // Ticking the chip erase as well makes the test catch an erase that starts before the capture
    // has succeeded.
    job.chipErase = true;
    device.FailCall("SPIFLASH_read_data", 1);
    EXPECT_EQ(Run(), 0u) << "the thread's exit code is 0 after a failure too";
    EXPECT_EQ(display.errors,
              std::vector<std::string>{"ｼｽﾃﾑﾃﾞｰﾀ取込 : SPIﾌﾗｯｼｭﾘｰﾄﾞに失敗しました。"});
    EXPECT_TRUE(device.CallsOf("fmSectorErase").empty());
    EXPECT_TRUE(device.CallsOf("SPIFLASH_page_program").empty());
    ExpectEndedCleanly();
}

TEST_F(JobRunner, AFailedChipEraseClosesTheBoardOnce) {
    job.chipErase = true;
    job.writeSystemData = true;
    device.FailCall("fmSectorErase", 40);
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(display.errors, std::vector<std::string>{"ﾌﾗｯｼｭﾒﾓﾘのﾁｯﾌﾟ消去に失敗しました。"});
    // The failing call is counted too, so exactly 40 means that the erase stopped there, with no
    // retry and no further sector.
    EXPECT_EQ(device.CallsOf("fmSectorErase").size(), 40u);
    EXPECT_TRUE(device.CallsOf("fmWriteDataBuffer").empty());
    ExpectEndedCleanly();
}

TEST_F(JobRunner, AFailedSystemDataUpdateEndsWithoutCompletion) {
    job.writeSystemData = true;
    // With no chip erase and no slot enabled, the first sector erase is the one for the identity
    // record.
    device.FailCall("fmSectorErase", 1);
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(display.errors,
              std::vector<std::string>{"ｼｽﾃﾑﾃﾞｰﾀ更新 : FLASHｾｸﾀ消去に失敗しました。"});
    // The status keeps the text of the step that failed, including the address of the sector that
    // holds the record.
    EXPECT_EQ(display.status, "ｼｽﾃﾑﾃﾞｰﾀ更新 : FLASHｾｸﾀ消去 ... 0x017e0000");
    ExpectEndedCleanly();
}

TEST_F(JobRunner, SdkRestoreErasesAllWritesRomSysAndTheRecordWhateverTheBoxes) {
    PrepareSdkRestore();
    job.chipErase = false;
    job.writeSystemData = false;
    EnableSlot(0, 0, 0x100);
    // Zeroes make the chip erase visible: the 0xFF expected after the SYS chain can only be there
    // if that area was erased first.
    std::fill(device.nor.begin(), device.nor.begin() + 0x200000, 0x00);
    EXPECT_EQ(Run(), 0u);
    EXPECT_TRUE(display.errors.empty()) << display.errors.front();
    // 512 erases of 0x20000 bytes cover 0x4000000 bytes, and one more follows. The enabled slot 0
    // must not add any, since a restore ignores the slots.
    EXPECT_EQ(device.CallsOf("fmSectorErase").size(), 512u + 1);
    EXPECT_EQ(device.CallsOf("fmWriteProgram").size(), 1u);
    EXPECT_EQ(job.sysPartitionStart, 0x100000u);
    EXPECT_EQ(job.sysBlockSize, 0x800u);
    EXPECT_EQ(NorAt(0xC00, 256), identity);
    EXPECT_EQ(NorAt(0x70000 + 72, 4), (std::vector<std::uint8_t>{'s', 'y', 's', 0}))
        << "the ROM's bytes around the record survive its update";
    // Block 0 of the SYS chain carries the file's first bytes after its 256-byte header.
    EXPECT_EQ(NorAt(0x100000 + 256, 16), std::vector<std::uint8_t>(sys.begin(), sys.begin() + 16));
    // Blocks after block 0 carry 0x800 - 16 = 2032 bytes. Nine of them plus at most 1792 in block
    // 0 reach only 20080 of the 20480 bytes, so a tenth is needed: indices 0 to 10 are used and 11
    // stays erased.
    EXPECT_EQ(device.nor[0x100000 + 11 * 0x800], 0xFF) << "0x5000 bytes take 11 blocks";
    EXPECT_NE(device.nor[0x100000 + 10 * 0x800], 0xFF);
    EXPECT_EQ(display.status, "完了...");
    EXPECT_EQ(device.CallsOf("fmReadDataBuffer").back().address, 0xC00u);
    EXPECT_EQ(job.progressCount, 4 + 32);
    ExpectEndedCleanly();
}

TEST_F(JobRunner, SdkRestoreWithoutAUsablePartitionRecordStopsBeforeTheSysFile) {
    PrepareSdkRestore();
    auto rom = SdkRomFile();
    const struct {
        const char* what;
        std::uint32_t offset;
        std::uint8_t value;
    } cases[] = {{"another name", 72, 'S'}, {"blocks of 0x801 bytes", 28, 0x01}};
    for (const auto& c : cases) {
        const auto board = OpenFreshBoard(sdk.string());
        display.errors.clear();
        auto broken = rom;
        broken[0x70000 + c.offset] = c.value;
        job.romPath = File("broken.rom", broken);
        JobThreadProc(board->context);
        EXPECT_EQ(display.errors,
                  std::vector<std::string>{"ｼｽﾃﾑﾊﾟｰﾃｨｼｮﾝ情報の取得に失敗しました。"})
            << c.what;
        EXPECT_EQ(display.status, " ") << c.what;
        EXPECT_EQ(board->device.nor[0xC00], 0xFF) << "no record written";
        EXPECT_TRUE(board->device.CallsOf("fmWriteDataBuffer").empty()) << c.what;
        EXPECT_EQ(board->device.CallsOf("CloseIPDev").size(), 1u);
        EXPECT_EQ(job.deviceHandle, 0);
        EXPECT_FALSE(display.locked);
    }
}

TEST_F(JobRunner, AFailedRomWriteIsReportedAsItselfAndEndsTheJob) {
    PrepareSdkRestore();
    // The call may fail before the ROM's partition record lands or after it.
    const struct {
        const char* what;
        bool performs;
    } cases[] = {{"nothing programmed", false}, {"the record programmed", true}};
    for (const auto& c : cases) {
        const auto board = OpenFreshBoard(sdk.string());
        display = test::FakeDisplay{};
        // The new display has lost the lock set by the constructor. Setting it again gives the
        // later check for unlocked controls something to prove.
        display.locked = true;
        if (c.performs) {
            // OverrideResult carries the call out and only then reports -1, while FailCall leaves
            // the flash untouched. The job must stop in both cases, even though the first leaves a
            // usable partition record behind.
            board->device.OverrideResult("fmWriteProgram", 1, -1);
        } else {
            board->device.FailCall("fmWriteProgram", 1);
        }
        // Copies the fresh board's calls into the display's list, so that closing the board and
        // unlocking the controls can be compared by position in one sequence.
        board->device.afterCall = [this](const test::DeviceCall& call) {
            display.calls.push_back("device " + call.operation);
        };
        JobThreadProc(board->context);
        EXPECT_EQ(display.errors, std::vector<std::string>{"romﾌｧｲﾙ : FLASHﾗｲﾄに失敗しました。"})
            << c.what;
        EXPECT_EQ(display.status, " ") << c.what;
        EXPECT_TRUE(board->device.CallsOf("fmReadDataBuffer").empty())
            << c.what << ": no partition lookup, no read-back";
        EXPECT_TRUE(board->device.CallsOf("fmWriteDataBuffer").empty())
            << c.what << ": no SYS block, no record";
        EXPECT_EQ(board->device.CallsOf("CloseIPDev").size(), 1u) << c.what;
        EXPECT_FALSE(board->device.boardOpen()) << c.what;
        EXPECT_EQ(job.deviceHandle, 0) << c.what;
        EXPECT_FALSE(display.locked) << c.what;
        EXPECT_EQ(display.calls.back(), "unlock") << c.what;
        EXPECT_LT(IndexOf("device CloseIPDev"), IndexOf("unlock")) << c.what;
    }
}

TEST_F(JobRunner, ASysChainBeyondSixteenBitBlockIndicesIsRefused) {
    PrepareSdkRestore();
    auto rom = SdkRomFile();
    rom[0x70000 + 29] = 0x02;  // blocks of 0x200 bytes: 256 + 0xFFFE * 496 bytes fill 0xFFFF
    job.romPath = File("small-blocks.rom", rom);
    // One byte more than 0xFFFF blocks can hold: 256 + 65534 * 496 + 1 = 32505121. The file is
    // grown to the same length so that the size in the job and the size on disk agree.
    job.sysFileSize = 256 + 0xFFFE * 496 + 1;
    std::filesystem::resize_file(job.sysPath, static_cast<std::uintmax_t>(job.sysFileSize));
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(display.errors, std::vector<std::string>{"ｼｽﾃﾑﾊﾟｰﾃｨｼｮﾝ情報の取得に失敗しました。"});
    EXPECT_EQ(display.status, " ");
    EXPECT_TRUE(device.CallsOf("fmWriteDataBuffer").empty()) << "no block of the chain written";
    ExpectEndedCleanly();
}

// Puts each of five values into each of three fields, 15 boards in all, and takes SysChainFits as
// the judge of which ones the job must accept.
TEST_F(JobRunner, EveryOddPartitionRecordIsRefusedOrFitsTheFlash) {
    PrepareSdkRestore();
    const std::uint32_t values[] = {0, 1, 0xFFFFFFFF, 0x801, 0x3FFFFFE};
    const std::uint32_t fieldOffsets[] = {16, 24, 28};  // start, sector size, block size
    for (const std::uint32_t offset : fieldOffsets) {
        for (const std::uint32_t value : values) {
            auto rom = SdkRomFile();
            for (int i = 0; i < 4; ++i) {
                // The fields are little-endian: for 0x801 the bytes become 01 08 00 00.
                rom[0x70000 + offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
            }
            // Reads the fields back from the altered ROM, so the two left alone keep their usual
            // values. The top byte is widened before its shift because 0xFF << 24 does not fit a
            // signed int.
            const auto field = [&](std::uint32_t at) {
                return static_cast<std::uint32_t>(
                    rom[0x70000 + at] | rom[0x70000 + at + 1] << 8 | rom[0x70000 + at + 2] << 16 |
                    static_cast<std::uint32_t>(rom[0x70000 + at + 3]) << 24);
            };
            const bool fits = SysChainFits(field(16), field(28), field(24), sys.size());
            const auto board = OpenFreshBoard(sdk.string());
            job.romPath = File("odd.rom", rom);
            display = test::FakeDisplay{};
            JobThreadProc(board->context);
            const std::string where =
                "field " + std::to_string(offset) + " = " + std::to_string(value);
            // Checked for accepted and refused records alike, and independent of SysChainFits:
            // whatever the job decides, it must not attempt a write outside what the flash takes.
            for (const auto& write : board->device.CallsOf("fmWriteDataBuffer")) {
                EXPECT_EQ(write.result, 0) << where << ": a write the flash refused";
            }
            if (fits) {
                EXPECT_TRUE(display.errors.empty()) << where;
                // Only the prefix is compared, because warnings about the identity may follow it.
                EXPECT_EQ(display.status.rfind("完了...", 0), 0u) << where;
            } else {
                EXPECT_EQ(display.errors,
                          std::vector<std::string>{"ｼｽﾃﾑﾊﾟｰﾃｨｼｮﾝ情報の取得に失敗しました。"})
                    << where;
                EXPECT_EQ(board->device.nor[0xC00], 0xFF)
                    << where << ": nothing written after the refusal";
            }
            EXPECT_FALSE(display.locked);
        }
    }
}

}  // namespace
}  // namespace veldmark

// The SYS file's block chain, read back from the fake board's flash and checked byte by byte.
#include "flash/SysFileWriter.h"

#include <chrono>
#include <ctime>
#include <filesystem>

#include "device/FlashModel.h"
#include "tests/support/FlashFixture.h"

namespace veldmark {
namespace {

// The partition's start in NOR flash; the tests find block k at this address plus k times the
// block size.
constexpr std::uint32_t kStart = 0x100000;
// A small block reaches the index limit with a file of about 32 MB, which still fits the flash
// behind kStart.
constexpr std::uint32_t kSmallBlock = 0x200;
// The largest file whose chain of 0x200-byte blocks stays within 16-bit indices (0xFFFF blocks).
constexpr std::uint32_t kLargestSmallBlockFile = 256 + 0xFFFE * (kSmallBlock - 16);
// A block of 0x800 bytes carries 2048 - 256 = 1792 file bytes if it is the first, and 2048 - 16 =
// 2032 otherwise. The file sizes in the tests are built from these two numbers.
constexpr std::uint32_t kBlock = 0x800;

// Reads a little-endian word byte by byte, so neither alignment nor the host's byte order matters.
std::uint16_t Word(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

class SysFileWriter : public test::FlashFixture {
  protected:
    SysFileWriter() {
        // The writer takes the partition's place and sizes from the job, so they have to be set
        // before the first write.
        job.sysPartitionStart = kStart;
        job.sysBlockSize = kBlock;
        job.sysSectorSize = 0x20000;
        job.progressCount = 0;
    }

    std::int32_t Write(const std::vector<std::uint8_t>& file) {
        // Kept for comparison with the bytes decoded from flash. The size in the job must agree
        // with the file here; tests of a mismatch set the job by hand.
        content = file;
        job.sysPath = File("tq5core.sys", file);
        job.sysFileSize = static_cast<std::int32_t>(file.size());
        return WriteSysFile(context);
    }

    const std::uint8_t* BlockAt(std::uint32_t k) const {
        // Valid only for chains written with kBlock; the small-block test works out its addresses
        // itself.
        return device.nor.data() + kStart + k * kBlock;
    }

    // Every block's header and check as the board reads them, and the bytes the chain carries.
    std::vector<std::uint8_t> DecodeChain(std::uint32_t blocks) const {
        std::vector<std::uint8_t> carried;
        for (std::uint32_t k = 0; k < blocks; ++k) {
            const std::uint8_t* block = BlockAt(k);
            EXPECT_EQ(Word(block + 0), k);
            // Block 0 has no predecessor and holds 0xFFFF in its place; block 1 holds 0, block 2
            // holds 1.
            EXPECT_EQ(Word(block + 2), k == 0 ? 0xFFFF : k - 1);
            EXPECT_EQ(Word(block + 4), k + 1) << "the last block too points one past itself";
            EXPECT_EQ(Word(block + 6), 0xFFFF);
            EXPECT_EQ(Word(block + 10), 0x0000);
            EXPECT_EQ(Word(block + 12), 0xFFFF);
            EXPECT_EQ(Word(block + 14), 0xFFFF);
            // Bytes 8 and 9 hold the check itself and count as zero. A byte sum of 0x1234 gives
            // 0x0FFF - 0x234 = 0x0DCB.
            std::uint32_t sum = 0;
            for (std::uint32_t i = 0; i < kBlock; ++i) {
                sum += (i == 8 || i == 9) ? 0 : block[i];
            }
            EXPECT_EQ(Word(block + 8), 0x0FFF - (sum & 0x0FFF)) << "block " << k;
            // Block 0 has 240 bytes about the file behind its 16-byte header. The result includes
            // the padding, so callers compare only as many bytes as the file has.
            const std::uint32_t data = k == 0 ? 256 : 16;
            carried.insert(carried.end(), block + data, block + kBlock);
        }
        return carried;
    }

    std::vector<std::uint8_t> content;
};

// Leaves a pattern in the stack below the caller, where the next call's locals will lie.
[[gnu::noinline]] void DirtyTheStack() {
    // volatile keeps the compiler from dropping writes that nothing reads. An output buffer left
    // unset would then tend to show 0xA5 rather than zeros by luck.
    volatile std::uint8_t scratch[64 * 1024];
    for (auto& byte : scratch) {
        byte = 0xA5;
    }
}

TEST_F(SysFileWriter, BlocksCarryTheFileWithHeadersChecksAndPadding) {
    // 1792 bytes just fill the first block and 1793 need a second. The last size, 7889, fills four
    // blocks and puts one byte into a fifth.
    const struct {
        std::size_t size;
        std::uint32_t blocks;
    } cases[] = {{1792, 1}, {1793, 2}, {100, 1}, {1792 + 2032 * 3 + 1, 5}};
    for (const auto& c : cases) {
        // Programming can only clear bits, so the chain of the case before has to be removed
        // first.
        std::fill(device.nor.begin() + kStart, device.nor.begin() + kStart + 0x10000, 0xFF);
        device.calls.clear();
        ASSERT_EQ(Write(Pattern(c.size)), 0) << c.size;
        EXPECT_EQ(device.CallsOf("fmWriteDataBuffer").size(), c.blocks) << c.size;
        for (const auto& call : device.CallsOf("fmWriteDataBuffer")) {
            EXPECT_EQ(call.length, kBlock / 2);
        }
        const auto carried = DecodeChain(c.blocks);
        ASSERT_GE(carried.size(), content.size());
        EXPECT_TRUE(std::equal(content.begin(), content.end(), carried.begin())) << c.size;
        EXPECT_TRUE(std::all_of(carried.begin() + static_cast<long>(content.size()), carried.end(),
                                [](std::uint8_t b) { return b == 0xFF; }))
            << "padding of " << c.size;
        EXPECT_EQ(BlockAt(c.blocks)[0], 0xFF) << "nothing past the chain";
    }
    // 1793 bytes: the second block holds 1 byte, then 2015 bytes of 0xFF.
    EXPECT_EQ(std::count(BlockAt(4) + 16, BlockAt(4) + kBlock, 0xFF), 2031);
}

TEST_F(SysFileWriter, TheFirstBlockNamesTheFileWithItsSizeAndTime) {
    const auto file = Pattern(5000);
    job.sysPath = File("tq5core.sys", file);
    using namespace std::chrono;
    const sys_time<milliseconds> written{seconds(1700000000) + milliseconds(250)};
    // A fixed time with a fraction of 250 ms, so that lost or misplaced milliseconds would show.
    std::filesystem::last_write_time(job.sysPath,
                                     std::filesystem::file_time_type::clock::from_sys(written));
    job.sysFileSize = 5000;
    ASSERT_EQ(WriteSysFile(context), 0);

    const std::uint8_t* header = BlockAt(0);
    // The 32-bit size is stored with its low word first.
    EXPECT_EQ(Word(header + 16) | Word(header + 18) << 16, 5000);
    EXPECT_EQ(Word(header + 20) | Word(header + 22) << 16, 4);
    // The name is 11 characters and a zero byte, offsets 32 to 43; from there to the data at 256
    // all is zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(header + 32), 12),
              std::string("tq5core.sys\0", 12));
    EXPECT_TRUE(std::all_of(header + 44, header + 256, [](std::uint8_t b) { return b == 0; }));
    // As the file system kept it: some keep whole seconds only.
    const auto kept = std::filesystem::file_time_type::clock::to_sys(
        std::filesystem::last_write_time(job.sysPath));
    ASSERT_EQ(floor<seconds>(kept), floor<seconds>(written));
    // The variable hides the type of the same name already in its own initializer, so the type is
    // written out in full. Its value comes from the time the file system kept, 250 or 0.
    const auto milliseconds = duration_cast<std::chrono::milliseconds>(kept - floor<seconds>(kept));
    const std::time_t whole = 1700000000;
    const std::tm local = *std::localtime(&whole);
    // The stored time is built from local time. The weekday stands between month and day, and tm
    // counts years from 1900 and months from 0, hence the additions.
    const std::uint16_t calendar[8] = {static_cast<std::uint16_t>(local.tm_year + 1900),
                                       static_cast<std::uint16_t>(local.tm_mon + 1),
                                       static_cast<std::uint16_t>(local.tm_wday),
                                       static_cast<std::uint16_t>(local.tm_mday),
                                       static_cast<std::uint16_t>(local.tm_hour),
                                       static_cast<std::uint16_t>(local.tm_min),
                                       static_cast<std::uint16_t>(local.tm_sec),
                                       static_cast<std::uint16_t>(milliseconds.count())};
    std::uint8_t expected[8];
    ASSERT_TRUE(device::CalendarTimeToFileTime(calendar, expected));
    EXPECT_TRUE(std::equal(expected, expected + 8, header + 24));
}

TEST_F(SysFileWriter, AFailedTimeConversionStoresEightZeroBytes) {
    // The failure leaves the output as it was, so the eight bytes are zero only if the writer sets
    // them itself.
    device.FailCall("IPTimeToFileTime", 1);  // fails without writing its output
    DirtyTheStack();
    ASSERT_EQ(Write(Pattern(3000)), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(BlockAt(0) + 24, BlockAt(0) + 32),
              std::vector<std::uint8_t>(8, 0x00));
    // 3000 bytes take two blocks, whose checks must still hold with the time at zero.
    DecodeChain(2);
}

TEST_F(SysFileWriter, AFileShortenedWhileItsBlocksAreWrittenGoesOnAsRead) {
    const auto file = Pattern(0x6000, 9);
    // The file is emptied right after block 0 is programmed, while 12 blocks are still to come.
    // They must carry what was read before.
    device.afterCall = [this](const test::DeviceCall& call) {
        if (call.operation == "fmWriteDataBuffer" && call.address == kStart) {
            std::filesystem::resize_file(job.sysPath, 0);  // another process truncates it
        }
    };
    ASSERT_EQ(Write(file), 0);
    EXPECT_TRUE(display.errors.empty());
    // 0x6000 is 24576 bytes: 1792 in block 0, and the other 22784 need 12 more blocks of 2032.
    const auto carried = DecodeChain(13);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), carried.begin()));
}

TEST_F(SysFileWriter, ChainsAreLimitedToSixteenBitBlockIndices) {
    EXPECT_TRUE(SysChainFits(kStart, kSmallBlock, 0x20000, kLargestSmallBlockFile));
    EXPECT_FALSE(SysChainFits(kStart, kSmallBlock, 0x20000, kLargestSmallBlockFile + 1));
    EXPECT_TRUE(SysChainFits(kStart, 0x800, 0x20000, kLargestSmallBlockFile + 1))
        << "larger blocks carry the same file in fewer";

    job.sysBlockSize = kSmallBlock;
    job.sysPath = (dir / "tq5core.sys").string();
    test::WriteBytes(job.sysPath, {});
    // Only the length is set, so the file reads as zeros and no 32 MB have to be written out.
    std::filesystem::resize_file(job.sysPath, kLargestSmallBlockFile + 1);
    job.sysFileSize = kLargestSmallBlockFile + 1;
    EXPECT_EQ(WriteSysFile(context), -1);
    EXPECT_EQ(display.errors, std::vector<std::string>{"ｼｽﾃﾑﾊﾟｰﾃｨｼｮﾝ情報の取得に失敗しました。"});
    EXPECT_TRUE(device.CallsOf("fmWriteDataBuffer").empty());

    std::filesystem::resize_file(job.sysPath, kLargestSmallBlockFile);
    job.sysFileSize = kLargestSmallBlockFile;
    ASSERT_EQ(WriteSysFile(context), 0);
    const auto writes = device.CallsOf("fmWriteDataBuffer");
    // 0xFFFF blocks have indices 0 to 0xFFFE, so the last block's pointer to the next one, 0xFFFF,
    // still fits in 16 bits.
    ASSERT_EQ(writes.size(), 0xFFFFu);
    const std::uint8_t* last = device.nor.data() + writes.back().address;
    EXPECT_EQ(writes.back().address, kStart + 0xFFFE * kSmallBlock);
    EXPECT_EQ(Word(last + 0), 0xFFFE);
    EXPECT_EQ(Word(last + 2), 0xFFFD);
}

TEST_F(SysFileWriter, OneProgressStepPerSectorOfBlocks) {
    ASSERT_EQ(Write(Pattern(1792 + 2032 * 199)), 0);  // 200 blocks
    // A sector of 0x20000 bytes holds 64 blocks of 0x800. The 8 blocks after the 192nd do not fill
    // a sector and add no step.
    EXPECT_EQ(job.progressCount, 3) << "after blocks 64, 128 and 192";
}

TEST_F(SysFileWriter, NothingToWriteAndFilesThatCannotBeRead) {
    job.sysPath = File("tq5core.sys", Pattern(300));
    // A size of zero in the job is success with nothing written, although the file has 300 bytes.
    // A file that is itself empty fails below, as it cannot be mapped.
    job.sysFileSize = 0;
    EXPECT_EQ(WriteSysFile(context), 0);
    EXPECT_TRUE(device.CallsOf("fmWriteDataBuffer").empty());

    EXPECT_EQ(Write({}), -1);
    EXPECT_EQ(display.errors, std::vector<std::string>{job.sysPath + " : ﾌｧｲﾙﾏｯﾋﾟﾝｸﾞｴﾗｰ"});
    display.errors.clear();
    job.sysPath = (dir / "gone.sys").string();
    EXPECT_EQ(WriteSysFile(context), -1);
    EXPECT_EQ(display.errors,
              std::vector<std::string>{job.sysPath + " : ﾌｧｲﾙｵｰﾌﾟﾝに失敗しました。"});
    EXPECT_TRUE(device.CallsOf("fmWriteDataBuffer").empty());
}

TEST_F(SysFileWriter, AWriteFailureLeavesTheBlocksBeforeIt) {
    // The file needs six blocks. The fourth write fails, so blocks 0 to 2 stay complete, block 3
    // stays erased and no further write is tried.
    device.FailCall("fmWriteDataBuffer", 4);
    EXPECT_EQ(Write(Pattern(1792 + 2032 * 5)), -1);
    EXPECT_EQ(display.errors, std::vector<std::string>{"sysﾌｧｲﾙ : FLASHﾗｲﾄに失敗しました。"});
    DecodeChain(3);
    EXPECT_EQ(BlockAt(3)[0], 0xFF);
    EXPECT_EQ(device.CallsOf("fmWriteDataBuffer").size(), 4u);
}

TEST_F(SysFileWriter, PartitionValuesThatCannotCarryAChainAreRefused) {
    // Among them are a 256-byte block with no room for data in block 0, an odd block size, a block
    // larger than its sector and an odd start. From 0x3FFF000 only 0x1000 bytes are left, while
    // this file needs 33 blocks; a start of 0xFFFFFFFF would wrap in 32-bit sums.
    const struct {
        std::uint32_t start, block, sector;
    } cases[] = {
        {kStart, 0, 0x20000},
        {kStart, 256, 0x20000},
        {kStart, 0x801, 0x20000},
        {kStart, 0x800, 0x400},
        {kStart, 0xFFFFFFFF, 0xFFFFFFFF},
        {0x3FFF000, 0x800, 0x20000},
        {0xFFFFFFFF, 0x800, 0x20000},
        {kStart, 0x800, 0},
        {kStart + 1, 0x800, 0x20000},
    };
    for (const auto& c : cases) {
        display.errors.clear();
        job.sysPartitionStart = c.start;
        job.sysBlockSize = c.block;
        job.sysSectorSize = c.sector;
        EXPECT_EQ(Write(Pattern(0x10000)), -1) << c.start << " " << c.block << " " << c.sector;
        EXPECT_EQ(display.errors,
                  std::vector<std::string>{"ｼｽﾃﾑﾊﾟｰﾃｨｼｮﾝ情報の取得に失敗しました。"});
    }
    EXPECT_TRUE(device.CallsOf("fmWriteDataBuffer").empty());
}

TEST_F(SysFileWriter, AFileShorterThanMeasuredIsNeverReadPastItsEnd) {
    job.sysPath = File("tq5core.sys", Pattern(1000));
    // Trusting 5000 would read 4000 bytes past the end of the file, so the write must fail before
    // the first block is programmed.
    job.sysFileSize = 5000;  // measured before it shrank
    EXPECT_EQ(WriteSysFile(context), -1);
    EXPECT_EQ(display.errors,
              std::vector<std::string>{job.sysPath + " : ﾌｧｲﾙﾘｰﾄﾞに失敗しました。"});
    EXPECT_TRUE(device.CallsOf("fmWriteDataBuffer").empty());
}

}  // namespace
}  // namespace veldmark

// The bench tool as people and later tests use it: run as a program, judged by the files it
// makes and the words it prints.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "device/BoardLayout.h"
#include "device/FlashGeometry.h"
#include "flash/SysFileFormat.h"
#include "flash/SystemData.h"
#include "job/PartitionInfo.h"
#include "job/SdkFiles.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/TextUtil.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SdkRegistry.h"
#include "tests/support/TempDir.h"

namespace veldmark {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int exitCode;
    std::string output;
};

// Runs the tool once to its end. The scratch folder is gone when this returns, so files a test
// wants to read afterwards belong under the fixture's dir. The arguments are joined on as they
// stand, with no quoting added here.
ToolRun Tq5bench(const std::string& arguments) {
    const test::TempDir scratch;
    // Built up in place: GCC 12 at -O3 takes a temporary's concatenation for an overflow.
    std::string command = TQ5BENCH_PATH;
    command += ' ';
    command += arguments;
    const auto run = test::RunProgramMerged(command, scratch.path());
    return {run.exitCode, run.out};
}

// The range is not checked: at + length must not pass the end of bytes.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::uint32_t at,
                                std::uint32_t length) {
    return {bytes.begin() + at, bytes.begin() + at + length};
}

// Reads four bytes, lowest first: 00 00 10 00 gives 0x100000. The top byte is made unsigned before
// the shift, since 0x80 or more would not fit a signed int.
std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::uint32_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// GoogleTest makes a new fixture object for each test, so no test sees another's boards. dir must
// be declared before bench, whose path is built from it; the bench folder itself is left for the
// tool to make.
class BenchTool : public ::testing::Test {
  protected:
    test::TempDir dir;
    fs::path bench = dir / "bench";
};

// Creates two boards and checks their image sizes and identities, then marks board 2 and creates
// it again to see that the mark survives.
TEST_F(BenchTool, CreatesBoardsWithAValidIdentityAndNeverOverwritesOne) {
    const ToolRun made = Tq5bench("create --bench " + bench.string() + " --numbers 2,10");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    for (const char* board : {"2", "10"}) {
        const auto nor = test::ReadBytes(bench / board / "nor.bin");
        const auto spi = test::ReadBytes(bench / board / "spi.bin");
        ASSERT_EQ(nor.size(), device::kNorSize);
        ASSERT_EQ(spi.size(), device::kSpiSize);
        const auto record = Slice(spi, layout::kSpiSystemDataAddress, layout::kSystemDataSize);
        EXPECT_EQ(CheckSerialNumber(record.data()), 0) << board;
        EXPECT_EQ(CheckMacAddress(record.data()), 0) << board;
    }
    const auto spi10 = test::ReadBytes(bench / "10" / "spi.bin");
    // The board number is padded to six digits after "VM", which makes the serial number eight
    // bytes long.
    EXPECT_EQ(std::string(spi10.begin() + 0xFC00, spi10.begin() + 0xFC08), "VM000010");
    // The MAC address starts 32 bytes into the record. In its first byte bit 0 is clear for
    // unicast and bit 1 is set for a locally administered address, hence 0x02.
    EXPECT_EQ(spi10[0xFC00 + 32], 0x02) << "a locally administered unicast address";

    auto spi2 = test::ReadBytes(bench / "2" / "spi.bin");
    // The changed first letter of the serial number tells the old file from a newly made one,
    // which would start with V.
    spi2[0xFC00] = 'X';
    test::WriteBytes(bench / "2" / "spi.bin", spi2);
    const ToolRun again = Tq5bench("create --bench " + bench.string() + " --numbers 2");
    // Finding the board already there is not an error: the tool says so and still ends with 0.
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_NE(again.output.find("left as it is"), std::string::npos) << again.output;
    EXPECT_EQ(test::ReadBytes(bench / "2" / "spi.bin")[0xFC00], 'X');
}

TEST_F(BenchTool, RefusesAnIdentityThatIsNotValidBeforeMakingAnything) {
    const std::string at = " --bench " + bench.string();
    // A first byte of 01 has the multicast bit set, so it cannot be the address of one board.
    EXPECT_NE(Tq5bench("create" + at + " --numbers 3 --mac 01:00:5e:00:00:01").exitCode, 0);
    // This address has five bytes where six are needed.
    EXPECT_NE(Tq5bench("create" + at + " --numbers 3 --mac 02:00:5e:00:00").exitCode, 0);
    // One serial number for two boards would give them the same identity.
    EXPECT_NE(Tq5bench("create" + at + " --boards 2 --serial ABC").exitCode, 0);
    // The refusal has to come before the board's folder is made, or a later create would find a
    // half-made board.
    EXPECT_FALSE(fs::exists(bench / "3"));
    const ToolRun one =
        Tq5bench("create" + at + " --numbers 3 --serial SN-42 --mac 02:aa:bb:cc:dd:ee");
    ASSERT_EQ(one.exitCode, 0) << one.output;
    const auto spi = test::ReadBytes(bench / "3" / "spi.bin");
    // The length is given because a string built from the literal alone would stop at the first
    // zero: five letters plus three zeros of padding make the eight bytes compared.
    EXPECT_EQ(std::string(spi.begin() + 0xFC00, spi.begin() + 0xFC08),
              std::string("SN-42\0\0\0", 8));
    // The six address bytes lie at 32 to 37 of the record, so the last one given, ee, is at 37.
    EXPECT_EQ(spi[0xFC00 + 37], 0xEE);
}

TEST_F(BenchTool, MakesADemoSdkAndTheRegistryFileNamingIt) {
    const fs::path sdk = dir / "sdk";
    fs::create_directories(dir / "etc");
    test::SdkRegistry registry{dir / "etc"};
    // The folder has to exist while the registry object is made, but goes again so that the tool
    // must create it. fs::remove throws if the folder is not empty.
    fs::remove(dir / "etc");
    const ToolRun made =
        Tq5bench("sdk --sdk " + sdk.string() + " --registry " + registry.file().string());
    ASSERT_EQ(made.exitCode, 0) << made.output;

    const auto rom = test::ReadBytes(sdk / sdk::kRomFileName);
    const auto sys = test::ReadBytes(sdk / sdk::kSysFileName);
    EXPECT_EQ(Le32(rom, sdk::kBoardTypeOffset), sdk::kBoardType);
    EXPECT_EQ(Le32(sys, sdk::kBoardTypeOffset), sdk::kBoardType);
    EXPECT_GT(sys.size(), 0x140000u);
    EXPECT_LT(test::ReadBytes(sdk / sdk::kSpiBootFileName).size(), 0xF000u);
    EXPECT_EQ(test::ReadBytes(sdk / sdk::kSpiBoot2FileName).size(), 0x30000u);

    PartitionInfo info;
    const auto record = Slice(rom, layout::kPartitionInfoAddress, layout::kPartitionInfoSize);
    // The partition record is taken from the ROM image as raw bytes and read through
    // PartitionInfo, so the test checks the fields as decoded from the file.
    std::copy(record.begin(), record.end(), info.bytes.begin());
    EXPECT_TRUE(info.IsSystemPartition());
    EXPECT_EQ(info.start(), 0x100000u);
    EXPECT_EQ(info.blockSize(), 0x800u);
    EXPECT_EQ(info.sectorSize(), 0x20000u);
    // 0xFF is what erased flash reads as: the ROM image must carry no identity of its own at this
    // place.
    for (std::uint32_t i = 0; i < layout::kSystemDataSize; ++i) {
        ASSERT_EQ(rom[layout::kLegacySystemDataAddress + i], 0xFF) << "the identity's place";
    }

    const auto product =
        platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine, sdk::kProductKey);
    const auto path =
        platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine, sdk::kPathKey);
    ASSERT_TRUE(product && path);
    char text[260];
    ASSERT_TRUE(product->QueryString(sdk::kProductValue, text, sizeof text));
    EXPECT_STREQ(text, "Tq515");
    ASSERT_TRUE(path->QueryString(sdk::kPathValue, text, sizeof text));
    // The stored path ends in a separator, so a folder given as /tmp/sdk is expected back as
    // /tmp/sdk/ where the separator is a slash.
    EXPECT_EQ(std::string(text), sdk.string() + platform::kPathSeparator);
}

// Lays a SYS file into the board's NOR image as a chain of checked blocks.
void WriteSysChain(std::vector<std::uint8_t>& nor, const std::vector<std::uint8_t>& file,
                   std::uint32_t start, std::uint32_t blockSize) {
    using namespace sysformat;
    // Stores the low byte first: 1793, which is 0x0701, becomes 01 07.
    auto put16 = [](std::vector<std::uint8_t>& b, std::uint32_t at, std::uint16_t v) {
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    std::size_t taken = 0;
    // Block k goes to start + k * blockSize, and the loop ends once the whole file is placed. An
    // empty file therefore writes no block at all.
    for (std::uint16_t k = 0; taken < file.size(); ++k) {
        std::vector<std::uint8_t> block(blockSize, 0xFF);
        // The first block has a longer header with the file's size and name, so it carries less
        // data than those after it.
        std::uint32_t dataAt = kBlockHeaderSize;
        if (k == 0) {
            std::fill_n(block.begin(), kFileHeaderSize, 0x00);
            // The size field has 16 bits, so a test file must stay below 65536 bytes for the size
            // to be stored whole.
            put16(block, kFileSizeOffset, static_cast<std::uint16_t>(file.size()));
            put16(block, kFileHeaderFixedOffset, kFileHeaderFixedValue);
            std::copy_n("tq5core.sys", 11, block.begin() + kFileNameOffset);
            dataAt = kFileHeaderSize;
        }
        put16(block, kBlockIndexOffset, k);
        // The first block has no block before it and carries a marker instead. The next index is k
        // + 1 in the last block too, so a chain of two holds 1 and 2.
        put16(block, kPrevIndexOffset, k == 0 ? kNoPreviousBlock : k - 1);
        put16(block, kNextIndexOffset, k + 1);
        for (std::size_t i = 0; i < std::size(kFixedWordOffsets); ++i) {
            put16(block, kFixedWordOffsets[i], kFixedWordValues[i]);
        }
        // The sum runs over the whole block, this field included, so the field is zeroed first and
        // the real check value goes in after the data.
        put16(block, kCheckOffset, 0);
        const std::size_t n = std::min<std::size_t>(blockSize - dataAt, file.size() - taken);
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(taken), n, block.begin() + dataAt);
        taken += n;
        put16(block, kCheckOffset, BlockCheck(SumBlockBytes(block.data(), blockSize)));
        std::copy(block.begin(), block.end(), nor.begin() + start + k * blockSize);
    }
}

// Follows one board through the states show can report: newly made, foreign bytes in the legacy
// place, no partition record, a sound chain and a damaged one.
TEST_F(BenchTool, ShowsIdentityRangesAndVerifiesTheSysChain) {
    ASSERT_EQ(Tq5bench("create --bench " + bench.string() + " --numbers 1").exitCode, 0);
    const std::string show = "show 1 --bench " + bench.string();

    ToolRun shown = Tq5bench(show + " --spi 0xfc00 16");
    EXPECT_EQ(shown.exitCode, 0) << shown.output;
    EXPECT_NE(shown.output.find("serial 56 4d 30 30 30 30 30 31  \"VM000001\" valid"),
              std::string::npos)
        << shown.output;
    EXPECT_NE(shown.output.find("0000fc00  56 4d 30 30"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("identity NOR 0x00000c00 (legacy): erased, no copy here"),
              std::string::npos)
        << shown.output;
    {
        // An image's bytes where the legacy copy would be: shown as what they are, not as a copy.
        auto covered = test::ReadBytes(bench / "1" / "nor.bin");
        // 0x30 is the digit 0, so the tool finds readable bytes here that still differ from the
        // record in the SPI image.
        std::fill_n(covered.begin() + layout::kLegacySystemDataAddress, 256, 0x30);
        test::WriteBytes(bench / "1" / "nor.bin", covered);
        const std::string text = Tq5bench(show).output;
        EXPECT_NE(text.find("(legacy): serial 30 30"), std::string::npos) << text;
        EXPECT_NE(text.find("NOT the SPI record (other bytes)"), std::string::npos) << text;
        EXPECT_NE(text.find("the image job never reads it"), std::string::npos) << text;
    }

    // A check that does not pass ends with 1, unlike the 2 of a wrong command line.
    EXPECT_EQ(Tq5bench(show + " --sys").exitCode, 1) << "no partition record yet";

    auto nor = test::ReadBytes(bench / "1" / "nor.bin");
    PartitionInfo info;
    info.bytes[16] = 0x00, info.bytes[17] = 0x00, info.bytes[18] = 0x10;  // start 0x100000
    info.bytes[24] = 0x00, info.bytes[25] = 0x00, info.bytes[26] = 0x02;  // sector 0x20000
    info.bytes[28] = 0x00, info.bytes[29] = 0x08;                         // block 0x800
    // Four bytes take in the zero that ends the name.
    std::copy_n("sys", 4, info.bytes.begin() + PartitionInfo::kNameOffset);
    std::copy(info.bytes.begin(), info.bytes.end(), nor.begin() + layout::kPartitionInfoAddress);
    // 1793 bytes are more than the first block of 2048 has room for beside its header, so the
    // chain needs a second block and links between blocks are tested too.
    std::vector<std::uint8_t> file(1793);
    for (std::size_t i = 0; i < file.size(); ++i) {
        // Neighbouring bytes differ (0, 7, 14 and so on), so data that is shifted by a byte does
        // not compare equal.
        file[i] = static_cast<std::uint8_t>(i * 7);
    }
    WriteSysChain(nor, file, 0x100000, 0x800);
    test::WriteBytes(bench / "1" / "nor.bin", nor);
    test::WriteBytes(dir / "core.sys", file);

    shown = Tq5bench(show + " --sys --against " + (dir / "core.sys").string());
    EXPECT_EQ(shown.exitCode, 0) << shown.output;
    EXPECT_NE(shown.output.find("1793 bytes"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("2 of 2 blocks sound"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("carried bytes equal"), std::string::npos) << shown.output;

    // 0x100800 is 0x100000 + 1 * 0x800, the start of the second block, which the tool counts as
    // block 1. One flipped bit changes the block's sum, so its stored check no longer fits.
    nor[0x100800 + 100] ^= 0x01;
    test::WriteBytes(bench / "1" / "nor.bin", nor);
    shown = Tq5bench(show + " --sys");
    EXPECT_EQ(shown.exitCode, 1);
    EXPECT_NE(shown.output.find("block 1 at 0x00100800: check"), std::string::npos) << shown.output;
}

TEST(BenchToolHelp, EveryCommandExplainsItself) {
    for (const char* command :
         {"--help", "create --help", "sdk --help", "show --help", "demo --help"}) {
        const ToolRun help = Tq5bench(command);
        EXPECT_EQ(help.exitCode, 0) << command;
        // rfind with position 0 can match nowhere but at the start, so the text must begin with
        // the usage line.
        EXPECT_EQ(help.output.rfind("Usage: tq5bench", 0), 0u) << command << help.output;
    }
    EXPECT_EQ(Tq5bench("--version").output.rfind("tq5bench ", 0), 0u);
}

// A command line a command cannot take is a usage error: status 2 and what is wrong.
TEST(BenchToolHelp, UsageErrorsExitTwoAndSayWhy) {
    // Pairs a command line with a piece of the message it must bring, not the whole output, so the
    // rest of the wording may change.
    const struct {
        const char* arguments;
        const char* says;
    } cases[] = {
        {"frobnicate", "unknown command 'frobnicate'"},
        {"create --bogus", "unknown option '--bogus'"},
        {"create --boards", "'--boards' needs a value"},
        {"create --boards x", "--boards takes a number from 1 to 256"},
        {"create --numbers 1,x", "'x' is not a board number"},
        {"create --boards 2 --serial AB", "make one board at a time"},
        {"sdk --bogus", "unknown option '--bogus'"},
        {"sdk", "--sdk DIR is needed"},
        {"show", "which board?"},
        {"show 1 --nor 1", "'--nor' takes an address and a length"},
        {"demo", "demo takes --dir DIR"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Tq5bench(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << "\n" << run.output;
    }
    // Its help says what it does: two boards unless told otherwise.
    EXPECT_NE(Tq5bench("create --help")
                  .output.find("--boards N         how many boards, numbered "
                               "from --first (default 2)"),
              std::string::npos);
}

TEST_F(BenchTool, SetUpBoardsCarryTheRecordAtItsLinuxPlace) {
    ASSERT_EQ(Tq5bench("create --bench " + bench.string() + " --numbers 4 --set-up").exitCode, 0);
    const auto nor = test::ReadBytes(bench / "4" / "nor.bin");
    const auto spi = test::ReadBytes(bench / "4" / "spi.bin");
    // The NOR image must hold the same bytes as the SPI record, so a set-up board has one identity
    // in both places.
    EXPECT_EQ(Slice(nor, layout::kLinuxSystemDataAddress, layout::kSystemDataSize),
              Slice(spi, layout::kSpiSystemDataAddress, layout::kSystemDataSize));
}

// Run twice, the demo changes nothing its user made or changed in the folder.
TEST_F(BenchTool, TheDemoIsMadeOnceAndKeepsWhatTheOperatorChanged) {
    const fs::path demo = dir / "demo";
    const test::SdkRegistry noSdk{dir.path()};
    const ToolRun made = Tq5bench("demo --dir " + demo.string());
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // The registry file is expected only where the platform has no registry of its own.
    if (!platform::kSystemRegistry) {
        EXPECT_TRUE(fs::exists(demo / "registry.reg"));
    }
    for (const char* part : {"sdk/tq5boot.rom", "bench/1/nor.bin", "bench/2/spi.bin",
                             "images/u-boot.bin", "images/tq5locre.bin", "Veldmark.ini"}) {
        EXPECT_TRUE(fs::exists(demo / part)) << part;
    }
    // The settings are decoded before the search, so the test does not depend on how the file
    // encodes its text.
    EXPECT_NE(platform::DecodeTextFile(test::ReadText(demo / "Veldmark.ini"))
                  .find("file=" + (demo / "images" / "uImage").string()),
              std::string::npos);
    // Changes a settings file, an image and a byte of a board's flash, so that the second run
    // could spoil any of the three kinds.
    test::WriteText(demo / "Veldmark.ini", "[BIN1]\nfile=/mine.bin\n");
    test::WriteText(demo / "images" / "uImage", "changed");
    auto nor = test::ReadBytes(demo / "bench" / "1" / "nor.bin");
    nor[0] = 0x00;
    test::WriteBytes(demo / "bench" / "1" / "nor.bin", nor);
    const ToolRun again = Tq5bench("demo --dir " + demo.string());
    ASSERT_EQ(again.exitCode, 0) << again.output;
    // Silence is part of the check: a second run that made something again would be expected to
    // name it.
    EXPECT_EQ(again.output, "") << "nothing new to make";
    EXPECT_EQ(test::ReadText(demo / "Veldmark.ini"), "[BIN1]\nfile=/mine.bin\n");
    EXPECT_EQ(test::ReadText(demo / "images" / "uImage"), "changed");
    EXPECT_EQ(test::ReadBytes(demo / "bench" / "1" / "nor.bin")[0], 0x00);
    EXPECT_NE(Tq5bench("demo").exitCode, 0) << "no folder given";
}

}  // namespace
}  // namespace veldmark

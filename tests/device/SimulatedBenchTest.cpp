// The simulated bench as the program sees it: the real libtq5link.so, loaded through the loader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/DeviceLibraryLoader.h"
#include "device/FlashGeometry.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace veldmark::device {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ReadText;
using test::WriteText;

// Gives each test its own temporary bench with board 1 in it, and its own copy of the simulator.
// The bench is plain files: a numbered folder per board holding nor.bin and spi.bin, with optional
// faults, config and calls.log files beside the folders. Tests steer the simulator by writing
// those files and check it through return values, the images and the log.
class SimulatedBench : public ::testing::Test {
  protected:
    void SetUp() override {
        // Makes the bench folder and board 1 in one step. Both must be there before a test opens
        // board 1, as opening a board without a folder gives 0.
        fs::create_directories(bench / "1");
        library = LoadFresh();
        ASSERT_NE(library, nullptr);
    }

    // Each copy of the library is loaded afresh, so its call counts start at zero.
    std::unique_ptr<DeviceLibrary> LoadFresh() {
        // The system's loader hands back the already loaded library when the same file is loaded
        // twice, with its static state. A new file name for each load, tq5link-0 and then
        // tq5link-1, avoids that. The extension is appended with += because / would start a new
        // path component.
        fs::path copy = dir / ("tq5link-" + std::to_string(copies++));
        copy += fs::path(TQ5LINK_SIM_PATH).extension();
        fs::copy_file(TQ5LINK_SIM_PATH, copy);
        DeviceLibraryLoadError error;
        auto loaded = LoadDeviceLibrary(error, copy.string());
        EXPECT_NE(loaded, nullptr) << error.detail << error.missingFunction;
        return loaded;
    }

    // Board 1 from another process (tests/support/BoardHolder.cpp): its exit code.
    int InOtherProcess(const std::string& action) {
        // The child loads the simulator from its built path rather than from this fixture's copy,
        // so it shares only the bench files with the test. In the tests below, 1 means that the
        // open was refused, 2 that it succeeded, and 0 that the write action went through.
        return test::RunProgram(
                   std::string(BOARD_HOLDER_PATH) + " " + TQ5LINK_SIM_PATH + " " + action + " 1",
                   dir.path())
            .exitCode;
    }

    // The order of these fields matters. The bench path is built from dir and the variable from
    // bench, and destruction runs backwards: the library goes first, while the variable and the
    // folder it works on are still there.
    test::TempDir dir;
    fs::path bench = dir / "bench";
    test::ScopedEnv benchVariable{"TQ5LINK_BENCH", bench.string()};
    int copies = 0;
    std::unique_ptr<DeviceLibrary> library;
};

TEST_F(SimulatedBench, EnumeratesBoardFoldersInAscendingOrder) {
    // Only 10 and 2 join board 1. A name that is not a number, a number with leading zeros and a
    // plain file named 3 are all passed over. Boards 2 and 10 also tell numeric order from text
    // order, which would put 10 before 2.
    fs::create_directories(bench / "10");
    fs::create_directories(bench / "2");
    fs::create_directories(bench / "x");
    fs::create_directories(bench / "007");
    WriteText(bench / "3", "not a folder");
    std::int32_t table[kMaxBoards] = {};
    ASSERT_EQ(library->EnumAttachIPDev(table), 3);
    EXPECT_EQ(table[0], 1);
    EXPECT_EQ(table[1], 2);
    EXPECT_EQ(table[2], 10);

    // The variable is changed after the library was loaded and used, so the answers show that it
    // is read again at the call. A missing bench counts as empty and gives 0, while a path that is
    // a file gives a negative result.
    test::ScopedEnv empty("TQ5LINK_BENCH", (dir / "none").string());
    EXPECT_EQ(library->EnumAttachIPDev(table), 0) << "a bench that does not exist has no boards";
    test::ScopedEnv file("TQ5LINK_BENCH", (bench / "3").string());
    EXPECT_LT(library->EnumAttachIPDev(table), 0) << "a bench that cannot be read";
}

// The SPI image is made when the board is opened, the NOR image at the board's first NOR call:
// a bench of many boards that only their SPI flash is asked of holds no NOR images.
TEST_F(SimulatedBench, OpeningABoardCreatesErasedImagesOfTheChipSizes) {
    // OpenIPDev has two kinds of failure: 0 for a board that is not there, and -1 for one that is
    // there but cannot be opened, as with board 4 below.
    EXPECT_EQ(library->OpenIPDev(5, 0), 0) << "not in the bench";
    const DeviceHandle h = library->OpenIPDev(1, 0);
    ASSERT_GT(h, 0);
    EXPECT_FALSE(fs::exists(bench / "1" / "nor.bin")) << "no NOR call yet";
    std::uint8_t word[2] = {};
    // Lengths of NOR calls are in 16-bit words, so one word fills both bytes of the buffer. This
    // read is also the first NOR call, the one that creates nor.bin.
    ASSERT_EQ(library->fmReadDataBuffer(h, word, 0, 1), 0);
    EXPECT_EQ(word[0], 0xFF);
    const auto nor = ReadBytes(bench / "1" / "nor.bin");
    const auto spi = ReadBytes(bench / "1" / "spi.bin");
    ASSERT_EQ(nor.size(), kNorSize);
    ASSERT_EQ(spi.size(), kSpiSize);
    EXPECT_EQ(std::count(nor.begin(), nor.end(), 0xFF), static_cast<long>(kNorSize));
    EXPECT_EQ(std::count(spi.begin(), spi.end(), 0xFF), static_cast<long>(kSpiSize));
    EXPECT_EQ(library->CloseIPDev(h), 0);

    fs::create_directories(bench / "4");
    // Although a missing NOR image is made only at the first NOR call, one that already exists has
    // its size checked at the open.
    WriteText(bench / "4" / "nor.bin", "too short");
    EXPECT_EQ(library->OpenIPDev(4, 0), -1) << "an image of the wrong size is not a board";
}

TEST_F(SimulatedBench, ContentsPersistAcrossCloseAndReopen) {
    DeviceHandle h = library->OpenIPDev(1, 0);
    ASSERT_GT(h, 0);
    const std::uint8_t norData[4] = {0x12, 0x34, 0x56, 0x78};
    const std::vector<std::uint8_t> page(256, 0xA5);
    // The address counts bytes and the length counts words: two words from 0x17FFC00 cover the
    // four bytes up to 0x17FFC03. The check of nor.bin at the end of the test uses the same
    // numbers as file offsets.
    ASSERT_EQ(library->fmWriteDataBuffer(h, norData, 0x17FFC00, 2), 0);
    // SPI reads and page programs are made between SPIFLASH_open and SPIFLASH_close, and their
    // lengths are in bytes, unlike those of the NOR calls.
    ASSERT_EQ(library->SPIFLASH_open(h), 0);
    ASSERT_EQ(library->SPIFLASH_page_program(h, 0xFC00, page.data(), 256), 0);
    ASSERT_EQ(library->SPIFLASH_close(h), 0);
    ASSERT_EQ(library->CloseIPDev(h), 0);
    EXPECT_EQ(library->fmReadDataBuffer(h, nullptr, 0, 0), -1) << "closed handle";
    EXPECT_EQ(library->CloseIPDev(h), -1);

    h = library->OpenIPDev(1, 0);
    ASSERT_GT(h, 0);
    std::uint8_t norBack[4] = {};
    std::vector<std::uint8_t> spiBack(256);
    ASSERT_EQ(library->fmReadDataBuffer(h, norBack, 0x17FFC00, 2), 0);
    ASSERT_EQ(library->SPIFLASH_open(h), 0);
    ASSERT_EQ(library->SPIFLASH_read_data(h, 0xFC00, spiBack.data(), 256), 0);
    ASSERT_EQ(library->SPIFLASH_close(h), 0);
    EXPECT_TRUE(std::equal(norData, norData + 4, norBack));
    EXPECT_EQ(spiBack, page);
    EXPECT_EQ(library->CloseIPDev(h), 0);

    // Looking at the file itself shows that byte order is kept: the first byte written is at the
    // lowest offset, with no swap inside a word.
    const auto norFile = ReadBytes(bench / "1" / "nor.bin");
    EXPECT_EQ(norFile[0x17FFC00], 0x12);
    EXPECT_EQ(norFile[0x17FFC03], 0x78);
}

TEST_F(SimulatedBench, ABoardOpenInOneProcessIsRefusedToAnother) {
    const DeviceHandle h = library->OpenIPDev(1, 0);
    ASSERT_GT(h, 0);
    // The second open has to come from another process, since the rule under test is between
    // processes. The child's exit code is the only thing that comes back from it.
    EXPECT_EQ(InOtherProcess("open"), 1) << "refused with -1 while open here";
    ASSERT_EQ(library->CloseIPDev(h), 0);
    EXPECT_EQ(InOtherProcess("open"), 2) << "free again once closed";
}

// A close that fails (injected) still frees the board: the program forgets the handle, and the
// window, which runs on, must be able to open the board again.
TEST_F(SimulatedBench, AFailedCloseStillReleasesTheBoard) {
    // A line of the faults file names a function and which call of it fails, counted from 1. Only
    // the first close is hit here, so the close of the reopened board at the end succeeds.
    WriteText(bench / "faults", "CloseIPDev 1\n");
    const DeviceHandle h = library->OpenIPDev(1, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(library->CloseIPDev(h), -1);
    std::uint8_t word[2];
    EXPECT_EQ(library->fmReadDataBuffer(h, word, 0, 1), -1) << "the handle is gone";
    EXPECT_EQ(InOtherProcess("open"), 2) << "another process may open it";
    const DeviceHandle again = library->OpenIPDev(1, 0);
    EXPECT_GT(again, 0) << "so may this one";
    EXPECT_EQ(library->CloseIPDev(again), 0);
}

// A board unplugged at a call fails that call and every later one on its handle, doing nothing;
// it is listed and opened again once the dead handle is closed, as after plugging it back in.
TEST_F(SimulatedBench, AnUnpluggedBoardFailsEveryCallUntilItsHandleIsClosed) {
    fs::create_directories(bench / "2");
    // The unplugging happens at the second erase. The erase of sector 0 still works, and the one
    // at 0x20000 is the call at which the board goes.
    WriteText(bench / "faults", "unplug fmSectorErase 2\n");
    WriteText(bench / "calls.log", "");
    const DeviceHandle h = library->OpenIPDev(1, 0);
    ASSERT_GT(h, 0);
    const std::uint8_t zeros[4] = {};
    // Zeros are written first because an erase would turn them into 0xFF. Reading 0x00 after the
    // reopen then proves that the failed erase left the flash alone.
    ASSERT_EQ(library->fmWriteDataBuffer(h, zeros, 0x20000, 2), 0);
    EXPECT_EQ(library->fmSectorErase(h, 0x0), 0);
    EXPECT_EQ(library->fmSectorErase(h, 0x20000), -1);
    std::uint8_t word[2];
    EXPECT_EQ(library->fmReadDataBuffer(h, word, 0x20000, 1), -1);
    EXPECT_EQ(library->SPIFLASH_open(h), -1);
    std::int32_t table[kMaxBoards] = {};
    ASSERT_EQ(library->EnumAttachIPDev(table), 1) << "board 1 is not listed";
    EXPECT_EQ(table[0], 2);
    // An unplugged board answers as one that does not exist, with 0, rather than with the -1 of a
    // board that cannot be opened.
    EXPECT_EQ(library->OpenIPDev(1, 0), 0) << "nor opened";
    const DeviceHandle other = library->OpenIPDev(2, 0);
    EXPECT_GT(other, 0) << "another board works on";
    EXPECT_EQ(library->CloseIPDev(other), 0);
    // The close reports -1 as every call on a dead handle does, yet it is what lets board 1 be
    // listed and opened again.
    EXPECT_EQ(library->CloseIPDev(h), -1);

    EXPECT_EQ(library->EnumAttachIPDev(table), 2);
    const DeviceHandle again = library->OpenIPDev(1, 0);
    ASSERT_GT(again, 0) << "back once the dead handle is closed";
    ASSERT_EQ(library->fmReadDataBuffer(again, word, 0x20000, 1), 0);
    EXPECT_EQ(word[0], 0x00) << "the unplugging erase did nothing";
    EXPECT_EQ(library->CloseIPDev(again), 0);
    const std::string log = ReadText(bench / "calls.log");
    // The suffix in the log tells this cause from an injected failure or a plain refusal, which
    // the return value alone cannot do.
    for (const char* line : {"fmSectorErase h=1 addr=0x00020000 -> -1 (unplugged)\n",
                             "fmReadDataBuffer h=1 addr=0x00020000 words=1 -> -1 (unplugged)\n",
                             "OpenIPDev board=1 reserved=0 -> 0 (unplugged)\n",
                             "CloseIPDev h=1 -> -1 (unplugged)\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "in\n" << log;
    }
}

// A board whose folder goes while it is open fails every later call on that handle, also once
// the folder is back: that is another board as far as the handle goes.
TEST_F(SimulatedBench, ABoardWhoseFolderGoesFailsItsHandleForGood) {
    const DeviceHandle h = library->OpenIPDev(1, 0);
    ASSERT_GT(h, 0);
    std::uint8_t word[2];
    ASSERT_EQ(library->fmReadDataBuffer(h, word, 0, 1), 0);
    std::error_code error;
    // The error_code overload keeps a refused rename from throwing. Where the system does not
    // allow it, the board is closed and the test skipped, as the case cannot be set up there.
    fs::rename(bench / "1", bench / "away", error);
    if (error) {
        library->CloseIPDev(h);
        GTEST_SKIP() << "this system keeps a folder with open files: " << error.message();
    }
    EXPECT_EQ(library->fmReadDataBuffer(h, word, 0, 1), -1);
    std::int32_t table[kMaxBoards] = {};
    EXPECT_EQ(library->EnumAttachIPDev(table), 0);
    // The same folder is back under the same name, so a check of the path alone would revive the
    // handle. Staying dead means that the loss is remembered until the close.
    fs::rename(bench / "away", bench / "1");
    EXPECT_EQ(library->fmReadDataBuffer(h, word, 0, 1), -1) << "the handle stays dead";
    EXPECT_EQ(library->EnumAttachIPDev(table), 0) << "until it is closed";
    EXPECT_EQ(library->CloseIPDev(h), -1);
    EXPECT_EQ(library->EnumAttachIPDev(table), 1);
    const DeviceHandle again = library->OpenIPDev(1, 0);
    ASSERT_GT(again, 0);
    EXPECT_EQ(library->fmReadDataBuffer(again, word, 0, 1), 0);
    EXPECT_EQ(library->CloseIPDev(again), 0);
}

// tq5bench detach and attach, a fixture's head: a board taken out is not listed nor opened, its
// open handle fails for good; put back it is the same board, and --new puts another in its place.
TEST_F(SimulatedBench, ABoardTakenOutOfItsHeadIsGoneUntilPutBackAsItWas) {
    // Runs the bench tool on this test's bench and returns its exit code. For example, detach 1
    // becomes the tool's path, then detach 1 --bench and the folder.
    const auto tool = [this](const std::string& arguments) {
        return test::RunProgram(
                   std::string(TQ5BENCH_PATH) + " " + arguments + " --bench " + bench.string(),
                   dir.path())
            .exitCode;
    };
    DeviceHandle h = library->OpenIPDev(1, 0);
    ASSERT_GT(h, 0);
    const std::uint8_t written[2] = {0x12, 0x34};
    ASSERT_EQ(library->fmWriteDataBuffer(h, written, 0x20000, 1), 0);

    ASSERT_EQ(tool("detach 1"), 0);
    std::uint8_t word[2] = {};
    EXPECT_EQ(library->fmReadDataBuffer(h, word, 0x20000, 1), -1);
    std::int32_t table[kMaxBoards] = {};
    EXPECT_EQ(library->EnumAttachIPDev(table), 0);
    EXPECT_EQ(library->CloseIPDev(h), -1);
    EXPECT_EQ(library->OpenIPDev(1, 0), 0) << "not in its head: no such board";
    EXPECT_EQ(tool("detach 1"), 0) << "out already";

    ASSERT_EQ(tool("attach 1"), 0);
    ASSERT_EQ(library->EnumAttachIPDev(table), 1);
    h = library->OpenIPDev(1, 0);
    ASSERT_GT(h, 0);
    ASSERT_EQ(library->fmReadDataBuffer(h, word, 0x20000, 1), 0);
    EXPECT_EQ(word[0], 0x12) << "the same board, its flash as it was";
    EXPECT_EQ(library->CloseIPDev(h), 0);

    // The board is still in its head here, so attach with --new replaces it without a detach
    // before it. Its handle was closed just above.
    ASSERT_EQ(tool("attach 1 --new --blank"), 0);
    h = library->OpenIPDev(1, 0);
    ASSERT_GT(h, 0);
    ASSERT_EQ(library->fmReadDataBuffer(h, word, 0x20000, 1), 0);
    EXPECT_EQ(word[0], 0xFF) << "another board, new from assembly";
    // The NOR word was written earlier in this test, so its 0xFF shows that the old contents are
    // gone. The 256 bytes at 0xFC00 are read to see that the SPI flash is blank too.
    std::vector<std::uint8_t> identity(256);
    ASSERT_EQ(library->SPIFLASH_open(h), 0);
    ASSERT_EQ(library->SPIFLASH_read_data(h, 0xFC00, identity.data(), 256), 0);
    ASSERT_EQ(library->SPIFLASH_close(h), 0);
    EXPECT_EQ(identity, std::vector<std::uint8_t>(256, 0xFF));
    EXPECT_EQ(library->CloseIPDev(h), 0);

    // What the tool cannot take: a usage error (2), or no such board (1).
    EXPECT_EQ(tool("detach"), 2);
    EXPECT_EQ(tool("detach 9"), 1);
    // --blank is refused without --new: it describes a new board, and a board put back keeps its
    // flash.
    EXPECT_EQ(tool("attach 1 --blank"), 2);
}

TEST_F(SimulatedBench, AProgramThatDiesLeavesWhatItsCallsReturned) {
    ASSERT_EQ(InOtherProcess("write"), 0);  // ends without closing the board
    // The image is read from disk after the child has ended without a close, so the bytes must
    // have reached the file by the calls themselves and not by the closing.
    const auto nor = ReadBytes(bench / "1" / "nor.bin");
    EXPECT_EQ(nor[0x200000], 0x00);
    EXPECT_EQ(nor[0x200001], 0x11);
    EXPECT_GT(library->OpenIPDev(1, 0), 0) << "the dead program's lock went with it";
}

TEST_F(SimulatedBench, FaultsFileFailsTheNamedCallsAndTheLogRecordsEveryCall) {
    WriteText(bench / "faults",
              "# the second erase and the first SPI open fail\n"
              "fmSectorErase 2\n"
              "SPIFLASH_open 1   # comment after numbers\n");
    WriteText(bench / "calls.log", "");
    const DeviceHandle h = library->OpenIPDev(1, 0);
    // The exact handle is required, not just a positive one, because the expected log below spells
    // out h=1. The first open of a freshly loaded library gives 1.
    ASSERT_EQ(h, 1);
    const std::uint8_t zeros[4] = {};
    ASSERT_EQ(library->fmWriteDataBuffer(h, zeros, 0x20000, 2), 0);
    EXPECT_EQ(library->fmSectorErase(h, 0x0), 0);
    EXPECT_EQ(library->fmSectorErase(h, 0x20000), -1);
    // This third erase is not in the faults file. It fails by itself because 0x20001 is not the
    // start of a sector, and its log line therefore has no suffix.
    EXPECT_EQ(library->fmSectorErase(h, 0x20001), -1);
    EXPECT_EQ(library->SPIFLASH_open(h), -1);
    EXPECT_EQ(library->SPIFLASH_open(h), 0);
    std::uint8_t record[256];
    EXPECT_EQ(library->SPIFLASH_read_data(h, 0xFC00, record, 256), 0);
    EXPECT_EQ(library->SPIFLASH_close(h), 0);
    std::uint8_t back[4];
    ASSERT_EQ(library->fmReadDataBuffer(h, back, 0x20000, 2), 0);
    EXPECT_EQ(back[0], 0x00) << "the injected erase changed nothing";
    EXPECT_EQ(library->CloseIPDev(h), 0);

    // The whole log is compared, so a call added, dropped or moved in this test must be changed
    // here too. Addresses are written with eight lower-case digits: 0xFC00 becomes 0x0000fc00.
    EXPECT_EQ(ReadText(bench / "calls.log"),
              "OpenIPDev board=1 reserved=0 -> 1\n"
              "fmWriteDataBuffer h=1 addr=0x00020000 words=2 -> 0\n"
              "fmSectorErase h=1 addr=0x00000000 -> 0\n"
              "fmSectorErase h=1 addr=0x00020000 -> -1 (injected)\n"
              "fmSectorErase h=1 addr=0x00020001 -> -1\n"
              "SPIFLASH_open h=1 -> -1 (injected)\n"
              "SPIFLASH_open h=1 -> 0\n"
              "SPIFLASH_read_data h=1 addr=0x0000fc00 bytes=256 -> 0\n"
              "SPIFLASH_close h=1 -> 0\n"
              "fmReadDataBuffer h=1 addr=0x00020000 words=2 -> 0\n"
              "CloseIPDev h=1 -> 0\n");
}

// A worn cell: the call reports success, and the byte in the middle of its range keeps what
// it held; the other bytes are programmed.
TEST_F(SimulatedBench, ACorruptedProgramCallSucceedsButLeavesItsMiddleByte) {
    // Calls are counted for each function apart. The write at 0x40000 is the first and stays
    // whole, the one at 0x20000 is the second and is corrupted, while the page program and the
    // program write are hit at their first call.
    WriteText(bench / "faults",
              "corrupt fmWriteDataBuffer 2\ncorrupt SPIFLASH_page_program 1\n"
              "corrupt fmWriteProgram 1\n");
    WriteText(bench / "calls.log", "");
    WriteText(dir / "rom", "ABCDEFGH");
    const DeviceHandle h = library->OpenIPDev(1, 0);
    ASSERT_EQ(h, 1);
    const std::uint8_t zeros[8] = {};
    EXPECT_EQ(library->fmWriteDataBuffer(h, zeros, 0x40000, 4), 0);
    EXPECT_EQ(library->fmWriteDataBuffer(h, zeros, 0x20000, 4), 0);
    EXPECT_EQ(library->fmWriteProgram(h, (dir / "rom").string().c_str()), 0);
    ASSERT_EQ(library->SPIFLASH_open(h), 0);
    EXPECT_EQ(library->SPIFLASH_page_program(h, 0x100, zeros, 8), 0);
    std::uint8_t spi[8];
    ASSERT_EQ(library->SPIFLASH_read_data(h, 0x100, spi, 8), 0);
    ASSERT_EQ(library->SPIFLASH_close(h), 0);
    std::uint8_t first[8], second[8], rom[8];
    ASSERT_EQ(library->fmReadDataBuffer(h, first, 0x40000, 4), 0);
    ASSERT_EQ(library->fmReadDataBuffer(h, second, 0x20000, 4), 0);
    ASSERT_EQ(library->fmReadDataBuffer(h, rom, 0, 4), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(first, first + 8), std::vector<std::uint8_t>(8, 0x00));
    // Eight bytes were written, so the middle one is at index 4, and it keeps the 0xFF of erased
    // flash. The page program below leaves the same gap.
    EXPECT_EQ(std::vector<std::uint8_t>(second, second + 8),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0xFF, 0, 0, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(spi, spi + 8),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0xFF, 0, 0, 0}));
    // The E of ABCDEFGH is the byte that was not programmed. The literal is split because F is a
    // hex digit, and \xFFFGH in one piece would be read as a longer escape.
    EXPECT_EQ(std::string(rom, rom + 8), std::string("ABCD\xFF"
                                                     "FGH"));
    EXPECT_NE(ReadText(bench / "calls.log")
                  .find("fmWriteDataBuffer h=1 addr=0x00020000 words=4 -> 0 (corrupted)\n"),
              std::string::npos);
}

TEST_F(SimulatedBench, WithDatasheetDelaysASuccessfulCallTakesItsDeviceTimeAndARefusedOneNone) {
    constexpr auto kErase = std::chrono::milliseconds(400);
    // The setting is in microseconds: 400000 is the 400 ms of kErase. It replaces the erase time,
    // so the test does not depend on the default.
    WriteText(bench / "config", "delays = datasheet\nnor_sector_erase_us = 400000\n");
    const DeviceHandle h = library->OpenIPDev(1, 0);
    ASSERT_EQ(h, 1);
    // Calls the library once and returns its result with the time it took. The steady clock is
    // used because a change of the system time cannot move it.
    const auto timed = [](auto call) {
        const auto start = std::chrono::steady_clock::now();
        const std::int32_t result = call();
        return std::pair{result, std::chrono::steady_clock::now() - start};
    };
    const auto erased = timed([&] { return library->fmSectorErase(h, 0x20000); });
    EXPECT_EQ(erased.first, 0);
    EXPECT_GE(erased.second, kErase);
    const auto refused = timed([&] { return library->fmSectorErase(h, 0x20001); });
    EXPECT_EQ(refused.first, -1);
    EXPECT_LT(refused.second, kErase) << "a refused erase does not wait for the chip";
    EXPECT_EQ(library->CloseIPDev(h), 0);
}

TEST_F(SimulatedBench, TimeConversionAndProgramWriteGoThroughTheLibrary) {
    // The eight fields are in the order of a Windows SYSTEMTIME: year, month, weekday, day, hour,
    // minute, second, millisecond. This is Thursday, 1 January 1970, one second past midnight.
    const std::uint16_t time[8] = {1970, 1, 4, 1, 0, 0, 1, 0};
    std::uint8_t out[8] = {};
    ASSERT_EQ(library->IPTimeToFileTime(time, out), 0);
    std::uint64_t ticks = 0;
    for (int i = 0; i < 8; ++i) {
        // The result is put together from its lowest byte up, so the check does not depend on the
        // byte order of the machine. A FILETIME counts 100 ns steps from 1601: 1970 begins at
        // 116444736000000000, and one second adds 10000000.
        ticks |= std::uint64_t{out[i]} << (8 * i);
    }
    EXPECT_EQ(ticks, 116444736010000000ULL);
    test::WriteText(dir / "rom", "ROM");
    const DeviceHandle h = library->OpenIPDev(1, 0);
    EXPECT_EQ(library->fmWriteProgram(h, (dir / "rom").string().c_str()), 0);
    EXPECT_EQ(library->fmWriteProgram(h, (dir / "missing").string().c_str()), -1);
    std::uint8_t back[4];
    ASSERT_EQ(library->fmReadDataBuffer(h, back, 0, 2), 0);
    // Three bytes do not fill two words. The fourth byte read back is still erased, so the odd
    // length was neither refused nor padded with something else.
    EXPECT_EQ(std::string(back, back + 4), std::string("ROM\xFF"));
}

// Several boards at once: a call waits for its own board's calls, never for another board's.
// The library's own rule: one thread of a process inside it at a time. A call that comes while
// another thread's call is inside is refused, changes nothing and says so in the log; another
// process's calls on its own board go on meanwhile.
TEST_F(SimulatedBench, TwoThreadsAtOnceAreRefusedAndOtherProcessesGoOn) {
    fs::create_directories(bench / "2");
    // The erase lasts 1.5 seconds, which leaves time to make a second call while the first is
    // still inside.
    WriteText(bench / "config", "delays = datasheet\nnor_sector_erase_us = 1500000\n");
    WriteText(bench / "calls.log", "");
    const DeviceHandle two = library->OpenIPDev(2, 0);
    const DeviceHandle one = library->OpenIPDev(1, 0);
    ASSERT_GT(one, 0);
    ASSERT_GT(two, 0);
    // Until the erase is seen in the log, the main thread only reads that file and makes no
    // library call. A call made too early could get in first, and the erase would then be the one
    // refused.
    std::thread erase([&] { EXPECT_EQ(library->fmSectorErase(one, 0x20000), 0); });
    // The erase's line is logged as the call begins its device time.
    while (ReadText(bench / "calls.log").find("fmSectorErase") == std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::uint8_t data[2] = {0x12, 0x34};
    EXPECT_EQ(library->fmWriteDataBuffer(two, data, 0, 1), -1) << "another thread is inside";
    erase.join();
    EXPECT_NE(ReadText(bench / "calls.log")
                  .find("fmWriteDataBuffer h=" + std::to_string(two) +
                        " addr=0x00000000 words=1 -> -1 (two threads at once)"),
              std::string::npos)
        << ReadText(bench / "calls.log");
    std::uint8_t word[2] = {};
    EXPECT_EQ(library->fmReadDataBuffer(two, word, 0, 1), 0);
    EXPECT_EQ(word[0], 0xFF) << "the refused write changed nothing";
    EXPECT_EQ(library->fmWriteDataBuffer(two, data, 0, 1), 0) << "alone again";
    // Board 1 must be free before the holder is started, since a board open here is refused to
    // another process.
    EXPECT_EQ(library->CloseIPDev(one), 0);

    // Another process's paced erase on board 1 holds nothing of board 2 here.
    test::StartedProgram holder(
        std::string(BOARD_HOLDER_PATH) + " " + TQ5LINK_SIM_PATH + " erase 1", dir.path());
    ASSERT_TRUE(holder.process().started());
    while (ReadText(bench / "calls.log").rfind("fmSectorErase") ==
           ReadText(bench / "calls.log").find("fmSectorErase")) {
        // The log already has the erase of the thread above. While that is the only one, the first
        // and the last match are at the same place; they differ once the holder's erase is logged.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto start = std::chrono::steady_clock::now();
    std::uint8_t bytes[4];
    EXPECT_EQ(library->fmReadDataBuffer(two, bytes, 0, 2), 0);
    // The limit lies below the 1.5 seconds of the erase, so a read that waited for most of it
    // would fail, while an ordinary delay of the machine does not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000))
        << "board 2's read waited for board 1's erase in another process";
    EXPECT_EQ(holder.Finish().exitCode, 0);
    EXPECT_EQ(library->CloseIPDev(two), 0);
}

TEST_F(SimulatedBench, ABoardsOwnFaultsFileCountsThatBoardsCallsOnly) {
    fs::create_directories(bench / "2");
    // Two counts run side by side. The file in board 2's folder goes by the calls on board 2, and
    // the one in the bench folder by the calls on all its boards, so one erase can advance both.
    WriteText(bench / "2" / "faults", "fmSectorErase 2\ncorrupt fmWriteDataBuffer 1\n");
    WriteText(bench / "faults", "fmSectorErase 5\n");
    const DeviceHandle one = library->OpenIPDev(1, 0);
    const DeviceHandle two = library->OpenIPDev(2, 0);
    ASSERT_GT(one, 0);
    ASSERT_GT(two, 0);
    // The bench counts every board's erases; board 2's file counts board 2's only.
    EXPECT_EQ(library->fmSectorErase(one, 0x0), 0);       // bench 1
    EXPECT_EQ(library->fmSectorErase(one, 0x20000), 0);   // bench 2
    EXPECT_EQ(library->fmSectorErase(two, 0x0), 0);       // bench 3, board 2's 1st
    EXPECT_EQ(library->fmSectorErase(two, 0x20000), -1);  // bench 4, board 2's 2nd
    EXPECT_EQ(library->fmSectorErase(one, 0x40000), -1);  // bench 5
    EXPECT_EQ(library->fmSectorErase(two, 0x40000), 0);   // bench 6, board 2's 3rd
    const std::uint8_t zeros[4] = {};
    std::uint8_t back[4];
    ASSERT_EQ(library->fmWriteDataBuffer(one, zeros, 0x80000, 2), 0);
    ASSERT_EQ(library->fmWriteDataBuffer(two, zeros, 0x80000, 2), 0);
    ASSERT_EQ(library->fmReadDataBuffer(one, back, 0x80000, 2), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + 4), std::vector<std::uint8_t>(4, 0));
    ASSERT_EQ(library->fmReadDataBuffer(two, back, 0x80000, 2), 0);
    // Four bytes were written, so the middle one is at index 2. Board 1's identical write is
    // whole, as the corrupt line is in board 2's file.
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + 4), (std::vector<std::uint8_t>{0, 0, 0xFF, 0}))
        << "board 2's first program call leaves its middle byte";
    EXPECT_EQ(library->CloseIPDev(one), 0);
    EXPECT_EQ(library->CloseIPDev(two), 0);

    // The file is replaced while the library stays loaded. The new line takes effect, and the
    // count goes on from before: the open at the start of the test was board 2's first.
    WriteText(bench / "2" / "faults", "OpenIPDev 2\n");
    EXPECT_EQ(library->OpenIPDev(2, 0), -1) << "board 2's second open";
    EXPECT_GT(library->OpenIPDev(1, 0), 0);
}

// A faults file made in a board's folder just after a call found none is seen by the next call,
// even where the folder's time did not move (a system that keeps file times to a coarse tick):
// the folder changed so lately that a missing file is looked for again.
TEST_F(SimulatedBench, AFaultsFileMadeWithinTheFoldersLastTickIsSeen) {
    const DeviceHandle h = library->OpenIPDev(1, 0);
    ASSERT_GT(h, 0);
    ASSERT_EQ(library->fmSectorErase(h, 0x0), 0) << "the first NOR call makes nor.bin there";
    const fs::path folder = bench / "1";
    // A file made there a moment ago: the folder's time is the present.
    WriteText(folder / "made-now", "");
    ASSERT_EQ(library->fmSectorErase(h, 0x20000), 0) << "no faults file yet";
    const auto before = fs::last_write_time(folder);
    WriteText(folder / "faults", "fmSectorErase 3\n");
    // As within the same tick; where a folder's time cannot be set (the Windows build), it is
    // read to the second, so that the file is made within its tick as a rule.
    std::error_code unset;
    fs::last_write_time(folder, before, unset);
    EXPECT_EQ(library->fmSectorErase(h, 0x40000), -1) << "the 3rd erase fails, as the file says";
    EXPECT_EQ(library->CloseIPDev(h), 0);
}

// Programs on several boards at once, each its own process: the log's lines stay whole.
TEST_F(SimulatedBench, CallsOnSeveralBoardsAtOnceLogWholeLines) {
    constexpr int kBoards = 4;
    // Has to match the number of reads that the holder makes for its reads action, as the line
    // count at the end is built on it.
    constexpr int kCalls = 300;
    WriteText(bench / "calls.log", "");
    std::vector<std::unique_ptr<test::StartedProgram>> programs;
    for (int board = 1; board <= kBoards; ++board) {
        fs::create_directories(bench / std::to_string(board));
        // All programs are started before the first Finish, so that they run side by side. Waiting
        // inside this loop would run them one after another and never mix their log writes.
        programs.push_back(std::make_unique<test::StartedProgram>(
            std::string(BOARD_HOLDER_PATH) + " " + TQ5LINK_SIM_PATH + " reads " +
                std::to_string(board),
            dir.path()));
    }
    for (auto& program : programs) {
        EXPECT_EQ(program->Finish().exitCode, 0);
    }
    // Each process has its own instance of the library, so each gets handle 1 whatever its board.
    // The match must cover a whole line, so two lines run together or a torn one fails.
    const std::regex line(
        R"((OpenIPDev board=[1-4] reserved=0 -> 1|fmReadDataBuffer h=1 addr=0x[0-9a-f]{8} )"
        R"(words=8 -> 0|CloseIPDev h=1 -> 0))");
    std::istringstream log(ReadText(bench / "calls.log"));
    int lines = 0;
    for (std::string text; std::getline(log, text); ++lines) {
        EXPECT_TRUE(std::regex_match(text, line)) << text;
    }
    // Each program logs one open, 300 reads and one close: 4 * 302 = 1208 lines.
    EXPECT_EQ(lines, kBoards * (kCalls + 2));
}

// The threads of paced calls sleep: a run of short calls takes the datasheet's total, most of
// it without the processor.
TEST_F(SimulatedBench, PacedCallsTakeTheirTotalTimeAsleep) {
    constexpr int kPages = 100;
    constexpr auto kPage = std::chrono::microseconds(1500);
    WriteText(bench / "config", "delays = datasheet\nspi_page_program_us = 1500\n");
    const DeviceHandle h = library->OpenIPDev(1, 0);
    ASSERT_GT(h, 0);
    ASSERT_EQ(library->SPIFLASH_open(h), 0);
    const std::vector<std::uint8_t> page(256, 0x5A);
    const auto cpu = [] {
        timespec now{};
        // This clock counts only the processor time of the calling thread, so time asleep in a
        // paced call does not show in it.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    const auto cpuBefore = cpu();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPages; ++i) {
        // Each call programs the next 256-byte page, from 0x100000 up to 0x106300 for the last, so
        // no page is written twice.
        ASSERT_EQ(library->SPIFLASH_page_program(h, 0x100000 + 256u * i, page.data(), 256), 0);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto used = cpu() - cpuBefore;
    ASSERT_EQ(library->SPIFLASH_close(h), 0);
    // A hundred pages of 1.5 ms make 150 ms. The 10 ms allowed off that leave room for small
    // errors in pacing, but not for calls that skip their delay.
    EXPECT_GE(elapsed, kPages * kPage - std::chrono::milliseconds(10));
    EXPECT_LT(used, elapsed / 2) << "the calls spun instead of sleeping";
}

}  // namespace
}  // namespace veldmark::device

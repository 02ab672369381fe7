// Both jobs from "実行" to "完了..." through the real dialog and the simulated bench's library,
// judged by an independent reading of the board's flash image files.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "device/DeviceLibraryLoader.h"
#include "platform/Registry.h"
#include "res/DialogTemplates.h"
#include "session/Startup.h"
#include "tests/support/TempDir.h"
#include "tests/ui/qt/DialogFixture.h"
#include "ui/qt/QtMainDialog.h"

namespace veldmark::ui {
namespace {

namespace ctl = res::ctl;
namespace fs = std::filesystem;

// Runs whole jobs through the window and compares the simulated board's nor.bin and spi.bin with
// bytes worked out here. The fixture has the bench tool create an SDK, a registry file and board
// 4, then loads the device library, enumerates the boards and opens a dialog. ExecuteAndWait
// presses the button and keeps the event loop turning until the exit button is usable again; only
// then are the flash files read. Bytes supplies repeatable image contents, and ReadSysChain
// rebuilds the SYS file from raw flash without using the program's own code. The demo test
// prepares its own folder and environment instead.
std::vector<std::uint8_t> Bytes(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The remainder is at most 252, so no image byte equals the 0xFF of erased flash. The seed
        // shifts the pattern (byte 0 is 7 for seed 1 and 14 for seed 2), and i / 509 keeps it from
        // simply repeating every 253 bytes.
        bytes[i] = static_cast<std::uint8_t>((i * 13 + seed * 7 + i / 509) % 253);
    }
    return bytes;
}

std::uint32_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    // Low byte first: 34 12 reads as 0x1234. There is no bounds check, so at + 1 must lie inside
    // the buffer.
    return b[at] | b[at + 1] << 8;
}
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return Le16(b, at) | Le16(b, at + 2) << 16;
}

// Reads the SYS chain the way the board's boot code would: from the partition record at
// 0x70000, block by block, each header and check verified.
std::vector<std::uint8_t> ReadSysChain(const std::vector<std::uint8_t>& nor) {
    // The partition record gives the chain's start at offset 16 and the block size at offset 28;
    // its name at offset 72 ends with a zero byte.
    const std::uint32_t start = Le32(nor, 0x70000 + 16);
    const std::uint32_t block = Le32(nor, 0x70000 + 28);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&nor[0x70000 + 72])), "sys");
    // The file's length is kept in the first block's header, and it is what ends the loop, not a
    // mark in the last block.
    const std::uint32_t size = Le32(nor, start + 16);
    std::vector<std::uint8_t> file;
    for (std::uint32_t k = 0; file.size() < size; ++k) {
        const std::size_t at = start + static_cast<std::size_t>(k) * block;
        EXPECT_EQ(Le16(nor, at), k);
        // Each block names its predecessor, so block 3 holds 2. Block 0 has none and holds 0xFFFF.
        EXPECT_EQ(Le16(nor, at + 2), k == 0 ? 0xFFFFu : k - 1);
        // The successor's number is expected in the last block too, although no block follows it
        // there.
        EXPECT_EQ(Le16(nor, at + 4), k + 1);
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < block; ++i) {
            // Bytes 8 and 9 hold the check value itself, so they count as 0 in the sum. All other
            // bytes of the block count, including any after the end of the data.
            sum += (i == 8 || i == 9) ? 0 : nor[at + i];
        }
        // The check is the complement of the sum cut to 12 bits: a sum of 0x12345 gives 0xCBA.
        EXPECT_EQ(Le16(nor, at + 8), (~sum) & 0x0FFF) << "block " << k;
        const std::size_t data = k == 0 ? 256 : 16;
        // Block 0 has a 256-byte header and the others 16 bytes, so a block of 0x20000 carries
        // 130816 bytes first and 131056 after that. The last block gives only what is left. The
        // block size must be larger than the header, or the subtraction would wrap.
        const std::size_t take = std::min<std::size_t>(block - data, size - file.size());
        file.insert(file.end(), nor.begin() + at + data, nor.begin() + at + data + take);
    }
    return file;
}

// Presses "実行" on window and waits for the job's end; a message box fails the test.
void ExecuteAndWait(QtMainDialog& window) {
    QString box;
    // The timer must live until the job ends. Accepting the box closes it, so an unexpected
    // message is reported below and does not block the test in a modal call.
    const auto failOnBox = test::AnswerWhenShown<QMessageBox>([&](QMessageBox* shown) {
        box = shown->text();
        shown->accept();
    });
    window.controlAs<QPushButton>(ctl::kExecute)->click();
    // The exit button is disabled while a job runs, so its return marks the end. The wait
    // processes events, which lets the worker's updates reach the window, and gives up after two
    // minutes. A failed ASSERT leaves only this function, not the test that called it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.controlAs<QPushButton>(ctl::kExit)->isEnabled(); }, 120000));
    EXPECT_TRUE(box.isEmpty()) << box.toStdString();
    const QString status = window.controlAs<QLineEdit>(ctl::kStatus)->text();
    // Compares only the beginning, because warnings may follow the text. Tests that expect none
    // compare the whole status.
    EXPECT_TRUE(status.startsWith("完了...")) << status.toStdString();
    EXPECT_EQ(window.controlAs<QProgressBar>(ctl::kProgress)->value(), 100);
}

class EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string tool = TQ5BENCH_PATH;
        // The SDK, registry file and board must exist before the library is loaded and the
        // installation checked. A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_EQ(std::system((tool + " sdk --sdk " + (dir / "sdk").string() + " --registry " +
                               registryFile.string() + " >/dev/null")
                                  .c_str()),
                  0);
        ASSERT_EQ(
            std::system(
                (tool + " create --bench " + bench.string() + " --numbers 4 >/dev/null").c_str()),
            0);
        device::DeviceLibraryLoadError error;
        library = device::LoadDeviceLibrary(error, TQ5LINK_SIM_PATH);
        ASSERT_NE(library, nullptr) << error.detail;
        ASSERT_EQ(CheckInstallationAndEnumerate(*library, startup), 0);
        dialog = std::make_unique<QtMainDialog>(startup, *library);
        dialog->show();
    }

    template <typename T>
    T* get(int id) {
        return dialog->controlAs<T>(id);
    }

    void Execute() { Execute(*dialog); }

    static void Execute(QtMainDialog& window) { ExecuteAndWait(window); }

    // Reads the file anew on each call, so a result kept from before a job does not follow later
    // writes.
    std::vector<std::uint8_t> Nor(const char* board = "4") {
        return test::ReadBytes(bench / board / "nor.bin");
    }
    std::vector<std::uint8_t> Spi(const char* board = "4") {
        return test::ReadBytes(bench / board / "spi.bin");
    }

    test::TempDir dir;
    test::InDirectory here{dir.path()};
    fs::path bench = dir / "bench";
    fs::path registryFile = dir / "registry.reg";
    // Set while the fixture is constructed, and so before SetUp starts the tool or loads the
    // library.
    test::ScopedEnv benchVariable{"TQ5LINK_BENCH", bench.string()};
    test::ScopedEnv registryVariable{platform::kRegistryEnvironmentVariable, registryFile.string()};
    // Declared before the dialog that uses it, so the dialog is destroyed while the library is
    // still there.
    std::unique_ptr<device::DeviceLibrary> library;
    StartupFindings startup;
    std::unique_ptr<QtMainDialog> dialog;
};

TEST_F(EndToEnd, ImageJobThenSdkRestoreJob) {
    // An image job with chip erase, all five slots and the system data.
    const std::uint32_t addresses[] = {0x0, 0x200000, 0x600000, 0x1600000, 0x1800000};
    // Chosen around the 0x20000 sector: just over one and a half, a small part, exactly one, 256
    // bytes and half of one.
    const std::size_t sizes[] = {0x30001, 0x1234, 0x20000, 0x100, 0x10000};
    std::vector<std::vector<std::uint8_t>> images;
    // Also ticks every slot and the system data, so the loop only has to fill in file names. The
    // address fields keep their defaults, which equal the table above.
    get<QCheckBox>(ctl::kChipErase)->click();
    for (int slot = 0; slot < kSlotCount; ++slot) {
        images.push_back(Bytes(sizes[slot], static_cast<unsigned>(slot + 1)));
        const fs::path file = dir / ("image" + std::to_string(slot) + ".bin");
        test::WriteBytes(file, images.back());
        get<QLineEdit>(ctl::kSlotFile[slot])->setText(QString::fromStdString(file.string()));
    }
    Execute();

    auto nor = Nor();
    auto spi = Spi();
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const auto at = nor.begin() + addresses[slot];
        EXPECT_TRUE(std::equal(images[slot].begin(), images[slot].end(), at)) << "slot " << slot;
        // Rounds up to whole sectors: 0x30001 gives 0x40000, so the rest of the second sector must
        // be 0xFF. For 0x20000 the result is 0x20000 and the padding range is empty.
        const std::size_t sectorEnd = (sizes[slot] + 0x1FFFF) / 0x20000 * 0x20000;
        EXPECT_TRUE(std::all_of(at + static_cast<long>(sizes[slot]),
                                at + static_cast<long>(sectorEnd),
                                [](std::uint8_t b) { return b == 0xFF; }))
            << "padding of slot " << slot;
    }
    const std::vector<std::uint8_t> identity(spi.begin() + 0xFC00, spi.begin() + 0xFD00);
    EXPECT_EQ(std::string(identity.begin(), identity.begin() + 8), "VM000004");
    // The NOR copy of the identity lies 0x400 bytes below slot 5's image at 0x1800000, so neither
    // write may disturb the other.
    EXPECT_TRUE(std::equal(identity.begin(), identity.end(), nor.begin() + 0x17FFC00));
    const auto spiBoot = test::ReadBytes(dir / "sdk" / "tq5spiboot.bin");
    const auto boot2 = test::ReadBytes(dir / "sdk" / "tq5boot2.bin");
    EXPECT_TRUE(std::equal(spiBoot.begin(), spiBoot.end(), spi.begin()));
    EXPECT_TRUE(std::equal(boot2.begin(), boot2.end(), spi.begin() + 0x10000));
    EXPECT_EQ(get<QLineEdit>(ctl::kStatus)->text(), "完了...");

    // The SDK restore job on the same board.
    get<QCheckBox>(ctl::kRestoreSdk)->click();
    Execute();
    nor = Nor();
    spi = Spi();
    const auto rom = test::ReadBytes(dir / "sdk" / "tq5boot.rom");
    const auto sys = test::ReadBytes(dir / "sdk" / "tq5core.sys");
    // Only the first 0xC00 bytes are compared with the ROM file, because the identity is written
    // over what follows.
    EXPECT_TRUE(std::equal(rom.begin(), rom.begin() + 0xC00, nor.begin())) << "the ROM at 0";
    EXPECT_TRUE(std::equal(identity.begin(), identity.end(), nor.begin() + 0xC00));
    EXPECT_EQ(ReadSysChain(nor), sys);
    // The first job put slot 5's image at 0x1800000, so finding only 0xFF from there on shows that
    // this job erased it.
    EXPECT_TRUE(std::all_of(nor.begin() + 0x1800000, nor.end(), [](std::uint8_t b) {
        return b == 0xFF;
    })) << "the images are gone with the chip erase";
    EXPECT_EQ(std::vector<std::uint8_t>(spi.begin() + 0xFC00, spi.begin() + 0xFD00), identity);
}

// The same jobs through the window on board 5 and through veldmark-cli on board 6, two boards
// with the same identity: the boards end byte for byte alike.
TEST_F(EndToEnd, BothFrontEndsLeaveTheSameBytes) {
    const std::string tool = TQ5BENCH_PATH;
    // Both boards get the same serial number and MAC address, so their identity bytes cannot make
    // the flash contents differ.
    for (const char* board : {"5", "6"}) {
        ASSERT_EQ(std::system((tool + " create --bench " + bench.string() + " --numbers " + board +
                               " --serial VM000056 --mac 02:56:4d:00:00:56 >/dev/null")
                                  .c_str()),
                  0);
    }
    // The fixture enumerated when only board 4 existed, so the boards are enumerated again for
    // this window.
    StartupFindings found;
    ASSERT_EQ(CheckInstallationAndEnumerate(*library, found), 0);
    ASSERT_EQ(found.boardCount, 3);
    QtMainDialog window(found, *library);
    window.show();
    window.controlAs<QComboBox>(ctl::kBoardList)->setCurrentIndex(1);  // board 5
    const fs::path uImage = dir / "uImage";
    const fs::path cramfs = dir / "cramfs.img";
    test::WriteBytes(uImage, Bytes(0x41235, 21));
    test::WriteBytes(cramfs, Bytes(0x20000, 22));
    window.controlAs<QCheckBox>(ctl::kSystemData)->click();
    window.controlAs<QCheckBox>(ctl::kSlotEnable[1])->click();
    window.controlAs<QCheckBox>(ctl::kSlotEnable[2])->click();
    window.controlAs<QLineEdit>(ctl::kSlotFile[1])->setText(QString::fromStdString(uImage));
    window.controlAs<QLineEdit>(ctl::kSlotFile[2])->setText(QString::fromStdString(cramfs));
    // Overrides the default address here and in the command below. The uImage address is left at
    // its default on both sides.
    window.controlAs<QLineEdit>(ctl::kSlotAddress[2])->setText("00800000");
    Execute(window);
    const std::string cli = std::string(VELDMARK_CLI_PATH) + " write --board 6 --system-data" +
                            " --uimage " + uImage.string() + " --cramfs " + cramfs.string() +
                            " --cramfs-address 00800000 >/dev/null";
    ASSERT_EQ(std::system(cli.c_str()), 0);
    // Compared as a plain condition, so a failure prints this message and not the flash contents.
    EXPECT_TRUE(Nor("5") == Nor("6")) << "the image job's NOR flash";
    EXPECT_TRUE(Spi("5") == Spi("6")) << "the image job's SPI flash";
    // Two boards that were both left unwritten would also be equal, so they are held against board
    // 4, on which this test runs no job.
    EXPECT_FALSE(Nor("5") == Nor("4")) << "the job did write";

    window.controlAs<QCheckBox>(ctl::kRestoreSdk)->click();
    Execute(window);
    ASSERT_EQ(
        std::system((std::string(VELDMARK_CLI_PATH) + " restore-sdk --board 6 >/dev/null").c_str()),
        0);
    EXPECT_TRUE(Nor("5") == Nor("6")) << "the SDK restore job's NOR flash";
    EXPECT_TRUE(Spi("5") == Spi("6")) << "the SDK restore job's SPI flash";

    // Both front ends' jobs are in the station's record store, found by the boards' serial
    // number, each image job with its files' SHA-256.
    std::FILE* history = ::popen(
        (std::string(VELDMARK_CLI_PATH) + " --json history --serial VM000056").c_str(), "r");
    ASSERT_NE(history, nullptr);
    std::map<std::string, std::vector<std::string>> imageHashes;  // by program
    std::multiset<std::string> jobs;
    char line[65536];
    // Each line is one JSON object and must fit the buffer, since fgets would otherwise cut it and
    // the parse would fail.
    while (std::fgets(line, sizeof line, history) != nullptr) {
        const auto object = nlohmann::json::parse(line);
        if (object["type"] != "job") {
            continue;
        }
        const std::string program = object["program"];
        jobs.insert(program + " " + object["job"].get<std::string>() + " " +
                    object["result"].get<std::string>());
        if (object["job"] == "image") {
            for (const auto& file : object["files"]) {
                imageHashes[program].push_back(file["sha256"]);
            }
        }
    }
    ASSERT_EQ(::pclose(history), 0);
    // A multiset ignores the order of the records but counts repeats, so a job recorded twice
    // fails. One serial number finds all four jobs because both boards share it.
    EXPECT_EQ(jobs,
              (std::multiset<std::string>{"veldmark image ok", "veldmark sdk-restore ok",
                                          "veldmark-cli image ok", "veldmark-cli sdk-restore ok"}));
    ASSERT_EQ(imageHashes["veldmark"].size(), 4u) << "two boot files and two images";
    // Compares the lists in order, so both programs must record the same files in the same
    // sequence.
    EXPECT_EQ(imageHashes["veldmark"], imageHashes["veldmark-cli"]);
}

// The demo folder as a newcomer meets it: the window started there shows the five sample
// images, and ticking any one slot and pressing "実行" runs the job to a plain "完了...".
TEST(DemoFolder, OneTickAndExecuteRunsTheJobToItsEnd) {
    test::TempDir dir;
    const fs::path demo = dir / "demo";
    ASSERT_EQ(
        std::system(
            (std::string(TQ5BENCH_PATH) + " demo --dir " + demo.string() + " >/dev/null").c_str()),
        0);
    // Entered before any window is built, because the sample file names come from the settings
    // found in the current folder.
    const test::InDirectory here(demo);
    const test::ScopedEnv bench("TQ5LINK_BENCH", (demo / "bench").string());
    const test::ScopedEnv registry(platform::kRegistryEnvironmentVariable,
                                   (demo / "registry.reg").string());
    device::DeviceLibraryLoadError error;
    const auto library = device::LoadDeviceLibrary(error, TQ5LINK_SIM_PATH);
    ASSERT_NE(library, nullptr) << error.detail;
    StartupFindings startup;
    ASSERT_EQ(CheckInstallationAndEnumerate(*library, startup), 0);
    const std::uint32_t addresses[] = {0x0, 0x200000, 0x600000, 0x1600000, 0x1800000};
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // A new window for each slot starts with no box ticked, so each job writes one slot only.
        // The board itself is kept between rounds.
        QtMainDialog window(startup, *library);
        window.show();
        // Takes the path from the window's own field, so the bytes compared below are those of the
        // file a user would see there.
        const fs::path image =
            window.controlAs<QLineEdit>(ctl::kSlotFile[slot])->text().toStdString();
        EXPECT_EQ(image.parent_path(), demo / "images") << "slot " << slot + 1;
        window.controlAs<QCheckBox>(ctl::kSlotEnable[slot])->click();
        ExecuteAndWait(window);
        EXPECT_EQ(window.controlAs<QLineEdit>(ctl::kStatus)->text(), "完了...")
            << "no identity warnings on a demo board";
        const auto bytes = test::ReadBytes(image);
        const auto nor = test::ReadBytes(demo / "bench" / "1" / "nor.bin");
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), nor.begin() + addresses[slot]))
            << "slot " << slot + 1;
    }
}

}  // namespace
}  // namespace veldmark::ui

// The operator's and the SDK's files changing between "実行" and the step that reads them.
#include <functional>

#include "session/ExecuteCommand.h"
#include "session/JobRunner.h"
#include "tests/support/FlashFixture.h"
#include "tests/support/SdkRegistry.h"

namespace veldmark {
namespace {

namespace fs = std::filesystem;

// Changes one file on disk after the execute command has accepted the request and before the
// worker starts, then checks what the job shows and whether it still completes. Run puts the
// change inside the callback given to OnExecute and calls JobThreadProc there, so the whole job is
// over when Run returns. One test goes through a table of changes, putting both flashes and the
// files back before each row; the other looks at the NOR bytes after an image has grown. The
// constructor plants the 256-byte identity record at 0xFC00 of the SPI flash, which the table
// compares after each job.
class FileFaults : public test::FlashFixture {
  protected:
    FileFaults() {
        sys = MakeSdk(sdk);
        context.startupSdkPath = sdk.string();
        image = Pattern(0x300, 74);
        request.addressTexts[0] = "00000000";
        request.fileTexts[0] = File("u-boot.bin", image);
        auto identity = Pattern(256, 75);
        identity[32] = 0x02;
        std::copy(identity.begin(), identity.end(), device.spi.begin() + 0xFC00);
    }

    // Runs the job with change applied between the execute command's checks and the worker.
    void Run(bool legacy, const std::function<void()>& change) {
        device.Restart();
        job = FlashJob{};
        request.options.legacySdkMode = legacy;
        // Slot 0 is on just when the SDK restore is off, so a slot enabled by an earlier row does
        // not carry over into a restore.
        request.options.slotEnabled[0] = !legacy;
        OnExecute(context, request, boards, [&] {
            change();
            JobThreadProc(context);
            return true;
        });
    }

    static void Replace(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
        test::WriteBytes(file, bytes);
    }
    static void MakeFolder(const fs::path& file) {
        // create_directory does not replace a regular file, so the file has to go first. The
        // folder left is empty, which lets fs::remove delete it when the next row starts.
        fs::remove(file);
        fs::create_directory(file);
    }

    test::SdkRegistry noRegistry{"/nonexistent"};
    fs::path sdk = dir / "sdk";
    ExecuteRequest request;
    std::vector<std::int32_t> boards{1};
    std::vector<std::uint8_t> image, sys;
};

TEST_F(FileFaults, EachFileThatChangesIsReportedOrTakenAsMeasured) {
    const fs::path imageFile = request.fileTexts[0];
    const fs::path sysFile = sdk / "tq5core.sys";
    const fs::path bootFile = sdk / "tq5spiboot.bin";
    // Takes its bytes by value, so image and sys keep the contents that later rows restore. The
    // 0x300-byte image, for one, becomes 0x1300 bytes.
    auto grown = [](std::vector<std::uint8_t> bytes) {
        bytes.resize(bytes.size() + 0x1000, 0x11);
        return bytes;
    };
    const struct {
        const char* what;
        bool legacy;
        std::function<void()> change;
        std::string message;  // a piece of the one message shown; empty for none
        // Kept apart from the message because a boot file that cannot be read is reported and the
        // job still completes.
        bool completes;
    } cases[] = {
        {"image vanishes", false, [&] { fs::remove(imageFile); }, "ﾊﾞｲﾅﾘﾌｧｲﾙの読み込みに失敗",
         false},
        {"image shrinks", false, [&] { Replace(imageFile, Pattern(0x10)); },
         "ﾊﾞｲﾅﾘﾌｧｲﾙの読み込みに失敗", false},
        {"image becomes a folder", false, [&] { MakeFolder(imageFile); },
         "ﾊﾞｲﾅﾘﾌｧｲﾙの読み込みに失敗", false},
        {"image grows", false, [&] { Replace(imageFile, grown(image)); }, "", true},
        {"boot file vanishes", false, [&] { fs::remove(bootFile); }, "ﾌｧｲﾙｵｰﾌﾟﾝに失敗", true},
        {"boot file becomes a folder", false, [&] { MakeFolder(bootFile); }, "ﾌｧｲﾙﾘｰﾄﾞに失敗",
         true},
        {"ROM vanishes", true, [&] { fs::remove(sdk / "tq5boot.rom"); }, "romﾌｧｲﾙ : FLASHﾗｲﾄに失敗",
         false},
        {"SYS vanishes", true, [&] { fs::remove(sysFile); }, "ﾌｧｲﾙｵｰﾌﾟﾝに失敗", false},
        {"SYS shrinks", true, [&] { Replace(sysFile, Pattern(0x100)); }, "ﾌｧｲﾙﾘｰﾄﾞに失敗", false},
        {"SYS becomes a folder", true, [&] { MakeFolder(sysFile); }, "ﾌｧｲﾙﾏｯﾋﾟﾝｸﾞｴﾗｰ", false},
        {"SYS grows", true, [&] { Replace(sysFile, grown(sys)); }, "", true},
    };
    const std::vector<std::uint8_t> norAtStart = device.nor;
    const std::vector<std::uint8_t> spiAtStart = device.spi;
    for (const auto& c : cases) {
        device.nor = norAtStart;
        device.spi = spiAtStart;
        display = test::FakeDisplay{};
        Replace(imageFile.string(), image);  // undo the last case's change
        // remove_all accepts a file, a folder or nothing at all, so it fits whichever change the
        // last row made.
        fs::remove_all(bootFile);
        Replace(bootFile, SpiBootFile());
        fs::remove_all(sysFile);
        Replace(sysFile, sys);
        test::WriteBytes(sdk / "tq5boot.rom", SdkRomFile());
        if (fs::is_directory(imageFile)) {
            fs::remove(imageFile);
            Replace(imageFile, image);
        }

        Run(c.legacy, c.change);
        ASSERT_EQ(display.errors.size(), c.message.empty() ? 0u : 1u) << c.what;
        if (!c.message.empty()) {
            EXPECT_NE(display.errors[0].find(c.message), std::string::npos)
                << c.what << ": " << display.errors[0];
        }
        // Only the start is compared, because warnings may follow it, as in the status the next
        // test expects.
        EXPECT_EQ(display.status.rfind("完了...", 0) == 0, c.completes)
            << c.what << ": " << display.status;
        EXPECT_EQ(device.CallsOf("CloseIPDev").size(), 1u) << c.what;
        EXPECT_FALSE(display.locked) << c.what;
        EXPECT_TRUE(std::equal(device.spi.begin() + 0xFC00, device.spi.begin() + 0xFD00,
                               spiAtStart.begin() + 0xFC00))
            << c.what;
    }
}

TEST_F(FileFaults, AGrownImageIsWrittenAsMeasured) {
    Run(false, [&] {
        auto bigger = image;
        bigger.resize(0x20000, 0x22);
        test::WriteBytes(request.fileTexts[0], bigger);
    });
    EXPECT_EQ(display.status, "完了... WARNNING-Invald-Seral , WARNNING-Invald-MAC ");
    // Slot 0's address text is 00000000, so the image starts at the first NOR byte. The byte at
    // 0x300 must still read as erased, not as the 0x22 of the added tail.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), device.nor.begin()));
    EXPECT_EQ(device.nor[image.size()], 0xFF) << "only the measured bytes";
}

}  // namespace
}  // namespace veldmark

// read and verify: the board's bytes into files or standard output, and compared with files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CommandLineFixture.h"

namespace veldmark::test {
namespace {

// Runs write, read and verify through the command against board 1 of the bench, and takes the chip
// files the bench keeps for that board as the truth. Each test first writes the small image, so
// read and verify have a known flash to work on. Files the command makes are compared byte for
// byte with the chip files or with slices of them, and refusals are judged by exit status and a
// piece of standard error. The steps inside a test build on each other, since the flash and the
// output files carry over from one command to the next.
TEST_F(CommandLine, ReadCopiesBothChipsAndVerifyFindsTheFirstDifference) {
    ASSERT_EQ(Cli("write --board 1 --system-data --uimage " + small).exitCode, 0);
    auto run = Cli("read --board 1 --nor " + (dir / "nor.out").string() + " --spi " +
                   (dir / "spi.out").string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(test::ReadBytes(dir / "nor.out"), test::ReadBytes(bench / "1" / "nor.bin"));
    EXPECT_EQ(test::ReadBytes(dir / "spi.out"), test::ReadBytes(bench / "1" / "spi.bin"));

    // The unchanged image has to match first, otherwise the difference found below could come from
    // the write.
    EXPECT_EQ(Cli("verify --board 1 --uimage " + small).exitCode, 0);
    auto changed = test::ReadBytes(small);
    // XOR flips one bit, so the byte differs whatever it held. The image lies at 0x200000 in the
    // NOR flash, so the first difference is at 0x200000 + 0x1235 = 0x201235, a flash address and
    // not an offset in the file.
    changed[0x1235] ^= 0x40;
    test::WriteBytes(dir / "changed.bin", changed);
    run = Cli("--json verify --board 1 --uimage " + (dir / "changed.bin").string());
    EXPECT_EQ(run.exitCode, 1);
    const auto lines = JsonLines(run.out);
    EXPECT_EQ(lines.back()["first_difference"], "0x00201235");
    run = Cli("verify --board 1 --uimage " + (dir / "changed.bin").string());
    // Without --json the difference is told on standard error only.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("differs from the NOR flash at 0x00201235"), std::string::npos)
        << run.err;
    // nor.out was read before the verify runs, so it still serves as the picture of the chip from
    // before them.
    EXPECT_EQ(test::ReadBytes(dir / "nor.out"), test::ReadBytes(bench / "1" / "nor.bin"))
        << "verify writes nothing";
}

// read takes a range of one chip (any byte may start or end it), writes to standard output for
// "-", and keeps a file that is already there unless --force; what it cannot do is said before
// the board is opened.
TEST_F(CommandLine, ReadTakesARangeAndStandardOutputAndKeepsAFileThere) {
    ASSERT_EQ(Cli("write --board 1 --system-data --uimage " + small).exitCode, 0);
    // Both snapshots are taken after the write and before the reads, because the table below cuts
    // its expected bytes from them.
    const auto nor = test::ReadBytes(bench / "1" / "nor.bin");
    const auto spi = test::ReadBytes(bench / "1" / "spi.bin");
    // Copies length bytes starting at from. It checks no bounds, so from + length has to stay
    // within the chip.
    const auto slice = [](const std::vector<std::uint8_t>& chip, std::size_t from,
                          std::size_t length) {
        return std::vector<std::uint8_t>(chip.begin() + static_cast<std::ptrdiff_t>(from),
                                         chip.begin() + static_cast<std::ptrdiff_t>(from + length));
    };
    const std::string kept = (dir / "kept.bin").string();
    test::WriteText(kept, "keep me");
    const std::string fresh = (dir / "fresh.bin").string();
    // The order counts for kept.bin: the refusal must come before the --force case that replaces
    // its text. Without --length a read runs to the chip's end, so 0x3fffffe in a NOR flash of
    // 0x4000000 bytes gives 2 bytes. For the SPI flash, 0x1ff000 + 0x2000 = 0x201000, which is
    // 0x1000 = 4096 bytes past 2 MiB.
    const struct {
        std::string arguments;
        // 1 is for a target that is in the way, 2 for arguments that make no valid read.
        int exitCode;
        std::string into;  // where the bytes go: "-", a file, or "" for nowhere
        std::vector<std::uint8_t> bytes;
        std::string err;  // a piece of standard error
    } cases[] = {
        {"--nor - --from 0x200001 --length 5", 0, "-", slice(nor, 0x200001, 5), ""},
        {"--spi - --from 64512 --length 0x100", 0, "-", slice(spi, 0xFC00, 256),
         "256 bytes from 0x0000FC00 into standard output"},
        {"--nor " + fresh + " --from 0x3fffffe", 0, fresh, slice(nor, 0x3FFFFFE, 2), ""},
        {"--nor " + kept + " --length 4",
         1,
         kept,
         {'k', 'e', 'e', 'p', ' ', 'm', 'e'},
         kept + ": already there; --force replaces it"},
        {"--nor " + kept + " --length 4 --force", 0, kept, slice(nor, 0, 4), ""},
        {"--nor " + dir.path().string(), 1, "", {}, ": a folder, not a file"},
        {"--nor x --from 0x4000000", 2, "", {}, "0x04000000 is beyond the end of the NOR flash"},
        {"--spi x --from 0x1ff000 --length 0x2000",
         2,
         "",
         {},
         "runs past the end of the SPI flash (2 MiB) by 4096 bytes"},
        {"--spi x --length 0", 2, "", {}, "0 bytes"},
        {"--nor x --length 12k", 2, "", {}, "'12k' is not a number"},
        {"--nor a --spi b --from 0", 2, "", {}, "--from and --length take one chip"},
        {"--nor - --spi -", 2, "", {}, "only one chip can go to standard output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto run = Cli("read --board 1 " + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        // An empty piece is found in any text, so those cases ask nothing of standard error.
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        if (c.into == "-") {
            // run.out in the folder holds the latest command's output, so this check must come
            // before another command runs.
            EXPECT_EQ(test::ReadBytes(dir / "run.out"), c.bytes);  // as written, no line ends
        } else {
            EXPECT_EQ(run.out, "");
        }
        if (!c.into.empty() && c.into != "-") {
            EXPECT_EQ(test::ReadBytes(c.into), c.bytes);
        }
    }
    EXPECT_EQ(Cli("--json read --board 1 --nor -").exitCode, 2) << "no bytes among JSON lines";
}

}  // namespace
}  // namespace veldmark::test

// veldmark-cli as a shell runs it, on a simulated bench: exit statuses, what goes to standard
// output and standard error, the --json lines, and the board's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/BoardLayout.h"
#include "platform/Registry.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SdkRegistry.h"
#include "tests/support/TempDir.h"

namespace veldmark {
namespace {

namespace fs = std::filesystem;

class CommandLine : public ::testing::Test {
  protected:
    CommandLine() {
        const std::string tool = TQ5BENCH_PATH;
        EXPECT_EQ(
            test::RunProgram(tool + " create --bench " + bench.string() + " --boards 2", dir.path())
                .exitCode,
            0);
        InstallSdk();
        small = Image("small.bin", 0x30000, 7);
        big = Image("big.bin", 0x200001, 8);  // reaches the next slot's area
    }

    // The demo SDK, and its entries where the program reads them.
    void InstallSdk() {
        EXPECT_EQ(test::RunProgram(std::string(TQ5BENCH_PATH) + " sdk --sdk " +
                                       (dir / "sdk").string() + " --registry " + registry.string(),
                                   dir.path())
                      .exitCode,
                  0);
    }

    std::string Image(const std::string& name, std::size_t size, std::uint8_t seed) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<std::uint8_t>((i * 13 + seed + i / 509) % 251);
        }
        test::WriteBytes(dir / name, bytes);
        return (dir / name).string();
    }

    test::ProgramRun Cli(const std::string& arguments, const std::string& input = "") {
        return test::RunProgram(Environment() + VELDMARK_CLI_PATH + " " + arguments, dir.path(),
                                input);
    }

    // A NOR sector erase takes the given time, the rest none.
    void PaceSectorErases(const std::string& microseconds) {
        test::WriteText(bench / "config",
                        "delays = datasheet\nnor_sector_erase_us = " + microseconds +
                            "\nnor_program_64k_us = 0\nnor_read_64k_us = 0\n"
                            "spi_block_erase_us = 0\nspi_sector_erase_us = 0\n"
                            "spi_page_program_us = 0\nspi_read_64k_us = 0\n");
    }

    // Waits (20 s at most) until the program has written text.
    static void WaitForOutput(const test::StartedProgram& program, const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (program.WrittenSoFar().find(text) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::vector<std::uint8_t> SpiIdentity(int board) const {
        const auto spi = test::ReadBytes(bench / std::to_string(board) / "spi.bin");
        const auto at = spi.begin() + layout::kSpiSystemDataAddress;
        return {at, at + layout::kSystemDataSize};
    }

    // The job record goes to state/veldmark (Linux) or state/Veldmark (Windows), one folder
    // for a Windows file system.
    std::string Environment() const {
        return "TQ5LINK_BENCH=" + bench.string() + " VELDMARK_REGISTRY=" + registry.string() +
               " XDG_STATE_HOME=" + (dir / "state").string() +
               " LOCALAPPDATA=" + (dir / "state").string() + " ";
    }

    test::TempDir dir;
    fs::path bench = dir / "bench";
    test::SdkRegistry sdkRegistry{dir.path()};
    fs::path registry = sdkRegistry.file();
    std::string small;
    std::string big;
};

// The --json lines, each an object with a type; or the job record's lines, which have none.
std::vector<nlohmann::json> JsonLines(const std::string& out, bool typed = true) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(nlohmann::json::parse(line));
        EXPECT_EQ(lines.back().contains("type"), typed) << line;
    }
    return lines;
}

// Standard output carries data only (the boards, the identity table, help and version);
// status texts, messages, questions and the summary go to standard error.
TEST_F(CommandLine, ExitStatusesMessagesAndOutputs) {
    const struct {
        std::string arguments;
        int exitCode;
        std::string out;  // a piece of standard output; empty: there is none
        std::string err;  // a piece of standard error; empty: not looked at
    } cases[] = {
        {"boards", 0, "1\n2\n", ""},
        {"boards --long", 0,
         "1    serial VM000001 (564d303030303031)  MAC 02:56:4d:00:00:01\n"
         "2    serial VM000002 (564d303030303032)  MAC 02:56:4d:00:00:02\n",
         ""},
        {"--json boards -l", 0,
         "{\"type\":\"board\",\"board\":2,\"serial\":\"564d303030303032\",\"serial_text\":"
         "\"VM000002\",\"serial_valid\":true,\"mac\":\"02:56:4d:00:00:02\",\"mac_valid\":true}",
         ""},
        {"write --board 1 --system-data --u-boot " + small, 0, "", "完了...\n"},
        // The record is read back from its Linux place, still erased on this board.
        {"write --board 2 --u-boot " + small, 3, "",
         "完了... WARNNING-Invald-Seral , WARNNING-Invald-MAC \n"},
        {"write --board 1", 2, "", "write: nothing to do: give a slot's file"},
        {"write --board 9 --u-boot " + small, 1, "", "ﾎﾞｰﾄﾞ番号=9 : 接続できません。\n"},
        // A refused address says why; "0x" is taken.
        {"write --board 1 --u-boot-address 123 --u-boot " + small, 2, "",
         "--u-boot-address: '123' is not on a 128 KiB sector boundary, as the writer erases "
         "whole sectors (0x00000000 or 0x00020000?)\n"},
        {"write --board 1 --uimage-address 0x2G --uimage " + small, 2, "",
         "'0x2G' is not hexadecimal"},
        {"write --board 1 --uimage-address 4000000 --uimage " + small, 2, "",
         "'4000000' is above the NOR flash (its last sector starts at 0x03FE0000)"},
        {"write --board 1 --uimage-address \"\" --uimage " + small, 2, "",
         "--uimage-address: empty (give a hexadecimal NOR address such as 00200000)"},
        {"write --board 1 --system-data --uimage-address 0x00220000 --uimage " + small, 0, "",
         "完了...\n"},
        {"write --board 1 --uimage " + (dir / "missing.bin").string(), 1, "",
         "BINﾌｧｲﾙ2 : ﾌｧｲﾙ名が不正です\n"},
        {"write --board 1 --u-boot " + big, 1, "", "[y/n] n\n"},  // input is no terminal
        {"write --board 1 --no --u-boot " + big, 1, "", "[y/n] n\n"},
        {"write --board 1 --yes --system-data --u-boot " + big, 0, "", "[y/n] y\n"},
        {"write --board 1 --chip-erase --u-boot " + small, 1, "", "BINﾌｧｲﾙ2 : ﾌｧｲﾙ名が不正です\n"},
        {"restore-sdk --board 2", 0, "", "ROMﾌｧｲﾙ書き込み\n"},
        {"identity --board 1", 0, "SPI          0x0000FC00  serial 56 4d", ""},
        {"verify --board 1", 2, "", "verify: nothing to compare: give a slot's file"},
        {"--version", 0, "veldmark-cli ", ""},
        {"write --help", 0, "--u-boot-address", ""},
        {"write --board 1 --yes --no", 2, "",
         "--yes excludes --no\nTry 'veldmark-cli write --help'"},
        {"write --board 1 --bogus", 2, "", "unknown option --bogus\n"},
        {"write --board", 2, "", "veldmark-cli: --board needs a value\n"},
        {"-q -v boards", 2, "", "--quiet excludes --verbose\n"},
        {"read --board 1", 2, "", "give --nor FILE, --spi FILE or both"},
        {"write --board 1,,2 --u-boot " + small, 2, "", "'1,,2' leaves a number out"},
        {"write --board 1,2,1 --u-boot " + small, 2, "", "board 1 is named twice"},
        {"restore-sdk --board 1,x", 2, "", "'x' is not a board number"},
        {"write --board 3000000000 --u-boot " + small, 2, "", "not a board number"},
        {"identity --board 1,2", 2, "", "'1,2' is not a board number (identity takes one board"},
        {"frobnicate", 2, "",
         "veldmark-cli: 'frobnicate' is not a command; the commands are boards, identity, write, "
         "restore-sdk, read, verify\nTry 'veldmark-cli --help' for more information.\n"},
        {"", 2, "", "veldmark-cli: no command given; the commands are "},
    };
    for (const auto& c : cases) {
        const auto run = Cli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.err;
        if (c.out.empty()) {
            EXPECT_EQ(run.out, "") << c.arguments;
        } else {
            EXPECT_NE(run.out.find(c.out), std::string::npos) << c.arguments << "\n" << run.out;
        }
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.arguments << "\n" << run.err;
        if (c.exitCode == 2) {  // what is wrong, and where to read more: no usage text
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
        }
    }
    // A file the job cannot take is refused with the window's message and the reason beside it;
    // anything but a regular file before it is opened, so a pipe with no writer holds nothing.
    fs::create_directory(dir / "folder.bin");
    const fs::path tooLarge = dir / "too-large.bin";
    test::WriteBytes(tooLarge, {1});
    fs::resize_file(tooLarge, 0x4000001);  // sparse: one byte more than the NOR flash
    std::vector<std::pair<std::string, std::string>> refused = {
        {(dir / "missing.bin").string(), "missing.bin: not found"},
        {(dir / "folder.bin").string(), "folder.bin: a folder, not a file"},
        {tooLarge.string(),
         "too-large.bin: larger than the room from 0x00000000 to the end of the NOR flash by 1 "
         "bytes"},
    };
    const fs::path pipe = dir / "pipe.bin";
    if (test::RunProgram("mkfifo " + pipe.string(), dir.path()).exitCode == 0) {
        refused.push_back({pipe.string(), "pipe.bin: not a regular file"});
    }
    for (const auto& [file, reason] : refused) {
        const auto run = Cli("--json write --board 1 --u-boot " + file);
        EXPECT_EQ(run.exitCode, 1) << file;
        EXPECT_NE(run.err.find("BINﾌｧｲﾙ1 : ﾌｧｲﾙ名が不正です\n  reason: "), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
        const auto lines = JsonLines(run.out);
        const auto error = std::find_if(lines.begin(), lines.end(),
                                        [](const auto& line) { return line["type"] == "error"; });
        ASSERT_NE(error, lines.end()) << run.out;
        EXPECT_EQ((*error)["id"], 3001);
        EXPECT_NE((*error)["reason"].get<std::string>().find(reason), std::string::npos);
    }

    // A board that cannot be opened fails the listing, the others still listed.
    test::WriteText(bench / "faults", "OpenIPDev 1\n");
    const auto listing = Cli("boards --long");
    fs::remove(bench / "faults");
    EXPECT_EQ(listing.exitCode, 1);
    EXPECT_EQ(listing.out.rfind("2    serial VM000002", 0), 0u) << listing.out;
    EXPECT_NE(listing.err.find("ﾎﾞｰﾄﾞ番号=1 : 接続できません。"), std::string::npos) << listing.err;

    // A script reading the JSON stream learns of a usage error there too.
    const auto json = Cli("--json write --board 1");
    EXPECT_EQ(json.exitCode, 2);
    const auto lines = JsonLines(json.out);
    ASSERT_EQ(lines.size(), 2u) << json.out;
    EXPECT_EQ(lines[0]["type"], "error");
    EXPECT_EQ(lines[0]["usage"], true);
    EXPECT_EQ(lines[1]["type"], "result");
    EXPECT_EQ(lines[1]["exit"], 2);
}

// Away from a terminal a job says each kind of step once and its progress at most every 5 %,
// then its summary; -q leaves the summary alone, -v gives every status text.
TEST_F(CommandLine, HowMuchAJobSaysAndItsSummary) {
    const std::string job = "write --board 1 --system-data --verify --u-boot " + big + " --yes";
    const auto normal = Cli(job);
    ASSERT_EQ(normal.exitCode, 0) << normal.err;
    EXPECT_EQ(normal.out, "");
    const auto count = [](const std::string& text, const std::string& piece) {
        std::size_t n = 0;
        for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count(normal.err, "BINﾌｧｲﾙ1 : FLASH書き込み\n"), 1u) << normal.err;
    EXPECT_EQ(count(normal.err, "0x00"), 0u) << "no line per call";
    EXPECT_LE(count(normal.err, "%\n"), 20u);
    EXPECT_NE(normal.err.find("100%\n"), std::string::npos);
    const std::string summary = "board 1: ok, exit 0, ";
    const auto figures = [&summary](const std::string& err) {
        struct {
            double seconds = -1;
            unsigned long long bytes = 0;
            unsigned erased = 0, skipped = 0;
            char verified[16] = {};
        } f;
        const auto at = err.find(summary);
        if (at != std::string::npos) {
            std::sscanf(err.c_str() + at + summary.size(),
                        "%lf s, %llu bytes written, NOR sectors %u erased / %u skipped, %15s",
                        &f.seconds, &f.bytes, &f.erased, &f.skipped, f.verified);
        }
        return f;
    };
    // The image's 17 NOR sectors and the identity record's; the image's bytes and the SPI
    // flash's part.
    const auto written = figures(normal.err);
    EXPECT_GE(written.seconds, 0) << normal.err;
    EXPECT_GT(written.bytes, 0x200001u);
    EXPECT_EQ(written.erased, 18u);
    EXPECT_EQ(written.skipped, 0u);
    EXPECT_STREQ(written.verified, "verified");

    const auto quiet = Cli("-q " + job);
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err.find("接続中"), std::string::npos) << quiet.err;
    EXPECT_EQ(quiet.err.rfind(summary), quiet.err.find(summary)) << "the summary, once";
    EXPECT_NE(quiet.err.find("[y/n] y\n"), std::string::npos) << "the question still shows";

    const auto verbose =
        Cli("--verbose write --board 1 --system-data --skip-unchanged --u-boot " + big + " --yes");
    EXPECT_EQ(verbose.exitCode, 0);
    EXPECT_NE(verbose.err.find("BINﾌｧｲﾙ1 : FLASH書き込み ... 0x00000000\n"), std::string::npos);
    EXPECT_NE(verbose.err.find("BINﾌｧｲﾙ1 : FLASH書き込み ... 0x00100000\n"), std::string::npos);
    const auto unchanged = figures(verbose.err);
    EXPECT_EQ(unchanged.bytes, 0u) << "nothing changed: " << verbose.err;
    EXPECT_EQ(unchanged.erased, 0u);
    EXPECT_EQ(unchanged.skipped, 18u);
    EXPECT_STREQ(unchanged.verified, "not");
}

TEST_F(CommandLine, StartUpFailuresAreMessagesAndStatusOne) {
    sdkRegistry.Clear();
    auto run =
        test::RunProgram("TQ5LINK_BENCH=" + bench.string() +
                             " VELDMARK_REGISTRY=/nonexistent.reg " VELDMARK_CLI_PATH " boards",
                         dir.path());
    EXPECT_EQ(run.exitCode, 1);
    // The message, then what to fix: where the entries were looked for.
    EXPECT_EQ(run.err,
              "KRV-Tq515SDKが正しくｲﾝｽﾄｰﾙされておりません。Veldmarkを終了します。\n" +
                  std::string(platform::kSystemRegistry
                                  ? "veldmark-cli: the SDK's registry entries were looked for in "
                                    "the registry's HKEY_LOCAL_MACHINE (its 32-bit view, then "
                                    "its 64-bit view); 'tq5bench sdk' makes a demo SDK and its "
                                    "registry entries\n"
                                  : "veldmark-cli: the SDK's registry entries were looked for in "
                                    "/nonexistent.reg, which does not exist (VELDMARK_REGISTRY "
                                    "names that file); 'tq5bench sdk' makes a demo SDK and its "
                                    "registry file\n"));
    InstallSdk();
    run = test::RunProgram("TQ5LINK_BENCH=" + (dir / "none").string() + " VELDMARK_REGISTRY=" +
                               registry.string() + " " VELDMARK_CLI_PATH " --json boards",
                           dir.path());
    EXPECT_EQ(run.exitCode, 1);
    const auto lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["type"], "error");
    EXPECT_EQ(lines[0]["id"], 3019);
    EXPECT_EQ(lines[1], (nlohmann::json{{"type", "result"}, {"exit", 1}, {"status", ""}}));
    EXPECT_EQ(run.err,
              "tq5link: no boards in " + (dir / "none").string() +
                  " (TQ5LINK_BENCH names the bench folder; 'tq5bench create' makes boards)\n"
                  "接続可能なKRVがありません。Veldmarkを終了します。\n");
}

TEST_F(CommandLine, IdentityWarningsGiveStatusThree) {
    auto spi = test::ReadBytes(bench / "2" / "spi.bin");
    spi[0xFC00 + 32] = 0x01;  // a group MAC address
    test::WriteBytes(bench / "2" / "spi.bin", spi);
    auto run = Cli("write --board 2 --system-data");
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find("完了... WARNNING-Invald-MAC \n"), std::string::npos) << run.err;
    run = Cli("identity --board 2");
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.out.find("MAC 01:56:4d:00:00:02 WARNNING-Invald-MAC"), std::string::npos)
        << run.out;

    // A read-back of the identity record that fails leaves the window's "完了..." as it is, but
    // the run ends with warnings: the record was never checked. The read-back is the job's last
    // NOR read.
    test::WriteText(bench / "calls.log", "");
    ASSERT_EQ(Cli("write --board 1 --system-data").exitCode, 0);
    const std::string log = test::ReadText(bench / "calls.log");
    fs::remove(bench / "calls.log");
    std::size_t reads = 0;
    for (std::size_t at = log.find("fmReadDataBuffer"); at != std::string::npos;
         at = log.find("fmReadDataBuffer", at + 1)) {
        ++reads;
    }
    test::WriteText(bench / "1" / "faults", "fmReadDataBuffer " + std::to_string(reads) + "\n");
    run = Cli("--json write --board 1 --system-data");
    fs::remove(bench / "1" / "faults");
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find("warning: the identity record could not be read back"),
              std::string::npos)
        << run.err;
    const auto result = JsonLines(run.out).back();
    EXPECT_EQ(result["result"], "warnings");
    EXPECT_EQ(result["status"], "完了...");
    const auto record =
        JsonLines(test::ReadText(dir / "state" / "veldmark" / "jobs.jsonl"), false).back();
    EXPECT_EQ(record["result"], "warnings");
    ASSERT_EQ(record["errors"].size(), 1u);
    EXPECT_EQ(record["errors"][0]["warning"], true);
}

// A boot file that cannot be written is shown and the job goes on to "完了...", as in the
// window; a script must still learn of it.
TEST_F(CommandLine, AMessageOnTheWayFailsTheRunThoughTheJobCompletes) {
    fs::remove(dir / "sdk" / "tq5boot2.bin");
    const auto run = Cli("write --board 1 --system-data --u-boot " + small);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("完了...\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("board 1: failed, exit 1, "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("tq5boot2.bin : ﾌｧｲﾙｵｰﾌﾟﾝに失敗しました。"), std::string::npos)
        << run.err;
}

// On a terminal (made by script(1)): the status and the bar on one redrawn line, and the
// question asked until it gets y or n.
TEST_F(CommandLine, ATerminalGetsOneProgressLineAndIsAsked) {
    if (test::RunProgram("script -qec true /dev/null", dir.path()).exitCode != 0) {
        GTEST_SKIP() << "no script(1) to give the command a terminal (on Windows: no pty)";
    }
    const auto run =
        test::RunProgram("script -qec \"" + Environment() + VELDMARK_CLI_PATH +
                             " write --board 1 --system-data --u-boot " + big + "\" /dev/null",
                         dir.path(), "x\ny\n");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("[y/n] [y/n] "), std::string::npos) << "asked again after x";
    EXPECT_NE(run.out.find("\r\033[K[##############################] 100% 完了..."),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("\n接続中..."), std::string::npos) << "no status as a line of its own";
}

TEST_F(CommandLine, JsonLinesTellTheWholeJob) {
    const auto run = Cli("--json write --board 1 --system-data --u-boot " + big);
    EXPECT_EQ(run.exitCode, 1);
    const auto lines = JsonLines(run.out);
    ASSERT_FALSE(lines.empty());
    std::set<std::string> types;
    for (const auto& line : lines) {
        types.insert(line["type"]);
    }
    EXPECT_EQ(types, (std::set<std::string>{"progress", "question", "result"}));
    const auto question = std::find_if(lines.begin(), lines.end(),
                                       [](const auto& line) { return line["type"] == "question"; });
    EXPECT_EQ((*question)["answer"], false);
    EXPECT_EQ((*question)["text"].get<std::string>().rfind("BINﾌｧｲﾙ1 : FLASHの後続領域", 0), 0u);
    EXPECT_EQ(lines.back()["type"], "result");
    EXPECT_EQ(lines.back()["exit"], 1);

    const auto job = Cli("--json write --board 1 --yes --system-data --u-boot " + big);
    ASSERT_EQ(job.exitCode, 0) << job.err;
    const auto jobLines = JsonLines(job.out);
    int lastPercent = -1;
    for (const auto& line : jobLines) {
        if (line["type"] == "progress") {
            EXPECT_GE(line["percent"].get<int>(), lastPercent);
            EXPECT_LE(line["percent"].get<int>(), 100);
            lastPercent = line["percent"];
        }
    }
    EXPECT_EQ(lastPercent, 100);
    const nlohmann::json& result = jobLines.back();
    EXPECT_EQ(result["type"], "result");
    EXPECT_EQ(result["exit"], 0);
    EXPECT_EQ(result["status"], "完了...");
    EXPECT_EQ(result["result"], "ok");
    EXPECT_GT(result["bytes_written"].get<std::uint64_t>(), 0x200001u);
    EXPECT_EQ(result["sectors_erased"], 18);
    EXPECT_EQ(result["sectors_skipped"], 0);
    EXPECT_EQ(result["verified"], false);
    EXPECT_GE(result["seconds"].get<double>(), 0);
    std::vector<std::string> statuses;
    for (const auto& line : jobLines) {
        if (line["type"] == "status") {
            statuses.push_back(line["text"]);
        }
    }
    for (const char* shown :
         {"接続中...", "SPIﾌﾗｯｼｭﾃﾞｰﾀ読み出し", "BINﾌｧｲﾙ1 : FLASHｾｸﾀ消去 ... 0x00200000",
          "BINﾌｧｲﾙ1 : FLASH書き込み ... 0x00200000"}) {
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), shown), statuses.end()) << shown;
    }
    EXPECT_EQ(statuses.back(), "完了...");

    const auto refused = Cli("--json write --board 9 --u-boot " + small);
    const auto refusedLines = JsonLines(refused.out);
    const auto error = std::find_if(refusedLines.begin(), refusedLines.end(),
                                    [](const auto& line) { return line["type"] == "error"; });
    ASSERT_NE(error, refusedLines.end());
    EXPECT_EQ((*error)["id"], 3005);
    EXPECT_EQ((*error)["text"], "ﾎﾞｰﾄﾞ番号=9 : 接続できません。");
}

TEST_F(CommandLine, ReadCopiesBothChipsAndVerifyFindsTheFirstDifference) {
    ASSERT_EQ(Cli("write --board 1 --system-data --uimage " + small).exitCode, 0);
    auto run = Cli("read --board 1 --nor " + (dir / "nor.out").string() + " --spi " +
                   (dir / "spi.out").string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(test::ReadBytes(dir / "nor.out"), test::ReadBytes(bench / "1" / "nor.bin"));
    EXPECT_EQ(test::ReadBytes(dir / "spi.out"), test::ReadBytes(bench / "1" / "spi.bin"));

    EXPECT_EQ(Cli("verify --board 1 --uimage " + small).exitCode, 0);
    auto changed = test::ReadBytes(small);
    changed[0x1235] ^= 0x40;
    test::WriteBytes(dir / "changed.bin", changed);
    run = Cli("--json verify --board 1 --uimage " + (dir / "changed.bin").string());
    EXPECT_EQ(run.exitCode, 1);
    const auto lines = JsonLines(run.out);
    EXPECT_EQ(lines.back()["first_difference"], "0x00201235");
    run = Cli("verify --board 1 --uimage " + (dir / "changed.bin").string());
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("differs from the NOR flash at 0x00201235"), std::string::npos)
        << run.err;
    EXPECT_EQ(test::ReadBytes(dir / "nor.out"), test::ReadBytes(bench / "1" / "nor.bin"))
        << "verify writes nothing";
}

// read takes a range of one chip (any byte may start or end it), writes to standard output for
// "-", and keeps a file that is already there unless --force; what it cannot do is said before
// the board is opened.
TEST_F(CommandLine, ReadTakesARangeAndStandardOutputAndKeepsAFileThere) {
    ASSERT_EQ(Cli("write --board 1 --system-data --uimage " + small).exitCode, 0);
    const auto nor = test::ReadBytes(bench / "1" / "nor.bin");
    const auto spi = test::ReadBytes(bench / "1" / "spi.bin");
    const auto slice = [](const std::vector<std::uint8_t>& chip, std::size_t from,
                          std::size_t length) {
        return std::vector<std::uint8_t>(chip.begin() + static_cast<std::ptrdiff_t>(from),
                                         chip.begin() + static_cast<std::ptrdiff_t>(from + length));
    };
    const std::string kept = (dir / "kept.bin").string();
    test::WriteText(kept, "keep me");
    const std::string fresh = (dir / "fresh.bin").string();
    const struct {
        std::string arguments;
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
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        if (c.into == "-") {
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

// Every job leaves one line in the job record, by default under $XDG_STATE_HOME; a record that
// cannot be written is said on standard error and changes nothing of the result.
TEST_F(CommandLine, EachJobAppendsItsRecordAndAFailedRecordKeepsTheResult) {
    ASSERT_EQ(Cli("write --board 1 --system-data --verify --u-boot " + small).exitCode, 0);
    ASSERT_EQ(Cli("write --board 1 --uimage " + (dir / "missing.bin").string()).exitCode, 1);
    const auto lines = JsonLines(test::ReadText(dir / "state" / "veldmark" / "jobs.jsonl"), false);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["program"], "veldmark-cli");
    EXPECT_EQ(lines[0]["result"], "ok");
    EXPECT_EQ(lines[0]["options"]["verify"], true);
    EXPECT_EQ(lines[0]["files"].back()["path"], small);
    EXPECT_EQ(lines[1]["result"], "refused");
    EXPECT_EQ(lines[1]["errors"][0]["id"], 3001);

    const auto elsewhere = dir / "line.jsonl";
    auto run =
        Cli("write --board 1 --system-data --record " + elsewhere.string() + " --u-boot " + small);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(JsonLines(test::ReadText(elsewhere), false).size(), 1u);

    run =
        Cli("write --board 1 --system-data --record " + dir.path().string() + " --u-boot " + small);
    EXPECT_EQ(run.exitCode, 0) << "the job's result stays";
    EXPECT_NE(run.err.find("veldmark-cli: cannot write the job record " + dir.path().string()),
              std::string::npos)
        << run.err;

    // A folder the user names must exist: it is not made, and the JSON stream says so.
    const fs::path nowhere = dir / "no-such-folder" / "jobs.jsonl";
    run = Cli("--json write --board 1 --system-data --record " + nowhere.string() + " --u-boot " +
              small);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
    const auto stream = JsonLines(run.out);
    const auto error = std::find_if(stream.begin(), stream.end(),
                                    [](const auto& line) { return line["type"] == "error"; });
    ASSERT_NE(error, stream.end()) << run.out;
    EXPECT_EQ((*error)["record"], nowhere.string());
    EXPECT_NE((*error)["text"].get<std::string>().find("does not exist"), std::string::npos);

    // A relative --record and a relative image path are kept as absolute paths.
    test::WriteBytes(dir / "relative.bin", test::ReadBytes(small));
    {
        const test::InDirectory here(dir.path());  // the command starts there
        run = Cli("write --board 1 --system-data --record relative.jsonl --u-boot relative.bin");
    }
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto relative = JsonLines(test::ReadText(dir / "relative.jsonl"), false);
    ASSERT_EQ(relative.size(), 1u);
    EXPECT_EQ(fs::path(relative[0]["files"].back()["path"].get<std::string>()),
              (dir / "relative.bin").lexically_normal());
}

}  // namespace
}  // namespace veldmark

namespace veldmark {
namespace {

// Several boards at once: each board's job its own, its lines tagged with its number, one
// board's failure leaving the others complete, and the exit status over them all.
// Ctrl-C or SIGTERM in the middle of a job: the sector erase in flight completes, no further one
// starts, and the job ends as a failure of its own with its record, its JSON result and the
// shell's status for the signal; a second request ends the program at once. A re-run with
// --skip-unchanged then finishes the job.
TEST_F(CommandLine, AStopRequestEndsTheJobAtItsNextSafePoint) {
    // Sector erases are paced: the request comes among the 16 erases.
    const std::string image = Image("two-mib.bin", 0x200000, 3);
    const auto before = SpiIdentity(1);
    const auto countInLog = [this](const std::string& call) {
        const std::string log = test::ReadText(bench / "calls.log");
        std::size_t count = 0;
        for (std::size_t at = log.find(call); at != std::string::npos;
             at = log.find(call, at + 1)) {
            ++count;
        }
        return count;
    };
    const auto records = [this] {
        return JsonLines(test::ReadText(dir / "state" / "veldmark" / "jobs.jsonl"), false);
    };
    const struct {
        platform::StopSignal signal;
        int requests;
        int exitCode;  // -1: ended by the signal itself
        std::string by;
    } cases[] = {
        {platform::StopSignal::Interrupt, 1, 130, "Ctrl-C"},
        {platform::StopSignal::Terminate, 1, 143, "SIGTERM"},
        {platform::StopSignal::Interrupt, 2, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.by + " x" + std::to_string(c.requests));
        // Two requests come while one erase goes on: a signal sent while the last is still
        // pending would be merged with it.
        PaceSectorErases(c.requests > 1 ? "2000000" : "100000");
        test::WriteText(bench / "calls.log", "");
        const std::size_t recordsBefore =
            fs::exists(dir / "state" / "veldmark" / "jobs.jsonl") ? records().size() : 0;
        test::StartedProgram program(
            Environment() + VELDMARK_CLI_PATH + " --json write --board 1 --uimage " + image,
            dir.path());
        ASSERT_TRUE(program.process().started()) << program.process().startError();
        WaitForOutput(program, "ｾｸﾀ消去");  // the first erase has begun
        bool sent = true;
        for (int i = 0; i < c.requests; ++i) {
            if (i > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            sent = sent && program.process().RequestStop(c.signal);
        }
        if (!sent) {
            program.Finish();
            GTEST_SKIP() << "this system cannot send the request to a program here";
        }
        const auto run = program.Finish();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        const std::size_t erases = countInLog("fmSectorErase");
        EXPECT_GE(erases, 1u);
        EXPECT_LT(erases, 16u) << "stopped before the image's last erase";
        EXPECT_EQ(countInLog("fmWriteDataBuffer"), 0u) << "nothing programmed after the stop";
        EXPECT_EQ(SpiIdentity(1), before);
        if (c.requests > 1) {
            EXPECT_EQ(run.out.find("\"result\""), std::string::npos) << "ended at once";
            continue;
        }
        EXPECT_NE(run.err.find("中断しました。"), std::string::npos) << run.err;
        EXPECT_NE(
            run.err.find("interrupted by " + c.by + " at \"BINﾌｧｲﾙ2 : FLASHｾｸﾀ消去 ... 0x002"),
            std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("--skip-unchanged finishes the job"), std::string::npos);
        const auto stream = JsonLines(run.out);
        ASSERT_FALSE(stream.empty());
        EXPECT_EQ(stream.back()["type"], "result");
        EXPECT_EQ(stream.back()["result"], "interrupted");
        EXPECT_EQ(stream.back()["status"], "中断しました。");
        EXPECT_EQ(stream.back()["exit"], c.exitCode);
        const auto lines = records();
        ASSERT_EQ(lines.size(), recordsBefore + 1);
        EXPECT_EQ(lines.back()["result"], "interrupted");
        EXPECT_EQ(lines.back()["errors"][0]["id"], 3036);
    }
    // The board was closed: the same board takes the job again, and the sectors the stopped job
    // erased are not erased twice.
    const auto rerun = Cli("--json write --board 1 --skip-unchanged --uimage " + image);
    EXPECT_EQ(rerun.exitCode, 3) << rerun.err;  // this board has no identity at its Linux place
    const auto result = JsonLines(rerun.out).back();
    EXPECT_EQ(result["result"], "warnings");
    EXPECT_GT(result["sectors_skipped"].get<int>(), 0);
    const auto nor = test::ReadBytes(bench / "1" / "nor.bin");
    EXPECT_TRUE(
        std::equal(nor.begin() + 0x200000, nor.begin() + 0x400000, test::ReadBytes(image).begin()));
}

// A board whose cable is pulled in the middle of a job (its folder goes): the job fails at that
// call and says so, the identity record stays, and plugged back in the board takes the job.
TEST_F(CommandLine, ABoardUnpluggedMidJobFailsTheJob) {
    PaceSectorErases("100000");
    test::WriteText(bench / "calls.log", "");
    const std::string image = Image("two-mib.bin", 0x200000, 3);
    const auto before = SpiIdentity(1);
    test::StartedProgram program(
        Environment() + VELDMARK_CLI_PATH + " --json write --board 1 --uimage " + image,
        dir.path());
    ASSERT_TRUE(program.process().started()) << program.process().startError();
    WaitForOutput(program, "ｾｸﾀ消去");
    std::error_code error;
    fs::rename(bench / "1", bench / "unplugged", error);
    if (error) {
        program.Finish();
        GTEST_SKIP() << "this system keeps a folder with open files: " << error.message();
    }
    const auto run = program.Finish();
    fs::rename(bench / "unplugged", bench / "1");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("BINﾌｧｲﾙ2 : FLASHｾｸﾀ消去に失敗しました。"), std::string::npos)
        << run.err;
    const auto result = JsonLines(run.out).back();
    EXPECT_EQ(result["result"], "failed");
    const std::string log = test::ReadText(bench / "calls.log");
    EXPECT_NE(log.find("fmSectorErase h=1 addr=0x002"), std::string::npos);
    EXPECT_NE(log.find("-> -1 (unplugged)\nCloseIPDev h=1 -> -1"), std::string::npos)
        << "the failing erase, then the close";
    EXPECT_EQ(SpiIdentity(1), before);

    const auto rerun = Cli("write --board 1 --uimage " + image);
    EXPECT_EQ(rerun.exitCode, 3) << rerun.err;  // this board has no identity at its Linux place
    const auto nor = test::ReadBytes(bench / "1" / "nor.bin");
    EXPECT_TRUE(
        std::equal(nor.begin() + 0x200000, nor.begin() + 0x400000, test::ReadBytes(image).begin()));
}

class SeveralBoards : public CommandLine {
  protected:
    SeveralBoards() {
        EXPECT_EQ(test::RunProgram(std::string(TQ5BENCH_PATH) + " create --bench " +
                                       bench.string() + " --numbers 3",
                                   dir.path())
                      .exitCode,
                  0);
    }

    std::vector<std::uint8_t> NorStart(int board, std::size_t size) {
        const auto nor = test::ReadBytes(bench / std::to_string(board) / "nor.bin");
        return {nor.begin(), nor.begin() + static_cast<long>(size)};
    }
};

TEST_F(SeveralBoards, EveryBoardIsWrittenAndTheExitStatusCoversThemAll) {
    auto run = Cli("write --board all --system-data --u-boot " + small);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const auto image = test::ReadBytes(small);
    for (const int board : {1, 2, 3}) {
        const std::string tag = "board " + std::to_string(board) + ": ";
        EXPECT_NE(run.err.find(tag + "接続中...\n"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(tag + "完了...\n"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(tag + "ok, exit 0, "), std::string::npos) << run.err;
        EXPECT_EQ(NorStart(board, image.size()), image) << "board " << board;
    }
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("board ", 0), 0u) << "a line of no board: " << line;
    }

    // Board 1 has its record at the Linux place now; new board 4 has not: all complete, some
    // with the identity warnings.
    EXPECT_EQ(test::RunProgram(
                  std::string(TQ5BENCH_PATH) + " create --bench " + bench.string() + " --numbers 4",
                  dir.path())
                  .exitCode,
              0);
    run = Cli("write --board 1,4 --u-boot " + small);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find("board 1: 完了...\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("board 4: 完了... WARNNING-Invald-Seral"), std::string::npos);
    EXPECT_NE(run.err.find("board 4: warnings, exit 3, "), std::string::npos);

    // A list of one keeps the tagged form.
    run = Cli("restore-sdk --board 2,");
    EXPECT_EQ(run.exitCode, 2);
    run = Cli("restore-sdk --board 2,3");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("board 3: ROMﾌｧｲﾙ書き込み\n"), std::string::npos) << run.err;
}

TEST_F(SeveralBoards, AFailingBoardLeavesTheOthersCompleteAndTheRunFails) {
    test::WriteText(bench / "2" / "faults", "fmWriteDataBuffer 2\n");
    const auto run = Cli("write --board 1,2,3,9 --system-data --u-boot " + small);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("board 2: BINﾌｧｲﾙ1 : FLASHﾗｲﾄに失敗しました。\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("board 9: ﾎﾞｰﾄﾞ番号=9 : 接続できません。\n"), std::string::npos)
        << run.err;
    const auto image = test::ReadBytes(small);
    for (const int board : {1, 3}) {
        EXPECT_NE(run.err.find("board " + std::to_string(board) + ": 完了...\n"),
                  std::string::npos);
        EXPECT_EQ(NorStart(board, image.size()), image) << "board " << board;
    }
    EXPECT_NE(NorStart(2, image.size()), image);

    // Each board's job has its own line in the record, the failed ones too.
    std::map<int, nlohmann::json> records;
    for (const auto& record :
         JsonLines(test::ReadText(dir / "state" / "veldmark" / "jobs.jsonl"), false)) {
        records[record["board"].get<int>()] = record;
    }
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1]["result"], records[3]["result"]);
    EXPECT_NE(records[2]["result"], records[1]["result"]);

    // A record that cannot be written is said as the board's own, in text and in JSON.
    fs::create_directory(dir / "folder.jsonl");
    const std::string record = " --record " + (dir / "folder.jsonl").string();
    const auto told = Cli("write --board 1,3 --system-data --u-boot " + small + record);
    EXPECT_EQ(told.exitCode, 0);
    for (const std::string board : {"1", "3"}) {
        EXPECT_NE(told.err.find("veldmark-cli: board " + board + ": cannot write the job record"),
                  std::string::npos)
            << told.err;
    }
    const auto json = Cli("--json write --board 1,3 --system-data --u-boot " + small + record);
    std::set<int> boards;
    for (const auto& line : JsonLines(json.out)) {
        if (line["type"] == "error" && line.contains("record")) {
            boards.insert(line["board"].get<int>());
        }
    }
    EXPECT_EQ(boards, (std::set<int>{1, 3})) << json.out;
}

TEST_F(SeveralBoards, JsonLinesCarryTheBoardAndEndInASummary) {
    test::WriteText(bench / "2" / "faults", "fmWriteDataBuffer 1\n");
    const auto run = Cli("--json write --board 1,2 --system-data --u-boot " + small);
    EXPECT_EQ(run.exitCode, 1);
    const auto lines = JsonLines(run.out);
    ASSERT_FALSE(lines.empty());
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].contains("board")) << lines[i].dump();
    }
    const auto error = std::find_if(lines.begin(), lines.end(),
                                    [](const auto& line) { return line["type"] == "error"; });
    ASSERT_NE(error, lines.end());
    EXPECT_EQ((*error)["board"], 2);
    EXPECT_EQ((*error)["id"], 3013);
    std::map<int, int> lastPercent;
    for (const auto& line : lines) {
        if (line["type"] == "progress" && line["board"].is_number()) {
            EXPECT_GE(line["percent"].get<int>(), lastPercent[line["board"].get<int>()]);
            lastPercent[line["board"].get<int>()] = line["percent"];
        }
    }
    EXPECT_EQ(lastPercent[1], 100);
    const nlohmann::json& summary = lines.back();
    EXPECT_EQ(summary["type"], "summary");
    EXPECT_EQ(summary["exit"], 1);
    ASSERT_EQ(summary["boards"].size(), 2u);
    const struct {
        int board, exit;
        const char* result;
        const char* status;
    } expected[] = {{1, 0, "ok", "完了..."},
                    // The message that ended the job, not the progress line it stopped on.
                    {2, 1, "failed", "BINﾌｧｲﾙ1 : FLASHﾗｲﾄに失敗しました。"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const nlohmann::json& board = summary["boards"][i];
        EXPECT_EQ(board["board"], expected[i].board);
        EXPECT_EQ(board["exit"], expected[i].exit);
        EXPECT_EQ(board["result"], expected[i].result);
        EXPECT_EQ(board["status"], expected[i].status);
        for (const char* figure :
             {"seconds", "bytes_written", "sectors_erased", "sectors_skipped", "verified"}) {
            EXPECT_TRUE(board.contains(figure)) << figure;
        }
    }
}

// The checks that need no board run once, before any board is opened: the question too.
TEST_F(SeveralBoards, TheQuestionIsAskedOnceAndNoRefusesEveryBoard) {
    test::WriteText(bench / "calls.log", "");
    const auto run = Cli("--json write --board 1,2,3 --u-boot " + big);
    EXPECT_EQ(run.exitCode, 1);
    const auto lines = JsonLines(run.out);
    const auto questions = std::count_if(
        lines.begin(), lines.end(), [](const auto& line) { return line["type"] == "question"; });
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(test::ReadText(bench / "calls.log").find("OpenIPDev"), std::string::npos);
    ASSERT_EQ(lines.back()["type"], "summary");
    for (const auto& board : lines.back()["boards"]) {
        EXPECT_EQ(board["exit"], 1);
    }
}

// On a terminal: one line per board, redrawn in place, and a board's message above them.
TEST_F(SeveralBoards, ATerminalGetsOneProgressLinePerBoard) {
    if (test::RunProgram("script -qec true /dev/null", dir.path()).exitCode != 0) {
        GTEST_SKIP() << "no script(1) to give the command a terminal (on Windows: no pty)";
    }
    test::WriteText(bench / "2" / "faults", "fmWriteDataBuffer 1\n");
    const auto run =
        test::RunProgram("script -qec \"" + Environment() + VELDMARK_CLI_PATH +
                             " write --board 1,2 --system-data --u-boot " + small + "\" /dev/null",
                         dir.path());
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.out.find("\033[K"
                           "board 1: [##############################] 100% 完了..."),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("board 2: BINﾌｧｲﾙ1 : FLASHﾗｲﾄに失敗しました。"), std::string::npos);
    EXPECT_EQ(run.out.find("\nboard 1: 接続中..."), std::string::npos)
        << "no status as a line of its own";
}

}  // namespace
}  // namespace veldmark

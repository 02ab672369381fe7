// veldmark-cli as a shell runs it: exit statuses, what goes to standard output and standard
// error, the --json lines, and how much a job says.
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
        // An address the window refuses is refused with its message and why; "0x" is taken.
        // Only an empty one is a usage error.
        {"write --board 1 --u-boot-address 123 --u-boot " + small, 1, "",
         "BINﾌｧｲﾙ1 : ｱﾄﾞﾚｽが不正です\n  reason: '123' is not on a 128 KiB sector boundary, as "
         "the writer erases whole sectors (0x00000000 or 0x00020000?)\n"},
        {"write --board 1 --uimage-address 0x2G --uimage " + small, 1, "",
         "BINﾌｧｲﾙ2 : ｱﾄﾞﾚｽが不正です\n  reason: '2G' is not hexadecimal\n"},
        {"write --board 1 --uimage-address 4000000 --uimage " + small, 1, "",
         "BINﾌｧｲﾙ2 : ｱﾄﾞﾚｽが不正です\n  reason: '4000000' is above the NOR flash (its last "
         "sector starts at 0x03FE0000)\n"},
        {"verify --board 1 --cramfs-address 123456789 --cramfs " + small, 1, "",
         "BINﾌｧｲﾙ3 : ｱﾄﾞﾚｽが不正です\n  reason: '123456789' is above the NOR flash"},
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
         "restore-sdk, read, verify, history, pool, provision, recipe, station, stations, "
         "label, serve, audit, store\nTry "
         "'veldmark-cli --help' for more information.\n"},
        {"", 2, "", "veldmark-cli: no command given; the commands are "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto run = Cli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.out.empty()) {
            EXPECT_EQ(run.out, "");
        } else {
            EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        }
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        if (c.exitCode == 2) {  // what is wrong, and where to read more: no usage text
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
        }
    }
}

// An address or a file the job cannot take is refused with the window's message and the reason
// beside it, in text and in the JSON error object; a file that is not a regular one before it
// is opened, so a pipe with no writer holds nothing.
TEST_F(CommandLine, AnAddressOrFileTheJobCannotTakeIsRefusedWithItsReason) {
    fs::create_directory(dir / "folder.bin");
    const fs::path tooLarge = dir / "too-large.bin";
    test::WriteBytes(tooLarge, {1});
    fs::resize_file(tooLarge, 0x4000001);  // sparse: one byte more than the NOR flash
    struct Refusal {
        std::string arguments;
        int id;
        std::string reason;
    };
    const std::string fileRefused = "BINﾌｧｲﾙ1 : ﾌｧｲﾙ名が不正です\n  reason: ";
    std::vector<Refusal> refused = {
        {"--u-boot " + (dir / "missing.bin").string(), 3001, "missing.bin: not found"},
        {"--u-boot " + (dir / "folder.bin").string(), 3001, "folder.bin: a folder, not a file"},
        {"--u-boot " + tooLarge.string(), 3001,
         "too-large.bin: larger than the room from 0x00000000 to the end of the NOR flash by 1 "
         "bytes"},
        {"--u-boot " + small + " --u-boot-address 0x30000", 3000,
         "'30000' is not on a 128 KiB sector boundary"},
    };
    const fs::path pipe = dir / "pipe.bin";
    if (test::RunProgram("mkfifo " + pipe.string(), dir.path()).exitCode == 0) {
        refused.push_back({"--u-boot " + pipe.string(), 3001, "pipe.bin: not a regular file"});
    }
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arguments);
        const auto run = Cli("--json write --board 1 " + c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        const std::string message =
            c.id == 3000 ? "BINﾌｧｲﾙ1 : ｱﾄﾞﾚｽが不正です" : "BINﾌｧｲﾙ1 : ﾌｧｲﾙ名が不正です";
        EXPECT_NE(run.err.find(message + "\n  reason: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        const auto lines = JsonLines(run.out);
        const auto error = std::find_if(lines.begin(), lines.end(),
                                        [](const auto& line) { return line["type"] == "error"; });
        ASSERT_NE(error, lines.end()) << run.out;
        EXPECT_EQ((*error)["id"], c.id);
        EXPECT_EQ((*error)["text"], message);
        EXPECT_NE((*error)["reason"].get<std::string>().find(c.reason), std::string::npos);
    }
}

TEST_F(CommandLine, ABoardThatCannotBeOpenedFailsTheListingAndTheOthersAreListed) {
    test::WriteText(bench / "faults", "OpenIPDev 1\n");
    const auto listing = Cli("boards --long");
    fs::remove(bench / "faults");
    EXPECT_EQ(listing.exitCode, 1);
    EXPECT_EQ(listing.out.rfind("2    serial VM000002", 0), 0u) << listing.out;
    EXPECT_NE(listing.err.find("ﾎﾞｰﾄﾞ番号=1 : 接続できません。"), std::string::npos) << listing.err;
}

// A script reading the JSON stream learns of a usage error there too, and a password on the
// command line is never shown back.
TEST_F(CommandLine, AUsageErrorIsInTheJsonStreamAndShowsNoPassword) {
    const auto json = Cli("--json write --board 1");
    EXPECT_EQ(json.exitCode, 2);
    const auto lines = JsonLines(json.out);
    ASSERT_EQ(lines.size(), 2u) << json.out;
    EXPECT_EQ(lines[0]["type"], "error");
    EXPECT_EQ(lines[0]["usage"], true);
    EXPECT_EQ(lines[1]["type"], "result");
    EXPECT_EQ(lines[1]["exit"], 2);

    const struct {
        std::string arguments;
        std::string shown;  // in the message, where the password was
    } passwords[] = {
        {"boards postgresql://line:s3cret@db.example/veldmark", "postgresql://line:***@db"},
        {"boards --bogus postgresql://line:s3cret@db/veldmark --json", "line:***@db"},
        {"boards \"host=db password=s3cret\"", "password=***"},
        {"--json write --board 1 postgresql://db/v?password=s3cret", "?password=***"},
    };
    for (const auto& c : passwords) {
        SCOPED_TRACE(c.arguments);
        const auto run = Cli(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("s3cret"), std::string::npos) << run.out;
    }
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

}  // namespace
}  // namespace veldmark::test

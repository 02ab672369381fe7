// The job record: one JSON line per job from what the job saw, appended whole.
#include "session/JobRecord.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "session/JobSession.h"
#include "tests/session/ImageJobFixture.h"
#include "tests/support/Process.h"

namespace veldmark {
namespace {

// Runs jobs on the fake board and reads back the JSON lines they leave in records/jobs.jsonl. The
// constructor points the settings at that file and gathers reported failures in a list, so a test
// can check both the record and the complaint about it. Run takes one job through a JobSession and
// hands back the last line; the file is appended to across calls, so recordLines counts the
// earlier jobs too. A test that needs another record path must set it before the session is built,
// since the session is given the settings on construction.
class JobRecordTest : public test::ImageJobFixture {
  protected:
    JobRecordTest() {
        // A folder the user names must exist: only the default record's folder is made.
        std::filesystem::create_directory(dir / "records");
        settings.path = (dir / "records" / "jobs.jsonl").string();
        settings.onFailure = [this](std::int32_t, const std::string& path,
                                    const std::string& reason) {
            failures.push_back(path + ": " + reason);
        };
    }

    nlohmann::json Run(const std::vector<std::int32_t>& boards = {1}) {
        {
            // Nothing here calls Wait: Run relies on the end of this block, where the session is
            // destroyed, to have the job over and its line written before the file is read.
            JobSession session(device, display, sdk.string(), settings);
            session.Execute(request, boards);
        }
        const auto records = RecordLines();
        recordLines = static_cast<int>(records.size());
        return records.empty() ? nlohmann::json() : records.back();
    }

    int recordLines = 0;
};

TEST_F(JobRecordTest, AGoodJobsRecordNamesEverythingItRead) {
    const auto record = Run();
    EXPECT_EQ(record["program"], "veldmark-cli");
    EXPECT_EQ(record["version"], "9.9.9");
    EXPECT_EQ(record["board"], 1);
    EXPECT_EQ(record["job"], "image");
    EXPECT_EQ(record["options"], (nlohmann::json{{"chip_erase", false},
                                                 {"system_data", true},
                                                 {"verify", false},
                                                 {"skip_unchanged", false}}));
    ASSERT_EQ(record["files"].size(), 3u) << record["files"].dump();
    EXPECT_EQ(record["files"][0]["role"], "spi-boot");
    EXPECT_EQ(record["files"][1]["role"], "spi-boot2");
    EXPECT_EQ(record["files"][1]["address"], "0x00010000");
    // Slots are numbered from 1 in the record: index 2 of slotEnabled and fileTexts comes out as
    // slot 3.
    EXPECT_EQ(record["files"][2], (nlohmann::json{{"role", "image"},
                                                  {"slot", 3},
                                                  {"path", request.fileTexts[2]},
                                                  {"address", "0x00600000"},
                                                  {"size", 3},
                                                  {"sha256", test::kAbcSha256}}));
    const auto identity = Pattern(256, 71);
    // Eight bytes make sixteen hex digits and a terminator. Each snprintf writes two digits and a
    // zero that the next one overwrites; the last zero lands at index 16.
    char serial[17];
    for (int i = 0; i < 8; ++i) {
        std::snprintf(serial + 2 * i, 3, "%02x", identity[i]);
    }
    EXPECT_EQ(record["identity"]["serial"], serial);
    EXPECT_EQ(record["identity"]["serial_valid"], true);
    EXPECT_EQ(record["identity"]["mac_valid"], true);
    EXPECT_EQ(record["result"], "ok");
    EXPECT_EQ(record["status"], "完了...");
    EXPECT_EQ(record["errors"], nlohmann::json::array());
    EXPECT_FALSE(record.contains("first_difference"));
    EXPECT_GE(record["seconds"].get<double>(), 0.0);
    EXPECT_EQ(record["time"].get<std::string>().size(), 20u) << "YYYY-MM-DDThh:mm:ssZ";
    EXPECT_TRUE(failures.empty());
}

TEST_F(JobRecordTest, WarnedFailedAndRefusedJobsAreRecordedAsSuch) {
    // Bit 0 of a MAC's first byte marks a group address, so 0x01 cannot belong to a station. The
    // serial number is untouched, hence a single warning.
    SetMacFirstByte(0x01);
    auto record = Run();
    EXPECT_EQ(record["result"], "warnings");
    EXPECT_EQ(record["status"], "完了... WARNNING-Invald-MAC ");
    EXPECT_EQ(record["identity"]["mac_valid"], false);
    EXPECT_EQ(record["errors"],
              (nlohmann::json::array(
                  {{{"id", nullptr}, {"text", "WARNNING-Invald-MAC"}, {"warning", true}}})));

    SetMacFirstByte(0x02);
    request.options.verifyAfterWrite = true;
    device.Restart();
    // The fault is armed from inside the job, once the board has been opened. The flag lives in
    // the lambda, hence mutable, and keeps a later open from arming it again.
    device.afterCall = [this, done = false](const test::DeviceCall& call) mutable {
        if (!done && call.operation == "OpenIPDev") {
            done = true;
            device.CorruptCall("fmWriteDataBuffer", 1);
        }
    };
    // Its middle byte is one the program must clear, so the worn cell shows.
    request.fileTexts[2] = File("zeros.img", std::vector<std::uint8_t>(0x10000, 0x00));
    record = Run();
    EXPECT_EQ(record["result"], "failed");
    // Slot 3 starts at 0x00600000 and the middle of the 0x10000-byte image lies 0x8000 further on.
    EXPECT_EQ(record["first_difference"], "0x00608000");
    ASSERT_EQ(record["errors"].size(), 1u);
    EXPECT_EQ(record["errors"][0]["id"], 3013);
    EXPECT_EQ(record["errors"][0]["text"], "BINﾌｧｲﾙ3 : FLASHﾗｲﾄに失敗しました。");

    device.afterCall = nullptr;
    // A refused job still leaves a line, with the board that was asked for and a null identity.
    record = Run({9});
    EXPECT_EQ(record["result"], "refused");
    EXPECT_EQ(record["board"], 9);
    EXPECT_EQ(record["identity"], nullptr);
    EXPECT_EQ(record["errors"][0]["id"], 3005);
    EXPECT_EQ(recordLines, 3) << "each job appends one line; earlier ones are kept";
}

// A record file that ends inside a line (a write cut short by a full disk, another program)
// keeps that fragment apart: the next job's line is still a line of its own.
TEST_F(JobRecordTest, ALineLeftUnfinishedDoesNotTakeTheNextRecordWithIt) {
    const std::string fragment = "{\"time\":\"2026-12-01T00:00:00Z\",\"prog";
    test::WriteText(settings.path, fragment);
    for (int job = 0; job < 2; ++job) {
        JobSession session(device, display, sdk.string(), settings);
        session.Execute(request, std::vector<std::int32_t>{1});
    }
    // Read as plain text, not with RecordLines, which would throw on the fragment. The count of
    // three also shows that no blank line is put between whole records.
    std::istringstream lines(test::ReadText(settings.path));
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) {
        all.push_back(line);
    }
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], fragment);
    for (const std::string& line : {all[1], all[2]}) {
        EXPECT_EQ(nlohmann::json::parse(line)["result"], "ok") << line;
    }
    EXPECT_TRUE(failures.empty());
}

// A line cut short by a full disk is taken back: the file stays as it was, the failure is told,
// and the next job's line follows the earlier one whole.
TEST_F(JobRecordTest, ALineCutShortByAFullDiskIsTakenBack) {
    EXPECT_EQ(Run()["result"], "ok");
    const std::string before = test::ReadText(settings.path);
    ASSERT_FALSE(before.empty());
    {
        // Leaves room for ten bytes of the next line, so the write can begin but not finish. The
        // cap ends with the block, which lets the last Run append again.
        const test::FileSizeCap diskFull(before.size() + 10);
        if (!diskFull.active()) {
            GTEST_SKIP() << "this system cannot cap the size of a process's files";
        }
        Run();
    }
    EXPECT_EQ(test::ReadText(settings.path), before);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rfind(settings.path + ": ", 0), 0u) << failures[0];
    EXPECT_EQ(Run()["result"], "ok");  // every line is read as JSON
    EXPECT_EQ(recordLines, 2);
}

TEST_F(JobRecordTest, ARecordThatCannotBeWrittenIsToldAndTheJobStandsAsItWas) {
    settings.path = dir.path().string();  // a folder
    // Built by hand instead of through Run, which would try to read the record back from
    // settings.path.
    JobSession session(device, display, sdk.string(), settings);
    session.Execute(request, std::vector<std::int32_t>{1});
    // The session is still alive during the checks below, so the job has to be waited for
    // explicitly before its outcome and the failures are read.
    session.Wait();
    EXPECT_TRUE(session.outcome().completed);
    EXPECT_EQ(display.status, "完了...");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rfind(dir.path().string() + ": ", 0), 0u) << failures[0];
    EXPECT_FALSE(display.locked);
}

}  // namespace
}  // namespace veldmark

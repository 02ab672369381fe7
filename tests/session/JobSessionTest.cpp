// The job session: the execute request in, the job on the session's worker thread, the board
// closed and the controls back at its end, what the job came to, and a destructor that waits
// for a job still running. Run under ThreadSanitizer in CI.
#include "session/JobSession.h"

#include <chrono>
#include <thread>

#include "tests/support/FlashFixture.h"
#include "tests/support/SdkRegistry.h"

namespace veldmark {
namespace {

class JobSessionTest : public test::FlashFixture {
  protected:
    JobSessionTest() {
        device.Restart();
        for (int slot = 0; slot < kSlotCount; ++slot) {
            request.addressTexts[slot] = kImageSlots[slot].defaultAddress;
        }
        request.fileTexts[1] = File("uImage.bin", Pattern(0x30000));
        request.options.writeSystemData = true;
        request.options.slotEnabled[1] = true;
        SetIdentity(0x02);
    }

    // The identity record in the SPI flash, with the MAC's first byte given.
    void SetIdentity(std::uint8_t macFirstByte) {
        auto identity = Pattern(256, 41);
        identity[32] = macFirstByte;
        std::copy(identity.begin(), identity.end(), device.spi.begin() + 0xFC00);
    }

    void ExpectEnded(const JobSession& session) {
        EXPECT_EQ(session.job().deviceHandle, 0);
        EXPECT_FALSE(device.boardOpen());
        EXPECT_FALSE(display.locked);
        EXPECT_EQ(display.calls.back(), "unlock");
    }

    test::SdkRegistry noRegistry{"/nonexistent"};
    ExecuteRequest request;
    std::vector<std::int32_t> boards{1};
};

TEST_F(JobSessionTest, JobsRunOneAfterAnotherOnTheWorkerAndEndWithTheBoardClosed) {
    JobSession session(device, display, dir.path().string());
    for (const bool chipErase : {false, true}) {
        request.options.chipErase = chipErase;
        session.Execute(request, boards);
        session.Wait();
        EXPECT_TRUE(session.outcome().started);
        EXPECT_TRUE(session.outcome().completed);
        EXPECT_EQ(session.job().progressCount, session.job().progressTotal);
        EXPECT_EQ(display.status.rfind("完了...", 0), 0u) << display.status;
        EXPECT_EQ(session.job().chipErase, chipErase) << "the request's ticks are the job's";
        ExpectEnded(session);
    }
    EXPECT_EQ(device.CallsOf("OpenIPDev").size(), 2u);
    EXPECT_EQ(device.CallsOf("CloseIPDev").size(), 2u);
}

TEST_F(JobSessionTest, TheOutcomeTellsRefusedFailedAndWarnedJobsApart) {
    const struct {
        const char* what;
        std::function<void()> arrange;
        bool started, completed, macWarning;
    } cases[] = {
        {"nothing ticked", [&] { request.options = JobOptions{}; }, false, false, false},
        {"no such board", [&] { boards = {9}; }, false, false, false},
        {"a failed write", [&] { device.FailCall("fmWriteDataBuffer", 1); }, true, false, false},
        {"a multicast MAC", [&] { SetIdentity(0x01); }, true, true, true},
    };
    for (const auto& c : cases) {
        device.Restart();
        display = test::FakeDisplay{};
        JobSession session(device, display, dir.path().string());
        ExecuteRequest kept = request;
        const auto keptBoards = boards;
        c.arrange();
        session.Execute(request, boards);
        session.Wait();
        EXPECT_EQ(session.outcome().started, c.started) << c.what;
        EXPECT_EQ(session.outcome().completed, c.completed) << c.what;
        EXPECT_EQ(session.outcome().macWarning, c.macWarning) << c.what;
        EXPECT_FALSE(session.outcome().serialWarning) << c.what;
        EXPECT_FALSE(display.locked) << c.what;
        request = kept;
        boards = keptBoards;
        SetIdentity(0x02);
    }
}

TEST_F(JobSessionTest, DestroyingTheSessionWaitsForTheRunningJob) {
    // Each device call takes a little while, so the job is still running when the session goes.
    device.afterCall = [](const test::DeviceCall&) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    {
        JobSession session(device, display, dir.path().string());
        session.Execute(request, boards);
    }
    EXPECT_EQ(display.status.rfind("完了...", 0), 0u) << display.status;
    EXPECT_FALSE(device.boardOpen());
    EXPECT_FALSE(display.locked);
}

}  // namespace
}  // namespace veldmark

// The hand-over to the worker thread and back: the execute command fills the job and starts
// the worker; the worker's last act gives the controls back. Run under ThreadSanitizer in CI.
#include <thread>

#include "flash/JobRunner.h"
#include "job/ExecuteCommand.h"
#include "platform/Registry.h"
#include "tests/flash/FlashFixture.h"

namespace veldmark {
namespace {

class WorkerThread : public test::FlashFixture {
  protected:
    WorkerThread() {
        device.Restart();
        for (int slot = 0; slot < kSlotCount; ++slot) {
            request.addressTexts[slot] = kImageSlots[slot].defaultAddress;
        }
        request.fileTexts[1] = File("uImage.bin", Pattern(0x30000));
    }

    test::ScopedEnv noRegistry{platform::kRegistryEnvironmentVariable, "/nonexistent/registry.reg"};
    ExecuteRequest request;
    std::vector<std::int32_t> boards{1};
};

TEST_F(WorkerThread, TheJobIsHandedOverAndBackWithoutARace) {
    for (const bool chipErase : {false, true}) {
        device.Restart();
        display = test::FakeDisplay{};
        job = FlashJob{};
        job.chipErase = chipErase;
        job.writeSystemData = true;
        job.slotEnabled[1] = true;
        std::thread worker;
        OnExecute(context, request, boards, [&] {
            worker = std::thread([this] { JobThreadProc(context); });
            return true;
        });
        ASSERT_TRUE(worker.joinable());
        worker.join();
        EXPECT_EQ(job.deviceHandle, 0);
        EXPECT_FALSE(display.locked);
        EXPECT_EQ(job.progressCount, job.progressTotal);
        EXPECT_EQ(display.status.rfind("完了...", 0), 0u) << display.status;
    }
}

}  // namespace
}  // namespace veldmark

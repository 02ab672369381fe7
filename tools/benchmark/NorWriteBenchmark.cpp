// nor-write-benchmark: how long a 64 MiB image takes to go through WriteNorImage onto the
// simulated bench with no delays, beside the floor of the same machine: reading the 64 MiB file
// into memory and copying it once. Run by hand; prints medians of the runs.
//   nor-write-benchmark [RUNS] [LIBRARY]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device/DeviceLibraryLoader.h"
#include "device/FlashGeometry.h"
#include "flash/NorImageWriter.h"
#include "job/JobContext.h"
#include "tools/benchmark/BenchmarkCommon.h"

namespace {

namespace fs = std::filesystem;
using veldmark::benchmark::Clock;
using veldmark::benchmark::Floor;
using veldmark::benchmark::Median;
using veldmark::benchmark::PeakMiB;
using veldmark::benchmark::ResetPeak;
using veldmark::benchmark::Seconds;

// Stands in for the dialog while WriteNorImage runs: status and progress calls only bump a
// counter, so the display adds next to nothing to the measured time. An error box goes to stderr
// and sets failed, which main checks beside the returned result.
class QuietDisplay final : public veldmark::JobDisplay {
  public:
    void SetStatusText(const std::string&) override { ++updates; }
    void SetProgressPosition(int) override { ++updates; }
    void LockControls() override {}
    void UnlockControls() override {}
    void ShowErrorBox(int /*id*/, const std::string& text) override {
        std::fprintf(stderr, "error box: %s\n", text.c_str());
        failed = true;
    }
    // Answers yes at once, so no question can wait for a person inside the measured time.
    bool AskYesNo(const std::string&) override { return true; }

    long updates = 0;
    bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
    veldmark::benchmark::AnswerHelp(argc, argv, "nor-write-benchmark [RUNS] [LIBRARY]");
    // atoi gives 0 for text that is not a number, and max lifts that to 1: "abc" or "-3" means one
    // run, so the medians have at least one value.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string libraryPath = argc > 2 ? argv[2] : veldmark::device::kDeviceLibraryName;

    // A writable array, since mkdtemp replaces the X's in place; afterwards pattern holds the path
    // of the new folder.
    char pattern[] = "/tmp/veldmark-benchmark-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    fs::create_directories(dir / "bench" / "1");
    // Set before the library is loaded, so that it is there whenever the library looks for it.
    setenv("TQ5LINK_BENCH", (dir / "bench").c_str(), 1);
    const fs::path image = dir / "image.bin";
    veldmark::benchmark::WriteImage(image);

    veldmark::device::DeviceLibraryLoadError error;
    const auto device = veldmark::device::LoadDeviceLibrary(error, libraryPath);
    if (!device) {
        std::fprintf(stderr, "cannot load %s: %s%s\n", libraryPath.c_str(), error.detail.c_str(),
                     error.missingFunction.c_str());
        return 1;
    }

    std::vector<double> writes;
    std::vector<double> floors;
    std::vector<double> peaks;
    for (int run = 0; run < runs; ++run) {
        // Measured anew in each run, right before the write, so both medians come from the same
        // conditions.
        floors.push_back(Floor(image));
        veldmark::FlashJob job;
        veldmark::SystemDataRecord record{};
        QuietDisplay display;
        veldmark::JobContext context{job, record, *device, display, ""};
        job.progressTotal = 512 + 1024;
        job.deviceHandle = device->OpenIPDev(1, 0);
        // Comes after Floor, whose own copy of the file would otherwise count in the write's peak.
        // The device is already open here and closes after the clock is read, so neither step is
        // timed.
        ResetPeak();
        const auto start = Clock::now();
        const std::int32_t result =
            veldmark::WriteNorImage(context, image.string(), 0, veldmark::device::kNorSize,
                                    veldmark::device::kNorSize, "BINﾌｧｲﾙ1");
        writes.push_back(Seconds(start));
        peaks.push_back(static_cast<double>(PeakMiB()));
        device->CloseIPDev(job.deviceHandle);
        if (result != 0 || display.failed) {
            std::fprintf(stderr, "the write failed\n");
            return 1;
        }
    }
    const double write = Median(writes);
    const double floor = Median(floors);
    std::printf("64 MiB WriteNorImage on the simulated bench: %.3f s (median of %d)\n", write,
                runs);
    std::printf("floor, read the file and copy 64 MiB:       %.3f s (median of %d)\n", floor, runs);
    // The ratio of the two medians, not the median of each run's ratio: 0.250 s over 0.100 s
    // prints 2.50.
    std::printf("ratio:                                       %.2f\n", write / floor);
    std::printf("peak resident memory during the write:       %.0f MiB\n", Median(peaks));
    std::error_code ignored;
    // With the error code passed, a folder that cannot be removed neither throws nor changes the
    // exit status.
    fs::remove_all(dir, ignored);
    return 0;
}

// cli-write-benchmark: the whole process "veldmark-cli write --board 1 --yes --u-boot IMG" for a
// 64 MiB image (no chip erase) on a temporary simulated bench without delays, beside flashrom
// writing the same image to its emulated 64 MiB chip (starting erased, no verify) in the same
// run, the two alternating. Prints the medians: both times, their ratio, and the command's peak
// resident memory. Beside them the floor: dd reading the image into one fresh 64 MiB buffer, the
// snapshot of the image every write holds, whose page faults a virtual machine may make slow.
// With --datasheet the bench paces like the hardware instead (one run each, about 11 minutes):
// the full write, the same image again with --skip-unchanged, an image with one changed sector
// with --skip-unchanged, and the full write with --verify.
//   cli-write-benchmark [--runs N]     (flashrom: apt-get install flashrom)
//   cli-write-benchmark --datasheet
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/benchmark/BenchmarkCommon.h"
#include "tools/benchmark/TimedProgram.h"

namespace {

namespace fs = std::filesystem;
using veldmark::benchmark::Median;
using veldmark::benchmark::RunTimed;
using veldmark::benchmark::Timed;

}  // namespace

// The device-bound figures: each command once on a bench paced as the datasheet says.
int Datasheet(const std::string& cli, const std::string& tool, const fs::path& dir,
              const fs::path& image) {
    const fs::path bench = dir / "bench";
    const auto freshBoard = [&] {
        fs::remove_all(bench);
        RunTimed({tool, "create", "--bench", bench.string(), "--numbers", "1"});
        std::ofstream(bench / "config") << "delays = datasheet\n";
        ::sync();
    };
    const auto write = [&](const fs::path& file, const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {cli,     "write",    "--board",    "1",
                                              "--yes", "--u-boot", file.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const Timed timed = RunTimed(arguments);
        if (timed.exitCode != 0 && timed.exitCode != 3) {
            std::fprintf(stderr, "veldmark-cli write failed with %d\n", timed.exitCode);
            std::exit(1);
        }
        return timed.seconds;
    };
    freshBoard();
    const double full = write(image, {});
    const double unchanged = write(image, {"--skip-unchanged"});
    // One byte changed in the sector at 32 MiB.
    const fs::path changed = dir / "changed.bin";
    fs::copy_file(image, changed, fs::copy_options::overwrite_existing);
    {
        std::fstream file(changed, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(0x2000010);
        file.put('\x5A');
    }
    const double oneSector = write(changed, {"--skip-unchanged"});
    freshBoard();
    const double verified = write(image, {"--verify"});
    constexpr double kSectorSeconds = 0.5 + 2 * 0.044;  // one erase and two 64 KiB programs
    std::printf("datasheet timing, 64 MiB image, one run each\n");
    std::printf("  full write                       %8.1f s\n", full);
    std::printf(
        "  unchanged, --skip-unchanged      %8.1f s  %5.2f %% of the full write (target <= 6 %%)\n",
        unchanged, 100 * unchanged / full);
    std::printf(
        "  one sector changed, --skip-...   %8.1f s  %5.2f %% (target <= 6 %% + %.3f s = %.1f s)\n",
        oneSector, 100 * oneSector / full, kSectorSeconds, 0.06 * full + kSectorSeconds);
    std::printf("  full write with --verify         %8.1f s  +%.1f s for verify (%.2f %%)\n",
                verified, verified - full, 100 * (verified - full) / full);
    fs::remove_all(dir);
    return 0;
}

int main(int argc, char** argv) {
    int runs = 5;
    bool datasheet = false;
    if (!veldmark::benchmark::ParseOptions(argc, argv, {{"--runs", &runs}},
                                           {{"--datasheet", &datasheet}},
                                           "cli-write-benchmark [--runs N] [--datasheet]")) {
        return 2;
    }
    const auto made = veldmark::benchmark::MakeCommandBench("veldmark-cli-benchmark");
    const fs::path& dir = made.dir;
    const fs::path& bench = made.bench;
    const std::string& cli = made.cli;
    const std::string& tool = made.tool;
    const fs::path image = dir / "image.bin";
    const fs::path chip = dir / "chip.bin";
    veldmark::benchmark::WriteImage(image);
    if (datasheet) {
        return Datasheet(cli, tool, dir, image);
    }
    const bool flashrom = veldmark::benchmark::FlashromInstalled();

    std::vector<double> ours, theirs, floors, peaks;
    for (int run = 0; run < runs; ++run) {
        // A fresh erased board with its identity, and a fresh erased chip, outside the timing.
        fs::remove_all(bench);
        RunTimed({tool, "create", "--bench", bench.string(), "--numbers", "1"});
        // Each program starts with nothing left to write back of what ran before it.
        ::sync();
        const Timed cliRun = RunTimed({cli, "write", "--board", "1", "--yes", "--u-boot", image});
        if (cliRun.exitCode != 0 && cliRun.exitCode != 3) {
            std::fprintf(stderr, "veldmark-cli write failed with %d\n", cliRun.exitCode);
            return 1;
        }
        ours.push_back(cliRun.seconds);
        peaks.push_back(static_cast<double>(cliRun.peakMiB));
        floors.push_back(RunTimed({"dd", "if=" + image.string(), "of=/dev/null", "bs=64M",
                                   "count=1", "iflag=fullblock"})
                             .seconds);
        if (flashrom) {
            theirs.push_back(veldmark::benchmark::FlashromWrite(image, chip).seconds);
        }
    }
    fs::remove_all(dir);

    const auto list = [](const std::vector<double>& values) {
        std::string text;
        for (const double value : values) {
            text += " " + std::to_string(value).substr(0, 5);
        }
        return text;
    };
    std::printf("runs (s): veldmark-cli%s\n", list(ours).c_str());
    if (flashrom) {
        std::printf("          flashrom%s\n", list(theirs).c_str());
    }
    std::printf("          floor (dd)%s\n", list(floors).c_str());
    std::printf("medians of %d runs, 64 MiB image, no delays\n", runs);
    std::printf("  veldmark-cli write        %8.3f s\n", Median(ours));
    if (flashrom) {
        std::printf("  flashrom dummy -w -n      %8.3f s\n", Median(theirs));
        std::printf("  flashrom / veldmark-cli   %8.1f   (target >= 10)\n",
                    Median(theirs) / Median(ours));
    }
    std::printf("  floor: dd bs=64M          %8.3f s\n", Median(floors));
    std::printf("  veldmark-cli peak memory  %8.0f MiB (target <= 150)\n", Median(peaks));
    return 0;
}

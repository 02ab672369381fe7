// multi-board-benchmark: "veldmark-cli write --board 1,...,N", each board in a worker process
// of its own.
// - Time: one 4 MiB image to 1, 2, 4 and 8 boards at once, on a bench paced by the datasheet
//   figures divided by the scale (default 10, so a run takes seconds rather than a minute;
//   --scale 1 paces as the hardware): each count's median time, its ratio to one board's, and
//   the processor time of the command and its workers (they wait for the device, they do not
//   spin).
// - Memory: a 64 MiB image to one board and to eight at once (no delays): the largest sum of the
//   proportional set sizes of the command and its workers, sampled while it runs (the image,
//   shared, counts once), beside the floor, the image itself.
// - A worker's start-up: "veldmark-cli --board-worker" given the task of a board that is not
//   attached, the whole process until it has told its parent so, beside "veldmark-cli
//   --version", the program's own start and end.
//   multi-board-benchmark [--runs N] [--scale S]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "tools/benchmark/BenchmarkCommon.h"
#include "tools/benchmark/ProcessTreeMemory.h"
#include "tools/benchmark/TimedProgram.h"

namespace {

namespace fs = std::filesystem;
using veldmark::benchmark::Median;
using veldmark::benchmark::PacedConfig;
using veldmark::benchmark::RunTimed;
using veldmark::benchmark::Timed;
using veldmark::benchmark::TreeMemorySampler;

constexpr std::size_t kImageSize = std::size_t{4} << 20;
constexpr std::size_t kWholeImageSize = std::size_t{64} << 20;  // the whole NOR flash

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    int scale = 10;
    if (!veldmark::benchmark::ParseOptions(argc, argv, {{"--runs", &runs}, {"--scale", &scale}}, {},
                                           "multi-board-benchmark [--runs N] [--scale S]")) {
        return 2;
    }
    const auto made = veldmark::benchmark::MakeCommandBench("veldmark-multi-board");
    const fs::path& dir = made.dir;
    const fs::path& bench = made.bench;
    const fs::path image = dir / "uImage.bin";
    {
        std::ofstream out(image, std::ios::binary);
        for (std::size_t i = 0; i < kImageSize; ++i) {
            out.put(static_cast<char>(i * 29 + i / 4093));
        }
    }

    struct Row {
        int boards;
        double seconds;
        double cpuSeconds;
    };
    std::vector<Row> rows;
    for (const int boards : {1, 2, 4, 8}) {
        std::string list;
        for (int board = 1; board <= boards; ++board) {
            list += (board > 1 ? "," : "") + std::to_string(board);
        }
        std::vector<double> times, cpu;
        for (int run = 0; run < runs; ++run) {
            fs::remove_all(bench);
            RunTimed({made.tool, "create", "--bench", bench.string(), "--boards",
                      std::to_string(boards)});
            std::ofstream(bench / "config") << PacedConfig(scale);
            ::sync();
            const Timed timed = RunTimed({made.cli, "write", "--board", list, "--yes",
                                          "--system-data", "--uimage", image.string()});
            if (timed.exitCode != 0) {
                std::fprintf(stderr, "veldmark-cli write on %d boards failed with %d\n", boards,
                             timed.exitCode);
                return 1;
            }
            times.push_back(timed.seconds);
            cpu.push_back(timed.cpuSeconds);
        }
        rows.push_back({boards, Median(times), Median(cpu)});
    }
    // Memory: a 64 MiB image to one board and to eight, on a bench without delays. The floor is
    // the image itself, which one copy in memory costs whatever the number of boards.
    const fs::path whole = dir / "whole.bin";
    {
        std::ofstream out(whole, std::ios::binary);
        for (std::size_t i = 0; i < kWholeImageSize; ++i) {
            out.put(static_cast<char>(i * 31 + i / 4091));
        }
    }
    struct MemoryRow {
        std::string boards;
        long pssMiB;
        std::size_t processes;
    };
    std::vector<MemoryRow> memory;
    for (const auto& [list, count] :
         {std::pair{std::string("1"), 1}, std::pair{std::string("1,2,3,4,5,6,7,8"), 8}}) {
        std::vector<double> peaks;
        std::size_t processes = 0;
        for (int run = 0; run < runs; ++run) {
            fs::remove_all(bench);
            RunTimed({made.tool, "create", "--bench", bench.string(), "--boards",
                      std::to_string(count)});
            veldmark::test::RunningProcess command(
                {{made.cli, "write", "--board", list, "--yes", "--u-boot", whole.string()},
                 {},
                 "/dev/null",
                 "/dev/null",
                 "/dev/null"});
            TreeMemorySampler sampler(static_cast<pid_t>(command.id()));
            const int exitCode = command.Wait();
            sampler.Stop();
            // 3: the image covers the identity record's Linux place, which then holds no record.
            if (exitCode != 0 && exitCode != 3) {
                std::fprintf(stderr, "veldmark-cli write --board %s failed with %d\n", list.c_str(),
                             exitCode);
                return 1;
            }
            peaks.push_back(static_cast<double>(sampler.peakMiB()));
            processes = std::max(processes, sampler.mostProcesses());
        }
        memory.push_back({list, static_cast<long>(Median(peaks)), processes});
    }

    // A worker's start-up: its task read, the library loaded and the boards enumerated, its
    // board looked for, its end told.
    const fs::path task = dir / "task.json";
    std::ofstream(task) << R"({"task": "job", "board": 99, "sdk": ")" << (dir / "sdk").string()
                        << R"(", "job_id": "benchmark", "job": {}})"
                        << "\n";
    const auto timeOf = [&](const std::vector<std::string>& command, const fs::path& input) {
        std::vector<double> times;
        for (int run = 0; run < 20; ++run) {
            const auto start = veldmark::benchmark::Clock::now();
            veldmark::test::RunningProcess program(
                {command, {}, input.string(), "/dev/null", "/dev/null"});
            if (program.Wait() < 0) {
                std::fprintf(stderr, "%s did not run\n", command.back().c_str());
                std::exit(1);
            }
            times.push_back(veldmark::benchmark::Seconds(start));
        }
        return Median(times);
    };
    const double worker = timeOf({made.cli, "--board-worker"}, task);
    const double version = timeOf({made.cli, "--version"}, "/dev/null");
    fs::remove_all(dir);

    std::printf(
        "64 MiB image at 0x00000000, no delays: the largest summed PSS of the command and its "
        "workers, medians of %d runs (floor: the image, %zu MiB)\n",
        runs, kWholeImageSize >> 20);
    std::printf("  --board           processes   PSS (MiB)   target (MiB)\n");
    for (const MemoryRow& row : memory) {
        std::printf("  %-16s  %9zu   %9ld   %12d\n", row.boards.c_str(), row.processes, row.pssMiB,
                    150);
    }

    std::printf(
        "4 MiB image at 0x00200000 with the system data, datasheet figures / %d, "
        "medians of %d runs\n",
        scale, runs);
    std::printf("  boards   time (s)   / 1 board   CPU (s)   CPU / time\n");
    for (const Row& row : rows) {
        std::printf("  %6d   %8.2f   %9.3f   %7.2f   %9.1f %%\n", row.boards, row.seconds,
                    row.seconds / rows.front().seconds, row.cpuSeconds,
                    100 * row.cpuSeconds / row.seconds);
    }
    std::printf("  target: 8 boards at most 1.05 x one board\n");

    std::printf("a worker's start-up, whole process, medians of 20 runs\n");
    std::printf("  veldmark-cli --board-worker (a board not attached)   %6.1f ms (target <= 50)\n",
                1000 * worker);
    std::printf("  floor: veldmark-cli --version                        %6.1f ms\n",
                1000 * version);
    return 0;
}

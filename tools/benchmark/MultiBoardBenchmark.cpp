// multi-board-benchmark: one 4 MiB image written by "veldmark-cli write --board 1,...,N" to 1,
// 2, 4 and 8 boards at once, on a bench paced by the datasheet figures divided by the scale
// (default 10, so a run takes seconds rather than a minute; --scale 1 paces as the hardware).
// Prints for each count the median time, its ratio to one board's, and the processor time the
// command used: the boards' threads wait for the device, they do not spin. Then the peak memory
// of a 64 MiB image written to one board and to eight at once (no delays).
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
#include "tools/benchmark/TimedProgram.h"

namespace {

namespace fs = std::filesystem;
using veldmark::benchmark::Median;
using veldmark::benchmark::RunTimed;
using veldmark::benchmark::Timed;

constexpr std::size_t kImageSize = std::size_t{4} << 20;
constexpr std::size_t kWholeImageSize = std::size_t{64} << 20;  // the whole NOR flash

// The bench's datasheet figures (microseconds), each divided by scale.
std::string PacedConfig(int scale) {
    const struct {
        const char* name;
        unsigned long long microseconds;
    } figures[] = {{"nor_sector_erase_us", 500'000}, {"nor_program_64k_us", 44'000},
                   {"nor_read_64k_us", 6'500},       {"spi_block_erase_us", 150'000},
                   {"spi_sector_erase_us", 45'000},  {"spi_page_program_us", 700},
                   {"spi_read_64k_us", 21'000}};
    std::string text = "delays = datasheet\n";
    for (const auto& figure : figures) {
        text += std::string(figure.name) + " = " +
                std::to_string(figure.microseconds / static_cast<unsigned>(scale)) + "\n";
    }
    return text;
}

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
        long peakMiB;
        long targetMiB;
    };
    std::vector<MemoryRow> memory;
    for (const auto& [list, count, target] :
         {std::tuple{std::string("1"), 1, 75L},
          std::tuple{std::string("1,2,3,4,5,6,7,8"), 8, 110L}}) {
        fs::remove_all(bench);
        RunTimed(
            {made.tool, "create", "--bench", bench.string(), "--boards", std::to_string(count)});
        std::vector<long> peaks;
        for (int run = 0; run < runs; ++run) {
            const Timed timed =
                RunTimed({made.cli, "write", "--board", list, "--yes", "--u-boot", whole.string()});
            // 3: the image covers the identity record's Linux place, which then holds no record.
            if (timed.exitCode != 0 && timed.exitCode != 3) {
                std::fprintf(stderr, "veldmark-cli write --board %s failed with %d\n", list.c_str(),
                             timed.exitCode);
                return 1;
            }
            peaks.push_back(timed.peakMiB);
        }
        std::sort(peaks.begin(), peaks.end());
        memory.push_back({list, peaks[peaks.size() / 2], target});
    }
    fs::remove_all(dir);

    std::printf(
        "64 MiB image at 0x00000000, no delays, peak resident memory, medians of %d "
        "runs (floor: the image, %zu MiB)\n",
        runs, kWholeImageSize >> 20);
    std::printf("  --board           peak (MiB)   target (MiB)\n");
    for (const MemoryRow& row : memory) {
        std::printf("  %-16s  %10ld   %12ld\n", row.boards.c_str(), row.peakMiB, row.targetMiB);
    }

    std::printf(
        "4 MiB image at 0x00200000 with the system data, datasheet figures / %d, "
        "medians of %d runs\n",
        scale, runs);
    std::printf("  boards   time (s)   / 1 board   CPU (s)   CPU / time\n");
    for (const Row& row : rows) {
        std::printf("  %6d   %8.2f   %9.2f   %7.2f   %9.1f %%\n", row.boards, row.seconds,
                    row.seconds / rows.front().seconds, row.cpuSeconds,
                    100 * row.cpuSeconds / row.seconds);
    }
    std::printf("  target: 4 boards at most 1.3 x one board\n");
    return 0;
}

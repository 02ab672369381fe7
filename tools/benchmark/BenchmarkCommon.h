// What the benchmarks share: medians, timing and the floor of the machine.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "device/FlashGeometry.h"

namespace veldmark::benchmark {

using Clock = std::chrono::steady_clock;

// Whether the program was asked for its usage (--help or -h) anywhere on its command line: then
// it prints usage on standard output and ends, with nothing run.
inline void AnswerHelp(int argc, char** argv, const char* usage) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: %s\n", usage);
            std::exit(0);
        }
    }
}

// A benchmark's options: numbers (--runs N; at least 1) and flags; --help prints usage and ends
// the program. Anything else prints usage on standard error and gives false.
struct NumberOption {
    const char* name;
    int* value;
};
struct FlagOption {
    const char* name;
    bool* value;
};
inline bool ParseOptions(int argc, char** argv, std::initializer_list<NumberOption> numbers,
                         std::initializer_list<FlagOption> flags, const char* usage) {
    AnswerHelp(argc, argv, usage);
    for (int i = 1; i < argc; ++i) {
        const auto number = std::find_if(numbers.begin(), numbers.end(), [&](const auto& o) {
            return std::strcmp(argv[i], o.name) == 0;
        });
        const auto flag = std::find_if(flags.begin(), flags.end(), [&](const auto& o) {
            return std::strcmp(argv[i], o.name) == 0;
        });
        if (number != numbers.end() && i + 1 < argc) {
            *number->value = std::max(1, std::atoi(argv[++i]));
        } else if (flag != flags.end()) {
            *flag->value = true;
        } else {
            std::fprintf(stderr, "usage: %s\n", usage);
            return false;
        }
    }
    return true;
}

// The bench's datasheet figures (microseconds), each divided by scale.
inline std::string PacedConfig(int scale) {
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

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The peak resident memory since the last reset, in MiB.
inline long PeakMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6) / 1024;
        }
    }
    return -1;
}

// Starts the peak over from the memory the process holds now.
inline void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The floor: the 64 MiB image read into memory and copied once, into buffers left
// uninitialised as the fastest program would (the pages are touched by the read).
inline double Floor(const std::filesystem::path& image) {
    constexpr std::size_t kSize = device::kNorSize;
    const auto start = Clock::now();
    const std::unique_ptr<char[]> bytes(new char[kSize]);
    std::ifstream in(image, std::ios::binary);
    in.read(bytes.get(), static_cast<std::streamsize>(kSize));
    const std::unique_ptr<char[]> copy(new char[kSize]);
    std::memcpy(copy.get(), bytes.get(), kSize);
    const double elapsed = Seconds(start);
    if (!in || copy[kSize / 3] != bytes[kSize / 3]) {
        std::fprintf(stderr, "floor: %s could not be read\n", image.c_str());
        std::exit(1);
    }
    return elapsed;
}

// A 64 MiB image of bytes that differ from their neighbours, written a MiB at a time.
inline void WriteImage(const std::filesystem::path& image) {
    std::ofstream out(image, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    for (std::size_t done = 0; done < device::kNorSize; done += chunk.size()) {
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            chunk[i] = static_cast<char>((done + i) * 31 + (done + i) / 4093);
        }
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
}

}  // namespace veldmark::benchmark

// A program of the benchmark run as a child process: its time, its processor time and its own
// peak resident memory; and the temporary folder the command's benchmarks run it in.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/Process.h"
#include "tools/benchmark/BenchmarkCommon.h"

namespace veldmark::benchmark {

struct Timed {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system, all its threads
    long peakMiB = 0;
    int exitCode = -1;
};

// Runs the program with its output to /dev/null and waits for it.
inline Timed RunTimed(const std::vector<std::string>& arguments) {
    Timed timed;
    const auto start = Clock::now();
    test::RunningProcess program({arguments, {}, "/dev/null", "/dev/null", "/dev/null"});
    timed.exitCode = program.Wait();
    timed.seconds = Seconds(start);
    timed.cpuSeconds = program.cpuSeconds();
    timed.peakMiB = static_cast<long>(program.peakBytes() >> 20);
    return timed;
}

// The peer: flashrom and its dummy programmer's emulated 64 MiB chip.
inline bool FlashromInstalled() {
    if (RunTimed({"flashrom", "--version"}).exitCode == 0) {
        return true;
    }
    std::fprintf(stderr, "flashrom is not installed (apt-get install flashrom): ours only\n");
    return false;
}

// flashrom writing image to its emulated chip, made erased in chip first (outside the timing);
// ends the benchmark when flashrom fails.
inline Timed FlashromWrite(const std::filesystem::path& image, const std::filesystem::path& chip) {
    {
        std::ofstream out(chip, std::ios::binary | std::ios::trunc);
        const std::vector<char> erased(1 << 20, '\xFF');
        for (std::size_t done = 0; done < device::kNorSize; done += erased.size()) {
            out.write(erased.data(), static_cast<std::streamsize>(erased.size()));
        }
    }
    // flashrom starts with nothing left to write back of what ran before it.
    ::sync();
    const Timed peer = RunTimed({"flashrom", "-p",
                                 "dummy:emulate=VARIABLE_SIZE,size=67108864,image=" + chip.string(),
                                 "-w", image.string(), "-n"});
    if (peer.exitCode != 0) {
        std::fprintf(stderr, "flashrom failed with %d\n", peer.exitCode);
        std::exit(1);
    }
    return peer;
}

// A temporary folder where the command runs: the demo SDK and its registry file made there, and
// the environment naming them, the bench folder and the job records' folder, all inside it.
struct CommandBench {
    std::filesystem::path dir;
    std::filesystem::path bench;
    std::string cli;   // veldmark-cli beside the benchmark
    std::string tool;  // tq5bench beside it
};

// Ends the benchmark when the SDK cannot be made.
inline CommandBench MakeCommandBench(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path binaries = fs::canonical("/proc/self/exe").parent_path();
    CommandBench made;
    made.dir = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    made.bench = made.dir / "bench";
    made.cli = (binaries / "veldmark-cli").string();
    made.tool = (binaries / "tq5bench").string();
    fs::create_directories(made.dir);
    const fs::path registry = made.dir / "registry.reg";
    ::setenv("TQ5LINK_BENCH", made.bench.c_str(), 1);
    ::setenv("VELDMARK_REGISTRY", registry.c_str(), 1);
    ::setenv("XDG_STATE_HOME", (made.dir / "state").c_str(), 1);
    if (RunTimed({made.tool, "sdk", "--sdk", (made.dir / "sdk").string(), "--registry",
                  registry.string()})
            .exitCode != 0) {
        std::fprintf(stderr, "tq5bench sdk failed\n");
        std::exit(1);
    }
    return made;
}

}  // namespace veldmark::benchmark

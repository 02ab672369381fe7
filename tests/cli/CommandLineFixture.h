// veldmark-cli as a shell runs it, on a simulated bench of two set-up boards with the demo SDK
// installed: the fixture the command's tests share.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/BoardLayout.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SdkRegistry.h"
#include "tests/support/TempDir.h"

namespace veldmark::test {

namespace fs = std::filesystem;

class CommandLine : public ::testing::Test {
  protected:
    CommandLine() {
        const std::string tool = TQ5BENCH_PATH;
        EXPECT_EQ(
            test::RunProgram(tool + " create --bench " + bench.string() + " --boards 2", dir.path())
                .exitCode,
            0);
        InstallSdk();
        small = Image("small.bin", 0x30000, 7);
        big = Image("big.bin", 0x200001, 8);  // reaches the next slot's area
    }

    // The demo SDK, and its entries where the program reads them.
    void InstallSdk() {
        EXPECT_EQ(test::RunProgram(std::string(TQ5BENCH_PATH) + " sdk --sdk " +
                                       (dir / "sdk").string() + " --registry " + registry.string(),
                                   dir.path())
                      .exitCode,
                  0);
    }

    std::string Image(const std::string& name, std::size_t size, std::uint8_t seed) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<std::uint8_t>((i * 13 + seed + i / 509) % 251);
        }
        test::WriteBytes(dir / name, bytes);
        return (dir / name).string();
    }

    test::ProgramRun Cli(const std::string& arguments, const std::string& input = "") {
        return test::RunProgram(Environment() + VELDMARK_CLI_PATH + " " + arguments, dir.path(),
                                input);
    }

    // A NOR sector erase takes the given time, the rest none.
    void PaceSectorErases(const std::string& microseconds) {
        test::WriteText(bench / "config",
                        "delays = datasheet\nnor_sector_erase_us = " + microseconds +
                            "\nnor_program_64k_us = 0\nnor_read_64k_us = 0\n"
                            "spi_block_erase_us = 0\nspi_sector_erase_us = 0\n"
                            "spi_page_program_us = 0\nspi_read_64k_us = 0\n");
    }

    // Waits (20 s at most) until the program has written text.
    // A NOR program of 64 KiB takes the given time, the rest none (a blank board's sectors are
    // not erased: the recipe reads before it erases, so its pieces are programmed).
    void PacePrograms(const std::string& microseconds) {
        test::WriteText(bench / "config",
                        "delays = datasheet\nnor_program_64k_us = " + microseconds +
                            "\nnor_sector_erase_us = 0\nnor_read_64k_us = 0\n"
                            "spi_block_erase_us = 0\nspi_sector_erase_us = 0\n"
                            "spi_page_program_us = 0\nspi_read_64k_us = 0\n");
    }

    // Waits (30 s at most) until the board's own call log holds the call: a failure, with the
    // log, when it does not.
    void WaitForCall(int board, const std::string& call) const {
        const auto log = bench / std::to_string(board) / "calls.log";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (test::ReadText(log).find(call) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "board " << board << " never called " << call << ":\n"
                              << test::ReadText(log);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Whether a program ran to its end with status 0; if not, its status and what it wrote, so
    // that a failure says why.
    static ::testing::AssertionResult Ran(const test::ProgramRun& run) {
        if (run.exitCode == 0) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "exit " << run.exitCode << "\n"
                                             << run.err << run.out;
    }

    // The port of the page a program started with --http HOST:0 serves, once it has said
    // where (60 s at most); 0, with a failure that shows what it wrote, when it does not.
    static int WebPortOf(const test::StartedProgram& program,
                         const std::string& host = "127.0.0.1") {
        WaitForOutput(program, "\"type\":\"web\"");
        const std::string said = program.WrittenSoFar();
        const std::string prefix = "http://" + host + ":";
        const auto at = said.find(prefix);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no page's address in:\n" << said;
            return 0;
        }
        return std::stoi(said.substr(at + prefix.size()));
    }

    // Waits (60 s at most) until the program has written text; a failure, with what it wrote,
    // when it has not.
    static void WaitForOutput(const test::StartedProgram& program, const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (program.WrittenSoFar().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "never written: " << text << "\n" << program.WrittenSoFar();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // The board's first size bytes of NOR flash.
    std::vector<std::uint8_t> NorStart(int board, std::size_t size) const {
        const auto nor = test::ReadBytes(bench / std::to_string(board) / "nor.bin");
        return {nor.begin(), nor.begin() + static_cast<long>(size)};
    }

    std::vector<std::uint8_t> SpiIdentity(int board) const {
        const auto spi = test::ReadBytes(bench / std::to_string(board) / "spi.bin");
        const auto at = spi.begin() + layout::kSpiSystemDataAddress;
        return {at, at + layout::kSystemDataSize};
    }

    // The job record goes to state/veldmark (Linux) or state/Veldmark (Windows), one folder
    // for a Windows file system.
    std::string Environment() const {
        return "TQ5LINK_BENCH=" + bench.string() + " VELDMARK_REGISTRY=" + registry.string() +
               " XDG_STATE_HOME=" + (dir / "state").string() +
               " LOCALAPPDATA=" + (dir / "state").string() + " ";
    }

    test::TempDir dir;
    fs::path bench = dir / "bench";
    test::SdkRegistry sdkRegistry{dir.path()};
    fs::path registry = sdkRegistry.file();
    std::string small;
    std::string big;
};

// The --json lines, each an object with a type; or the job record's lines, which have none.
inline std::vector<nlohmann::json> JsonLines(const std::string& out, bool typed = true) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(nlohmann::json::parse(line));
        EXPECT_EQ(lines.back().contains("type"), typed) << line;
    }
    return lines;
}

}  // namespace veldmark::test

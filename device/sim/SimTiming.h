// Optional delays that make the simulated board pace like real hardware. The bench's "config"
// file switches them on:
//   delays = datasheet          (default: off, every call returns at once)
//   nor_sector_erase_us = 500000
// Each figure may be given to replace the datasheet value: nor_sector_erase_us,
// nor_program_64k_us, nor_read_64k_us, spi_block_erase_us, spi_sector_erase_us,
// spi_page_program_us, spi_read_64k_us. A call of another size than its figure's scales
// linearly.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace veldmark::sim {

struct SimTiming {
    bool enabled = false;
    // Typical figures of a 512 Mbit NOR flash and a serial NOR flash of this class.
    std::uint64_t norSectorEraseUs = 500'000;
    std::uint64_t norProgram64kUs = 44'000;
    std::uint64_t spiBlockEraseUs = 150'000;
    std::uint64_t spiSectorEraseUs = 45'000;
    std::uint64_t spiPageProgramUs = 700;
    std::uint64_t norRead64kUs = 6'500;  // about 10 MB/s
    std::uint64_t spiRead64kUs = 21'000;

    static SimTiming Parse(const std::string& text);
    static SimTiming Load(const std::filesystem::path& configFile);

    // The time to program or read bytes, pro rata of the 64 KiB figures.
    std::uint64_t NorProgramUs(std::uint64_t bytes) const;
    std::uint64_t NorReadUs(std::uint64_t bytes) const;
    std::uint64_t SpiReadUs(std::uint64_t bytes) const;
};

// Paces one board's calls with delays on: each returns when its device time has passed since it
// began, the thread asleep meanwhile. A sleeping thread wakes a little late on a loaded or
// virtual machine, which over thousands of calls would pass for slowness of the program: what
// one call overran is taken off the next one's wait, so a run of calls takes the datasheet's
// total. Not shared between threads: each open board has its own.
class CallPacer {
  public:
    explicit CallPacer(const SimTiming& timing) : enabled_(timing.enabled) {}

    void WaitFrom(std::chrono::steady_clock::time_point start, std::uint64_t microseconds);

  private:
    bool enabled_;
    std::chrono::steady_clock::duration overrun_{};
};

}  // namespace veldmark::sim

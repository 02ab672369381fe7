// Optional delays that make the simulated board pace like real hardware. The bench's "config"
// file switches them on:
//   delays = datasheet          (default: off, every call returns at once)
//   nor_sector_erase_us = 500000
// Each figure may be given to replace the datasheet value: nor_sector_erase_us,
// nor_program_64k_us, spi_block_erase_us, spi_sector_erase_us, spi_page_program_us.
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

    static SimTiming Parse(const std::string& text);
    static SimTiming Load(const std::filesystem::path& configFile);

    // With delays on, returns when the call that started at start has taken microseconds: the
    // simulator's own work counts as the device's time, as on a real board.
    void WaitFrom(std::chrono::steady_clock::time_point start, std::uint64_t microseconds) const;
    // The time to program bytes into the NOR flash, pro rata of the 64 KiB figure.
    std::uint64_t NorProgramUs(std::uint64_t bytes) const;
};

}  // namespace veldmark::sim

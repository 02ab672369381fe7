/*
 * Turns the bench's config text into device times and makes calls last that long. Parse starts
 * from the built-in figures and replaces those the text names; the scaling methods derive a
 * transfer's time from its size, and CallPacer sleeps until that time has passed, carrying
 * lateness into the next call.
 */
#include "device/sim/SimTiming.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "device/FlashGeometry.h"

namespace veldmark::sim {

namespace {

// Carriage returns are cut too, so a file with Windows line ends gives the same keys and values.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

void SetFigure(std::uint64_t& figure, const std::string& value) {
    try {
        std::size_t used = 0;
        const unsigned long long parsed = std::stoull(value, &used);
        // The whole value must be a number: "500 us" stops after 3 characters and leaves the
        // figure as it was.
        if (used == value.size()) {
            figure = parsed;
        }
    } catch (const std::exception&) {
        // an unreadable figure keeps the datasheet value
    }
}

}  // namespace

SimTiming SimTiming::Parse(const std::string& text) {
    SimTiming timing;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        if (key == "delays") {
            // Any other value switches delays off, and with several such lines the last one
            // decides.
            timing.enabled = value == "datasheet" || value == "on";
        } else if (key == "nor_sector_erase_us") {
            SetFigure(timing.norSectorEraseUs, value);
        } else if (key == "nor_program_64k_us") {
            SetFigure(timing.norProgram64kUs, value);
        } else if (key == "spi_block_erase_us") {
            SetFigure(timing.spiBlockEraseUs, value);
        } else if (key == "spi_sector_erase_us") {
            SetFigure(timing.spiSectorEraseUs, value);
        } else if (key == "spi_page_program_us") {
            SetFigure(timing.spiPageProgramUs, value);
        } else if (key == "nor_read_64k_us") {
            SetFigure(timing.norRead64kUs, value);
        } else if (key == "spi_read_64k_us") {
            SetFigure(timing.spiRead64kUs, value);
        }
    }
    return timing;
}

SimTiming SimTiming::Load(const std::filesystem::path& configFile) {
    std::ifstream in(configFile);
    // A config that cannot be opened means the defaults, with delays off.
    if (!in) {
        return SimTiming{};
    }
    std::stringstream text;
    text << in.rdbuf();
    return Parse(text.str());
}

void CallPacer::WaitFrom(std::chrono::steady_clock::time_point start, std::uint64_t microseconds) {
    if (!enabled_ || microseconds == 0) {
        return;
    }
    // An overrun carried further than this would let a stalled machine run the following
    // calls at no cost at all.
    constexpr std::chrono::steady_clock::duration kMostCarried = std::chrono::milliseconds(10);
    // If a 700 us call wakes 60 us late, the next 700 us call is due 640 us after its start. With
    // more carried than the call costs, due lies before start, no sleep happens and the remainder
    // is carried on.
    const auto due = start + std::chrono::microseconds(microseconds) - overrun_;
    // Some systems' sleeps end a little early (whole milliseconds cut off on Windows): sleep
    // again for what is left.
    auto now = std::chrono::steady_clock::now();
    while (now < due) {
        std::this_thread::sleep_for(due - now);
        now = std::chrono::steady_clock::now();
    }
    const auto late = now - due;
    // A call that ends 25 ms late passes on just 10 ms.
    overrun_ = std::clamp(late, std::chrono::steady_clock::duration::zero(), kMostCarried);
}

std::uint64_t SimTiming::NorProgramUs(std::uint64_t bytes) const {
    // Multiplied before dividing, since bytes / chunk alone would be 0 for anything smaller than a
    // chunk. At the default figure 4096 bytes take 44000 * 4096 / 65536 = 2750 us.
    return norProgram64kUs * bytes / device::kNorProgramChunk;
}

std::uint64_t SimTiming::NorReadUs(std::uint64_t bytes) const {
    return norRead64kUs * bytes / device::kNorProgramChunk;
}

std::uint64_t SimTiming::SpiReadUs(std::uint64_t bytes) const {
    // The SPI figure is also per 64 KiB, so the NOR chunk size serves as divisor here. Fractions
    // are cut: 4096 bytes at 21000 us give 1312, not 1312.5.
    return spiRead64kUs * bytes / device::kNorProgramChunk;
}

}  // namespace veldmark::sim

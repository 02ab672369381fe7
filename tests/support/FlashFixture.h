// A job on the fake board with an open handle, the fake display and files made on demand.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "job/JobContext.h"
#include "tests/support/FakeDevice.h"
#include "tests/support/FakeDisplay.h"
#include "tests/support/TempDir.h"

namespace veldmark::test {

// SHA-256 of "abc", from the standard's own example.
inline constexpr const char* kAbcSha256 =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

class FlashFixture : public ::testing::Test {
  protected:
    FlashFixture() {
        job.deviceHandle = device.OpenIPDev(1, 0);
        job.progressTotal = 100000;
        device.calls.clear();
        // Device calls join the display's log, so the order of both can be read in one list.
        device.afterCall = [this](const DeviceCall& call) {
            display.calls.push_back("device " + call.operation);
        };
    }

    // size bytes that differ from their neighbours and are never 0xFF.
    static std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed = 1) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<std::uint8_t>((i * 7 + seed + i / 251) % 255);
        }
        return bytes;
    }

    // A ROM file that brings the "sys" partition record (start 0x100000, blocks of 0x800).
    static std::vector<std::uint8_t> SdkRomFile() {
        std::vector<std::uint8_t> rom(0x70000 + 88, 0xFF);
        std::fill_n(rom.begin(), 256, 0x00);
        rom[9] = 0x02;  // board type 0x200
        std::uint8_t* record = rom.data() + 0x70000;
        std::fill_n(record, 88, 0x00);
        record[18] = 0x10;  // start 0x100000
        record[26] = 0x02;  // sector size 0x20000
        record[29] = 0x08;  // block size 0x800
        std::copy_n("sys", 4, record + 72);
        return rom;
    }

    // The boot file the small SDK below holds at SPI 0.
    static std::vector<std::uint8_t> SpiBootFile() { return Pattern(0x200, 51); }

    // A small SDK folder: both boot files, a ROM that brings the "sys" partition record and a
    // SYS file of this board's type. Gives the SYS file's bytes.
    static std::vector<std::uint8_t> MakeSdk(const std::filesystem::path& sdk) {
        std::filesystem::create_directories(sdk);
        WriteBytes(sdk / "tq5spiboot.bin", SpiBootFile());
        WriteBytes(sdk / "tq5boot2.bin", Pattern(0x300, 52));
        WriteBytes(sdk / "tq5boot.rom", SdkRomFile());
        auto sys = Pattern(0x1800, 53);
        sys[8] = 0x00, sys[9] = 0x02, sys[10] = 0x00, sys[11] = 0x00;
        WriteBytes(sdk / "tq5core.sys", sys);
        return sys;
    }

    // Another fake board, opened, with a context on it that shares this fixture's job, record
    // and display: for a table of cases that each need a board of their own.
    struct FreshBoard {
        FreshBoard(FlashFixture& fixture, const std::string& sdk)
            : context{fixture.job, fixture.record, device, fixture.display, sdk} {
            fixture.job.deviceHandle = device.OpenIPDev(1, 0);
        }
        FakeDevice device;
        JobContext context;
    };
    std::unique_ptr<FreshBoard> OpenFreshBoard(const std::string& sdk = "") {
        return std::make_unique<FreshBoard>(*this, sdk);
    }

    std::string File(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        WriteBytes(dir / name, bytes);
        return (dir / name).string();
    }

    std::vector<std::uint32_t> AddressesOf(const std::string& operation) const {
        std::vector<std::uint32_t> addresses;
        for (const DeviceCall& call : device.CallsOf(operation)) {
            addresses.push_back(call.address);
        }
        return addresses;
    }

    // The index in display.calls of the first entry equal to text, or -1.
    long IndexOf(const std::string& text) const {
        for (std::size_t i = 0; i < display.calls.size(); ++i) {
            if (display.calls[i] == text) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }

    TempDir dir;
    FakeDevice device;
    FakeDisplay display;
    FlashJob job;
    SystemDataRecord record{};
    JobContext context{job, record, device, display, dir.path().string()};
};

}  // namespace veldmark::test

#include "tests/support/FakeDevice.h"

#include <algorithm>
#include <filesystem>

#include "device/FlashGeometry.h"
#include "platform/Paths.h"

namespace veldmark::test {

using device::DeviceHandle;

FakeDevice::FakeDevice()
    : nor(device::kNorSize, device::kErasedByte),
      spi(device::kSpiSize, device::kErasedByte),
      flash_(norCells_, spiCells_) {}

void FakeDevice::FailCall(const std::string& operation, int n, std::int32_t result) {
    injections_[{operation, n}] = Injection{result, false};
}

void FakeDevice::OverrideResult(const std::string& operation, int n, std::int32_t result) {
    injections_[{operation, n}] = Injection{result, true};
}

void FakeDevice::CorruptCall(const std::string& operation, int n) {
    injections_[{operation, n}] = Injection{0, true, true};
}

const void* FakeDevice::DataToProgram(const void* data, std::uint64_t bytes) {
    if (!corrupting_ || data == nullptr || bytes == 0) {
        return data;
    }
    corrupted_ = device::WithWornCell(data, bytes);
    return corrupted_.data();
}

void FakeDevice::PlugBack() {
    unplugAt_.reset();
}

void FakeDevice::ReleaseBoard() {
    open_ = false;
    flash_ = device::BoardFlash(norCells_, spiCells_);
}

void FakeDevice::Restart() {
    PlugBack();
    flash_ = device::BoardFlash(norCells_, spiCells_);
    open_ = false;
    openHandle_ = 0;
    counts_.clear();
    injections_.clear();
    calls.clear();
}

std::vector<DeviceCall> FakeDevice::CallsOf(const std::string& operation) const {
    std::vector<DeviceCall> found;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
                 [&](const DeviceCall& call) { return call.operation == operation; });
    return found;
}

template <typename Action>
std::int32_t FakeDevice::Call(const char* operation, std::uint32_t address, std::uint32_t length,
                              Action action) {
    const int n = ++counts_[operation];
    const auto injected = injections_.find({operation, n});
    // Calls are only added to between restarts: the board stays gone from that call on.
    const bool unplugged = unplugAt_ && calls.size() >= *unplugAt_;
    const std::string name = operation;
    std::int32_t result = 0;
    if (unplugged && name != "IPTimeToFileTime") {  // a conversion, not a call on the board
        const bool findsBoards = name == "OpenIPDev" || name == "EnumAttachIPDev";
        result = findsBoards ? 0 : -1;
        if (name == "CloseIPDev") {
            ReleaseBoard();
        }
    } else if (injected == injections_.end()) {
        result = action();
    } else if (injected->second.corrupts) {
        corrupting_ = true;
        result = action();
        corrupting_ = false;
    } else {
        if (injected->second.performs) {
            action();
        }
        result = injected->second.result;
    }
    calls.push_back(DeviceCall{operation, address, length, result});
    if (afterCall) {
        afterCall(calls.back());
    }
    return result;
}

std::int32_t FakeDevice::EnumAttachIPDev(std::int32_t table[device::kMaxBoards]) {
    return Call("EnumAttachIPDev", 0, 0, [&]() -> std::int32_t {
        if (!enumResults.empty()) {
            const std::int32_t scripted = enumResults.front();
            enumResults.pop_front();
            if (scripted <= 0) {
                return scripted;
            }
        }
        const std::size_t shown = std::min<std::size_t>(boards.size(), device::kMaxBoards);
        std::copy_n(boards.begin(), shown, table);
        return static_cast<std::int32_t>(boards.size());
    });
}

DeviceHandle FakeDevice::OpenIPDev(std::int32_t board, std::int32_t) {
    return Call("OpenIPDev", static_cast<std::uint32_t>(board), 0, [&]() -> std::int32_t {
        if (open_ || std::find(boards.begin(), boards.end(), board) == boards.end()) {
            return open_ ? -1 : 0;
        }
        if (openResult > 0) {
            open_ = true;
            openHandle_ = openResult;
        }
        return openResult;
    });
}

std::int32_t FakeDevice::CloseIPDev(DeviceHandle h) {
    return Call("CloseIPDev", 0, 0, [&]() -> std::int32_t {
        if (!IsOpenHandle(h)) {
            return -1;
        }
        ReleaseBoard();
        return 0;
    });
}

std::int32_t FakeDevice::fmReadDataBuffer(DeviceHandle h, void* buf, std::uint32_t addr,
                                          std::uint32_t words) {
    return Call("fmReadDataBuffer", addr, words,
                [&] { return IsOpenHandle(h) ? flash_.ReadNor(buf, addr, words) : -1; });
}

std::int32_t FakeDevice::fmWriteDataBuffer(DeviceHandle h, const void* buf, std::uint32_t addr,
                                           std::uint32_t words) {
    return Call("fmWriteDataBuffer", addr, words, [&] {
        return IsOpenHandle(h) ? flash_.WriteNor(DataToProgram(buf, words * 2ULL), addr, words)
                               : -1;
    });
}

std::int32_t FakeDevice::fmSectorErase(DeviceHandle h, std::uint32_t addr) {
    return Call("fmSectorErase", addr, 0,
                [&] { return IsOpenHandle(h) ? flash_.EraseNorSector(addr) : -1; });
}

std::int32_t FakeDevice::fmWriteProgram(DeviceHandle h, const char* path) {
    return Call("fmWriteProgram", 0, 0, [&] {
        if (!IsOpenHandle(h)) {
            return -1;
        }
        if (path == nullptr) {
            return -1;
        }
        const auto file = platform::PathFromUtf8(path);
        std::error_code error;
        const auto size = std::filesystem::file_size(file, error);
        return flash_.WriteProgram(file, corrupting_ && !error
                                             ? std::optional(device::WornCellOffset(size))
                                             : std::nullopt);
    });
}

std::int32_t FakeDevice::SPIFLASH_open(DeviceHandle h) {
    return Call("SPIFLASH_open", 0, 0, [&] { return IsOpenHandle(h) ? flash_.OpenSpi() : -1; });
}

std::int32_t FakeDevice::SPIFLASH_read_data(DeviceHandle h, std::uint32_t addr, void* buf,
                                            std::uint32_t bytes) {
    return Call("SPIFLASH_read_data", addr, bytes,
                [&] { return IsOpenHandle(h) ? flash_.ReadSpi(addr, buf, bytes) : -1; });
}

std::int32_t FakeDevice::SPIFLASH_page_program(DeviceHandle h, std::uint32_t addr, const void* buf,
                                               std::uint32_t bytes) {
    return Call("SPIFLASH_page_program", addr, bytes, [&] {
        return IsOpenHandle(h) ? flash_.ProgramSpiPage(addr, DataToProgram(buf, bytes), bytes) : -1;
    });
}

std::int32_t FakeDevice::SPIFLASH_block_erase(DeviceHandle h, std::uint32_t addr) {
    return Call("SPIFLASH_block_erase", addr, 0,
                [&] { return IsOpenHandle(h) ? flash_.EraseSpiBlock(addr) : -1; });
}

std::int32_t FakeDevice::SPIFLASH_sector_erase(DeviceHandle h, std::uint32_t addr) {
    return Call("SPIFLASH_sector_erase", addr, 0,
                [&] { return IsOpenHandle(h) ? flash_.EraseSpiSector(addr) : -1; });
}

std::int32_t FakeDevice::SPIFLASH_close(DeviceHandle h) {
    return Call("SPIFLASH_close", 0, 0, [&] { return IsOpenHandle(h) ? flash_.CloseSpi() : -1; });
}

std::int32_t FakeDevice::IPTimeToFileTime(const std::uint16_t time[8], std::uint8_t out[8]) {
    return Call("IPTimeToFileTime", 0, 0,
                [&] { return device::CalendarTimeToFileTime(time, out) ? 0 : -1; });
}

}  // namespace veldmark::test

// An in-process board for engine tests: the same flash model as the simulated bench, a log of
// every call and failures injected by call number.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/DeviceLibrary.h"
#include "device/FlashModel.h"

namespace veldmark::test {

struct DeviceCall {
    std::string operation;
    std::uint32_t address = 0;  // the call's address, where it has one
    std::uint32_t length = 0;   // words for NOR, bytes for SPI, where the call has one
    std::int32_t result = 0;
};

class FakeDevice final : public device::DeviceLibrary {
  public:
    static constexpr device::DeviceHandle kHandle = 7;

    FakeDevice();
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    // The board table that EnumAttachIPDev reports; results to give first, one per call, before
    // the table's own count (0, 0, 2 and so on).
    std::vector<std::int32_t> boards{1};
    std::deque<std::int32_t> enumResults;
    // What OpenIPDev gives for a board of the table (others give 0).
    device::DeviceHandle openResult = kHandle;

    std::vector<std::uint8_t> nor;
    std::vector<std::uint8_t> spi;
    std::vector<DeviceCall> calls;
    // Called after each call, once it is logged: lets a test change the board between calls.
    std::function<void(const DeviceCall&)> afterCall;

    // The n-th call (1-based) of operation does nothing and gives result.
    void FailCall(const std::string& operation, int n, std::int32_t result = -1);
    // The n-th call of operation does its work, then gives result instead of its own.
    void OverrideResult(const std::string& operation, int n, std::int32_t result);
    // The n-th call of a program operation succeeds but leaves the byte in the middle of its
    // range as it was, as the bench's "corrupt" fault does.
    void CorruptCall(const std::string& operation, int n);
    // The board goes as call number index (0-based, over every call since the last Restart)
    // begins: from then on every call on it fails (OpenIPDev and EnumAttachIPDev find no board),
    // and a close still frees its handle, as a driver frees a device that went. PlugBack
    // brings it back, keeping its flash as the calls left it.
    void UnplugAtCall(std::size_t index) { unplugAt_ = index; }
    void PlugBack();

    std::vector<DeviceCall> CallsOf(const std::string& operation) const;
    // As freshly attached: no board or SPI bracket open, no call counted, logged or injected;
    // the flash keeps its contents.
    void Restart();
    bool boardOpen() const { return open_; }
    bool spiOpen() const { return flash_.spiOpen(); }

    std::int32_t EnumAttachIPDev(std::int32_t table[device::kMaxBoards]) override;
    device::DeviceHandle OpenIPDev(std::int32_t board, std::int32_t reserved) override;
    std::int32_t CloseIPDev(device::DeviceHandle h) override;
    std::int32_t fmReadDataBuffer(device::DeviceHandle h, void* buf, std::uint32_t addr,
                                  std::uint32_t words) override;
    std::int32_t fmWriteDataBuffer(device::DeviceHandle h, const void* buf, std::uint32_t addr,
                                   std::uint32_t words) override;
    std::int32_t fmSectorErase(device::DeviceHandle h, std::uint32_t addr) override;
    std::int32_t fmWriteProgram(device::DeviceHandle h, const char* path) override;
    std::int32_t SPIFLASH_open(device::DeviceHandle h) override;
    std::int32_t SPIFLASH_read_data(device::DeviceHandle h, std::uint32_t addr, void* buf,
                                    std::uint32_t bytes) override;
    std::int32_t SPIFLASH_page_program(device::DeviceHandle h, std::uint32_t addr, const void* buf,
                                       std::uint32_t bytes) override;
    std::int32_t SPIFLASH_block_erase(device::DeviceHandle h, std::uint32_t addr) override;
    std::int32_t SPIFLASH_sector_erase(device::DeviceHandle h, std::uint32_t addr) override;
    std::int32_t SPIFLASH_close(device::DeviceHandle h) override;
    std::int32_t IPTimeToFileTime(const std::uint16_t time[8], std::uint8_t out[8]) override;

  private:
    struct Injection {
        std::int32_t result;
        bool performs;
        bool corrupts = false;
    };
    // The data a program call is to write: as given, or with its middle byte 0xFF while a
    // corrupted call runs.
    const void* DataToProgram(const void* data, std::uint64_t bytes);

    template <typename Action>
    std::int32_t Call(const char* operation, std::uint32_t address, std::uint32_t length,
                      Action action);
    bool IsOpenHandle(device::DeviceHandle h) const { return open_ && h == openHandle_; }
    // As on the bench: the board's SPI state goes with its handle.
    void ReleaseBoard();

    device::MemoryCells norCells_{nor};
    device::MemoryCells spiCells_{spi};
    device::BoardFlash flash_;
    bool open_ = false;
    device::DeviceHandle openHandle_ = 0;
    std::optional<std::size_t> unplugAt_;
    std::map<std::string, int> counts_;
    std::map<std::pair<std::string, int>, Injection> injections_;
    bool corrupting_ = false;
    std::vector<std::uint8_t> corrupted_;
};

}  // namespace veldmark::test

// The board access library with a job's work counted as its calls succeed: the bytes each
// program call wrote into either flash and the NOR sectors each erase cleared, into the job's
// outcome. Every other call passes through as it is.
#pragma once

#include "device/DeviceLibrary.h"
#include "job/JobContext.h"

namespace veldmark {

class CountingDevice final : public device::DeviceLibrary {
  public:
    // outcome may belong to an object still being made: it is only written through.
    CountingDevice(device::DeviceLibrary& device, JobOutcome* outcome)
        : device_(device), outcome_(outcome) {}

    std::int32_t EnumAttachIPDev(std::int32_t table[device::kMaxBoards]) override {
        return device_.EnumAttachIPDev(table);
    }
    device::DeviceHandle OpenIPDev(std::int32_t board, std::int32_t reserved) override {
        return device_.OpenIPDev(board, reserved);
    }
    std::int32_t CloseIPDev(device::DeviceHandle h) override { return device_.CloseIPDev(h); }
    std::int32_t fmReadDataBuffer(device::DeviceHandle h, void* buf, std::uint32_t addr,
                                  std::uint32_t words) override {
        return device_.fmReadDataBuffer(h, buf, addr, words);
    }
    std::int32_t fmWriteDataBuffer(device::DeviceHandle h, const void* buf, std::uint32_t addr,
                                   std::uint32_t words) override;
    std::int32_t fmSectorErase(device::DeviceHandle h, std::uint32_t addr) override;
    std::int32_t fmWriteProgram(device::DeviceHandle h, const char* path) override;
    std::int32_t SPIFLASH_open(device::DeviceHandle h) override { return device_.SPIFLASH_open(h); }
    std::int32_t SPIFLASH_read_data(device::DeviceHandle h, std::uint32_t addr, void* buf,
                                    std::uint32_t bytes) override {
        return device_.SPIFLASH_read_data(h, addr, buf, bytes);
    }
    std::int32_t SPIFLASH_page_program(device::DeviceHandle h, std::uint32_t addr, const void* buf,
                                       std::uint32_t bytes) override;
    std::int32_t SPIFLASH_block_erase(device::DeviceHandle h, std::uint32_t addr) override {
        return device_.SPIFLASH_block_erase(h, addr);
    }
    std::int32_t SPIFLASH_sector_erase(device::DeviceHandle h, std::uint32_t addr) override {
        return device_.SPIFLASH_sector_erase(h, addr);
    }
    std::int32_t SPIFLASH_close(device::DeviceHandle h) override {
        return device_.SPIFLASH_close(h);
    }
    std::int32_t IPTimeToFileTime(const std::uint16_t time[8], std::uint8_t out[8]) override {
        return device_.IPTimeToFileTime(time, out);
    }

  private:
    device::DeviceLibrary& device_;
    JobOutcome* outcome_;
};

}  // namespace veldmark

// The engine's only view of the board: the access library's functions with their own names,
// argument order and units (NOR lengths in 16-bit words, SPI lengths in bytes).
#pragma once

#include <cstdint>

#include "device/FlashGeometry.h"

namespace veldmark::device {

// A handle from OpenIPDev; only a value above 0 is an open board.
using DeviceHandle = std::int32_t;

class DeviceLibrary {
  public:
    virtual ~DeviceLibrary() = default;

    virtual std::int32_t EnumAttachIPDev(std::int32_t table[kMaxBoards]) = 0;
    virtual DeviceHandle OpenIPDev(std::int32_t board, std::int32_t reserved) = 0;
    virtual std::int32_t CloseIPDev(DeviceHandle h) = 0;

    virtual std::int32_t fmReadDataBuffer(DeviceHandle h, void* buf, std::uint32_t addr,
                                          std::uint32_t words) = 0;
    virtual std::int32_t fmWriteDataBuffer(DeviceHandle h, const void* buf, std::uint32_t addr,
                                           std::uint32_t words) = 0;
    virtual std::int32_t fmSectorErase(DeviceHandle h, std::uint32_t addr) = 0;
    virtual std::int32_t fmWriteProgram(DeviceHandle h, const char* path) = 0;

    virtual std::int32_t SPIFLASH_open(DeviceHandle h) = 0;
    virtual std::int32_t SPIFLASH_read_data(DeviceHandle h, std::uint32_t addr, void* buf,
                                            std::uint32_t bytes) = 0;
    virtual std::int32_t SPIFLASH_page_program(DeviceHandle h, std::uint32_t addr, const void* buf,
                                               std::uint32_t bytes) = 0;
    virtual std::int32_t SPIFLASH_block_erase(DeviceHandle h, std::uint32_t addr) = 0;
    virtual std::int32_t SPIFLASH_sector_erase(DeviceHandle h, std::uint32_t addr) = 0;
    virtual std::int32_t SPIFLASH_close(DeviceHandle h) = 0;

    virtual std::int32_t IPTimeToFileTime(const std::uint16_t time[8], std::uint8_t out[8]) = 0;
};

}  // namespace veldmark::device

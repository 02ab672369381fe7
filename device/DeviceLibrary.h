// The engine's only view of the board: the access library's functions with their own names,
// argument order and units (NOR lengths in 16-bit words, SPI lengths in bytes).
#pragma once

#include <cstdint>

#include "device/FlashGeometry.h"

namespace veldmark::device {

// A handle from OpenIPDev; only a value above 0 is an open board.
using DeviceHandle = std::int32_t;

// Every call gives 0 for success and a negative value for failure unless its comment says
// otherwise. Addresses are byte addresses.
// Threads: calls on different handles may run at once from different threads (one job per
// board); the calls on one handle come from one thread at a time.
class DeviceLibrary {
  public:
    virtual ~DeviceLibrary() = default;

    // Fills table[0..count-1] with the attached boards' numbers and gives the count (0 for none);
    // negative on failure. At most kMaxBoards entries are written, whatever the count.
    virtual std::int32_t EnumAttachIPDev(std::int32_t table[kMaxBoards]) = 0;
    // Opens board number board (reserved: 0) and gives its handle; 0 when no such board is
    // attached, negative when it cannot be opened (another process holds it).
    virtual DeviceHandle OpenIPDev(std::int32_t board, std::int32_t reserved) = 0;
    // Closes the board; the engine drops the handle whatever the result.
    virtual std::int32_t CloseIPDev(DeviceHandle h) = 0;

    // NOR flash. words counts 16-bit words; addr must be even and addr + 2 * words within the
    // 64 MiB chip. A read copies the cells into buf.
    virtual std::int32_t fmReadDataBuffer(DeviceHandle h, void* buf, std::uint32_t addr,
                                          std::uint32_t words) = 0;
    // Programs buf's 2 * words bytes at addr: bits can only be cleared, so the range must have
    // been erased (the engine writes 64 KiB pieces, 0x8000 words, inside erased sectors).
    virtual std::int32_t fmWriteDataBuffer(DeviceHandle h, const void* buf, std::uint32_t addr,
                                           std::uint32_t words) = 0;
    // Erases the 128 KiB sector that starts at addr (a multiple of kNorSectorSize) to 0xFF.
    virtual std::int32_t fmSectorErase(DeviceHandle h, std::uint32_t addr) = 0;
    // Programs the file at path (UTF-8; the loader hands the library the system's own narrow
    // encoding) from NOR address 0 (the SDK's ROM file, after a chip erase); fails for a file
    // that cannot be read or is larger than the chip.
    virtual std::int32_t fmWriteProgram(DeviceHandle h, const char* path) = 0;

    // SPI flash: every call below comes between SPIFLASH_open and SPIFLASH_close on the handle.
    // Lengths count bytes.
    virtual std::int32_t SPIFLASH_open(DeviceHandle h) = 0;
    virtual std::int32_t SPIFLASH_read_data(DeviceHandle h, std::uint32_t addr, void* buf,
                                            std::uint32_t bytes) = 0;
    // Programs up to 256 bytes within one 256-byte page; zero and positive results are
    // success.
    virtual std::int32_t SPIFLASH_page_program(DeviceHandle h, std::uint32_t addr, const void* buf,
                                               std::uint32_t bytes) = 0;
    // Erases the 64 KiB block, or the 4 KiB sector, that holds addr to 0xFF.
    virtual std::int32_t SPIFLASH_block_erase(DeviceHandle h, std::uint32_t addr) = 0;
    virtual std::int32_t SPIFLASH_sector_erase(DeviceHandle h, std::uint32_t addr) = 0;
    virtual std::int32_t SPIFLASH_close(DeviceHandle h) = 0;

    // time: year, month, day of week, day, hour, minute, second, milliseconds. out: that
    // calendar time as a Windows FILETIME (100 ns units since 1601-01-01), little-endian.
    // Fails for a time that does not exist; out is then not to be used.
    virtual std::int32_t IPTimeToFileTime(const std::uint16_t time[8], std::uint8_t out[8]) = 0;
};

}  // namespace veldmark::device

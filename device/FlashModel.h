// How the board's flash behaves, shared by the simulated bench and the tests' in-process fake so
// that the two cannot drift apart: an erase sets its whole unit to 0xFF, programming can only
// clear bits (new = old AND data), and a refused call changes nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace veldmark::device {

// Where a chip's bytes are kept: memory in tests, the bench's image files on the bench.
class FlashCells {
  public:
    virtual ~FlashCells() = default;
    virtual std::uint64_t size() const = 0;
    // Both are called with ranges inside the chip only.
    virtual bool Load(std::uint64_t address, void* out, std::uint64_t length) const = 0;
    virtual bool Store(std::uint64_t address, const void* data, std::uint64_t length) = 0;
    // Whether the cells change only through this object while it lives: a chip may then
    // remember what it erased instead of reading it back.
    virtual bool changedOnlyHere() const { return false; }
    // Whether every cell is erased, as far as the cells know without reading them.
    virtual bool allErased() const { return false; }
};

// Cells in memory that the caller owns.
class MemoryCells final : public FlashCells {
  public:
    explicit MemoryCells(std::span<std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool Load(std::uint64_t address, void* out, std::uint64_t length) const override;
    bool Store(std::uint64_t address, const void* data, std::uint64_t length) override;

  private:
    std::span<std::uint8_t> bytes_;
};

// One chip over its cells.
class FlashChip {
  public:
    explicit FlashChip(FlashCells& cells);

    bool Read(std::uint64_t address, void* out, std::uint64_t length) const;
    bool Program(std::uint64_t address, const void* data, std::uint64_t length);
    // Erases the unit that starts exactly at unitStart.
    bool EraseUnitStartingAt(std::uint64_t unitStart, std::uint32_t unitSize);
    // Erases the unit holding address, wherever in the unit it points.
    bool EraseUnitContaining(std::uint64_t address, std::uint32_t unitSize);

    std::uint64_t size() const { return cells_->size(); }

  private:
    bool Fits(std::uint64_t address, std::uint64_t length) const;
    // Whether the transfer chunk at address is erased as far as this chip knows, and noting it.
    bool KnownErased(std::uint64_t address) const;
    void NoteErased(std::uint64_t address, bool erased);

    FlashCells* cells_;
    // Per transfer chunk, where the cells change only through this chip: erased by it (or found
    // erased) and not programmed since. A program of such a chunk needs no read of it first.
    std::vector<bool> erasedChunks_;
};

// One board as the access library presents it: NOR lengths in 16-bit words at even addresses,
// NOR erases by sector start, SPI calls only between SPIFLASH_open and SPIFLASH_close, SPI pages
// that stay inside one 256-byte page. Results follow the library: 0 success, -1 failure.
// A worn cell, as the bench's "corrupt" fault makes one: a program call of length bytes leaves
// the byte at this offset of its range as it was.
inline std::uint64_t WornCellOffset(std::uint64_t length) {
    return length / 2;
}

// data with that byte 0xFF: programming 0xFF leaves a cell as it was. length is above 0.
std::vector<std::uint8_t> WithWornCell(const void* data, std::uint64_t length);

class BoardFlash {
  public:
    BoardFlash(FlashCells& nor, FlashCells& spi) : nor_(nor), spi_(spi) {}

    std::int32_t ReadNor(void* buf, std::uint32_t addr, std::uint32_t words) const;
    std::int32_t WriteNor(const void* buf, std::uint32_t addr, std::uint32_t words);
    std::int32_t EraseNorSector(std::uint32_t addr);
    // Programs the file's bytes from NOR address 0; -1 for a missing file or one larger than the
    // flash.
    // keepOffset: a byte of the file left unprogrammed (a worn cell), or none.
    std::int32_t WriteProgram(const std::filesystem::path& path,
                              std::optional<std::uint64_t> keepOffset = {});

    std::int32_t OpenSpi();
    std::int32_t ReadSpi(std::uint32_t addr, void* buf, std::uint32_t bytes) const;
    std::int32_t ProgramSpiPage(std::uint32_t addr, const void* buf, std::uint32_t bytes);
    std::int32_t EraseSpiBlock(std::uint32_t addr);
    std::int32_t EraseSpiSector(std::uint32_t addr);
    std::int32_t CloseSpi();

    bool spiOpen() const { return spiOpen_; }

  private:
    FlashChip nor_;
    FlashChip spi_;
    bool spiOpen_ = false;
};

// The calendar time (year, month, day of week, day, hour, minute, second, milliseconds) as 100 ns
// units since 1601-01-01, little-endian. False, with out zeroed, for a time that does not exist.
bool CalendarTimeToFileTime(const std::uint16_t time[8], std::uint8_t out[8]);

}  // namespace veldmark::device

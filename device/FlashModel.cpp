/*
 * Carries out flash calls in three layers: BoardFlash applies the access library's calling rules
 * and turns success into 0 or -1, FlashChip checks ranges and applies the erase and programming
 * rules, and FlashCells holds the bytes. When the cells change only through the chip, it keeps one
 * flag per 64 KiB chunk to skip needless reads. Program and EraseUnitStartingAt must keep those
 * flags true to the cells, since a chunk wrongly flagged as erased would be overwritten instead of
 * having its bits cleared. The calendar conversion at the end stands apart from the flash code.
 */
#include "device/FlashModel.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "device/FlashGeometry.h"

namespace veldmark::device {

namespace {
constexpr std::int32_t kOk = 0;
constexpr std::int32_t kFail = -1;

std::int32_t Result(bool ok) {
    return ok ? kOk : kFail;
}
}  // namespace

bool MemoryCells::Load(std::uint64_t address, void* out, std::uint64_t length) const {
    // No range check here: FlashChip tests the range before it calls Load or Store, and any other
    // caller must do the same.
    std::memcpy(out, bytes_.data() + address, length);
    return true;
}

bool MemoryCells::Store(std::uint64_t address, const void* data, std::uint64_t length) {
    std::memcpy(bytes_.data() + address, data, length);
    return true;
}

namespace {
// Programs and erases move through a buffer of this size at most.
constexpr std::uint64_t kTransferChunk = 0x10000;

// Programming only clears bits: each cell keeps the bits both it and the data have. Eight
// cells at a time; the result is the same as cell by cell.
void ClearBits(std::uint8_t* cells, const std::uint8_t* data, std::uint64_t length) {
    // The copies through local words avoid unaligned access, and an AND works the same in either
    // byte order. A cell of 0xF0 programmed with 0x3C becomes 0x30. With a length of 11, one step
    // handles eight cells and the second loop the last three.
    std::uint64_t i = 0;
    for (; i + sizeof(std::uint64_t) <= length; i += sizeof(std::uint64_t)) {
        std::uint64_t cell = 0;
        std::uint64_t bits = 0;
        std::memcpy(&cell, cells + i, sizeof cell);
        std::memcpy(&bits, data + i, sizeof bits);
        cell &= bits;
        std::memcpy(cells + i, &cell, sizeof cell);
    }
    for (; i < length; ++i) {
        cells[i] &= data[i];
    }
}
}  // namespace

std::vector<std::uint8_t> WithWornCell(const void* data, std::uint64_t length) {
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::vector<std::uint8_t> copy(in, in + length);
    // A length of 256 spares the byte at offset 128 and a length of 1 the byte at 0. An empty
    // range has no such byte, hence the precondition.
    copy[WornCellOffset(length)] = kErasedByte;
    return copy;
}

FlashChip::FlashChip(FlashCells& cells) : cells_(&cells) {
    // Without this promise from the cells the vector stays empty, KnownErased is false everywhere
    // and each piece is read before it is programmed. The flags start false because nothing is
    // known of the contents yet; 2 MiB of cells gets 32 of them. The answer is asked for once, so
    // it must hold for the chip's whole life.
    if (cells.changedOnlyHere()) {
        erasedChunks_.assign((cells.size() + kTransferChunk - 1) / kTransferChunk, false);
    }
}

bool FlashChip::KnownErased(std::uint64_t address) const {
    const std::uint64_t chunk = address / kTransferChunk;
    // The bound guards the index and also switches the shortcut off when there are no flags, even
    // if allErased is true.
    return chunk < erasedChunks_.size() && (erasedChunks_[chunk] || cells_->allErased());
}

void FlashChip::NoteErased(std::uint64_t address, bool erased) {
    const std::uint64_t chunk = address / kTransferChunk;
    if (chunk < erasedChunks_.size()) {
        erasedChunks_[chunk] = erased;
    }
}

bool FlashChip::Fits(std::uint64_t address, std::uint64_t length) const {
    // Subtracting after the first test cannot wrap, while address + length could. In a chip of
    // 0x200000 bytes, address 0x1FFFFF has room for 1 byte, so a length of 2 is refused. An empty
    // range at the very end fits.
    return address <= size() && length <= size() - address;
}

bool FlashChip::Read(std::uint64_t address, void* out, std::uint64_t length) const {
    if (!Fits(address, length) || (length > 0 && out == nullptr)) {
        return false;
    }
    return length == 0 || cells_->Load(address, out, length);
}

bool FlashChip::Program(std::uint64_t address, const void* data, std::uint64_t length) {
    if (!Fits(address, length) || (length > 0 && data == nullptr)) {
        return false;
    }
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::vector<std::uint8_t> cells;
    for (std::uint64_t done = 0; done < length;) {
        // Pieces that stay inside one transfer chunk, so that what is known of the chunk holds
        // for the whole piece.
        const std::uint64_t at = address + done;
        // Programming 0x30 bytes at 0xFFF0 takes a piece of 0x10 up to the chunk's end, then one
        // of 0x20 at 0x10000.
        const std::uint64_t piece = std::min(length - done, kTransferChunk - at % kTransferChunk);
        // The flag is dropped before the Store, so a failed write cannot leave the chunk marked as
        // erased. KnownErased also believes allErased, so the cells must stop reporting that once
        // a Store has changed them.
        if (KnownErased(at)) {
            // Erased cells keep exactly the data's bits.
            NoteErased(at, false);
            if (!cells_->Store(at, in + done, piece)) {
                return false;
            }
        } else {
            cells.resize(piece);
            if (!cells_->Load(at, cells.data(), piece)) {
                return false;
            }
            ClearBits(cells.data(), in + done, piece);
            if (!cells_->Store(at, cells.data(), piece)) {
                return false;
            }
        }
        done += piece;
    }
    return true;
}

bool FlashChip::EraseUnitStartingAt(std::uint64_t unitStart, std::uint32_t unitSize) {
    // The zero test comes first because the remainder would divide by zero.
    if (unitSize == 0 || unitStart % unitSize != 0 || !Fits(unitStart, unitSize)) {
        return false;
    }
    // A 4 KiB SPI sector is done in one pass with 4 KiB buffers, a 128 KiB NOR sector in two
    // passes of 64 KiB.
    const std::vector<std::uint8_t> erased(std::min<std::uint64_t>(unitSize, kTransferChunk),
                                           kErasedByte);
    std::vector<std::uint8_t> cells(erased.size());
    for (std::uint64_t done = 0; done < unitSize; done += erased.size()) {
        const std::uint64_t piece = std::min<std::uint64_t>(unitSize - done, erased.size());
        const std::uint64_t at = unitStart + done;
        // A piece that is a whole transfer chunk can be remembered as erased.
        const bool wholeChunk = at % kTransferChunk == 0 && piece == kTransferChunk;
        // The chunk may be known as erased only through allErased. Setting its own flag keeps that
        // knowledge after another chunk is programmed.
        if (wholeChunk && KnownErased(at)) {
            NoteErased(at, true);
            continue;
        }
        // Cells already erased stay as they are: an image file is not rewritten with the bytes
        // it holds, which spares the page cache and the disk most of a chip erase.
        if (!cells_->Load(at, cells.data(), piece)) {
            return false;
        }
        if (!std::equal(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(piece),
                        erased.begin()) &&
            !cells_->Store(at, erased.data(), piece)) {
            return false;
        }
        // Reached only once the piece is known to hold 0xFF. A smaller piece clears the flag,
        // because the rest of its chunk may hold data; at worst that costs a read later.
        NoteErased(at, wholeChunk);
    }
    return true;
}

bool FlashChip::EraseUnitContaining(std::uint64_t address, std::uint32_t unitSize) {
    if (unitSize == 0) {
        return false;
    }
    // Rounds down to the unit's start: 0x12345 with 0x1000-byte units gives 0x12000.
    return EraseUnitStartingAt(address - address % unitSize, unitSize);
}

std::int32_t BoardFlash::ReadNor(void* buf, std::uint32_t addr, std::uint32_t words) const {
    if (addr % kNorWordSize != 0) {
        return kFail;
    }
    // addr counts bytes but words counts pairs of them. Widening before the multiplication
    // matters: 0x80000000 words would wrap to 0 in 32 bits and pass as an empty read.
    return Result(nor_.Read(addr, buf, std::uint64_t{words} * kNorWordSize));
}

std::int32_t BoardFlash::WriteNor(const void* buf, std::uint32_t addr, std::uint32_t words) {
    if (addr % kNorWordSize != 0) {
        return kFail;
    }
    return Result(nor_.Program(addr, buf, std::uint64_t{words} * kNorWordSize));
}

std::int32_t BoardFlash::EraseNorSector(std::uint32_t addr) {
    // An address inside a sector is refused, unlike in the SPI erases: 0x20000 works, 0x20002
    // gives -1.
    return Result(nor_.EraseUnitStartingAt(addr, kNorSectorSize));
}

std::int32_t BoardFlash::WriteProgram(const std::filesystem::path& path,
                                      std::optional<std::uint64_t> keepOffset) {
    if (path.empty()) {
        return kFail;
    }
    // Opening at the end lets tellg give the length, so the position must go back to 0 before the
    // read.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        return kFail;
    }
    const std::streamoff length = file.tellg();
    if (length < 0 || static_cast<std::uint64_t>(length) > nor_.size()) {
        return kFail;
    }
    // The whole file is in memory before any cell changes, so a failed read leaves the flash as it
    // was.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), length)) {
        return kFail;
    }
    if (keepOffset && *keepOffset < bytes.size()) {
        bytes[*keepOffset] = kErasedByte;  // programming 0xFF leaves a cell as it is
    }
    // Nothing is erased here. Over cells that are not 0xFF the result is the AND of old and new
    // bytes, so the caller erases the sectors first. An empty file succeeds and changes nothing.
    return Result(nor_.Program(0, bytes.data(), bytes.size()));
}

std::int32_t BoardFlash::OpenSpi() {
    // A second open fails but leaves the first one in force.
    if (spiOpen_) {
        return kFail;
    }
    spiOpen_ = true;
    return kOk;
}

std::int32_t BoardFlash::ReadSpi(std::uint32_t addr, void* buf, std::uint32_t bytes) const {
    return Result(spiOpen_ && spi_.Read(addr, buf, bytes));
}

// 16 bytes at 0x1F0 end exactly at the page's end and pass; 17 are refused. Testing bytes alone
// first keeps the 32-bit sum from wrapping.
std::int32_t BoardFlash::ProgramSpiPage(std::uint32_t addr, const void* buf, std::uint32_t bytes) {
    // A real chip wraps a page program that crosses its page; refusing it shows the caller's
    // mistake instead of scrambling the page.
    const bool inOnePage = bytes <= kSpiPageSize && addr % kSpiPageSize + bytes <= kSpiPageSize;
    return Result(spiOpen_ && inOnePage && spi_.Program(addr, buf, bytes));
}

std::int32_t BoardFlash::EraseSpiBlock(std::uint32_t addr) {
    return Result(spiOpen_ && spi_.EraseUnitContaining(addr, kSpiBlockSize));
}

std::int32_t BoardFlash::EraseSpiSector(std::uint32_t addr) {
    return Result(spiOpen_ && spi_.EraseUnitContaining(addr, kSpiSectorSize));
}

std::int32_t BoardFlash::CloseSpi() {
    if (!spiOpen_) {
        return kFail;
    }
    spiOpen_ = false;
    return kOk;
}

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero; taking off 399 makes it round down for negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01 the era is 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 - 719468 gives
    // 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool IsLeap(unsigned y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(unsigned y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

bool CalendarTimeToFileTime(const std::uint16_t time[8], std::uint8_t out[8]) {
    std::memset(out, 0, 8);
    // time[2], the day of the week, is not read, so a wrong one does no harm.
    const unsigned year = time[0], month = time[1], day = time[3];
    const unsigned hour = time[4], minute = time[5], second = time[6], millis = time[7];
    // The month is tested before DaysInMonth uses it as an index. Year 30827 is the last whole
    // year whose ticks fit a signed 64-bit value.
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59 || millis > 999) {
        return false;
    }
    constexpr std::int64_t kDaysFrom1601To1970 = 134774;
    constexpr std::int64_t kTicksPerSecond = 10'000'000;
    const std::int64_t days = DaysFromCivil(year, month, day) + kDaysFrom1601To1970;
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    // 1970-01-01 at midnight is 134774 days, or 11644473600 seconds, which makes
    // 116444736000000000 ticks.
    const auto ticks = static_cast<std::uint64_t>(seconds * kTicksPerSecond + millis * 10'000LL);
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<std::uint8_t>(ticks >> (8 * i));
    }
    return true;
}

}  // namespace veldmark::device

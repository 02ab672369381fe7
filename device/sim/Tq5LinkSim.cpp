// The simulated board access library: the C functions a program loads by name, each a call on
// the simulated bench (Simulator.h).
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "device/FlashGeometry.h"
#include "device/sim/Simulator.h"
#include "device/tq5link.h"
#include "platform/Paths.h"

namespace {

using veldmark::device::BoardFlash;
using veldmark::sim::BoardCall;
using veldmark::sim::SimTiming;

// Eight hex digits after "0x" make ten characters and a terminator, which fit the 16-byte buffer.
// PRIx32 keeps the format right wherever uint32_t is a different built-in type. 4096 gives
// 0x00001000.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIx32, value);
    return text;
}

// Starts with a space, as the other argument pieces do, so they join directly: a read of 16 words
// at 0x20000 has " addr=0x00020000 words=16" as its arguments.
std::string At(std::uint32_t addr) {
    return " addr=" + Hex(addr);
}

// The data a corrupted program call writes: with its worn cell; nothing for any other call.
std::optional<std::vector<std::uint8_t>> WithMiddleByteKept(const void* data, std::uint64_t bytes,
                                                            bool corrupt) {
    // An empty result makes the caller pass its own pointer on, so a null buffer or a zero length
    // still reaches the flash, whose answer stands. WithWornCell is never given either.
    if (!corrupt || data == nullptr || bytes == 0) {
        return std::nullopt;
    }
    return veldmark::device::WithWornCell(data, bytes);
}

}  // namespace

extern "C" {

// Enumerating, opening and closing bring no flash work of their own, so they call the simulator
// directly instead of handing OnBoard a piece of work.
int32_t TQ5LINK_CALL EnumAttachIPDev(int32_t table[256]) {
    return veldmark::sim::Enumerate(table);
}

int32_t TQ5LINK_CALL OpenIPDev(int32_t board, int32_t reserved) {
    return veldmark::sim::Open(board, reserved);
}

int32_t TQ5LINK_CALL CloseIPDev(int32_t h) {
    return veldmark::sim::Close(h);
}

int32_t TQ5LINK_CALL fmReadDataBuffer(int32_t h, void* buf, uint32_t addr, uint32_t words) {
    // The work holds references to this call's parameters, so it may run only while this function
    // has not returned.
    return veldmark::sim::OnBoard(h, "fmReadDataBuffer",
                                  At(addr) + " words=" + std::to_string(words),
                                  [&](BoardFlash& flash, const SimTiming& timing, bool) {
                                      // The flash takes words but the timing takes bytes. Widening
                                      // before the doubling matters: 0x80000000 words doubled in
                                      // 32 bits would wrap to 0 bytes.
                                      return BoardCall{flash.ReadNor(buf, addr, words),
                                                       timing.NorReadUs(uint64_t{words} * 2)};
                                  });
}

int32_t TQ5LINK_CALL fmWriteDataBuffer(int32_t h, const void* buf, uint32_t addr, uint32_t words) {
    return veldmark::sim::OnBoard(
        h, "fmWriteDataBuffer", At(addr) + " words=" + std::to_string(words),
        [&](BoardFlash& flash, const SimTiming& timing, bool corrupt) {
            // Widened first for the same reason as in the read: a large word count must not wrap
            // when turned into bytes.
            const uint64_t bytes = uint64_t{words} * veldmark::device::kNorWordSize;
            // Named so that the replacement bytes live until WriteNor has used them. The caller's
            // buffer is const and stays as it was.
            const auto kept = WithMiddleByteKept(buf, bytes, corrupt);
            // The length stays in words whichever buffer is used. The result is WriteNor's own, so
            // a corrupted write that succeeds still reports success, and the damage shows only
            // when the flash is read back.
            return BoardCall{flash.WriteNor(kept ? kept->data() : buf, addr, words),
                             timing.NorProgramUs(bytes)};
        });
}

int32_t TQ5LINK_CALL fmSectorErase(int32_t h, uint32_t addr) {
    return veldmark::sim::OnBoard(
        h, "fmSectorErase", At(addr), [&](BoardFlash& flash, const SimTiming& timing, bool) {
            // An erase takes one fixed time, whichever sector addr names.
            return BoardCall{flash.EraseNorSector(addr), timing.norSectorEraseUs};
        });
}

int32_t TQ5LINK_CALL fmWriteProgram(int32_t h, const char* path) {
    return veldmark::sim::OnBoard(
        h, "fmWriteProgram",
        std::string(" path=") + (path ? veldmark::platform::Utf8FromSystemNarrow(path) : "null"),
        [&](BoardFlash& flash, const SimTiming& timing, bool corrupt) {
            // Gives BoardCall's defaults, -1 and no device time. It comes before the conversion
            // below because that needs a real string; the log arguments above guard against null
            // for themselves.
            if (path == nullptr || *path == '\0') {
                return BoardCall{};
            }
            // The path comes in the system's narrow encoding, as the library's callers pass it.
            const auto file =
                veldmark::platform::PathFromUtf8(veldmark::platform::Utf8FromSystemNarrow(path));
            std::error_code error;
            // The error_code form reports a missing file instead of throwing out of a C function.
            // On failure size holds no usable length, so both uses below test error first.
            const auto size = std::filesystem::file_size(file, error);
            // Called even when the size could not be had, so the result for a file that cannot be
            // read is WriteProgram's.
            const int32_t result = flash.WriteProgram(
                file, corrupt && !error ? std::optional(veldmark::device::WornCellOffset(size))
                                        : std::nullopt);
            return BoardCall{result, error ? 0 : timing.NorProgramUs(size)};
        });
}

int32_t TQ5LINK_CALL SPIFLASH_open(int32_t h) {
    // Only the result is filled in, so opening the SPI flash takes no device time; closing it
    // works likewise.
    return veldmark::sim::OnBoard(
        h, "SPIFLASH_open", "",
        [](BoardFlash& flash, const SimTiming&, bool) { return BoardCall{flash.OpenSpi()}; });
}

int32_t TQ5LINK_CALL SPIFLASH_read_data(int32_t h, uint32_t addr, void* buf, uint32_t bytes) {
    return veldmark::sim::OnBoard(
        h, "SPIFLASH_read_data", At(addr) + " bytes=" + std::to_string(bytes),
        [&](BoardFlash& flash, const SimTiming& timing, bool) {
            // SPI lengths are already bytes, so nothing is doubled here.
            return BoardCall{flash.ReadSpi(addr, buf, bytes), timing.SpiReadUs(bytes)};
        });
}

int32_t TQ5LINK_CALL SPIFLASH_page_program(int32_t h, uint32_t addr, const void* buf,
                                           uint32_t bytes) {
    return veldmark::sim::OnBoard(
        h, "SPIFLASH_page_program", At(addr) + " bytes=" + std::to_string(bytes),
        [&](BoardFlash& flash, const SimTiming& timing, bool corrupt) {
            const auto kept = WithMiddleByteKept(buf, bytes, corrupt);
            // Programming a page takes one fixed time however few bytes are sent: 16 bytes cost as
            // much as 200.
            return BoardCall{flash.ProgramSpiPage(addr, kept ? kept->data() : buf, bytes),
                             timing.spiPageProgramUs};
        });
}

int32_t TQ5LINK_CALL SPIFLASH_block_erase(int32_t h, uint32_t addr) {
    return veldmark::sim::OnBoard(
        h, "SPIFLASH_block_erase", At(addr), [&](BoardFlash& flash, const SimTiming& timing, bool) {
            return BoardCall{flash.EraseSpiBlock(addr), timing.spiBlockEraseUs};
        });
}

int32_t TQ5LINK_CALL SPIFLASH_sector_erase(int32_t h, uint32_t addr) {
    return veldmark::sim::OnBoard(
        h, "SPIFLASH_sector_erase", At(addr),
        [&](BoardFlash& flash, const SimTiming& timing, bool) {
            return BoardCall{flash.EraseSpiSector(addr), timing.spiSectorEraseUs};
        });
}

int32_t TQ5LINK_CALL SPIFLASH_close(int32_t h) {
    return veldmark::sim::OnBoard(
        h, "SPIFLASH_close", "",
        [](BoardFlash& flash, const SimTiming&, bool) { return BoardCall{flash.CloseSpi()}; });
}

int32_t TQ5LINK_CALL IPTimeToFileTime(const uint16_t time[8], uint8_t out[8]) {
    // There is no handle and so no board to work on, which is why this does not go through
    // OnBoard.
    return veldmark::sim::TimeToFileTime(time, out);
}

}  // extern "C"

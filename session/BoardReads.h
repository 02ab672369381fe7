// Reading a board without writing to it: the identity record at its places, a whole chip, and
// the slots' images compared with what the NOR flash holds. Each works on the open board of the
// context, shows its texts on the context's display and closes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "flash/WorkBuffer.h"
#include "job/JobContext.h"
#include "session/ExecuteCommand.h"

namespace veldmark {

// One place of the identity record and what it holds there.
struct IdentityCopy {
    const char* place;  // "SPI", "NOR (Linux)" or "NOR (legacy)"
    bool inNor = false;
    std::uint32_t address = 0;
    bool read = false;  // false after the read's message box
    SystemDataRecord record{};
};

// The record at SPI 0xFC00 (the board's own), NOR 0x17FFC00 and NOR 0xC00, in that order.
std::array<IdentityCopy, 3> ReadIdentityCopies(JobContext& context);
// The board's own record alone, at SPI 0xFC00.
IdentityCopy ReadBoardIdentity(JobContext& context);
// The same, kept as the context's identity record with the outcome completed (what a station asks
// of a board before it decides to write it). False after the read's message box.
bool TakeBoardIdentity(JobContext& context);

enum class FlashChip { Nor, Spi };

// The size of the chip in bytes.
std::uint32_t ChipSize(FlashChip chip);

// length bytes of the chip from address from (within the chip), 64 KiB per device call, the bar
// moving with each call; null after the message box of a call that failed (label names what is
// read in that message). Any byte can start or end the range, also in the NOR flash, which is
// read by 16-bit words.
WorkBuffer ReadChipRange(JobContext& context, FlashChip chip, std::uint32_t from,
                         std::uint32_t length, const std::string& label);

// length bytes of the NOR flash from address (even) into out, 64 KiB per call with a status
// text each; kStepDone, or kStepFailedAndShown after the read's message box.
StepStatus ReadNorRange(JobContext& context, const std::string& label, std::uint32_t address,
                        std::uint32_t length, std::uint8_t* out);

// What a verify found: whether every ticked slot was compared, and the first address where the
// NOR flash differs from a slot's file.
struct VerifyResult {
    bool compared = false;  // false after a message box (a check or a read that failed)
    int slot = -1;          // the slot of the first difference
    std::optional<std::uint32_t> firstDifference;
};

// Whether the NOR flash holds each image of a prepared job (its snapshots) where the job writes
// it: the outcome completed once every slot was compared, its first difference set where one
// differs. False after the message box of a read that failed.
bool CompareWithImages(JobContext& context, const FlashJob& job);

// For each ticked slot of the request, in slot order: the image job's address and file checks,
// then the slot's range read back and compared with its file. Stops at the first difference.
VerifyResult VerifySlots(JobContext& context, const ExecuteRequest& request);

}  // namespace veldmark

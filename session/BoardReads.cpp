/*
 * Reads a board's SPI and NOR flash into memory and compares NOR ranges with images. SPI reads go
 * through ReadSpiRange, which opens and closes its own bracket, and NOR reads go through
 * ReadNorRange; both show their own message box, so a caller that sees a failure only has to
 * return. The identity functions and ReadChipRange build on these two, while the two comparisons
 * use the NOR one alone. The device handle in the context must already be open, since the SPI
 * calls take it as it stands.
 */
#include "session/BoardReads.h"

#include <algorithm>
#include <cstring>

#include "device/BoardLayout.h"
#include "device/FlashGeometry.h"
#include "flash/NorImageWriter.h"
#include "flash/ReadBack.h"
#include "flash/SpiBootWriter.h"
#include "flash/SpiBracket.h"
#include "job/InputValidation.h"
#include "job/Progress.h"

namespace veldmark {

namespace {

constexpr std::uint32_t kReadChunk = device::kNorProgramChunk;  // 64 KiB, as the writers use

// Fills out with length bytes, or shows one message and gives false. out may be partly filled by
// then, so its content counts only when the result is true.
bool ReadSpiRange(JobContext& context, const std::string& label, std::uint32_t address,
                  std::uint32_t length, std::uint8_t* out, bool showProgress) {
    JobDisplay& display = context.display;
    SpiBracket spi(context);
    if (!spi.Open()) {
        ShowError(display, ids::kSpiOpenFailed, label);
        return false;
    }
    // The last call asks only for what is left, so nothing is written past out + length.
    for (std::uint32_t done = 0; done < length; done += device::kSpiMaxReadChunk) {
        const std::uint32_t n = std::min(device::kSpiMaxReadChunk, length - done);
        if (context.device.SPIFLASH_read_data(context.job.deviceHandle, address + done, out + done,
                                              n) != 0) {
            ShowError(display, ids::kSpiReadFailed, label);
            return false;
        }
        if (showProgress) {
            // Widened to 64 bits before the multiplication, because a large byte count times
            // kProgressFull could wrap in 32 bits. Dividing by length is fine here: the loop body
            // never runs with a length of zero.
            display.SetProgressPosition(
                static_cast<int>(std::uint64_t{done + n} * kProgressFull / length));
        }
    }
    // A bracket that does not close fails the whole read, even though every byte has already
    // arrived in out.
    if (spi.Close() != 0) {
        ShowError(display, ids::kSpiCloseFailed, label);
        return false;
    }
    return true;
}

}  // namespace

std::uint32_t ChipSize(FlashChip chip) {
    return chip == FlashChip::Nor ? device::kNorSize : device::kSpiSize;
}

// A copy that cannot be read does not stop the others: each keeps its own read flag, and its
// record means something only where that flag is true. Up to three message boxes can therefore
// appear in one call.
std::array<IdentityCopy, 3> ReadIdentityCopies(JobContext& context) {
    std::array<IdentityCopy, 3> copies = {{
        {"SPI", false, layout::kSpiSystemDataAddress},
        {"NOR (Linux)", true, layout::kLinuxSystemDataAddress},
        {"NOR (legacy)", true, layout::kLegacySystemDataAddress},
    }};
    context.display.SetStatusText(res::Format(ids::kStatusSpiRead));
    for (IdentityCopy& copy : copies) {
        copy.read = copy.inNor ? ReadNorRange(context, kIdentityCaptureLabel, copy.address,
                                              layout::kSystemDataSize, copy.record.data()) == 0
                               : ReadSpiRange(context, kIdentityCaptureLabel, copy.address,
                                              layout::kSystemDataSize, copy.record.data(), false);
    }
    return copies;
}

IdentityCopy ReadBoardIdentity(JobContext& context) {
    IdentityCopy copy{"SPI", false, layout::kSpiSystemDataAddress};
    context.display.SetStatusText(res::Format(ids::kStatusSpiRead));
    copy.read = ReadSpiRange(context, kIdentityCaptureLabel, copy.address, layout::kSystemDataSize,
                             copy.record.data(), false);
    return copy;
}

// When the read fails, the context's identity record and outcome stay as they were.
bool TakeBoardIdentity(JobContext& context) {
    const IdentityCopy copy = ReadBoardIdentity(context);
    if (copy.read) {
        context.systemData = copy.record;
        context.outcome.completed = true;
    }
    return copy.read;
}

// Stops at the first chunk that fails. With length 0x18000 at 0x20000 it reads 0x10000 bytes from
// 0x20000, then 0x8000 from 0x30000; whole chunks are an even size, so an even start address stays
// even.
StepStatus ReadNorRange(JobContext& context, const std::string& label, std::uint32_t address,
                        std::uint32_t length, std::uint8_t* out) {
    for (std::uint32_t done = 0; done < length; done += kReadChunk) {
        context.display.SetStatusText(res::Format(ids::kStatusFlashRead, label, address + done));
        if (!ReadNor(context, address + done, out + done, std::min(kReadChunk, length - done))) {
            ShowError(context.display, ids::kFlashReadFailed, label);
            return kStepFailedAndShown;
        }
    }
    return kStepDone;
}

// For NOR the buffer can be up to two bytes longer than the range asked for, so a caller must use
// its own length and not the buffer's size. Example: from 0x101 with length 4 gives start 0x100,
// end 0x106 and size 6; the wanted bytes then move down by one.
WorkBuffer ReadChipRange(JobContext& context, FlashChip chip, std::uint32_t from,
                         std::uint32_t length, const std::string& label) {
    const bool nor = chip == FlashChip::Nor;
    // The NOR words that hold the range are read, then the range is taken from them.
    const std::uint32_t start = nor ? from - from % device::kNorWordSize : from;
    // The sum is made in 64 bits so that it cannot wrap before it is rounded up to a whole word.
    const std::uint32_t end = nor ? static_cast<std::uint32_t>(
                                        RoundUp(std::uint64_t{from} + length, device::kNorWordSize))
                                  : from + length;
    const std::uint32_t size = end - start;
    WorkBuffer buffer = AllocateWorkBuffer(size, device::kErasedByte);
    if (!buffer) {
        ShowError(context.display, ids::kWorkMemoryFailed, label);
        return buffer;
    }
    if (!nor) {
        context.display.SetStatusText(res::Format(ids::kStatusSpiRead));
        // The explicit move is needed: a buffer named inside a conditional expression is not moved
        // on return by itself.
        return ReadSpiRange(context, label, start, size, buffer.get(), true) ? std::move(buffer)
                                                                             : WorkBuffer{};
    }
    // Each call gets at most one chunk, so ReadNorRange makes a single device read and the bar can
    // move between calls.
    for (std::uint32_t done = 0; done < size; done += kReadChunk) {
        const std::uint32_t piece = std::min(kReadChunk, size - done);
        if (ReadNorRange(context, label, start + done, piece, buffer.get() + done) != 0) {
            return WorkBuffer{};
        }
        context.display.SetProgressPosition(
            static_cast<int>(std::uint64_t{done + piece} * kProgressFull / size));
    }
    // Drops the leading byte that was read only to start on a word. Source and destination
    // overlap, hence memmove and not memcpy.
    if (from != start) {
        std::memmove(buffer.get(), buffer.get() + (from - start), length);
    }
    return buffer;
}

// Slots that are not enabled or have no image bytes are passed over. A difference still counts as
// a completed comparison, so the return value says only whether the reading worked; the answer is
// in the outcome's firstDifference, which is left untouched when everything matches.
bool CompareWithImages(JobContext& context, const FlashJob& job) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const auto& snapshot = job.slotSnapshots[slot];
        if (!job.slotEnabled[slot] || !snapshot || !snapshot->bytes) {
            continue;
        }
        const std::uint32_t address = job.slotAddress[slot];
        const WorkBuffer flash = AllocateWorkBuffer(snapshot->length, device::kErasedByte);
        if (!flash) {
            ShowError(context.display, ids::kWorkMemoryFailed, kImageSlots[slot].messageLabel);
            return false;
        }
        if (ReadNorRange(context, kImageSlots[slot].messageLabel, address, snapshot->length,
                         flash.get()) != kStepDone) {
            return false;
        }
        const std::uint8_t* image = snapshot->bytes.get();
        // Only the image's end is given, so the flash buffer must hold at least as many bytes; it
        // was allocated with the same length.
        const auto [imageAt, flashAt] = std::mismatch(image, image + snapshot->length, flash.get());
        if (imageAt != image + snapshot->length) {
            // The offset in the image becomes a flash address: a slot at 0x40000 that differs at
            // byte 0x12 gives 0x40012.
            context.outcome.firstDifference = address + static_cast<std::uint32_t>(imageAt - image);
            break;
        }
    }
    context.outcome.completed = true;
    return true;
}

// Each early return before a comparison leaves compared false, which tells a failure from a
// difference. A slot's address and file are checked only when its turn comes, so a bad later slot
// goes unnoticed if an earlier one fails or differs.
VerifyResult VerifySlots(JobContext& context, const ExecuteRequest& request) {
    VerifyResult result;
    JobDisplay& display = context.display;
    if (std::none_of(request.options.slotEnabled.begin(), request.options.slotEnabled.end(),
                     [](bool enabled) { return enabled; })) {
        ShowError(display, ids::kNoTaskSelected);
        return result;
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!request.options.slotEnabled[slot]) {
            continue;
        }
        const std::string label = kImageSlots[slot].messageLabel;
        const auto parsed = ParseSlotAddress(request.addressTexts[slot]);
        if (!parsed) {
            ShowErrorWithReason(display, parsed.reason(), ids::kInvalidAddress, label);
            return result;
        }
        const std::uint32_t address = *parsed;
        const std::string& path = request.fileTexts[slot];
        // Needs the parsed address as well as the path, so the address text has to be accepted
        // first.
        const auto size = CheckImageFile(path, address);
        if (!size) {
            ShowErrorWithReason(display, size.reason(), ids::kInvalidFileName, label);
            return result;
        }
        const std::uint32_t length = *size;
        const WorkBuffer file = AllocateWorkBuffer(length, device::kErasedByte);
        const WorkBuffer flash = AllocateWorkBuffer(length, device::kErasedByte);
        if (!file || !flash) {
            ShowError(display, ids::kWorkMemoryFailed, label);
            return result;
        }
        display.SetStatusText(res::Format(ids::kStatusFileRead, label, address));
        if (ReadWholeFile(path, file.get(), static_cast<std::int32_t>(length)) != 0) {
            ShowError(display, ids::kImageReadFailed, label);
            return result;
        }
        if (ReadNorRange(context, label, address, length, flash.get()) != 0) {
            return result;
        }
        const auto [fileAt, flashAt] = std::mismatch(file.get(), file.get() + length, flash.get());
        if (fileAt != file.get() + length) {
            // Set although later slots were not read: the first difference already settles the
            // result.
            result.compared = true;
            result.slot = slot;
            result.firstDifference = address + static_cast<std::uint32_t>(fileAt - file.get());
            return result;
        }
    }
    // Reached only when each ticked slot matched, with slot still -1 and firstDifference empty.
    result.compared = true;
    return result;
}

}  // namespace veldmark

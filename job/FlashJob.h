// The job state: filled by the option handlers and the execute command, read by the worker.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "device/DeviceLibrary.h"
#include "device/FlashGeometry.h"
#include "job/ImageSlot.h"

namespace veldmark {

inline constexpr std::uint32_t kPartitionUnknown = 0xFFFFFFFF;

// A slot's file read once for the jobs of several boards, so that they share one copy of it.
struct ImageSnapshot {
    std::string path;
    std::uint32_t length = 0;  // the file's bytes; erased bytes pad them to whole program pieces
    std::shared_ptr<const std::uint8_t[]> bytes;
    // Of the file's bytes, when the job's record is kept: taken on another thread while the
    // boards are written, and waited for only by the record.
    std::shared_future<std::string> sha256;
    // Where the bytes are shared read-only with the boards' worker processes, when they are:
    // what a worker opens them by, and how many there are (the padded length).
    std::string sharedHandle;
    std::size_t sharedSize = 0;
};

struct FlashJob {
    bool legacySdkMode = false;
    bool chipErase = false;
    bool writeSystemData = false;
    // Options beyond the window's template, off unless the operator turns them on: every range
    // read back after it is programmed; device calls that would change nothing left out.
    bool verifyAfterWrite = false;
    bool skipUnchanged = false;
    // Chip erase with skipUnchanged: the sectors it left as they were, as they already held a
    // slot's final bytes.
    std::bitset<device::kNorSectorCount> keptSectors;
    std::array<bool, kSlotCount> slotEnabled{};
    std::array<std::string, kSlotCount> slotFile;
    std::array<std::uint32_t, kSlotCount> slotAddress{};
    std::array<std::uint32_t, kSlotCount> slotSize{};
    std::array<std::uint32_t, kSlotCount> slotEnd{};
    // The ticked slots' files as read before several boards' jobs; none: each job reads its own.
    std::array<std::shared_ptr<const ImageSnapshot>, kSlotCount> slotSnapshots{};
    std::string romPath;
    std::string sysPath;
    std::int32_t sysFileSize = 0;
    std::uint32_t sysPartitionStart = kPartitionUnknown;
    std::uint32_t sysBlockSize = kPartitionUnknown;
    std::uint32_t sysSectorSize = kPartitionUnknown;
    device::DeviceHandle deviceHandle = 0;  // only a value above 0 is an open board
    std::int32_t progressTotal = 0;
    std::int32_t progressCount = 0;
};

}  // namespace veldmark

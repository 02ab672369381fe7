// The simulated bench behind the access library's C interface (Tq5LinkSim.cpp exports it):
// boards are folders of raw flash images, with injected failures, a call log and optional
// datasheet timing. One simulator per process, as the library has one state per process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "device/FlashGeometry.h"
#include "device/sim/BoardFiles.h"
#include "device/sim/SimTiming.h"

namespace veldmark::sim {

// What one call did on the board: its result, and the device time it takes when it succeeds.
struct BoardCall {
    std::int32_t result = -1;
    std::uint64_t deviceUs = 0;
};

// A call's work on its board's flash, given the bench's timing and whether the fault plan makes
// this call corrupt what it writes.
using BoardWork =
    std::function<BoardCall(device::BoardFlash& flash, const SimTiming& timing, bool corrupt)>;

std::int32_t Enumerate(std::int32_t table[device::kMaxBoards]);
std::int32_t Open(std::int32_t number, std::int32_t reserved);
std::int32_t Close(std::int32_t h);
std::int32_t TimeToFileTime(const std::uint16_t time[8], std::uint8_t out[8]);
// A call on the open board h: refused, logged, failed or unplugged as the fault plan says, else
// work done, taking its device time when the bench has timing.
std::int32_t OnBoard(std::int32_t h, const char* operation, const std::string& arguments,
                     const BoardWork& work);

}  // namespace veldmark::sim

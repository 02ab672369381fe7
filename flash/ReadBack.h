// Reading back what the job programs: verify after write compares a range just programmed with
// what was meant to be there; skipUnchanged reads a sector before deciding to write it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "job/JobContext.h"

namespace veldmark {

// length bytes of the NOR flash from address (even) into out, in pieces of up to 64 KiB, an odd
// last piece read as whole words; false when a read fails. Shows nothing.
bool ReadNor(JobContext& context, std::uint32_t address, std::uint8_t* out, std::uint32_t length);

// Whether the NOR flash holds expected at [address, address + length) (address even), read in
// pieces of up to 64 KiB. On a difference the first differing address goes to the job's
// outcome; a read that fails counts as a difference at no known address. Shows nothing.
bool NorHolds(JobContext& context, std::uint32_t address, const std::uint8_t* expected,
              std::uint32_t length);

// The same for the SPI flash; its bracket must be open.
bool SpiHolds(JobContext& context, std::uint32_t address, const std::uint8_t* expected,
              std::uint32_t length);

// Whether every byte is an erased one (0xFF).
bool IsBlank(const std::uint8_t* bytes, std::size_t length);

}  // namespace veldmark

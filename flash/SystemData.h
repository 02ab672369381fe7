// The board's 256-byte identity record: the validity tests of its serial number and MAC address,
// and its writing into the NOR flash.
#pragma once

#include <cstdint>
#include <string>

#include "job/JobContext.h"

namespace veldmark {

// The completion text's warnings, spelt as operators and their scripts have always read them.
inline constexpr const char* kInvalidSerialWarning = " WARNNING-Invald-Seral ";
inline constexpr const char* kInvalidMacWarning = " WARNNING-Invald-MAC ";

// 0 when the record's serial number is valid, -1 when its eight bytes are all 0xFF (erased) or
// all 0x00 (cleared).
std::int32_t CheckSerialNumber(const std::uint8_t* record);

// 0 when the record's MAC address is valid, -1 when it is all 0xFF, all 0x00 or a group
// (multicast) address.
std::int32_t CheckMacAddress(const std::uint8_t* record);

// Writes the job's captured record into the NOR sector at sectorBase, at recordOffset, by a
// read-modify-write of the whole 128 KiB sector: every other byte of the sector is written back
// as it was read. kStepDone, or kStepFailedAndShown after its message box.
StepStatus UpdateSystemDataSector(JobContext& context, const std::string& label,
                                  std::uint32_t sectorBase, std::uint32_t recordOffset);
// The record's place for the Linux layout (0x17FFC00) and for the legacy layout (0xC00).
StepStatus UpdateSystemDataLinux(JobContext& context, const std::string& label);
StepStatus UpdateSystemDataLegacy(JobContext& context, const std::string& label);

}  // namespace veldmark

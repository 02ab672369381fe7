// A new pool checked on its own, before the store compares it with the others: its name, and
// that every identity it would issue passes the job's own tests.
#pragma once

#include "platform/Result.h"
#include "store/Pool.h"

namespace veldmark {

// Refused, with why, when the name is not letters, digits, '.', '_' and '-' (64 at most); when
// the format is not one integer's (or makes one serial number of every number), or a serial
// number it makes over the range is not exactly 8 bytes, or fails the job's serial test (all
// 0xFF or all 0x00); when the MAC range runs backwards (past ff:ff:ff:ff:ff:ff), holds a group
// (multicast) address, or all 0x00 or all 0xFF.
Result<void> CheckPool(const store::PoolSpec& pool);

}  // namespace veldmark

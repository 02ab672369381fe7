// Times as the record store keeps them (2026-12-16T12:00:00.123Z, in UTC, which sort as text),
// and as a person gives them to history's --since and --until.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/Result.h"
#include "platform/UtcTime.h"

namespace veldmark::store {

using platform::NowUtc;

using UtcMilliseconds = std::chrono::sys_time<std::chrono::milliseconds>;

// A UTC time written 2026-12-16, 2026-12-16T12:00, 2026-12-16 12:00:00 or as the store keeps it,
// 'Z' or none at its end; what is none of these is refused with why.
Result<UtcMilliseconds> ParseUtcTime(std::string_view text);
// The same in the store's own form.
Result<std::string> StoreTime(std::string_view text);
// The same as an end that is not included: a date alone names the whole of that day, so its end
// is the next day's start.
Result<std::string> StoreTimeUntil(std::string_view text);

}  // namespace veldmark::store

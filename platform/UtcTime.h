// Times as text, in UTC: the one writer of the forms the record store, the job record and the
// bench tool's listings use.
#pragma once

#include <chrono>
#include <string>

namespace veldmark::platform {

struct UtcStyle {
    bool milliseconds;
    char separator;  // between the date and the time
    bool zone;       // a 'Z' at the end
};
// 2026-12-16T12:00:00.123Z: the record store's times, which sort as text.
inline constexpr UtcStyle kStoreTime{true, 'T', true};
// 2026-12-16T12:00:00Z: the job record's.
inline constexpr UtcStyle kRecordTime{false, 'T', true};
// 2026-12-16 12:00:00: for a person to read.
inline constexpr UtcStyle kReadableTime{false, ' ', false};

// when, to the millisecond: a time point of milliseconds reaches back to the year 1601 of
// Windows file times, where the system clock's own (nanoseconds here) would overflow.
std::string UtcText(std::chrono::sys_time<std::chrono::milliseconds> when, UtcStyle style);

// Now, as the record store keeps times.
std::string NowUtc();

}  // namespace veldmark::platform

/*
 * Parses a UTC time strictly, left to right with one cursor, and writes it back in the store's
 * fixed form so that times can be compared as text. The two converters both go through
 * ParseUtcTime and pass its refusal on unchanged.
 */
#include "store/StoreTime.h"

#include <chrono>

namespace veldmark::store {

Result<UtcMilliseconds> ParseUtcTime(std::string_view text) {
    // Reads "DD" digits at the cursor into value, and the separator after them.
    std::size_t at = 0;
    // Takes exactly the given number of digits, so "2026-1-16" is refused. The cursor moves only
    // on success.
    const auto number = [&](std::size_t digits, int& value) {
        if (at + digits > text.size()) {
            return false;
        }
        value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            const char c = text[at + i];
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        at += digits;
        return true;
    };
    // Steps over one character if it is among those allowed; otherwise the cursor stays, and the
    // caller decides whether that matters.
    const auto next = [&](std::string_view allowed) {
        if (at < text.size() && allowed.find(text[at]) != std::string_view::npos) {
            ++at;
            return true;
        }
        return false;
    };
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
    bool read = number(4, year) && next("-") && number(2, month) && next("-") && number(2, day);
    // Each further part is optional, but once its separator is read its digits must follow. A
    // wrong separator is not an error here: "2026-12-16x" leaves the cursor at 10 of 11
    // characters, and the length check below refuses it.
    if (read && next("T ")) {
        read = number(2, hours) && next(":") && number(2, minutes);
        if (read && next(":")) {
            read = number(2, seconds);
            if (read && next(".")) {
                read = number(3, milliseconds);
            }
        }
    }
    if (read) {
        next("Z");
    }
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    // date.ok() refuses days the calendar lacks, such as 30 February. Second 60 is let through, so
    // 23:59:60 becomes midnight of the next day.
    if (!read || at != text.size() || !date.ok() || hours > 23 || minutes > 59 || seconds > 60) {
        std::string why(1, '\'');
        why.append(text);
        why += "' is not a UTC time such as 2026-12-16, 2026-12-16T08:00 or 2026-12-16T08:00:00Z";
        return Failure{why};
    }
    // A leap second is taken as the second after it, as the system clock counts.
    return std::chrono::sys_days{date} + std::chrono::hours{hours} + std::chrono::minutes{minutes} +
           std::chrono::seconds{seconds} + std::chrono::milliseconds{milliseconds};
}

Result<std::string> StoreTime(std::string_view text) {
    const auto time = ParseUtcTime(text);
    if (!time) {
        return time.failure();
    }
    return platform::UtcText(*time, platform::kStoreTime);
}

// Ten characters that parsed can only be a date alone: "2026-12-16" gives the start of 2026-12-17,
// while "2026-12-16T08:00" stays as it is.
Result<std::string> StoreTimeUntil(std::string_view text) {
    const auto time = ParseUtcTime(text);
    if (!time) {
        return time.failure();
    }
    // A date alone: the whole of that day.
    return platform::UtcText(text.size() == 10 ? *time + std::chrono::days{1} : *time,
                             platform::kStoreTime);
}

}  // namespace veldmark::store

#include "platform/UtcTime.h"

#include <cstdio>

namespace veldmark::platform {

std::string UtcText(std::chrono::sys_time<std::chrono::milliseconds> when, UtcStyle style) {
    using namespace std::chrono;
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss time{when - day};
    char text[48];
    int length = std::snprintf(
        text, sizeof text, "%04d-%02u-%02u%c%02d:%02d:%02d", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), style.separator,
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()));
    if (style.milliseconds) {
        length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                                ".%03d", static_cast<int>(time.subseconds().count()));
    }
    std::string result(text, static_cast<std::size_t>(length));
    if (style.zone) {
        result += 'Z';
    }
    return result;
}

std::string NowUtc() {
    return UtcText(std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()),
                   kStoreTime);
}

}  // namespace veldmark::platform

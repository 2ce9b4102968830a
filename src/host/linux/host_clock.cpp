#include "host/linux/host_clock.hpp"

#include <algorithm>

namespace brenk::platform::host {

namespace {

timespec realtimeNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

}  // namespace

FixedClock breakDown(const timespec& instant) {
    std::tm tm{};
    const std::time_t seconds = instant.tv_sec;
    localtime_r(&seconds, &tm);
    FixedClock c;
    const int year = tm.tm_year + 1900;
    if (year < 1980) {
        c.date = DosDate{1980, 1, 1, 2};  // a Tuesday
        c.time = DosTime{0, 0, 0, 0};
        return c;
    }
    if (year > 2099) {
        c.date = DosDate{2099, 12, 31, 4};  // a Thursday
        c.time = DosTime{23, 59, 59, 99};
        return c;
    }
    c.date.year = static_cast<std::uint16_t>(year);
    c.date.month = static_cast<std::uint8_t>(tm.tm_mon + 1);
    c.date.day = static_cast<std::uint8_t>(tm.tm_mday);
    c.date.dayOfWeek = static_cast<std::uint8_t>(tm.tm_wday);
    c.time.hour = static_cast<std::uint8_t>(tm.tm_hour);
    c.time.minute = static_cast<std::uint8_t>(tm.tm_min);
    // A leap second (60) is read as the last second of its minute.
    c.time.second = static_cast<std::uint8_t>(std::min(tm.tm_sec, 59));
    c.time.hundredths = static_cast<std::uint8_t>(instant.tv_nsec / 10'000'000);
    return c;
}

HostClock::HostClock() : now_(realtimeNow) {}

HostClock::HostClock(std::optional<FixedClock> fixed) : fixed_(fixed), now_(realtimeNow) {}

HostClock::HostClock(std::function<timespec()> now) : now_(std::move(now)) {}

DosDate HostClock::getDate() {
    return fixed_ ? fixed_->date : breakDown(now_()).date;
}

DosTime HostClock::getTime() {
    return fixed_ ? fixed_->time : breakDown(now_()).time;
}

}  // namespace brenk::platform::host

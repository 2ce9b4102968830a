/*
 * Builds the date and the time of day as fixed-width text, written digit by digit straight into
 * the bytes of a temporary in the string space. Both functions reserve the temporary, read the
 * clock once and fill every byte before they return the handle.
 */
#include "values/date_time.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

namespace brenk::values {
namespace {

// Keeps the last two decimal digits, so 7 gives "07" and 123 gives "23"; out must reach at least
// to at + 1.
void putTwoDigits(std::span<std::uint8_t> out, std::size_t at, unsigned value) {
    out[at] = static_cast<std::uint8_t>('0' + (value / 10) % 10);
    out[at + 1] = static_cast<std::uint8_t>('0' + value % 10);
}

}  // namespace

ByteString dateText(StringSpace& space, platform::ClockService& clock) {
    std::span<std::uint8_t> out;
    const ByteString text = space.makeTemporary(10, out);
    const platform::DosDate date = clock.getDate();
    putTwoDigits(out, 0, date.month);
    out[2] = '-';
    putTwoDigits(out, 3, date.day);
    out[5] = '-';
    const unsigned year = date.year % 10000u;
    putTwoDigits(out, 6, year / 100);
    putTwoDigits(out, 8, year % 100);
    return text;
}

ByteString timeText(StringSpace& space, platform::ClockService& clock) {
    std::span<std::uint8_t> out;
    const ByteString text = space.makeTemporary(8, out);
    const platform::DosTime time = clock.getTime();
    unsigned hour = std::min<unsigned>(time.hour, 23);
    unsigned minute = std::min<unsigned>(time.minute, 59);
    unsigned second = std::min<unsigned>(time.second, 59);
    const unsigned hundredths = std::min<unsigned>(time.hundredths, 99);
    if (hundredths >= 50) ++second;
    // The limits above keep second at 60 or less, so a test for equality is enough: 10:59:59.70
    // carries twice and gives 11:00:00.
    if (second == 60) {
        second = 0;
        ++minute;
    }
    if (minute == 60) {
        minute = 0;
        ++hour;  // not wrapped: 23:59:59.50 gives 24:00:00
    }
    putTwoDigits(out, 0, hour);
    out[2] = ':';
    putTwoDigits(out, 3, minute);
    out[5] = ':';
    putTwoDigits(out, 6, second);
    return text;
}

}  // namespace brenk::values

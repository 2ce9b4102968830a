// The date and the time of day as the page header prints them, read from the clock service at
// the moment of the call.
#pragma once

#include "platform/services.hpp"
#include "values/bytestring.hpp"
#include "values/string_space.hpp"

namespace brenk::values {

// A temporary of 10 bytes, MM-DD-YYYY. The temporary is made before the clock is read, so a
// full string space ("String formula too complex", "Out of string space") leaves the clock
// unread.
//
// The clock service of the PC delivers years 1980 to 2099 only. A host clock may deliver any
// year; it is written as its last four decimal digits (2150 -> "2150", 12345 -> "2345"), so the
// text keeps its width and always shows the real year within that range.
ByteString dateText(StringSpace& space, platform::ClockService& clock);

// A temporary of 8 bytes, HH:MM:SS, rounded to the nearest second (50 hundredths or more add a
// second, carrying into minutes and hours). The hour is not wrapped: from 23:59:59.50 to the
// next midnight the text is "24:00:00", and the date is not advanced. Fields a host clock
// delivers out of range are limited to the largest proper value before rounding (hour 23,
// minute 59, second 59, hundredths 99).
ByteString timeText(StringSpace& space, platform::ClockService& clock);

}  // namespace brenk::values

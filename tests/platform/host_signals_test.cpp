// The host's signals as the machine's interrupts, and the host clock's readings.
#include "host/linux/signals/host_signals.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <ctime>

#include "host/linux/host_clock.hpp"

namespace brenk::platform::host {
namespace {

TEST(HostSignals, InterruptIsTheBreakAndEndingSignalsThrowOnce) {
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    {
        HostSignals signals;
        int breaks = 0;
        int repaints = 0;
        signals.setBreakHandler([&] { ++breaks; });
        signals.setRepaintHook([&] { ++repaints; });

        signals.poll();  // nothing came: nothing happens
        EXPECT_EQ(breaks, 0);

        ::raise(SIGINT);
        signals.poll();
        EXPECT_EQ(breaks, 1);

        ::raise(SIGWINCH);
        signals.poll();
        EXPECT_EQ(repaints, 1);

        ::raise(SIGPIPE);  // ignored: the process goes on, a write reports EPIPE instead

        ::raise(SIGTERM);
        try {
            signals.poll();
            ADD_FAILURE() << "no EndAtOnce";
        } catch (const EndAtOnce& end) {
            EXPECT_EQ(end.signal, SIGTERM);
        }
        // The end is under way: dispatching again does not throw a second time.
        EXPECT_NO_THROW(signals.dispatch());
        EXPECT_EQ(breaks, 1);
    }
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);  // given back
}

TEST(HostClock, BreaksTheHostTimeDownWithHundredths) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    struct Case {
        std::time_t seconds;
        long nanoseconds;
        DosDate date;
        DosTime time;
    };
    // 541'587'907 s is 1987-03-01 09:05:07 UTC, a Sunday.
    // clang-format off
    const Case cases[] = {
        {541'587'907, 499'999'999, {1987, 3, 1, 0}, {9, 5, 7, 49}},
        {541'587'907, 500'000'000, {1987, 3, 1, 0}, {9, 5, 7, 50}},
        {946'684'799, 990'000'000, {1999, 12, 31, 5}, {23, 59, 59, 99}},
        {0, 0, {1980, 1, 1, 2}, {0, 0, 0, 0}},  // before 1980: the first day it can give
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        HostClock clock([&c] { return timespec{c.seconds, c.nanoseconds}; });
        const DosDate d = clock.getDate();
        const DosTime t = clock.getTime();
        EXPECT_EQ(d.year, c.date.year);
        EXPECT_EQ(d.month, c.date.month);
        EXPECT_EQ(d.day, c.date.day);
        EXPECT_EQ(d.dayOfWeek, c.date.dayOfWeek);
        EXPECT_EQ(t.hour, c.time.hour);
        EXPECT_EQ(t.minute, c.time.minute);
        EXPECT_EQ(t.second, c.time.second);
        EXPECT_EQ(t.hundredths, c.time.hundredths);
    }
    FixedClock fixed{{2004, 7, 9, 5}, {13, 14, 59, 99}};
    HostClock stopped(fixed);
    EXPECT_EQ(stopped.getDate().year, 2004);
    EXPECT_EQ(stopped.getTime().hundredths, 99);
}

}  // namespace
}  // namespace brenk::platform::host

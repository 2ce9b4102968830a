// The host printer's lane: a window into a port's buffer that the caller stores bytes in without
// a call. Every byte stored there must count exactly as a byte given to send() with a ready
// answer: the same bytes in the same order at the sink, the buffer going out at the same bytes,
// a failure reported at the same byte, the look for signals coming at the same bytes. Each
// check drives one printer byte by byte through send() with the lane kept closed, and another
// through the lane (and single sends), on sinks that behave alike, and compares them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "host/linux/printer/host_printer.hpp"
#include "support/scripted_printer_syscalls.hpp"
#include "support/temp_dir.hpp"

namespace brenk::platform::host {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kReady = 0x90;
constexpr std::uint8_t kOutOfPaper = 0x28;  // out of paper with the I/O error bit
constexpr std::uint8_t kDeviceFault = 0x08;
constexpr std::uint8_t kTimeOut = 0x01;
constexpr std::uint8_t kFailBits = PrinterStatus::kTimeOut | PrinterStatus::kIoError;
constexpr std::size_t kBuffer = HostPrinter::kBufferBytes;
constexpr std::uint8_t kNoSuchPort = 0xFE;

// Bytes of every value in a pattern that does not repeat with the buffer size.
Bytes pattern(std::size_t n, std::size_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = static_cast<std::uint8_t>((seed + i) * 151 + i / 253 + seed / 7);
    }
    return b;
}

std::uint32_t nextRandom(std::uint32_t& r) {
    r = r * 1664525u + 1013904223u;
    return r >> 8;
}

// A sink on the injectable host calls; the size of every write asked for is logged, so two
// printers' buffers can be seen to go out at the same bytes.
using Sink = brenk::test::ScriptedPrinterSyscalls;

std::array<PrinterSpec, 3> lpt1(std::string target) {
    return {PrinterSpec{PrinterSpec::Kind::File, std::move(target)}, PrinterSpec{}, PrinterSpec{}};
}

// The bytes the lane offers for `port` now; 0 when it is closed or open to another port.
std::size_t room(HostPrinter& p, std::uint8_t port) {
    const PrinterLane* lane = p.lane();
    if (lane == nullptr || lane->printer != port) return 0;
    return static_cast<std::size_t>(lane->end - lane->next);
}

// How bytes are handed to a printer.
enum class Route {
    // send() for every byte, each after a send to a port that does not exist, which settles and
    // closes the lane: every byte takes the path without the lane. What the others must match.
    Unarmed,
    OneByOne,     // send() for every byte (send() itself may use the lane)
    LaneFirst,    // as many as the lane offers, then one send(), and again
    LaneAndSend,  // small and large lane stores and single sends, mixed
    // Pieces of a report block's size into the lane, the lane renewed when one does not fit, and
    // single sends for a piece that does not fit even then (near the buffer's end).
    Blocks,
};

// The piece of Route::Blocks: a student block of the report.
constexpr std::size_t kBlockPiece = 112;

const char* name(Route r) {
    switch (r) {
        case Route::OneByOne:
            return "one by one";
        case Route::LaneFirst:
            return "lane first";
        case Route::LaneAndSend:
            return "lane and send";
        case Route::Blocks:
            return "blocks";
        default:
            return "unarmed";
    }
}

struct Outcome {
    std::size_t handed = 0;               // bytes handed over, the failing one included
    std::optional<std::size_t> failedAt;  // the byte whose answer had a failure bit
    std::uint8_t failure = 0;             // that answer
    std::size_t throughLane = 0;          // bytes stored in the lane
    std::vector<std::size_t> polls;       // bytes handed over before each look for signals
    std::vector<std::string> laneFaults;  // the lane found where it must not be
};

// Hands `bytes` to `port` by `route`, stopping after the first failing answer. `opened` tells
// whether the port's sink has been opened yet (the lane may be open only then).
Outcome feed(HostPrinter& p, std::uint8_t port, const Bytes& bytes, Route route, std::uint32_t seed,
             const std::function<bool()>& opened) {
    Outcome out;
    std::size_t i = 0;
    p.setPoll([&out, &i] { out.polls.push_back(i); });
    std::uint32_t r = seed;
    const auto laneCheck = [&] {
        const PrinterLane* lane = p.lane();
        if (lane == nullptr || lane->printer == PrinterLane::kNone) return;
        if (lane->printer != port) out.laneFaults.push_back("open to another port");
        if (!opened()) out.laneFaults.push_back("open before the sink was opened");
        if (lane->next > lane->end || lane->end - lane->next > static_cast<long>(kBuffer)) {
            out.laneFaults.push_back("more room than a buffer");
        }
    };
    const auto fail = [&out](std::size_t at, std::uint8_t status) {
        if ((status & kFailBits) == 0) return false;
        out.failedAt = at;
        out.failure = status;
        return true;
    };
    const auto sendOne = [&] {
        const std::uint8_t status = p.send(port, bytes[i]).value;
        const bool failed = fail(i, status);
        ++i;
        return failed;
    };
    const auto toLane = [&](std::size_t most) {
        PrinterLane* lane = p.lane();
        const std::size_t n = std::min({most, room(p, port), bytes.size() - i});
        std::memcpy(lane->next, bytes.data() + i, n);
        lane->next += n;
        i += n;
        out.throughLane += n;
    };

    while (i < bytes.size()) {
        laneCheck();
        const std::size_t open = room(p, port);
        bool failed = false;
        switch (route) {
            case Route::Unarmed:
                if (p.send(kNoSuchPort, 0).value != kTimeOut) {
                    out.laneFaults.push_back("a port that does not exist answered");
                }
                failed = sendOne();
                break;
            case Route::OneByOne:
                failed = sendOne();
                break;
            case Route::LaneFirst:
                if (open > 0) {
                    toLane(open);
                } else {
                    failed = sendOne();
                }
                break;
            case Route::Blocks:
                if (open < kBlockPiece) p.renewLane(port);
                laneCheck();
                if (room(p, port) >= kBlockPiece) {
                    toLane(kBlockPiece);
                } else {
                    for (std::size_t k = 0; k < kBlockPiece && i < bytes.size() && !failed; ++k)
                        failed = sendOne();
                }
                break;
            case Route::LaneAndSend: {
                const std::uint32_t pick = nextRandom(r) % 3;
                if (pick >= 1 && open > 0) {
                    static constexpr std::size_t kStores[] = {1, 2, 5, 17, 300, kBuffer};
                    toLane(kStores[nextRandom(r) % std::size(kStores)]);
                } else {
                    failed = sendOne();
                }
                break;
            }
        }
        if (failed) break;
    }
    laneCheck();
    out.handed = i;
    p.setPoll({});
    return out;
}

// ---------------------------------------------------------------- order, on a real file

struct Mix {
    Route route;
    std::uint32_t seed;
};

void PrintTo(const Mix& m, std::ostream* os) {
    *os << name(m.route) << " " << m.seed;
}

class LaneOrder : public testing::TestWithParam<Mix> {};

// Well past three buffers through the lane, single sends and runs: the file holds every byte
// once, in order, after the end of the run.
TEST_P(LaneOrder, EveryByteReachesTheFileOnceInOrder) {
    brenk::test::TempDir dir("brenk-lane");
    const fs::path out = dir.path() / "LPT1.PRN";
    const Bytes bytes = pattern(3 * kBuffer + 4321, GetParam().seed);
    {
        HostPrinter printer(lpt1(out.string()));
        EXPECT_EQ(printer.lane()->printer, PrinterLane::kNone);
        const Outcome o = feed(printer, 0, bytes, GetParam().route, GetParam().seed,
                               [&out] { return fs::exists(out); });
        EXPECT_EQ(o.failedAt, std::nullopt);
        EXPECT_EQ(o.handed, bytes.size());
        EXPECT_EQ(o.laneFaults, std::vector<std::string>{});
        EXPECT_GT(o.throughLane, bytes.size() / 4);
        EXPECT_EQ(printer.finish(), "");
        EXPECT_EQ(printer.lane()->printer, PrinterLane::kNone);
    }
    EXPECT_EQ(dir.read("LPT1.PRN"), bytes);
}

INSTANTIATE_TEST_SUITE_P(Routes, LaneOrder,
                         testing::Values(Mix{Route::LaneFirst, 1}, Mix{Route::Blocks, 1},
                                         Mix{Route::LaneAndSend, 2}, Mix{Route::LaneAndSend, 3},
                                         Mix{Route::LaneAndSend, 4}, Mix{Route::LaneAndSend, 5},
                                         Mix{Route::LaneAndSend, 6}));

// ---------------------------------------------------------------- the same as one by one

struct Script {
    const char* name;
    std::deque<Sink::Step> steps;
    std::deque<int> polls;
    // The byte whose answer fails: the one that fills the buffer whose write fails.
    std::optional<std::size_t> failsAt;
};

void PrintTo(const Script& s, std::ostream* os) {
    *os << s.name;
}

class LaneLikeSend : public testing::TestWithParam<Script> {};

// For each sink behaviour: every route fails (or not) at the same byte with the same answer,
// the sink receives the same writes of the same sizes and keeps the same bytes, the look for
// signals comes as often (and, without runs, at the same bytes), and a failure closes the lane
// for good.
TEST_P(LaneLikeSend, EveryRouteMatchesOneByOne) {
    const Bytes bytes = pattern(3 * kBuffer + 999, 17);
    Sink alone;
    alone.script = GetParam().steps;
    alone.pollResults = GetParam().polls;
    HostPrinter reference(lpt1("x"), std::chrono::seconds(30), alone);
    const Outcome expected =
        feed(reference, 0, bytes, Route::Unarmed, 0, [&alone] { return !alone.opened.empty(); });
    const std::uint8_t expectedFlush = reference.flush(0).value;
    EXPECT_EQ(expected.laneFaults, std::vector<std::string>{});
    EXPECT_EQ(expected.throughLane, 0u);
    EXPECT_EQ(expected.failedAt, GetParam().failsAt);
    if (GetParam().steps.empty()) {
        // A full buffer goes out whole; the rest at the flush.
        EXPECT_EQ(alone.writeSizes, (std::vector<std::size_t>{kBuffer, kBuffer, kBuffer, 999}));
    }

    for (const Route route : {Route::OneByOne, Route::LaneFirst, Route::LaneAndSend,
                              Route::LaneAndSend, Route::Blocks}) {
        for (const std::uint32_t seed : {11u, 12u}) {
            if (route != Route::LaneAndSend && seed != 11u) continue;
            SCOPED_TRACE(std::string(name(route)) + " " + std::to_string(seed));
            Sink sink;
            sink.script = GetParam().steps;
            sink.pollResults = GetParam().polls;
            HostPrinter printer(lpt1("x"), std::chrono::seconds(30), sink);
            const Outcome got =
                feed(printer, 0, bytes, route, seed, [&sink] { return !sink.opened.empty(); });
            EXPECT_EQ(got.laneFaults, std::vector<std::string>{});
            if (route != Route::OneByOne) {
                EXPECT_GT(got.throughLane, got.handed / 4);
            }
            EXPECT_EQ(got.failedAt, expected.failedAt);
            EXPECT_EQ(got.failure, expected.failure);
            EXPECT_EQ(got.handed, expected.handed);
            if (route == Route::Blocks && !got.failedAt) {
                // Only the pieces at a buffer's end (a piece or two each) and the last go by
                // send(); the look for signals closes the lane in none.
                EXPECT_GE(got.throughLane, got.handed - 8 * kBlockPiece);
            }
            if (route == Route::Blocks) {
                // A renewed lane looks at once, so the looks come earlier, never later: at
                // least as many, and never more than the count apart.
                EXPECT_GE(got.polls.size(), expected.polls.size());
                for (std::size_t k = 1; k < got.polls.size(); ++k)
                    EXPECT_LE(got.polls[k] - got.polls[k - 1],
                              static_cast<std::size_t>(PrinterSignals::kPollEvery))
                        << "between looks " << k - 1;
            } else {
                EXPECT_EQ(got.polls.size(), expected.polls.size());
                // Each look for signals comes at the very byte it comes at without the lane.
                EXPECT_EQ(got.polls, expected.polls);
            }
            if (got.failedAt) {
                // A failed port offers no lane, and every later byte gets the failure at once.
                EXPECT_EQ(printer.lane()->printer, PrinterLane::kNone);
                EXPECT_EQ(printer.send(0, 'a').value, got.failure);
                EXPECT_EQ(printer.lane()->printer, PrinterLane::kNone);
                EXPECT_EQ(reference.send(0, 'a').value, expected.failure);
            }
            EXPECT_EQ(printer.flush(0).value, expectedFlush);
            EXPECT_EQ(printer.lane()->printer, PrinterLane::kNone);
            EXPECT_EQ(sink.writeSizes, alone.writeSizes);
            EXPECT_EQ(sink.only(), alone.only());
            if (!got.failedAt) {
                EXPECT_EQ(sink.only(), bytes);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, LaneLikeSend,
    testing::Values(
        Script{"TakesAll", {}, {}, std::nullopt},
        Script{"ShortWritesAndRetries",
               {{1000}, {0, EINTR}, {3}, {0, EAGAIN}, {40000}, {0, EINTR}},
               {},
               std::nullopt},
        Script{"FullAtTheFirstBuffer", {{0, ENOSPC}}, {}, kBuffer - 1},
        Script{"FullPartWayThroughTheFirstBuffer", {{1000}, {0, ENOSPC}}, {}, kBuffer - 1},
        Script{"FullAtTheSecondBuffer", {{70000}, {0, ENOSPC}}, {}, 2 * kBuffer - 1},
        Script{"BrokenAtTheThirdBuffer", {{65536}, {65536}, {0, EIO}}, {}, 3 * kBuffer - 1},
        Script{"TakesNothingInTime", {{0, EAGAIN}}, {0}, kBuffer - 1}),
    [](const testing::TestParamInfo<Script>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- signals

// However many bytes, the lane is never open so long that the look for signals comes later than
// it would without the lane: for lengths around the buffer and on either side of single bytes.
TEST(LaneSignals, LookForSignalsAsOftenAsByteByByte) {
    for (const std::size_t n :
         {std::size_t{1}, std::size_t{2}, std::size_t{255}, std::size_t{256}, std::size_t{257},
          std::size_t{4095}, std::size_t{4096}, std::size_t{4097}, std::size_t{8193}, kBuffer - 1,
          kBuffer, kBuffer + 1, 2 * kBuffer + 12345}) {
        SCOPED_TRACE(std::to_string(n) + " bytes");
        const Bytes bytes = pattern(n, n);
        Sink alone;
        HostPrinter reference(lpt1("x"), std::chrono::seconds(30), alone);
        const Outcome expected = feed(reference, 0, bytes, Route::Unarmed, 0, [] { return true; });
        for (const Route route :
             {Route::OneByOne, Route::LaneFirst, Route::LaneAndSend, Route::LaneAndSend}) {
            SCOPED_TRACE(name(route));
            Sink sink;
            HostPrinter printer(lpt1("x"), std::chrono::seconds(30), sink);
            const Outcome got = feed(printer, 0, bytes, route, static_cast<std::uint32_t>(n),
                                     [&sink] { return !sink.opened.empty(); });
            EXPECT_EQ(got.polls.size(), expected.polls.size());
            if (route != Route::LaneAndSend) {
                EXPECT_EQ(got.polls, expected.polls);
            }
        }
    }
}

// A long report still looks for signals many times on the way, lane or not.
TEST(LaneSignals, ALongRunLooksManyTimes) {
    Sink sink;
    HostPrinter printer(lpt1("x"), std::chrono::seconds(30), sink);
    const Bytes bytes = pattern(4 * kBuffer, 3);
    const Outcome got = feed(printer, 0, bytes, Route::LaneFirst, 0, [] { return true; });
    EXPECT_GE(got.polls.size(), 4u * kBuffer / 8192);
    for (std::size_t i = 1; i < got.polls.size(); ++i) {
        EXPECT_LE(got.polls[i] - got.polls[i - 1], 8192u) << "between looks " << i - 1;
    }
}

// ---------------------------------------------------------------- when the lane is open

TEST(LaneOpening, ClosedUntilTheFirstByteOpensTheSink) {
    brenk::test::TempDir dir("brenk-lane");
    const fs::path out = dir.path() / "LPT1.PRN";
    HostPrinter printer(lpt1(out.string()));
    EXPECT_EQ(printer.lane()->printer, PrinterLane::kNone);
    EXPECT_EQ(printer.initialise(0).value, kReady);
    EXPECT_EQ(printer.lane()->printer, PrinterLane::kNone);
    EXPECT_EQ(printer.flush(0).value, kReady);
    EXPECT_EQ(printer.lane()->printer, PrinterLane::kNone);
    EXPECT_EQ(printer.portAddress(0) != 0, true);
    EXPECT_EQ(printer.lane()->printer, PrinterLane::kNone);
    EXPECT_FALSE(fs::exists(out));

    EXPECT_EQ(printer.send(0, 'A').value, kReady);
    // Open now, or not; if open, to this port and after the sink was opened.
    if (printer.lane()->printer != PrinterLane::kNone) {
        EXPECT_EQ(printer.lane()->printer, 0);
        EXPECT_TRUE(fs::exists(out));
    }
    EXPECT_EQ(printer.finish(), "");
    EXPECT_EQ(dir.read("LPT1.PRN"), Bytes{'A'});
}

// Ports that cannot take a byte never get the lane, and sending to them does not disturb a
// lane open to a healthy port: its bytes still arrive, in order.
TEST(LaneOpening, NeverToAnAbsentOrFailedPort) {
    brenk::test::TempDir dir("brenk-lane");
    const fs::path good = dir.path() / "LPT1.PRN";
    const fs::path bad = dir.path() / "no" / "such" / "LPT3.PRN";
    HostPrinter printer({PrinterSpec{PrinterSpec::Kind::File, good.string()}, PrinterSpec{},
                         PrinterSpec{PrinterSpec::Kind::File, bad.string()}});

    struct Target {
        std::uint8_t port;
        std::uint8_t status;
    };
    const Target targets[] = {{1, kTimeOut},
                              {3, kTimeOut},
                              {0xFE, kTimeOut},
                              {PrinterLane::kNone, kTimeOut},
                              {2, kDeviceFault}};
    Bytes expected;
    std::uint8_t next = 0;
    for (int round = 0; round < 3; ++round) {
        for (const Target& t : targets) {
            SCOPED_TRACE("port " + std::to_string(t.port) + " round " + std::to_string(round));
            // Some bytes for the good port, partly through its lane.
            ASSERT_EQ(printer.send(0, next).value, kReady);
            expected.push_back(next++);
            for (std::size_t k = std::min<std::size_t>(room(printer, 0), 5); k > 0; --k) {
                *printer.lane()->next++ = next;
                expected.push_back(next++);
            }
            EXPECT_EQ(printer.send(t.port, 'x').value, t.status);
            EXPECT_EQ(room(printer, t.port), 0u);
        }
    }
    EXPECT_EQ(printer.flush(0).value, kReady);
    EXPECT_EQ(printer.finish(), "");
    EXPECT_EQ(dir.read("LPT1.PRN"), expected);
}

TEST(LaneOpening, NeverToAPortWhoseSinkWouldNotOpen) {
    for (const int error : {EACCES, ENOSPC}) {
        Sink sink;
        sink.openError = error;
        HostPrinter printer(lpt1("x"), std::chrono::seconds(30), sink);
        const std::uint8_t status = HostPrinter::statusForError(error);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(printer.send(0, 'a').value, status);
            EXPECT_EQ(printer.lane()->printer, PrinterLane::kNone);
        }
        EXPECT_TRUE(sink.writeSizes.empty());
    }
}

// A failure found by a flush closes the lane too, and the bytes the sink took before it are
// exactly the first ones.
TEST(LaneOpening, ClosedAfterAFlushFindsTheSinkFull) {
    Sink sink;
    sink.script = {{150}, {0, ENOSPC}};
    HostPrinter printer(lpt1("x"), std::chrono::seconds(30), sink);
    const Bytes bytes = pattern(400, 9);
    const Outcome o =
        feed(printer, 0, bytes, Route::LaneFirst, 0, [&sink] { return !sink.opened.empty(); });
    ASSERT_EQ(o.failedAt, std::nullopt);  // all still in the buffer
    EXPECT_GT(room(printer, 0), 0u);
    EXPECT_EQ(printer.flush(0).value, kOutOfPaper);
    EXPECT_EQ(printer.lane()->printer, PrinterLane::kNone);
    EXPECT_EQ(printer.send(0, 'a').value, kOutOfPaper);
    EXPECT_EQ(printer.lane()->printer, PrinterLane::kNone);
    EXPECT_EQ(sink.only(), Bytes(bytes.begin(), bytes.begin() + 150));
    EXPECT_EQ(printer.finish(), "");  // already reported
}

// ---------------------------------------------------------------- the end of the run

// Bytes left in the lane go out at the end of the run, whether it ends by finish(), by a flush
// first, or by the printer simply going away.
TEST(LaneEnding, BytesInTheLaneGoOutAtTheEnd) {
    enum class End { Finish, FlushThenFinish, Destroyed };
    for (const End end : {End::Finish, End::FlushThenFinish, End::Destroyed}) {
        brenk::test::TempDir dir("brenk-lane");
        const fs::path out = dir.path() / "LPT1.PRN";
        const Bytes bytes = pattern(kBuffer + 777, 5);
        {
            HostPrinter printer(lpt1(out.string()));
            const Bytes head(bytes.begin(), bytes.end() - 10);
            const Outcome o = feed(printer, 0, head, Route::LaneFirst, 0, [] { return true; });
            ASSERT_EQ(o.handed, head.size());
            // The last ten go into the lane, after a send that opens it if it is closed.
            std::size_t i = head.size();
            if (room(printer, 0) < bytes.size() - i) {
                ASSERT_EQ(printer.send(0, bytes[i++]).value, kReady);
            }
            ASSERT_GE(room(printer, 0), bytes.size() - i);
            std::memcpy(printer.lane()->next, bytes.data() + i, bytes.size() - i);
            printer.lane()->next += bytes.size() - i;
            if (end == End::FlushThenFinish) {
                EXPECT_EQ(printer.flush(0).value, kReady);
                EXPECT_EQ(dir.read("LPT1.PRN"), bytes);  // out before the end
            }
            if (end != End::Destroyed) {
                EXPECT_EQ(printer.finish(), "");
                EXPECT_EQ(printer.lane()->printer, PrinterLane::kNone);
            }
        }
        EXPECT_EQ(dir.read("LPT1.PRN"), bytes);
    }
}

// The lane moves between ports as bytes go to one and then the other; every byte stored in it
// belongs to the port it was open to.
TEST(LaneEnding, TwoPortsEachKeepTheirOwnBytes) {
    brenk::test::TempDir dir("brenk-lane");
    HostPrinter printer({PrinterSpec{PrinterSpec::Kind::File, (dir / "ONE.PRN").string()},
                         PrinterSpec{},
                         PrinterSpec{PrinterSpec::Kind::File, (dir / "THREE.PRN").string()}});
    std::array<Bytes, 3> expected;
    std::uint32_t r = 77;
    std::size_t total = 0;
    for (int step = 0; total < 2 * kBuffer + 3000; ++step) {
        const auto port = static_cast<std::uint8_t>(nextRandom(r) % 3 == 0 ? 2 : 0);
        const Bytes chunk = pattern(1 + nextRandom(r) % 700, static_cast<std::size_t>(step));
        std::size_t i = 0;
        while (i < chunk.size()) {
            const std::size_t open = room(printer, port);
            if (open > 0 && nextRandom(r) % 2 == 0) {
                const std::size_t n = std::min(open, chunk.size() - i);
                std::memcpy(printer.lane()->next, chunk.data() + i, n);
                printer.lane()->next += n;
                i += n;
            } else {
                ASSERT_EQ(printer.send(port, chunk[i++]).value, kReady);
            }
        }
        if (step % 50 == 49) {
            ASSERT_EQ(printer.flush(static_cast<std::uint8_t>(2 - port)).value, kReady);
        }
        expected[port].insert(expected[port].end(), chunk.begin(), chunk.end());
        total += chunk.size();
    }
    EXPECT_EQ(printer.finish(), "");
    EXPECT_EQ(dir.read("ONE.PRN"), expected[0]);
    EXPECT_EQ(dir.read("THREE.PRN"), expected[2]);
}

}  // namespace
}  // namespace brenk::platform::host

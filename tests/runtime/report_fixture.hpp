// Whole runs of the report generator on a simulated PC whose drive 0 is a fresh directory, and
// an independent description of the printed page built from the layout rules.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/sim/simulated_pc.hpp"
#include "runtime/run.hpp"
#include "support/host_disk.hpp"
#include "support/temp_dir.hpp"

namespace brenk::report::test {

// ---------------------------------------------------------------- score files

struct Student {
    std::string name;  // padded with blanks to 30 bytes
    std::string detail1 = "ALPHA";
    std::string detail2 = "BRAVO";
    std::string detail3 = "CHARLIE";
    std::array<std::int16_t, 10> scores{};
};

inline std::string padded(std::string s, std::size_t width) {
    s.resize(width, ' ');
    return s;
}

// The 80 bytes of a record: the four texts, the ten scores low byte first, four reserved bytes.
inline std::string recordBytes(const Student& s) {
    std::string r =
        padded(s.name, 30) + padded(s.detail1, 10) + padded(s.detail2, 8) + padded(s.detail3, 8);
    for (std::int16_t score : s.scores) {
        const auto u = static_cast<std::uint16_t>(score);
        r.push_back(static_cast<char>(u & 0xFF));
        r.push_back(static_cast<char>(u >> 8));
    }
    r += "\xA5\x5A\xFF\x01";  // never printed
    return r;
}

inline Student bakerAnn() {
    Student s;
    s.name = "BAKER, ANN";
    s.scores = {85, 92, 7, 100, 0, 64, 78, 99, 50, 3};
    return s;
}

// ---------------------------------------------------------------- the expected page

const std::string kCrLf = "\r\n";

// Appends `text` to `line` so that it starts at `column` (counted from 1).
inline void place(std::string& line, int column, const std::string& text) {
    if (line.size() < static_cast<std::size_t>(column - 1)) {
        line.resize(static_cast<std::size_t>(column - 1), ' ');
    }
    line += text;
}

inline std::string pageHeader(const std::string& date, const std::string& time) {
    std::string line1 = "\x8C";
    place(line1, 30, "BRENK STUDENT REPORT");
    place(line1, 55, date);
    place(line1, 70, time);
    std::string ruler = "STUDENT NAME";
    for (int d = 0; d <= 9; ++d) place(ruler, 34 + 4 * d, std::to_string(d));
    std::string underline;
    for (int g = 0; g < 10; ++g) place(underline, 33 + 4 * g, "___");
    return line1 + kCrLf + " " + kCrLf + " " + kCrLf + ruler + kCrLf + underline + kCrLf + " " +
           kCrLf + " " + kCrLf;
}

// A whole-number score as a three-column field shows it: right-justified, or "%" and the
// digits when it needs more than three columns.
inline std::string scoreField(int score) {
    const std::string digits = std::to_string(score);
    if (digits.size() > 3) return "%" + digits;
    return std::string(3 - digits.size(), ' ') + digits;
}

// The printer ends a line by itself after every 80th counted byte; `content` holds only
// counted bytes.
inline std::string withAutomaticLineEnds(const std::string& content) {
    std::string out;
    for (std::size_t i = 0; i < content.size(); ++i) {
        out.push_back(content[i]);
        if ((i + 1) % 80 == 0) out += kCrLf;
    }
    return out;
}

// The three lines of a student whose name is 30 counted bytes.
inline std::string studentBlock(const Student& s) {
    std::string scoreLine = padded(s.name, 30);
    place(scoreLine, 33, "");
    for (std::int16_t score : s.scores) scoreLine += scoreField(score) + " ";
    scoreLine += " ";
    const std::string details =
        padded(s.detail1, 10) + "  " + padded(s.detail2, 8) + " - " + padded(s.detail3, 8);
    return withAutomaticLineEnds(scoreLine) + kCrLf + details + kCrLf + " " + kCrLf;
}

struct Reading {
    platform::DosDate date;
    platform::DosTime time;
    std::string dateText;
    std::string timeText;
};

// Seventeen students to a page, each page opened by a header with the next clock reading.
inline std::string report(const std::vector<Student>& students,
                          const std::vector<Reading>& readings) {
    std::string out;
    for (std::size_t i = 0; i < students.size(); ++i) {
        if (i % 17 == 0) {
            const Reading& r = readings[std::min(i / 17, readings.size() - 1)];
            out += pageHeader(r.dateText, r.timeText);
        }
        out += studentBlock(students[i]);
    }
    return out;
}

// ---------------------------------------------------------------- a whole run

class ReportRun {
  public:
    explicit ReportRun(std::uint8_t videoMode = 3)
        : tmp_("brenk-report"), dir(tmp_.path()), pc(videoMode, brenk::test::hostDisk(dir)) {}

    void writeScoreFile(const std::string& bytes, const std::string& name = "SCORES.DAT") const {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    void writeStudents(const std::vector<Student>& students) const {
        std::string bytes;
        for (const Student& s : students) bytes += recordBytes(s);
        writeScoreFile(bytes);
    }
    void setReadings(const std::vector<Reading>& readings) {
        pc.clock.dates.clear();
        pc.clock.times.clear();
        for (const Reading& r : readings) {
            pc.clock.dates.push_back(r.date);
            pc.clock.times.push_back(r.time);
        }
    }
    // Types the file name and Enter, runs the report generator once, returns its code.
    int run(const std::string& typed = "SCORES.DAT") {
        pc.keyboard.pushText(typed + "\r");
        return brenk::runReportGenerator(pc.machine());
    }
    std::string printed() const {
        const auto& bytes = pc.printed(0);
        return std::string(bytes.begin(), bytes.end());
    }

  private:
    brenk::test::TempDir tmp_;

  public:
    std::filesystem::path dir;
    platform::sim::SimulatedPc pc;
};

// The clock reading the simulated PC gives unless told otherwise.
inline Reading defaultReading() {
    return Reading{{2026, 3, 1, 0}, {9, 5, 7, 49}, "03-01-2026", "09:05:07"};
}

}  // namespace brenk::report::test

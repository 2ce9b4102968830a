// The reference a whole run is measured against: the report of a score file made the plain
// way, by a program that knows only the layout of the printed page. It reads the whole score
// file in one read, lays out every page and student by hand into one buffer and writes that
// buffer in one write. It takes only well-behaved files: whole 80-byte records whose texts are
// printable ASCII and whose scores lie from 0 to 999 (anything else is refused, naming the
// record), which is all a report needs for them: no line is broken, no score is widened.
//   brenk-bench-reference SCORES.DAT OUTPUT 'YYYY-MM-DD HH:MM:SS[.CC]'
//
// The page, as the printer receives it (every line ends with CR LF), 17 students to a page:
//   the page-start byte 8Ch, 28 blanks, "BRENK STUDENT REPORT", 5 blanks, the date MM-DD-YYYY,
//     5 blanks, the time HH:MM:SS
//   two lines of one blank
//   "STUDENT NAME", 21 blanks, "0", then "   1" to "   9"
//   32 blanks, "___", then " ___" nine times
//   two lines of one blank
// and for each student:
//   the 30-byte name, 2 blanks, each score right-aligned in 3 columns and followed by a blank,
//     one blank more
//   the first text (10 bytes), 2 blanks, the second (8), " - ", the third (8)
//   one blank
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr std::size_t kRecord = 80;
constexpr std::size_t kStudentsPerPage = 17;
constexpr std::size_t kPageHeaderBytes = 79 + 3 + 3 + 72 + 73 + 3 + 3;
constexpr std::size_t kStudentBytes = 75 + 33 + 3;

// The record's fields: name, three texts, then ten 16-bit little-endian scores.
constexpr std::size_t kNameAt = 0, kNameBytes = 30;
constexpr std::size_t kText1At = 30, kText1Bytes = 10;
constexpr std::size_t kText2At = 40, kText2Bytes = 8;
constexpr std::size_t kText3At = 48, kText3Bytes = 8;
constexpr std::size_t kScoresAt = 56, kScores = 10;

class Out {
  public:
    explicit Out(unsigned char* at) : at_(at) {}
    void bytes(const void* p, std::size_t n) {
        std::memcpy(at_, p, n);
        at_ += n;
    }
    void text(const char* s) { bytes(s, std::strlen(s)); }
    void blanks(std::size_t n) {
        std::memset(at_, ' ', n);
        at_ += n;
    }
    void byte(unsigned char c) { *at_++ = c; }
    void lineEnd() { text("\r\n"); }
    unsigned char* at() const { return at_; }

  private:
    unsigned char* at_;
};

int score(const unsigned char* record, std::size_t k) {
    const unsigned low = record[kScoresAt + 2 * k];
    const unsigned high = record[kScoresAt + 2 * k + 1];
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}

bool wellBehaved(const unsigned char* record) {
    for (std::size_t i = 0; i < kScoresAt; ++i)
        if (record[i] < 0x20 || record[i] > 0x7E) return false;
    for (std::size_t k = 0; k < kScores; ++k)
        if (score(record, k) < 0 || score(record, k) > 999) return false;
    return true;
}

void pageHeader(Out& out, const std::string& date, const std::string& time) {
    out.byte(0x8C);
    out.blanks(28);
    out.text("BRENK STUDENT REPORT");
    out.blanks(5);
    out.text(date.c_str());
    out.blanks(5);
    out.text(time.c_str());
    out.lineEnd();
    out.text(" \r\n \r\n");
    out.text("STUDENT NAME");
    out.blanks(21);
    out.byte('0');
    for (char d = '1'; d <= '9'; ++d) {
        out.blanks(3);
        out.byte(static_cast<unsigned char>(d));
    }
    out.lineEnd();
    out.blanks(32);
    out.text("___");
    for (int i = 0; i < 9; ++i) out.text(" ___");
    out.lineEnd();
    out.text(" \r\n \r\n");
}

void student(Out& out, const unsigned char* record) {
    out.bytes(record + kNameAt, kNameBytes);
    out.blanks(2);
    for (std::size_t k = 0; k < kScores; ++k) {
        const int s = score(record, k);
        out.byte(s >= 100 ? static_cast<unsigned char>('0' + s / 100) : ' ');
        out.byte(s >= 10 ? static_cast<unsigned char>('0' + s / 10 % 10) : ' ');
        out.byte(static_cast<unsigned char>('0' + s % 10));
        out.byte(' ');
    }
    out.byte(' ');
    out.lineEnd();
    out.bytes(record + kText1At, kText1Bytes);
    out.blanks(2);
    out.bytes(record + kText2At, kText2Bytes);
    out.text(" - ");
    out.bytes(record + kText3At, kText3Bytes);
    out.lineEnd();
    out.text(" \r\n");
}

bool digitsAt(const std::string& s, std::size_t at, std::size_t n) {
    for (std::size_t i = at; i < at + n; ++i)
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: brenk-bench-reference SCORES.DAT OUTPUT 'YYYY-MM-DD HH:MM:SS'\n");
        return 2;
    }
    const std::string clock = argv[3];
    if (!digitsAt(clock, 0, 4) || clock[4] != '-' || !digitsAt(clock, 5, 2) || clock[7] != '-' ||
        !digitsAt(clock, 8, 2) || clock[10] != ' ' || !digitsAt(clock, 11, 2) || clock[13] != ':' ||
        !digitsAt(clock, 14, 2) || clock[16] != ':' || !digitsAt(clock, 17, 2)) {
        std::fprintf(stderr, "brenk-bench-reference: the clock is not 'YYYY-MM-DD HH:MM:SS'\n");
        return 2;
    }
    const std::string date =
        clock.substr(5, 2) + "-" + clock.substr(8, 2) + "-" + clock.substr(0, 4);
    const std::string time = clock.substr(11, 8);

    const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size % kRecord != 0) {
        std::fprintf(stderr, "brenk-bench-reference: %s is not whole 80-byte records\n", argv[1]);
        return 1;
    }
    const std::unique_ptr<unsigned char[]> scores(new unsigned char[size + 1]);
    const ssize_t got = ::read(in, scores.get(), size + 1);
    ::close(in);
    if (got != static_cast<ssize_t>(size)) {
        std::fprintf(stderr, "brenk-bench-reference: %s was not read whole in one read\n", argv[1]);
        return 1;
    }

    const std::size_t students = size / kRecord;
    const std::size_t pages = (students + kStudentsPerPage - 1) / kStudentsPerPage;
    const std::size_t length = pages * kPageHeaderBytes + students * kStudentBytes;
    const std::unique_ptr<unsigned char[]> report(new unsigned char[length]);
    Out out(report.get());
    for (std::size_t i = 0; i < students; ++i) {
        const unsigned char* record = scores.get() + i * kRecord;
        if (!wellBehaved(record)) {
            std::fprintf(stderr,
                         "brenk-bench-reference: record %zu has a text byte that is not printable "
                         "or a score outside 0 to 999\n",
                         i + 1);
            return 1;
        }
        if (i % kStudentsPerPage == 0) pageHeader(out, date, time);
        student(out, record);
    }
    if (out.at() != report.get() + length) {
        std::fprintf(stderr, "brenk-bench-reference: the report is not the length it should be\n");
        return 1;
    }

    const int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(argv[2]);
        return 1;
    }
    if (::write(fd, report.get(), length) != static_cast<ssize_t>(length) || ::close(fd) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}

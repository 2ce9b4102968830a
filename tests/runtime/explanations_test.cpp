// The lines the real program adds on standard error after a run, explaining it in the host's
// terms: the message on the display stays as it is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/real_run.hpp"

namespace {

using namespace brenk::test;
namespace fs = std::filesystem;

// One row of the table below. `options` and `line` are templates: the table is written before any
// workspace exists, so inWorkspace() fills in the directory for each run.
struct Case {
    const char* what;
    std::vector<std::string> options;  // WORK stands for the workspace
    std::string typed;
    int status;
    // Written without the "brenk-report: " in front and the newline behind, which the loop adds
    // before comparing.
    std::string line;  // the whole line standard error ends with; WORK as above
};

// Replaces every WORK, as a line can hold several: the symbolic link's line names the file and
// then the directory it leads out of. The search starts again from the beginning after each
// replacement, so the directory's own path must not contain WORK, or the loop would not end.
std::string inWorkspace(std::string text, const Workspace& w) {
    for (auto at = text.find("WORK"); at != std::string::npos; at = text.find("WORK"))
        text.replace(at, 4, w.dir().string());
    return text;
}

// Only the end of standard error is compared, so other text may come before the explanation. A
// mistyped name is no error: that row expects status 0, yet still an explanation.
TEST(Explanations, EachEndIsExplainedInTheHostsTerms) {
    // clang-format off
    const Case cases[] = {
        {"an empty name", {}, "\r", 3, "no name was typed: type the name of a score file at the prompt, such as SCORES.DAT"},
        {"a name too long for 8.3", {}, "CLASS2026.DAT\r", 3, "\"CLASS2026.DAT\": at most 8 characters before the dot and 3 after"},
        {"a name that begins with a dot", {}, ".DAT\r", 3, "\".DAT\": a file name cannot begin with a dot"},
        {"a device that does not exist", {}, "LPTX:A\r", 3, "\"LPTX:A\": \"LPTX\" before the colon is no drive letter and no device (KYBD, SCRN, CAS1, COM1, COM2, LPT1, LPT2, LPT3)"},
        {"an unmapped drive", {}, "B:X.DAT\r", 3, "Disk not Ready: drive B: is not mapped to a directory (map it with --drive B=DIR); no drive letter is mapped"},
        {"an unmapped drive beside a mapped one", {"--drive", "A=WORK"}, "B:X.DAT\r", 3, "Disk not Ready: drive B: is not mapped to a directory (map it with --drive B=DIR); mapped: A: WORK"},
        {"a full printer", {"--printer", "/dev/full"}, "SCORES.DAT\r", 3, "Out of Paper: /dev/full: No space left on device"},
        {"a link out of the drive", {}, "PASSWD\r", 3, "Too many files: WORK/PASSWD is a symbolic link that leads out of WORK, which is not followed"},
        {"no keys at all", {}, "", 3, "the keys ran out: standard input ended before a score file's name was typed and Enter pressed, which ends the run as the break key does; give the name with Enter on standard input (printf 'SCORES.DAT\\r' | brenk-report) or on the command line (brenk-report SCORES.DAT)"},
        {"a name without Enter", {}, "SCORES.DAT", 3, "the keys ran out: standard input ended before a score file's name was typed and Enter pressed, which ends the run as the break key does; give the name with Enter on standard input (printf 'SCORES.DAT\\r' | brenk-report) or on the command line (brenk-report SCORES.DAT)"},
        {"a mistyped name", {}, "SCORSE.DAT\r", 0, "\"SCORSE.DAT\" did not exist: an empty score file of that name was made, WORK/SCORSE.DAT, and the report is empty; did you mean SCORES.DAT?"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each row because runs leave files behind: the mistyped name creates
        // SCORSE.DAT, which a later row would otherwise find in its directory.
        Workspace w;
        writeAll(w / "SCORES.DAT", scoreFile(3));
        // Present in every row, but only the row that types PASSWD meets it. The target must exist
        // outside the workspace for the link to lead out of the drive.
        fs::create_symlink("/etc/passwd", w / "PASSWD");
        std::vector<std::string> options;
        for (const std::string& o : c.options) options.push_back(inWorkspace(o, w));
        // A row that names its own printer, such as /dev/full, keeps it; the others print to a
        // file inside the workspace.
        if (std::find(options.begin(), options.end(), "--printer") == options.end())
            options.insert(options.end(), {"--printer", (w / "LPT1.OUT").string()});
        const Outcome o = w.run(options, c.typed);
        // A failed ASSERT returns from the whole test, so a hung run also skips the rows after it.
        ASSERT_FALSE(o.hung);
        EXPECT_TRUE(o.exited && o.exitStatus == c.status) << o.errors;
        const std::string line = "brenk-report: " + inWorkspace(c.line, w) + "\n";
        // The length is checked first: the sizes are unsigned, so with a shorter text the
        // subtraction would wrap and compare() would throw instead of reporting a mismatch.
        EXPECT_TRUE(o.errors.size() >= line.size() &&
                    o.errors.compare(o.errors.size() - line.size(), line.size(), line) == 0)
            << o.errors;
    }
}

// A printer command that cannot run: its reader has gone with the report unread (whether the
// pipe is found without a reader at the write or afterwards).
TEST(Explanations, APrinterCommandThatNeverReads) {
    Workspace w;
    writeAll(w / "SCORES.DAT", scoreFile(3));
    const Outcome o = w.run({"--printer", "|nosuchcommand-of-brenk"}, kTypedName);
    EXPECT_TRUE(o.exited && o.exitStatus == 3);
    // The message quotes the command without the leading "|". Searching for this part leaves open
    // what follows "stopped reading".
    EXPECT_NE(o.errors.find("brenk-report: Device Fault: the printer command "
                            "'nosuchcommand-of-brenk' stopped reading"),
              std::string::npos)
        << o.errors;
}

// A score file the user may not read: its path and the system's reason.
TEST(Explanations, AScoreFileThatMayNotBeRead) {
    // The expected line blames the file itself, so the directories above it must let the child
    // through.
    Workspace w(TempPlace::ReachableByAll);
    writeAll(w / "SCORES.DAT", scoreFile(3));
    ::chmod((w / "SCORES.DAT").c_str(), 0);
    // Mode 0 does not keep root from reading a file, so when the tests run as root the denial
    // needs a child without root's rights; inChild() is handed to the run for that.
    const AsNobody nobody(w);
    const Outcome o = w.run({"--printer", "none"}, kTypedName, nobody.inChild());
    EXPECT_TRUE(o.exited && o.exitStatus == 3) << o.errors;
    EXPECT_NE(o.errors.find("brenk-report: Disk Write Protect: " + (w / "SCORES.DAT").string() +
                            ": Permission denied\n"),
              std::string::npos)
        << o.errors;
}

// The two limits of a score file's size.
TEST(Explanations, AScoreFileAtTheLimits) {
    Workspace w;
    // At 80 bytes a record, 32,767 records take 2,621,360 bytes. This file is 40 bytes longer,
    // half a record more, and the message names its size as the first that is too long.
    writeAll(w / "BIG.DAT", std::string(2'621'400, ' '));
    const Outcome big = w.run({"--printer", (w / "LPT1.OUT").string()}, "BIG.DAT\r");
    EXPECT_NE(big.errors.find("brenk-report: Overflow: " + (w / "BIG.DAT").string() +
                              " is too long to count (2,621,400 bytes): 2,621,400 bytes or more "
                              "hold more records than the report can number, 32,767 at most\n"),
              std::string::npos)
        << big.errors;
    // Exactly 32,767 records, the highest number a signed 16-bit record number reaches. This file
    // is accepted and printed, and the error comes only when the number is raised once more after
    // the last record.
    writeAll(w / "FULL.DAT", scoreFile(32767));
    const Outcome full = w.run({"--printer", (w / "LPT1.OUT").string()}, "FULL.DAT\r");
    EXPECT_NE(full.errors.find("brenk-report: Illegal function call: " + (w / "FULL.DAT").string() +
                               " holds 32,767 records, the most there can be: the whole report "
                               "was printed, then the record number ran past 32,767\n"),
              std::string::npos)
        << full.errors;
}

}  // namespace

// What a print job is named: the score file's name (the last part of its host path) and the
// page label, as text a queue's list of jobs can show in one line.
#include <gtest/gtest.h>

#include <string>

#include "host/linux/host_machine.hpp"

namespace brenk::platform::host {
namespace {

TEST(PrintJobName, TheScoreFileAndTheLabelAsOneLineOfText) {
    struct Row {
        std::string scoreFile;
        std::string label;
        std::string name;
    };
    // clang-format off
    const Row rows[] = {
        {"/srv/classes/8A.DAT",       "",                   "8A.DAT"},
        {"/srv/classes/8A.DAT",       "Class 8A",           "8A.DAT - Class 8A"},
        {"8a.dat",                    "Klasse 8A \u00b7 \u00c4", "8a.dat - Klasse 8A \u00b7 \u00c4"},
        {"",                          "Class 8A",           "Class 8A"},
        {"/srv/NEW\nLINE.DAT",        "",                   "NEW?LINE.DAT"},   // a control character
        {"/srv/TAB\tAND\x7f.DAT",     "",                   "TAB?AND?.DAT"},
        {"/srv/LATIN\xe9.DAT",        "",                   "LATIN?.DAT"},     // not UTF-8
        {"/srv/CUT\xc3",              "",                   "CUT?"},
        {"/srv/C1\xc2\x85.DAT",       "",                   "C1?.DAT"},        // U+0085, a control
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scoreFile);
        EXPECT_EQ(printJobName(row.scoreFile, row.label), row.name);
    }
}

}  // namespace
}  // namespace brenk::platform::host

// The real brenk-scores program: help and version, bad command lines, the error lines and exit
// statuses of import, OUT.DAT left untouched on every failure, --force, and export and check
// through files and standard output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scores/scores_fixture.hpp"
#include "support/temp_dir.hpp"

namespace brenk::scores {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::quoted;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

class CommandLine : public ::testing::Test {
  protected:
    CommandLine() : dir_("brenk-scores-cli") {}

    // Runs brenk-scores in the test's directory with the arguments (each quoted).
    Result run(const std::vector<std::string>& args, const std::string& input = "") {
        dir_.write("stdin", Bytes(input.begin(), input.end()));
        std::string command = "cd " + quoted(dir_.path().string()) + " && " + quoted(BRENK_SCORES);
        for (const std::string& a : args) command += " " + quoted(a);
        command += " < stdin > stdout 2> stderr";
        const int status = std::system(command.c_str());
        Result r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = text("stdout");
        r.err = text("stderr");
        fs::remove(dir_ / "stdin");
        fs::remove(dir_ / "stdout");
        fs::remove(dir_ / "stderr");
        return r;
    }
    std::string text(const std::string& name) const {
        const Bytes b = dir_.read(name);
        return std::string(b.begin(), b.end());
    }
    void write(const std::string& name, const std::string& s) const {
        dir_.write(name, Bytes(s.begin(), s.end()));
    }
    std::int64_t mtime(const std::string& name) const {
        struct stat st {};
        ::stat((dir_ / name).c_str(), &st);
        return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    }
    std::vector<std::string> listing() const { return dir_.listing(); }

    brenk::test::TempDir dir_;
};

const std::string kRow = "\"BAKER, ANN\",ALPHA,BRAVO,CHARLIE,85,92,7,100,0,64,78,99,50,3\r\n";

TEST_F(CommandLine, HelpAndVersion) {
    struct Case {
        std::vector<std::string> args;
        std::string begins;
    };
    // clang-format off
    const std::vector<Case> cases{
        {{"--help"}, "Usage: brenk-scores COMMAND [OPTIONS] FILES\n"},
        {{"import", "--help"}, "Usage: brenk-scores import [OPTIONS] IN.csv OUT.DAT\n"},
        {{"export", "--help"}, "Usage: brenk-scores export [OPTIONS] IN.DAT [OUT.csv]\n"},
        {{"check", "--help"}, "Usage: brenk-scores check IN.DAT\n"},
        {{"--version"}, "brenk-scores 1.0.0\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.out.substr(0, c.begins.size()), c.begins) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(CommandLine, BadCommandLinesExitWith2AndSayWhy) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // clang-format off
    const std::vector<Case> cases{
        {{"mix"}, "brenk-scores: unknown command \"mix\"\nTry 'brenk-scores --help'.\n"},
        {{"import", "in.csv"}, "brenk-scores import: import takes IN.csv and OUT.DAT\nTry 'brenk-scores import --help'.\n"},
        {{"import", "--quick", "a", "b"}, "brenk-scores import: unknown option --quick\nTry 'brenk-scores import --help'.\n"},
        {{"import", "--encoding", "latin1", "a", "b"}, "brenk-scores import: --encoding takes utf-8 or cp437, not \"latin1\"\nTry 'brenk-scores import --help'.\n"},
        {{"import", "--separator=|", "a", "b"}, "brenk-scores import: --separator takes , or ;, not \"|\"\nTry 'brenk-scores import --help'.\n"},
        {{"import", "a", "b", "--encoding"}, "brenk-scores import: --encoding needs a value\nTry 'brenk-scores import --help'.\n"},
        {{"export", "--truncate", "a"}, "brenk-scores export: unknown option --truncate\nTry 'brenk-scores export --help'.\n"},
        {{"check", "a", "b"}, "brenk-scores check: check takes one score file\nTry 'brenk-scores check --help'.\n"},
        {{"check", "--force", "a"}, "brenk-scores check: unknown option --force\nTry 'brenk-scores check --help'.\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_EQ(r.err, c.err);
    }
    const Result none = run({});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("Usage: brenk-scores"), std::string::npos);
}

TEST_F(CommandLine, ImportWritesTheScoreFile) {
    write("class.csv", "Name,D1,D2,D3,S0,S1,S2,S3,S4,S5,S6,S7,S8,S9\r\n" + kRow);
    const Result r = run({"import", "class.csv", "SCORES.DAT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir_.read("SCORES.DAT"), test::record("BAKER, ANN", "ALPHA", "BRAVO", "CHARLIE",
                                                    {85, 92, 7, 100, 0, 64, 78, 99, 50, 3}));
    EXPECT_EQ(listing(), (std::vector<std::string>{"SCORES.DAT", "class.csv"}));
    // From standard input too.
    const Result piped = run({"import", "-", "PIPED.DAT"}, kRow);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(dir_.read("PIPED.DAT"), dir_.read("SCORES.DAT"));
}

TEST_F(CommandLine, ImportErrorsLeaveOutDatAsItWas) {
    write("bad.csv", kRow + "A,B,C,D,85.5,0,0,0,0,0,0,0,0,0\r\n" + "\"X €\",B,C,D,1,2,3\r\n");
    // No file yet: none is made.
    Result r = run({"import", "bad.csv", "OUT.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "bad.csv:2:5: score 0: \"85.5\" is not a whole number; scores are whole numbers "
              "from -32768 to 32767\n"
              "bad.csv:3:8: too few cells: 7, where a row holds 14 (name, detail 1 to 3, score 0 "
              "to 9)\n"
              "brenk-scores: OUT.DAT not written: 2 errors in bad.csv\n");
    EXPECT_EQ(listing(), (std::vector<std::string>{"bad.csv"}));

    // An existing file keeps its bytes and its time, even with --force.
    write("OUT.DAT", "old bytes");
    const std::int64_t before = mtime("OUT.DAT");
    r = run({"import", "--force", "bad.csv", "OUT.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(text("OUT.DAT"), "old bytes");
    EXPECT_EQ(mtime("OUT.DAT"), before);
    EXPECT_EQ(listing(), (std::vector<std::string>{"OUT.DAT", "bad.csv"}));

    // A missing input.
    r = run({"import", "missing.csv", "NEW.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "brenk-scores: missing.csv: No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir_ / "NEW.DAT"));
}

TEST_F(CommandLine, AnExistingOutputNeedsForce) {
    write("class.csv", kRow);
    write("OUT.DAT", "old bytes");
    Result r = run({"import", "class.csv", "OUT.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "brenk-scores: OUT.DAT: exists (--force replaces it)\n");
    EXPECT_EQ(text("OUT.DAT"), "old bytes");

    r = run({"import", "--force", "class.csv", "OUT.DAT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir_.read("OUT.DAT").size(), 80u);
    EXPECT_EQ(listing(), (std::vector<std::string>{"OUT.DAT", "class.csv"}));

    write("OUT.csv", "old");
    r = run({"export", "OUT.DAT", "OUT.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "brenk-scores: OUT.csv: exists (--force replaces it)\n");
    EXPECT_EQ(text("OUT.csv"), "old");
}

TEST_F(CommandLine, ExportToAFileAndToStandardOutput) {
    dir_.write("S.DAT",
               test::concat({test::record("M\x9ALLER", "A", "B", "C", {1000}), Bytes(45, 'Z')}));
    const std::string csv =
        "Name,Detail 1,Detail 2,Detail 3,Score 0,Score 1,Score 2,Score 3,Score 4,Score 5,"
        "Score 6,Score 7,Score 8,Score 9\r\n"
        "MÜLLER,A,B,C,1000,0,0,0,0,0,0,0,0,0\r\n"
        "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ,ZZZZZZZZZZ,ZZZZZ,,0,0,0,0,0,0,0,0,0,0\r\n";
    const std::string note =
        "S.DAT: the file ends with a partial record of 45 bytes; exported as the report reads "
        "it, its missing 35 bytes as zero\n";
    Result r = run({"export", "S.DAT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, csv);
    EXPECT_EQ(r.err, note);
    r = run({"export", "S.DAT", "S.csv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(text("S.csv"), csv);
    EXPECT_EQ(r.err, note);
}

TEST_F(CommandLine, TheSampleClassGoesThereAndBack) {
    const fs::path sample = fs::path(BRENK_SOURCE_DIR) / "samples" / "class.csv";
    ASSERT_EQ(run({"import", sample.string(), "CLASS.DAT"}).status, 0);
    ASSERT_EQ(run({"export", "CLASS.DAT", "back.csv"}).status, 0);
    ASSERT_EQ(run({"import", "back.csv", "BACK.DAT"}).status, 0);
    EXPECT_EQ(dir_.read("BACK.DAT"), dir_.read("CLASS.DAT"));
    EXPECT_EQ(dir_.read("CLASS.DAT").size(), 27u * 80u);
}

TEST_F(CommandLine, CheckExitsWith1WhenTheReportWillNotEndNormally) {
    dir_.write("GOOD.DAT", test::record("A", "B", "C", "D", {}));
    Result r = run({"check", "GOOD.DAT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Verdict: the report ends normally.\n"), std::string::npos) << r.out;

    dir_.write("BIG.DAT", Bytes(2'621'400, ' '));
    r = run({"check", "BIG.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Verdict: the report ends with \"Overflow\".\n"), std::string::npos);

    r = run({"check", "NONE.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "brenk-scores: NONE.DAT: No such file or directory\n");
}

}  // namespace
}  // namespace brenk::scores

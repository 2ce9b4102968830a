// The files office programs save, made here with iconv from UTF-8 text written in the test, run
// through the real brenk-scores: each one's hint followed gives the right letters (their code
// page 437 codes from the code page's chart: ü 0x81, é 0x82, ä 0x84, å 0x86, ç 0x87, è 0x8A,
// Å 0x8F, ö 0x94, ë 0x89, á 0xA0, í 0xA1, ß 0xE1), and a letter code page 437 lacks is refused or
// spelled with a warning, never stored as another letter in silence.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scores/cli_fixture.hpp"
#include "scores/scores_fixture.hpp"

namespace brenk::scores {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::concat;
using test::record;
using test::Result;

class OfficeFiles : public test::ToolTest {
  protected:
    // The UTF-8 text saved as NAME in the character set ENCODING, by iconv.
    void save(const std::string& name, const std::string& utf8, const std::string& encoding) {
        write("source.txt", utf8);
        const std::string command = "cd " + test::quoted(dir_.path().string()) +
                                    " && iconv -f UTF-8 -t " + encoding + " source.txt > " +
                                    test::quoted(name);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        fs::remove(dir_ / "source.txt");
    }
    // The encoding the first hint of an error names ("use --encoding NAME").
    static std::string hinted(const std::string& err) {
        const std::string use = "use --encoding ";
        const std::size_t at = err.find(use);
        if (at == std::string::npos) return "";
        const std::size_t from = at + use.size();
        return err.substr(from, err.find_first_of(";\n", from) - from);
    }
    Bytes file(const std::string& name) const { return dir_.read(name); }
};

const std::string kTenTests =
    "Test 1;Test 2;Test 3;Test 4;Test 5;Test 6;Test 7;Test 8;Test 9;Test 10\r\n";

TEST_F(OfficeFiles, AWindows1250SemicolonFileIsReadAsItsHintSays) {
    save("8a.csv",
         "Name;Form;Room;Tutor;" + kTenTests +
             "Kowalski, Paweł;8a;R 12;Nowak;85;92;77;100;0;64;78;99;50;3\r\n"
             "Simić, Ana;8a;R 12;Nowak;71;68;80;77;90;84;66;73;88;79\r\n"
             "Dvořák, Antonín;8a;R 12;Nowak;88;91;79;94;85;90;87;92;86;89\r\n"
             "Wiśniewska, Zofia;8a;R 12;Nowak;65;70;58;62;71;66;69;60;64;67\r\n",
         "WINDOWS-1250");
    Result r = run({"import", "8a.csv", "8A.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(
        r.err.starts_with("8a.csv:2:1: byte 0xB3 is not UTF-8; the file looks like "
                          "Windows-1250 (\"Paweł\"): use --encoding windows-1250"))
        << r.err;
    ASSERT_EQ(hinted(r.err), "windows-1250");

    // Followed: the letters code page 437 lacks are refused with their spellings ...
    r = run({"import", "--encoding", "windows-1250", "8a.csv", "8A.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "8a.csv:2:1: column A 'Name': \"ł\" (U+0142) is not in code page 437 "
              "(--transliterate stores it as \"l\")\n"
              "8a.csv:3:1: column A 'Name': \"ć\" (U+0107) is not in code page 437 "
              "(--transliterate stores it as \"c\")\n"
              "8a.csv:4:1: column A 'Name': \"ř\" (U+0159) is not in code page 437 "
              "(--transliterate stores it as \"r\")\n"
              "8a.csv:5:1: column A 'Name': \"ś\" (U+015B) is not in code page 437 "
              "(--transliterate stores it as \"s\")\n"
              "brenk-scores: 8A.DAT not written: 4 errors in 8a.csv\n");
    EXPECT_FALSE(fs::exists(dir_ / "8A.DAT"));

    // ... and spelled, each with a warning, by --transliterate; cp1250 is the same set.
    r = run({"import", "--encoding", "cp1250", "--transliterate", "8a.csv", "8A.DAT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("8a.csv:2:1: warning: column A 'Name': \"Kowalski, Paweł\" stored as "
                         "\"Kowalski, Pawel\"\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(file("8A.DAT"), concat({record("Kowalski, Pawel", "8a", "R 12", "Nowak",
                                             {85, 92, 77, 100, 0, 64, 78, 99, 50, 3}),
                                      record("Simic, Ana", "8a", "R 12", "Nowak",
                                             {71, 68, 80, 77, 90, 84, 66, 73, 88, 79}),
                                      record("Dvor\xA0k, Anton\xA1n", "8a", "R 12", "Nowak",
                                             {88, 91, 79, 94, 85, 90, 87, 92, 86, 89}),
                                      record("Wisniewska, Zofia", "8a", "R 12", "Nowak",
                                             {65, 70, 58, 62, 71, 66, 69, 60, 64, 67})}));

    // The wrong set named: its marks and letters are not taken in silence.
    r = run({"import", "--encoding", "windows-1252", "--transliterate", "8a.csv", "W.DAT"});
    EXPECT_NE(r.err.find("8a.csv:2:1: warning: read as Windows-1252 the file gives \"Pawe³\" "
                         "where Windows-1250 gives \"Paweł\": check its letters, or use "
                         "--encoding windows-1250\n"),
              std::string::npos)
        << r.err;
    r = run(
        {"import", "--encoding", "windows-1252", "--transliterate", "--strict", "8a.csv", "S.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(dir_ / "S.DAT"));
}

TEST_F(OfficeFiles, UnicodeTextImportsWithNoOption) {
    // UTF-16 little-endian with its byte-order mark, cells separated by tabs.
    save("9b.txt",
         "Name\tForm\tRoom\tTutor\tTest 1\tTest 2\tTest 3\tTest 4\tTest 5\tTest 6\t"
         "Test 7\tTest 8\tTest 9\tTest 10\r\n"
         "\"Müller, Jörg\"\t9b\tR 14\tWeiß\t85\t92\t7\t100\t0\t64\t78\t99\t50\t3\r\n"
         "Lefèvre, Françoise\t9b\tR 14\tWeiß\t\t70\t58\t62\t71\t66\t69\t60\t64\t67\r\n"
         "\"Åström, \"\"Bo\"\"\"\t9b\tR 14\tWeiß\t88\t91\t79\t94\t85\t90\t87\t92\t86\t89\r\n",
         "UTF-16LE");
    const std::string bytes = text("9b.txt");
    write("9b.txt", "\xFF\xFE" + bytes);
    const Result r = run({"import", "9b.txt", "9B.DAT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "9b.txt:3:5: warning: column E 'Test 1': empty, stored as 0\n"
              "brenk-scores: 9B.DAT written: 1 warning in 9b.txt\n");
    EXPECT_EQ(file("9B.DAT"), concat({record("M\x81ller, J\x94rg", "9b", "R 14", "Wei\xE1",
                                             {85, 92, 7, 100, 0, 64, 78, 99, 50, 3}),
                                      record("Lef\x8Avre, Fran\x87oise", "9b", "R 14", "Wei\xE1",
                                             {0, 70, 58, 62, 71, 66, 69, 60, 64, 67}),
                                      record("\x8Fstr\x94m, \"Bo\"", "9b", "R 14", "Wei\xE1",
                                             {88, 91, 79, 94, 85, 90, 87, 92, 86, 89})}));
    // A real tab, and the word, name the separator as well.
    for (const std::string tab : {"\t", "tab"}) {
        const Result named = run({"import", "--force", "--separator", tab, "9b.txt", "9B.DAT"});
        EXPECT_EQ(named.status, 0) << named.err;
    }
}

TEST_F(OfficeFiles, ACommentsColumnIsLeftOutAndSixTestsTakeTheirColumns) {
    write("7c.csv",
          "Name,Form,Room,Tutor,Test 1,Test 2,Test 3,Test 4,Test 5,Test 6,Comments\n"
          "\"Müller, Jörg\",7c,R 2,Hansen,91,88,95,79,84,90,\"Good work, keep it up\"\n"
          "\"Weiß, Zoë\",7c,R 2,Hansen,72,65,70,81,77,69,\n"
          "\"Björk, Åsa\",7c,R 2,Hansen,85,90,88,92,79,83,asa.bjork@school.example\n");
    Result r = run({"import", "7c.csv", "7C.DAT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "7c.csv:1:11: warning: column K 'Comments' holds words, not scores (a comment, a "
              "remark): left out\n"
              "7c.csv:1:12: warning: the header names 6 scores (column E 'Test 1' to column J "
              "'Test 6'): the report's other 4 scores are stored as 0 in every row\n"
              "brenk-scores: 7C.DAT written: 2 warnings in 7c.csv\n");
    EXPECT_EQ(file("7C.DAT"), concat({record("M\x81ller, J\x94rg", "7c", "R 2", "Hansen",
                                             {91, 88, 95, 79, 84, 90, 0, 0, 0, 0}),
                                      record("Wei\xE1, Zo\x89", "7c", "R 2", "Hansen",
                                             {72, 65, 70, 81, 77, 69, 0, 0, 0, 0}),
                                      record("Bj\x94rk, \x8Fsa", "7c", "R 2", "Hansen",
                                             {85, 90, 88, 92, 79, 83, 0, 0, 0, 0})}));

    // A column of numbers past the layout stays an error; a score is named as the sheet shows
    // it.
    write("bad.csv",
          "Name,Form,Room,Tutor,Test 1,Test 2,Test 3,Test 4,Test 5,Test 6,Test 7,Test 8,Test 9,"
          "Test 10,Average,Comments\n"
          "A,7c,R 2,H,1,2,3,4.5,5,6,7,8,9,10,5.5,fine\n");
    r = run({"import", "bad.csv", "BAD.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "bad.csv:1:16: warning: column P 'Comments' holds words, not scores (a comment, a "
              "remark): left out\n"
              "bad.csv:1:15: column O 'Average' is not part of the layout; remove it or use "
              "--ignore-extra-columns\n"
              "bad.csv:2:8: column H 'Test 4': \"4.5\" is not a whole number; scores are whole "
              "numbers from -32768 to 32767\n"
              "brenk-scores: BAD.DAT not written: 2 errors, 1 warning in bad.csv\n");
}

TEST_F(OfficeFiles, CyrillicAndIso885915FilesFollowTheirHints) {
    save("ru.csv",
         "Name;Form;Room;Tutor;" + kTenTests +
             "Иванов, Пётр;8a;R 1;Smith;1;2;3;4;5;6;7;8;9;10\r\n" +
             "Петрова, Мария;8a;R 1;Smith;1;2;3;4;5;6;7;8;9;10\r\n",
         "WINDOWS-1251");
    Result r = run({"import", "ru.csv", "RU.DAT"});
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(hinted(r.err), "windows-1251") << r.err;
    EXPECT_NE(r.err.find("(\"Иванов\")"), std::string::npos) << r.err;
    // Code page 437 has no Cyrillic letter and no spelling of one: refused, not misspelled.
    r = run({"import", "--encoding", "windows-1251", "--transliterate", "ru.csv", "RU.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ru.csv:2:1: column A 'Name': \"И\" (U+0418) is not in code page 437, "
                         "which has no spelling of it\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "RU.DAT"));

    save("fr.csv",
         "Name,Form,Room,Tutor,Test 1,Test 2,Test 3,Test 4,Test 5,Test 6,Test 7,Test 8,Test 9,"
         "Test 10\r\n"
         "\"Œhlenschläger, Adam\",8a,R 1,Smith,1,2,3,4,5,6,7,8,9,10\r\n"
         "\"Šimek, Žofie\",8a,R 1,Smith,1,2,3,4,5,6,7,8,9,10\r\n",
         "ISO-8859-15");
    r = run({"import", "fr.csv", "FR.DAT"});
    ASSERT_EQ(hinted(r.err), "iso-8859-15") << r.err;
    r = run({"import", "--encoding", "latin9", "--transliterate", "fr.csv", "FR.DAT"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::array<int, 10> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(file("FR.DAT"), concat({record("OEhlenschl\x84ger, Adam", "8a", "R 1", "Smith", ten),
                                      record("Simek, Zofie", "8a", "R 1", "Smith", ten)}));
}

TEST_F(OfficeFiles, AQuestionMarkForALetterIsAWarning) {
    save("q.csv",
         "Name;Form;Room;Tutor;" + kTenTests +
             "Kowalski, Pawe?;8a;R 12;Who?;1;2;3;4;5;6;7;8;9;10\r\n"
             "Müller, Jörg;8a;R 12;Nowak;1;2;3;4;5;6;7;8;9;10\r\n",
         "WINDOWS-1252");
    const Result r = run({"import", "--encoding", "windows-1252", "q.csv", "Q.DAT"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string said =
        " holds a \"?\" beside a letter, where the program that saved the file may have put it "
        "for a letter its character set lacks: save the file as UTF-8 (or Unicode text) and "
        "import it again\n";
    EXPECT_EQ(r.err, "q.csv:2:1: warning: column A 'Name': \"Kowalski, Pawe?\"" + said +
                         "q.csv:2:4: warning: column D 'Tutor': \"Who?\"" + said +
                         "brenk-scores: Q.DAT written: 2 warnings in q.csv\n");

    // A program that saves a file of no other letter saves ASCII alone, taken as UTF-8.
    write("a.csv", "Name,Form,Room,Tutor," + std::string("T1,T2,T3,T4,T5,T6,T7,T8,T9,T10\r\n") +
                       "\"Kowalski, Pawe?\",8a,R 12,Nowak,1,2,3,4,5,6,7,8,9,10\r\n");
    const Result ascii = run({"import", "a.csv", "A.DAT"});
    EXPECT_EQ(ascii.status, 0) << ascii.err;
    EXPECT_EQ(ascii.err, "a.csv:2:1: warning: column A 'Name': \"Kowalski, Pawe?\"" + said +
                             "brenk-scores: A.DAT written: 1 warning in a.csv\n");
    // A file that holds UTF-8 letters has every letter: its "?" is one.
    write("u.csv", "Name,Form,Room,Tutor," + std::string("T1,T2,T3,T4,T5,T6,T7,T8,T9,T10\r\n") +
                       "\"Müller, Jörg?\",8a,R 12,Nowak,1,2,3,4,5,6,7,8,9,10\r\n");
    const Result unicode = run({"import", "u.csv", "U.DAT"});
    EXPECT_EQ(unicode.status, 0) << unicode.err;
    EXPECT_EQ(unicode.err, "");
}

TEST_F(OfficeFiles, AClassWithoutPupilsIsAnErrorUnlessAllowed) {
    write("empty.csv", "Name,Form,Room,Tutor," + std::string("T1,T2,T3,T4,T5,T6,T7,T8,T9,T10\r\n"));
    Result r = run({"import", "empty.csv", "E.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "brenk-scores: no pupils in empty.csv: E.DAT not written (--allow-empty writes an "
              "empty score file)\n");
    EXPECT_FALSE(fs::exists(dir_ / "E.DAT"));
    r = run({"import", "--allow-empty", "empty.csv", "E.DAT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file("E.DAT").size(), 0u);
    // Its summary is no class either, on standard output or as a page.
    for (const std::vector<std::string>& summary :
         {std::vector<std::string>{"summary", "empty.csv"},
          std::vector<std::string>{"summary", "--pdf", "e.pdf", "empty.csv"}}) {
        r = run(summary);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "brenk-scores: no summary: no pupils in empty.csv\n");
        EXPECT_FALSE(fs::exists(dir_ / "e.pdf"));
    }
}

TEST_F(OfficeFiles, ANameThatDiffersOnlyInCaseNeedsForce) {
    write("c.csv", test::kRow);
    ASSERT_EQ(run({"import", "c.csv", "8A.DAT"}).status, 0);
    const Bytes before = file("8A.DAT");
    Result r = run({"import", "c.csv", "8a.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "brenk-scores: 8a.dat: 8A.DAT is there, a name that differs from it only in case: "
              "the report's lookup of a typed name may find either file (--force writes 8a.dat "
              "beside it)\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"8A.DAT", "c.csv"}));
    r = run({"import", "--force", "c.csv", "8a.dat"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file("8a.dat").size(), 80u);
    EXPECT_EQ(file("8A.DAT"), before);
}

TEST_F(OfficeFiles, RowsAndCellsAreBounded) {
    std::string wide = "A,B,C,D";
    for (int i = 0; i < 3000; ++i) wide += ",1";
    write("wide.csv", wide + "\n");
    Result r = run({"import", "wide.csv", "W.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "wide.csv:1:1025: more than 1,024 cells in a row (a row holds at most 1,024 cells "
              "and 1 MiB, a cell at most 64 KiB); the rest of the file is not read\n"
              "brenk-scores: W.DAT not written: 1 error in wide.csv\n");
    write("long.csv", "\"" + std::string(70'000, 'x') + "\",B,C,D,1,2,3,4,5,6,7,8,9,10\n");
    r = run({"import", "long.csv", "L.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("long.csv:1:1: a cell longer than 64 KiB (a row holds at most 1,024 "
                         "cells and 1 MiB, a cell at most 64 KiB)"),
              std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace brenk::scores

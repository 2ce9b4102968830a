// The command line: every option's accepted forms and the one-line refusals.
#include "app/options.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/version.hpp"

namespace brenk::app {
namespace {

// For command lines that should be accepted. A refusal is recorded as a failure with its message,
// and default Options come back, so the caller runs on to its own checks instead of std::get
// throwing on the wrong alternative. The check is an EXPECT because gtest's ASSERT macros return
// without a value and so cannot stand in a function that returns one.
Options parseOk(const std::vector<std::string>& args) {
    auto result = parseOptions(args);
    // get_if gives null when the result holds the other alternative, so a null pointer here means
    // the arguments were accepted.
    const auto* error = std::get_if<OptionError>(&result);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    return error ? Options{} : std::get<Options>(result);
}

TEST(Options, Defaults) {
    const Options o = parseOk({});
    // The extra parentheses are needed: the preprocessor does not group by braces, so the commas
    // of the initializer would otherwise split the macro's arguments.
    EXPECT_EQ(o.host.printers[0], (PrinterSpec{PrinterSpec::Kind::File, "LPT1.PRN", false}));
    EXPECT_EQ(o.host.printers[1].kind, PrinterSpec::Kind::Absent);
    EXPECT_EQ(o.host.printers[2].kind, PrinterSpec::Kind::Absent);
    EXPECT_EQ(o.host.videoMode, 3);
    EXPECT_FALSE(o.host.clock);
    EXPECT_FALSE(o.screenDump);
    EXPECT_EQ(o.host.sound, std::nullopt);
    // Without --drive no drive letter has a directory.
    for (const auto& d : o.host.drives) EXPECT_FALSE(d);
    // The page printers' documents name the program and its version.
    EXPECT_EQ(o.host.documentCreator, "brenk-report " BRENK_VERSION);
}

// One parser reads every printer destination: the prefixes and words in any case, "-" for standard
// output, file:PATH for a raw file whatever its name.
TEST(Options, PrinterSpecs) {
    using K = PrinterSpec::Kind;
    const auto out = [](K kind) {
        PrinterSpec printerSpec{kind, "-"};
        printerSpec.standardOutput = true;
        return printerSpec;
    };
    const auto raw = [](const std::string& path) {
        PrinterSpec printerSpec{K::File, path};
        printerSpec.explicitRaw = true;
        return printerSpec;
    };
    struct Case {
        std::vector<std::string> args;
        int port;
        PrinterSpec expected;
    };
    // clang-format off
    const Case cases[] = {
        {{"--printer", "out.prn"}, 0, {K::File, "out.prn"}},
        {{"--printer=out.prn"}, 0, {K::File, "out.prn"}},
        {{"--printer", "none"}, 0, {K::Absent, ""}},
        {{"--printer", "NONE"}, 0, {K::Absent, ""}},
        {{"--printer", "|lp -o raw"}, 0, {K::Command, "lp -o raw"}},
        {{"--lpt2", "two.prn"}, 1, {K::File, "two.prn"}},
        {{"--lpt3", "|cat > x"}, 2, {K::Command, "cat > x"}},
        {{"--printer", "pdf:report.pdf"}, 0, {K::Pdf, "report.pdf"}},
        {{"--printer", "PDF:r.pdf"}, 0, {K::Pdf, "r.pdf"}},
        {{"--printer", "Pdf:pdf:odd"}, 0, {K::Pdf, "pdf:odd"}},
        {{"--printer", "text:report.txt"}, 0, {K::Text, "report.txt"}},
        {{"--printer", "TEXT:report.txt"}, 0, {K::Text, "report.txt"}},
        {{"--printer", "cups"}, 0, {K::Cups, ""}},
        {{"--printer", "CUPS"}, 0, {K::Cups, ""}},
        {{"--printer", "cups:Office/duplex"}, 0, {K::Cups, "Office/duplex"}},
        {{"--printer", "Cups:Office"}, 0, {K::Cups, "Office"}},
        {{"--lpt2", "pdf:/tmp/two.pdf"}, 1, {K::Pdf, "/tmp/two.pdf"}},
        {{"--printer", "./pdf:raw"}, 0, {K::File, "./pdf:raw"}},
        {{"--printer", "cupsfile"}, 0, {K::File, "cupsfile"}},
        {{"--printer", "-"}, 0, out(K::File)},
        {{"--printer", "pdf:-"}, 0, out(K::Pdf)},
        {{"--lpt3", "text:-"}, 2, out(K::Text)},
        {{"--printer", "file:pdf:odd"}, 0, raw("pdf:odd")},
        {{"--printer", "FILE:report.pdf"}, 0, raw("report.pdf")},
        {{"--printer", "file:-"}, 0, raw("-")},
        {{"--printer", "file:none"}, 0, raw("none")},
        {{"--printer", "file:|cat"}, 0, raw("|cat")},
        // Refused only at start-up, where the file can be looked at.
        {{"--printer", "new.pdf"}, 0, {K::File, "new.pdf"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Options o = parseOk(c.args);
        EXPECT_EQ(o.host.printers[c.port], c.expected) << c.args.back();
    }
    struct Refused {
        const char* printerSpec;
        const char* says;
    };
    // clang-format off
    const Refused refused[] = {
        {"", "needs a file path, -, none, '|COMMAND', pdf:PATH, text:PATH, file:PATH, cups or cups:QUEUE, not ''"},
        {"|  ", "'|' needs a command after it, not '|  '"},
        {"pdf:", "'pdf:' needs a path (or -) after the colon"},
        {"TEXT:", "'TEXT:' needs a path (or -) after the colon"},
        {"file:", "'file:' needs a path after the colon"},
        {"cups:", "'cups:' needs a queue after the colon"},
        // A word and a colon is a mistyped prefix: the prefixes near it are suggested.
        {"txt:report.txt", "'txt:report.txt': txt: is no printer prefix (pdf:, text:, file:, cups:); did you mean text:report.txt? (file:txt:report.txt is a raw file of that name)"},
        {"pfd:r.pdf", "'pfd:r.pdf': pfd: is no printer prefix (pdf:, text:, file:, cups:); did you mean pdf:r.pdf? (file:pfd:r.pdf is a raw file of that name)"},
        {"PDFS:r", "'PDFS:r': PDFS: is no printer prefix (pdf:, text:, file:, cups:); did you mean pdf:r? (file:PDFS:r is a raw file of that name)"},
        {"cup:Office", "'cup:Office': cup: is no printer prefix (pdf:, text:, file:, cups:); did you mean cups:Office? (file:cup:Office is a raw file of that name)"},
        {"lpt:x", "'lpt:x': lpt: is no printer prefix (pdf:, text:, file:, cups:) (file:lpt:x is a raw file of that name)"},
    };
    // clang-format on
    for (const Refused& r : refused) {
        const auto result = parseOptions({"--printer", r.printerSpec});
        const auto* error = std::get_if<OptionError>(&result);
        ASSERT_NE(error, nullptr) << r.printerSpec;
        EXPECT_EQ(error->message, std::string("option --printer ") + r.says);
    }
}

// At most one score file's name, anywhere among the options; after "--" a name may begin with
// a dash.
TEST(Options, AScoreFileAmongTheOptions) {
    EXPECT_EQ(parseOk({}).scoreFile, std::nullopt);
    EXPECT_EQ(parseOk({"SCORES.DAT"}).scoreFile, "SCORES.DAT");
    // The name stands between two options that take values. "pdf:r.pdf" must be used up by
    // --printer and not taken for the score file, and --clock after the name must still be read as
    // an option. The drive letter stays part of the name.
    const Options o =
        parseOk({"--printer", "pdf:r.pdf", "A:CLASS.DAT", "--clock", "2026-03-01 09:05:07.49"});
    EXPECT_EQ(o.scoreFile, "A:CLASS.DAT");
    EXPECT_EQ(o.host.printers[0].kind, PrinterSpec::Kind::Pdf);
    // The "--" only ends the options; it is neither the score file nor part of its name.
    EXPECT_EQ(parseOk({"--", "-ODD.DAT"}).scoreFile, "-ODD.DAT");
    EXPECT_TRUE(parseOk({"--verbose"}).verbose);
    EXPECT_FALSE(parseOk({}).verbose);
}

TEST(Options, PaperLabelAndPrintSystemOptions) {
    const Options o = parseOk({"--paper", "LEGAL", "--printer", "cups", "--printer-option",
                               "copies=2", "--printer-option=sides=two-sided-long-edge",
                               "--page-label", "Class 4B \xc3\xa9"});
    // The paper's name is read by the page printers, as libpaper knows it.
    EXPECT_EQ(o.host.paper, "LEGAL");
    EXPECT_EQ(o.host.printOptions, (std::vector<platform::host::PrintOption>{
                                       {"copies", "2"}, {"sides", "two-sided-long-edge"}}));
    // The label as given, UTF-8: the page printers show it.
    EXPECT_EQ(o.host.pageLabel, "Class 4B \xc3\xa9");
    // Characters outside the code page (which ones the PDF's font has is the page printers'
    // to say), up to 64 characters whatever their bytes.
    for (const std::string& label :
         {std::string("Class 8A \u2013 History \u201c1\u201d"), std::string("\u65e5"), [] {
              std::string dashes;
              for (int i = 0; i < 64; ++i) dashes += "\u2013";
              return dashes;
          }()})
        EXPECT_EQ(parseOk({"--printer", "pdf:r.pdf", "--page-label", label}).host.pageLabel, label);
    EXPECT_EQ(parseOk({}).host.paper, std::nullopt);  // the host's setting
    // The longest page the page printers must take: the header and 17 students.
    EXPECT_EQ(parseOk({}).host.pageLines, 7 + 17 * 3);
    EXPECT_EQ(parseOk({}).host.pageColumns, 80);
}

TEST(Options, ValuesOfTheOtherOptions) {
    // --drive refuses a directory that does not exist, so the test needs one that is there on any
    // machine.
    const auto dir = std::filesystem::temp_directory_path();
    const Options o =
        parseOk({"--video-mode", "7", "--clock", "1987-03-01 09:05:07.49", "--drive",
                 "b=" + dir.string(), "--screen-dump", "s.txt", "--sound", "wav:t.wav"});
    EXPECT_EQ(o.host.videoMode, 7);
    // The lines below dereference the clock, so the test has to stop here if it is empty.
    ASSERT_TRUE(o.host.clock);
    EXPECT_EQ(o.host.clock->date.year, 1987);
    EXPECT_EQ(o.host.clock->date.month, 3);
    EXPECT_EQ(o.host.clock->date.day, 1);
    // The day of the week is not in the text; the parser works it out from the date, with 0 for
    // Sunday.
    EXPECT_EQ(o.host.clock->date.dayOfWeek, 0);  // 1 March 1987 was a Sunday
    EXPECT_EQ(o.host.clock->time.hour, 9);
    EXPECT_EQ(o.host.clock->time.minute, 5);
    EXPECT_EQ(o.host.clock->time.second, 7);
    EXPECT_EQ(o.host.clock->time.hundredths, 49);
    // The drive letter may be lower case, and B is at index 2, so the letters count from A as 1,
    // not 0.
    EXPECT_EQ(o.host.drives[2], dir);  // B
    EXPECT_EQ(o.screenDump, std::filesystem::path("s.txt"));
    EXPECT_EQ(o.host.sound, (SoundMode{SoundMode::Kind::Wav, "t.wav"}));
    EXPECT_TRUE(parseOk({"--help"}).help);
    EXPECT_TRUE(parseOk({"--version"}).version);
    // An explicit "none" is a value of its own, different from the empty optional that stands when
    // --sound is not given.
    EXPECT_EQ(parseOk({"--sound", "none"}).host.sound, (SoundMode{SoundMode::Kind::None, ""}));
    EXPECT_EQ(parseOk({"--sound", "bell"}).host.sound, (SoundMode{SoundMode::Kind::Bell, ""}));
}

// Unlike the printer words, these are matched in their exact case, so "Bell" is refused. "wav"
// needs both its colon and a path, and a trailing blank is not trimmed.
TEST(Options, SoundModes) {
    using K = SoundMode::Kind;
    EXPECT_EQ(parseSoundMode("none"), (SoundMode{K::None, ""}));
    EXPECT_EQ(parseSoundMode("bell"), (SoundMode{K::Bell, ""}));
    EXPECT_EQ(parseSoundMode("wav:out/tones.wav"), (SoundMode{K::Wav, "out/tones.wav"}));
    for (const char* bad : {"", "wav:", "wav", "Bell", "beep", "none "})
        EXPECT_FALSE(parseSoundMode(bad)) << bad;
}

// The accepted years run from 1980 to 2099, and the text has a fixed form: two digits for each
// part after the year, one blank between date and time, and the hundredths always present.
TEST(Options, ClockDates) {
    struct Case {
        const char* text;
        bool valid;
        // Compared for valid rows only; the 0 in a refused row means nothing.
        int dayOfWeek;  // 0 = Sunday
    };
    // clang-format off
    const Case cases[] = {
        {"2000-02-29 00:00:00.00", true, 2},  // a leap day (2000 is a leap year)
        {"2099-12-31 23:59:59.99", true, 4},
        {"1980-01-01 00:00:00.00", true, 2},
        {"1900-02-28 10:00:00.00", false, 0},  // before the clock's range
        {"2100-01-01 10:00:00.00", false, 0},  // after it
        {"1999-02-29 10:00:00.00", false, 0},  // no such day
        {"1999-04-31 10:00:00.00", false, 0},
        {"1999-13-01 10:00:00.00", false, 0},
        {"1999-01-01 24:00:00.00", false, 0},
        {"1999-01-01 10:60:00.00", false, 0},
        {"1999-01-01 10:00:60.00", false, 0},
        {"1999-01-01 10:00:00", false, 0},  // hundredths missing
        {"1999-1-01 10:00:00.00", false, 0},
        {"1999-01-01T10:00:00.00", false, 0},
        {"1999-01-01 10:00:00.0x", false, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        const auto clock = parseClock(c.text);
        EXPECT_EQ(clock.has_value(), c.valid) << c.text;
        // A wrongly refused or wrongly accepted row has already failed above; this guard keeps the
        // loop going without dereferencing an empty clock.
        if (clock && c.valid) {
            EXPECT_EQ(clock->date.dayOfWeek, c.dayOfWeek) << c.text;
        }
    }
}

TEST(Options, RefusalsNameTheProblemOnOneLine) {
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    // clang-format off
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"A.DAT", "B.DAT"}, "B.DAT"},
        {{"--printer"}, "--printer"},
        {{"--printer", ""}, "--printer"},
        {{"--printer", "|  "}, "--printer"},
        {{"--video-mode", "8"}, "--video-mode"},
        {{"--video-mode", "-1"}, "--video-mode"},
        {{"--video-mode", "03"}, "--video-mode"},
        {{"--video-mode", "x"}, "--video-mode"},
        {{"--clock", "yesterday"}, "--clock"},
        {{"--drive", "Z=/tmp"}, "--drive"},
        {{"--drive", "1=/tmp"}, "--drive"},
        {{"--drive", "A/tmp"}, "--drive"},
        {{"--drive", "A=/no/such/directory/here"}, "/no/such/directory/here"},
        {{"--screen-dump", ""}, "--screen-dump"},
        {{"--sound", "loud"}, "--sound"},
        {{"--sound", "wav:"}, "--sound"},
        {{"--help=yes"}, "--help"},
        {{"--printer", "pdf:"}, "--printer"},
        {{"--printer", "text:"}, "--printer"},
        {{"--printer", "cups:"}, "--printer"},
        {{"--paper", "a5"}, "--paper"},
        {{"--printer", "pdf:r.pdf", "--paper", ""}, "--paper"},
        {{"--page-label", "4B"}, "--page-label"},
        {{"--printer", "pdf:r.pdf", "--page-label", "caf\xe9"}, "not UTF-8 text (byte 4 of it, 0xE9)"},
        {{"--printer", "pdf:r.pdf", "--page-label", "\xe2\x80"}, "not UTF-8"},
        {{"--printer", "pdf:r.pdf", "--page-label", "a\tb"}, "control character (U+0009)"},
        {{"--printer", "pdf:r.pdf", "--page-label", "a\x7f"}, "control character (U+007F)"},
        {{"--printer", "pdf:r.pdf", "--page-label", "a\xc2\x85"}, "control character (U+0085)"},
        {{"--printer", "pdf:r.pdf", "--page-label", std::string(65, 'x')}, "64"},
        {{"--printer", "pdf:r.pdf", "--page-label", "x" + std::string(64, '-') + "\u2013"}, "has 66 characters"},
        {{"--verbose=yes"}, "--verbose"},
        {{"--printer-option", "copies=2"}, "cups"},
        {{"--printer", "cups", "--printer-option", "copies"}, "copies"},
        {{"--printer-timeout-ms", "0"}, "--printer-timeout-ms"},
        {{"--printer-timeout-ms", "soon"}, "--printer-timeout-ms"},
        {{"--printer-timeout-ms", "99999999"}, "--printer-timeout-ms"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const auto result = parseOptions(c.args);
        const auto* error = std::get_if<OptionError>(&result);
        ASSERT_NE(error, nullptr) << c.args[0];
        EXPECT_NE(error->message.find(c.mentions), std::string::npos) << error->message;
        EXPECT_EQ(error->message.find('\n'), std::string::npos) << error->message;
    }
}

// The printer's time-out can be shortened for tests, by an option the help does not show.
TEST(Options, PrinterTimeOutIsAHiddenOptionForTests) {
    // The durations compare by length of time whatever their unit, so the field's own unit does
    // not matter here.
    EXPECT_EQ(parseOk({}).host.printerTimeout, std::chrono::seconds(30));
    EXPECT_EQ(parseOk({"--printer-timeout-ms", "250"}).host.printerTimeout,
              std::chrono::milliseconds(250));
    // The option's own name contains "timeout", so listing it in the help would fail here, as
    // would that word anywhere else in the text.
    EXPECT_EQ(usageText().find("timeout"), std::string::npos);
}

TEST(Options, HelpListsEveryOptionWithAnExample) {
    const std::string help = usageText();
    for (const char* option :
         {"--printer", "--lpt2", "--lpt3", "--paper", "--page-label", "--printer-option",
          "--video-mode", "--clock", "--drive", "--screen-dump", "--sound", "--verbose", "--force",
          "--help", "--version", "SCORE-FILE"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    for (const char* example :
         {"e.g. --printer", "e.g. --lpt2", "e.g. --lpt3", "e.g. --paper", "e.g. --page-label",
          "e.g. --printer-option", "e.g. --video-mode", "e.g. --clock", "e.g. --drive",
          "e.g. --screen-dump", "e.g. --sound"}) {
        EXPECT_NE(help.find(example), std::string::npos) << example;
    }
}

}  // namespace
}  // namespace brenk::app

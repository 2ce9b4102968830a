#include "scores/command_line.hpp"

#include "base/cp437.hpp"

namespace brenk::scores {

namespace {

// The exit statuses told here are the values of kDone, kFailed and kUsage in commands.hpp; a
// change to one must be made to the other.
constexpr std::string_view kProgramHelp =
    R"(Usage: brenk-scores COMMAND [OPTIONS] FILES

Score files from and to spreadsheets, what the report will make of a score
file, and how the class did.

Commands:
  import IN.csv OUT.DAT    make a score file from a CSV of students
  export IN.DAT [OUT.csv]  write a score file as a CSV (standard output without
                           OUT.csv)
  check IN.DAT             tell what the report will do with a score file
  summary IN.DAT|IN.csv    the figures of each test and each student, as a
                           table or a page

  brenk-scores COMMAND --help   the options of a command
  brenk-scores --version        the version

Exit status: 0 done, 1 a failure (or, for check, a file the report does not end
normally on), 2 a bad command line, or help, version, check or summary output
that could not be written. See brenk-scores(1).
)";

constexpr std::string_view kImportHelp =
    R"(Usage: brenk-scores import [OPTIONS] IN.csv OUT.DAT

Makes the score file OUT.DAT from IN.csv ("-" for standard input), a CSV of one
student a row: name, detail 1, detail 2, detail 3, score 0 to score 9. Cells
are separated by commas, semicolons or tabs (found from the first row) and may
be quoted ("BAKER, ANN"); blank rows are skipped. A first row whose score cells
hold words is a header: it is skipped, and it decides the columns (a header
naming six scores takes rows of six scores, the other four stored as 0; a
column whose heading and cells are words, such as comments, is left out with a
warning). Texts are converted to code page 437 and padded with blanks to 30,
10, 8 and 8 characters; scores are whole numbers from -32768 to 32767 (85.0 is
taken, and 85,0 in a semicolon file). A row holds at most 1,024 cells and
1 MiB, a cell at most 64 KiB.

Every problem is one line, IN.csv:ROW:COLUMN: message, and a warning
IN.csv:ROW:COLUMN: warning: message (an empty score cell stored as 0, a text
cut by --truncate, a character spelled by --transliterate, a header naming
fewer scores, a column of words left out, a "?" beside a letter where a program
put it for a letter it could not save, a set named by --encoding that reads the
letters worse than another set does); a column is named by its letter and
heading (column H 'Test 4'). The first 50 are shown, and a last line counts
them. On any error nothing is written; warnings alone leave the file written. A
CSV without pupils is an error unless --allow-empty.

A file that is not UTF-8 is refused, naming the character sets it likely is,
most likely first, each with a word of the file as it reads there ("use
--encoding windows-1250").

OUT.DAT must be a name the report opens: typed at its prompt (in OUT.DAT's
directory) it must find this file, so at most 8 characters, a dot and 3 more,
in letters code page 437 has, and no comma, character 127 or blank around it. A
name that differs only in case from a file beside it (8a.dat beside 8A.DAT) is
refused unless --force.

Options:
  --encoding ENCODING     the CSV's character set: any iconv knows, such as
                          utf-8, utf-16, windows-1250, windows-1251,
                          windows-1252, iso-8859-2, iso-8859-15, mac, koi8-r or
                          cp437 (the bytes as they are), by the usual spellings
                          too (cp1250, latin2, latin9) [a byte-order mark, else
                          utf-8 when every byte is UTF-8; otherwise the error
                          names the likely ones]
  --separator ,|;|tab     the cell separator (a real tab too) [found from the
                          first row]
  --truncate              cut texts longer than their fields instead of
                          refusing them
  --transliterate         store a character code page 437 lacks as its closest
                          spelling (Ø as O, ł as l) instead of refusing it
  --ignore-extra-columns  drop the cells past the score columns instead of
                          refusing them
  --allow-empty           write an empty score file for a CSV without pupils
  --strict                take every warning as an error
  --any-name              write OUT.DAT even under a name the report cannot
                          open
  --force                 replace OUT.DAT if it exists (a regular file only),
                          or write it beside a file whose name differs only in
                          case
  --help                  this text
)";

// Only the two encodings listed here pass parseCommandLine for export, although Encoding has more
// values. With cp437 the --bom option has no effect, since exportCsv writes the mark for UTF-8
// only.
constexpr std::string_view kExportHelp =
    R"(Usage: brenk-scores export [OPTIONS] IN.DAT [OUT.csv]

Writes the score file IN.DAT as a CSV: a header row, then one row for each
record, texts in UTF-8 without their trailing blanks, scores as signed numbers.
Without OUT.csv (or with "-") the CSV goes to standard output. A final partial
record is exported as the report reads it, with its missing bytes as zero, and
noted on standard error.

Options:
  --encoding utf-8|cp437  the CSV's character set [utf-8]; cp437 keeps the
                          bytes as they are
  --separator ,|;         the cell separator [,]
  --bom                   begin with a UTF-8 byte-order mark (for spreadsheets
                          that want one)
  --force                 replace OUT.csv if it exists (a regular file only)
  --help                  this text
)";

// --help is the one option parseCommandLine accepts for check; a new one needs a branch there as
// well as a line here.
constexpr std::string_view kCheckHelp =
    R"(Usage: brenk-scores check IN.DAT

Tells in plain words what the report will do with the score file IN.DAT: how
many records it counts (and whether it counts a partial record at the end), how
many pages it prints, which scores print wider than three columns (with "%"),
which texts hold control bytes, and whether it ends normally or with an error
(a file of 32,767 records, or of 2,621,400 bytes or more). A spreadsheet saved
as text (a CSV, or UTF-16 Unicode text) is no score file: the verdict says so,
with the import that makes a score file of it. IN.DAT is a regular file, as the
report opens, or "-" for standard input, of which no more is read than the
report could use. A standard output that is IN.DAT is refused.

Exit status: 0 when the report ends normally, 1 otherwise (a spreadsheet too),
2 when the text cannot be written.

Options:
  --help  this text
)";

constexpr std::string_view kSummaryHelp =
    R"(Usage: brenk-scores summary [OPTIONS] IN.DAT|IN.csv

Shows how the class did: for each test the count, mean, median, lowest and
highest score, and for each student the mean, with the scores the report prints
wider than three columns (with "%") counted like the others and listed. The
table goes to standard output; --pdf or --png also draws one page with the
table and a chart of each test's scores (a box from the lower to the upper
quartile, the median, the range, and a dot for each score, or for a large class
a strip as wide as the scores are many).

IN.csv (a name ending in .csv, .tsv or .txt, or any file that holds a
spreadsheet saved as text) is read as import reads it, with its options: the
tests are the header's score columns, named by their headings, and an empty
cell is a test not taken: a test's count is the students who took it, a
student's mean is over the tests that student took, and a student with no score
has no mean.

IN.DAT, a score file, holds ten scores a student and cannot tell a test not
taken from a 0: a score that is 0 for every student is left out, with a line
that says so, and --tests N says that the class had the first N tests.

A standard output or a page that is the input is refused.

Options:
  --pdf OUT.pdf       draw the page as a PDF document
  --png OUT.png       draw the page as a PNG image (150 dots to the inch)
  --title TEXT        the page's title [the file's name]
  --paper NAME        the page: any paper libpaper knows of at least 5 x 8
                      inches, e.g. a4, letter, a5, legal [the host's setting:
                      PAPERSIZE, then /etc/papersize; A4 or Letter where that
                      is smaller]
  --tests N           (score file) the class had the first N tests, 1 to 10
  --encoding, --separator, --truncate, --transliterate,
  --ignore-extra-columns, --strict
                      (spreadsheet) as for import
  --force             replace OUT.pdf or OUT.png if it exists (a regular file
                      only)
  --help              this text
)";

char separatorNamed(std::string_view name, bool tabs) {
    if (name == "," || name == "comma") return ',';
    if (name == ";" || name == "semicolon") return ';';
    if (tabs && (name == "tab" || name == "\t")) return '\t';
    throw UsageError{std::string("--separator takes ") + (tabs ? ", ; or tab" : ", or ;") +
                     ", not \"" + std::string(name) + "\""};
}

}  // namespace

// The match is exact: "Import" gives no command. A new command needs its name here and in
// commandName, which must stay the inverse of this function.
std::optional<Command> commandNamed(std::string_view name) {
    if (name == "import") return Command::Import;
    if (name == "export") return Command::Export;
    if (name == "check") return Command::Check;
    if (name == "summary") return Command::Summary;
    return std::nullopt;
}

std::string_view commandName(Command command) {
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a command is added.
    switch (command) {
        case Command::Import:
            return "import";
        case Command::Export:
            return "export";
        case Command::Check:
            return "check";
        case Command::Summary:
            return "summary";
    }
    // Reached only by a value that is no enumerator; without it the function would run off its
    // end, which is undefined.
    return "import";
}

std::string_view programHelp() {
    return kProgramHelp;
}

// The views returned here and by programHelp point to string literals, so a caller may keep them
// as long as the program runs.
std::string_view commandHelp(Command command) {
    switch (command) {
        case Command::Import:
            return kImportHelp;
        case Command::Export:
            return kExportHelp;
        case Command::Check:
            return kCheckHelp;
        case Command::Summary:
            return kSummaryHelp;
    }
    return kProgramHelp;
}

CommandLine parseCommandLine(Command command, std::span<char* const> args) {
    CommandLine line;
    line.command = command;
    const bool importing = command == Command::Import;
    const bool exporting = command == Command::Export;
    const bool summary = command == Command::Summary;
    const bool reading = importing || summary;  // commands that read a spreadsheet
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (optionsEnd || arg == "-" || !arg.starts_with("-")) {
            line.operands.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        std::string_view name = arg;
        std::optional<std::string_view> value;
        if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const auto takeValue = [&]() -> std::string_view {
            if (value) return *value;
            if (i + 1 >= args.size()) throw UsageError{std::string(name) + " needs a value"};
            return args[++i];
        };
        const auto flag = [&](bool allowed) {
            if (!allowed) throw UsageError{"unknown option " + std::string(name)};
            if (value) throw UsageError{std::string(name) + " takes no value"};
            return true;
        };
        if (name == "--help" || name == "-h") {
            line.help = flag(true);
        } else if (name == "--encoding" && (reading || exporting)) {
            const std::string_view text = takeValue();
            line.encoding = encodingNamed(text);
            const bool allowed = line.encoding && (reading || *line.encoding == Encoding::Utf8 ||
                                                   *line.encoding == Encoding::Cp437);
            if (!allowed)
                throw UsageError{std::string("--encoding takes ") +
                                 (reading
                                      ? "a character set iconv knows (utf-8, utf-16, windows-1250, "
                                        "windows-1252, iso-8859-15, mac, cp437, ...; iconv --list "
                                        "names them)"
                                      : "utf-8 or cp437") +
                                 ", not \"" + std::string(text) + "\""};
        } else if (name == "--separator" && (reading || exporting)) {
            line.separator = separatorNamed(takeValue(), reading);
        } else if (name == "--truncate") {
            line.truncate = flag(reading);
        } else if (name == "--transliterate") {
            line.transliterate = flag(reading);
        } else if (name == "--ignore-extra-columns") {
            line.ignoreExtraColumns = flag(reading);
        } else if (name == "--strict") {
            line.strict = flag(reading);
        } else if (name == "--any-name") {
            line.anyName = flag(importing);
        } else if (name == "--allow-empty") {
            line.allowEmpty = flag(importing);
        } else if (name == "--force") {
            line.force = flag(importing || exporting || summary);
        } else if (name == "--bom") {
            line.byteOrderMark = flag(exporting);
        } else if ((name == "--pdf" || name == "--png") && summary) {
            const std::string_view path = takeValue();
            if (path.empty()) throw UsageError{std::string(name) + " needs a file name"};
            (name == "--pdf" ? line.pdf : line.png) = std::string(path);
        } else if (name == "--paper" && summary) {
            const std::string_view text = takeValue();
            if (text.empty())
                throw UsageError{"--paper needs the name of a paper, such as a4, letter or a5"};
            line.paper = std::string(text);
        } else if (name == "--tests" && summary) {
            const std::string_view text = takeValue();
            const bool digit = text.size() == 1 && text[0] >= '1' && text[0] <= '9';
            if (!digit && text != "10")
                throw UsageError{"--tests takes the number of tests, 1 to 10, not \"" +
                                 std::string(text) + "\""};
            line.tests = text == "10" ? 10 : text[0] - '0';
        } else if (name == "--title" && summary) {
            const std::string_view text = takeValue();
            if (base::firstNonUtf8(text)) throw UsageError{"--title takes a text in UTF-8"};
            line.title = std::string(text);
        } else {
            throw UsageError{"unknown option " + std::string(name)};
        }
    }
    return line;
}

}  // namespace brenk::scores

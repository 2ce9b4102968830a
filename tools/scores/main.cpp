// brenk-scores: score files from and to spreadsheets (CSV), and what the report will make of a
// score file.
//   brenk-scores import [--encoding utf-8|cp437] [--separator ,|;] [--truncate] [--force]
//                       IN.csv OUT.DAT
//   brenk-scores export [--encoding utf-8|cp437] [--separator ,|;] [--bom] [--force]
//                       IN.DAT [OUT.csv]
//   brenk-scores check IN.DAT
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "codepage.hpp"
#include "csv_export.hpp"
#include "csv_import.hpp"
#include "report/score_record.hpp"

namespace {

using brenk::scores::Encoding;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Larger inputs are refused rather than read: a score file the report reads is below 2.7 MB,
// and its CSV a few times that.
constexpr std::size_t kInputLimit = 64u << 20;

constexpr std::string_view kProgramHelp =
    R"(Usage: brenk-scores COMMAND [OPTIONS] FILES

Score files from and to spreadsheets, and what the report will make of a score file.

Commands:
  import IN.csv OUT.DAT   make a score file from a CSV of students
  export IN.DAT [OUT.csv] write a score file as a CSV (standard output without OUT.csv)
  check IN.DAT            tell what the report will do with a score file

  brenk-scores COMMAND --help   the options of a command
  brenk-scores --version        the version

Exit status: 0 done, 1 a failure (or, for check, a file the report does not end normally on),
2 a bad command line. See brenk-scores(1).
)";

constexpr std::string_view kImportHelp =
    R"(Usage: brenk-scores import [OPTIONS] IN.csv OUT.DAT

Makes the score file OUT.DAT from IN.csv ("-" for standard input), a CSV of one student a row:
name, detail 1, detail 2, detail 3, score 0 to score 9. Cells are separated by commas or
semicolons, may be quoted ("BAKER, ANN"); a first row whose score cells hold words is a header
and is skipped, as are blank rows. Texts are converted to code page 437 and padded with blanks
to 30, 10, 8 and 8 characters; scores are whole numbers from -32768 to 32767, an empty score
cell is 0. Every problem is reported as IN.csv:ROW:COLUMN: message (the first 50 of them), and
then nothing is written.

Options:
  --encoding utf-8|cp437  the CSV's character set [utf-8]; cp437 takes its bytes as they are
  --separator ,|;         the cell separator [found from the first row]
  --truncate              cut texts longer than their fields instead of refusing them
  --force                 replace OUT.DAT if it exists
  --help                  this text
)";

constexpr std::string_view kExportHelp =
    R"(Usage: brenk-scores export [OPTIONS] IN.DAT [OUT.csv]

Writes the score file IN.DAT as a CSV: a header row, then one row for each record, texts in
UTF-8 without their trailing blanks, scores as signed numbers. Without OUT.csv (or with "-")
the CSV goes to standard output. A final partial record is exported as the report reads it,
with its missing bytes as zero, and noted on standard error.

Options:
  --encoding utf-8|cp437  the CSV's character set [utf-8]; cp437 keeps the bytes as they are
  --separator ,|;         the cell separator [,]
  --bom                   begin with a UTF-8 byte-order mark (for spreadsheets that want one)
  --force                 replace OUT.csv if it exists
  --help                  this text
)";

constexpr std::string_view kCheckHelp =
    R"(Usage: brenk-scores check IN.DAT

Tells in plain words what the report will do with the score file IN.DAT: how many records it
counts (and whether it counts a partial record at the end), how many pages it prints, which
scores print wider than three columns (with "%"), which texts hold control bytes, and whether
it ends normally or with an error (a file of 32,767 records, or of 2,621,400 bytes or more).

Exit status: 0 when the report ends normally, 1 otherwise.

Options:
  --help  this text
)";

// The command line of one command: options with their values, and the other arguments.
struct CommandLine {
    std::string_view command;
    std::vector<std::string> operands;
    std::optional<Encoding> encoding;
    std::optional<char> separator;
    bool truncate = false;
    bool force = false;
    bool byteOrderMark = false;
    bool help = false;
};

struct UsageError {
    std::string message;
};

Encoding encodingNamed(std::string_view name) {
    if (name == "utf-8" || name == "UTF-8" || name == "utf8") return Encoding::Utf8;
    if (name == "cp437" || name == "CP437" || name == "ibm437" || name == "IBM437")
        return Encoding::Cp437;
    throw UsageError{"--encoding takes utf-8 or cp437, not \"" + std::string(name) + "\""};
}

char separatorNamed(std::string_view name) {
    if (name == "," || name == "comma") return ',';
    if (name == ";" || name == "semicolon") return ';';
    throw UsageError{"--separator takes , or ;, not \"" + std::string(name) + "\""};
}

CommandLine parse(std::string_view command, std::span<char*> args) {
    CommandLine line;
    line.command = command;
    const bool transfer = command == "import" || command == "export";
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
        if (name == "--help" || name == "-h")
            line.help = flag(true);
        else if (name == "--encoding" && transfer)
            line.encoding = encodingNamed(takeValue());
        else if (name == "--separator" && transfer)
            line.separator = separatorNamed(takeValue());
        else if (name == "--truncate")
            line.truncate = flag(command == "import");
        else if (name == "--force")
            line.force = flag(transfer);
        else if (name == "--bom")
            line.byteOrderMark = flag(command == "export");
        else
            throw UsageError{"unknown option " + std::string(name)};
    }
    return line;
}

std::string shownPath(const std::string& path) {
    return path == "-" ? "(standard input)" : path;
}

std::string failure(const std::string& path, int error) {
    return shownPath(path) + ": " + std::strerror(error);
}

// A file's bytes, or all of standard input for "-": at most `limit` bytes are kept, `size` is
// the whole length. Returns an error message on failure.
struct Input {
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 0;
};

std::optional<std::string> readInput(const std::string& path, std::size_t limit, bool headOnly,
                                     Input& input) {
    const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failure(path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        if (fd != STDIN_FILENO) ::close(fd);
        return failure(path, e);
    }
    if (S_ISDIR(st.st_mode)) {
        if (fd != STDIN_FILENO) ::close(fd);
        return failure(path, EISDIR);
    }
    const bool regular = S_ISREG(st.st_mode);
    std::optional<std::string> error;
    std::uint64_t total = 0;
    std::vector<std::uint8_t> chunk(1 << 16);
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = failure(path, errno);
            break;
        }
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        const std::size_t keep =
            std::min(static_cast<std::size_t>(n), limit - std::min(limit, input.bytes.size()));
        input.bytes.insert(input.bytes.end(), chunk.begin(), chunk.begin() + keep);
        if (total > limit) {
            if (headOnly && regular) break;
            if (!headOnly) {
                error = shownPath(path) + ": larger than " + brenk::scores::grouped(limit) +
                        " bytes; not read";
                break;
            }
        }
    }
    if (fd != STDIN_FILENO) ::close(fd);
    input.size = regular && headOnly ? static_cast<std::uint64_t>(st.st_size) : total;
    return error;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Writes the bytes to a new file beside `path`, flushes it to the disk and renames it to
// `path`, so that `path` is either as it was or complete. Without `replace`, an existing `path`
// is left alone and reported.
std::optional<std::string> writeWhole(const std::string& path, std::string_view bytes,
                                      bool replace) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return dir.string() + ": cannot make a temporary file: " + std::strerror(errno);
    const auto fail = [&](const std::string& message) {
        ::unlink(temp.c_str());
        return std::optional<std::string>(message);
    };
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool good = ::fchmod(fd, 0666 & ~mask) == 0;
    for (std::size_t done = 0; good && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        good = n > 0;
        if (good) done += static_cast<std::size_t>(n);
    }
    good = good && ::fsync(fd) == 0;
    const int writeError = errno;
    if (::close(fd) != 0 && good) return fail(failure(temp, errno));
    if (!good) return fail(failure(temp, writeError));

    if (replace) {
        if (::rename(temp.c_str(), path.c_str()) != 0) return fail(failure(path, errno));
    } else if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return fail(path + ": exists (--force replaces it)");
        if (errno != EINVAL && errno != ENOSYS) return fail(failure(path, errno));
        // A file system without the no-replace rename: a hard link refuses an existing name.
        if (::link(temp.c_str(), path.c_str()) != 0) {
            if (errno == EEXIST) return fail(path + ": exists (--force replaces it)");
            return fail(failure(path, errno));
        }
        ::unlink(temp.c_str());
    }
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return std::nullopt;
}

int fail(const std::string& message) {
    std::cerr << "brenk-scores: " << message << "\n";
    return kFailed;
}

int importCommand(const CommandLine& line, brenk::scores::CodePage437& codePage) {
    if (line.operands.size() != 2) throw UsageError{"import takes IN.csv and OUT.DAT"};
    const std::string& in = line.operands[0];
    const std::string& out = line.operands[1];
    if (out == "-") throw UsageError{"import writes a file, not standard output"};
    if (!line.force && exists(out)) return fail(out + ": exists (--force replaces it)");

    Input input;
    if (auto error = readInput(in, kInputLimit, false, input)) return fail(*error);
    brenk::scores::ImportOptions options;
    options.encoding = line.encoding.value_or(Encoding::Utf8);
    options.separator = line.separator;
    options.truncate = line.truncate;
    const std::string_view text(reinterpret_cast<const char*>(input.bytes.data()),
                                input.bytes.size());
    const brenk::scores::ImportResult result = brenk::scores::importCsv(text, options, codePage);
    const std::string shown = shownPath(in);
    for (const auto& d : result.errors)
        std::cerr << brenk::scores::formatDiagnostic(shown, d) << "\n";
    if (result.errorsNotShown > 0)
        std::cerr << shown << ": " << brenk::scores::grouped(result.errorsNotShown)
                  << " more errors not shown\n";
    if (!result.ok()) {
        const std::size_t count = result.errors.size() + result.errorsNotShown;
        return fail(out + " not written: " + brenk::scores::grouped(count) +
                    (count == 1 ? " error in " : " errors in ") + shown);
    }
    for (const std::string& note : result.notes) std::cerr << shown << ": " << note << "\n";
    const std::string_view bytes(reinterpret_cast<const char*>(result.file.data()),
                                 result.file.size());
    if (auto error = writeWhole(out, bytes, line.force)) return fail(*error);
    return kDone;
}

int exportCommand(const CommandLine& line, brenk::scores::CodePage437& codePage) {
    if (line.operands.empty() || line.operands.size() > 2)
        throw UsageError{"export takes IN.DAT and an optional OUT.csv"};
    const std::string& in = line.operands[0];
    const std::string out = line.operands.size() == 2 ? line.operands[1] : "-";
    if (out != "-" && !line.force && exists(out))
        return fail(out + ": exists (--force replaces it)");

    Input input;
    if (auto error = readInput(in, kInputLimit, false, input)) return fail(*error);
    brenk::scores::ExportOptions options;
    options.encoding = line.encoding.value_or(Encoding::Utf8);
    options.separator = line.separator.value_or(',');
    options.byteOrderMark = line.byteOrderMark;
    const brenk::scores::ExportResult result =
        brenk::scores::exportCsv(input.bytes, options, codePage);
    for (const std::string& note : result.notes) std::cerr << shownPath(in) << ": " << note << "\n";
    if (out == "-") {
        std::cout << result.csv << std::flush;
        if (!std::cout) return fail("cannot write the standard output");
        return kDone;
    }
    if (auto error = writeWhole(out, result.csv, line.force)) return fail(*error);
    return kDone;
}

int checkCommand(const CommandLine& line, brenk::scores::CodePage437& codePage) {
    if (line.operands.size() != 1) throw UsageError{"check takes one score file"};
    const std::string& in = line.operands[0];
    // Only the records the report can print are looked at.
    constexpr std::size_t kHead =
        static_cast<std::size_t>(brenk::report::kMostRecords + 1) * brenk::report::kRecordLength;
    Input input;
    if (auto error = readInput(in, kHead, true, input)) {
        fail(*error);
        return kFailed;
    }
    const brenk::scores::CheckResult result =
        brenk::scores::checkScoreFile(shownPath(in), input.bytes, input.size, codePage);
    for (const std::string& text : result.lines) std::cout << text << "\n";
    std::cout << std::flush;
    return result.endsNormally ? kDone : kFailed;
}

int run(int argc, char** argv) {
    std::span<char*> args(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    if (args.empty()) {
        std::cerr << kProgramHelp;
        return kUsage;
    }
    const std::string_view first = args[0];
    if (first == "--help" || first == "-h" || first == "help") {
        std::cout << kProgramHelp;
        return kDone;
    }
    if (first == "--version") {
        std::cout << "brenk-scores " << BRENK_VERSION << "\n";
        return kDone;
    }
    if (first != "import" && first != "export" && first != "check") {
        std::cerr << "brenk-scores: unknown command \"" << first
                  << "\"\nTry 'brenk-scores --help'.\n";
        return kUsage;
    }
    try {
        const CommandLine line = parse(first, args.subspan(1));
        if (line.help) {
            std::cout << (first == "import"   ? kImportHelp
                          : first == "export" ? kExportHelp
                                              : kCheckHelp);
            return kDone;
        }
        brenk::scores::CodePage437 codePage;
        if (first == "import") return importCommand(line, codePage);
        if (first == "export") return exportCommand(line, codePage);
        return checkCommand(line, codePage);
    } catch (const UsageError& e) {
        std::cerr << "brenk-scores " << first << ": " << e.message << "\nTry 'brenk-scores "
                  << first << " --help'.\n";
        return kUsage;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    return run(argc, argv);
}

#include "app/explain.hpp"

#include <algorithm>
#include <span>

#include "app/closing_line.hpp"
#include "app/name_rules.hpp"
#include "host/linux/names/host_file_names.hpp"
#include "io/devices.hpp"
#include "report/place.hpp"
#include "runtime/control.hpp"

namespace brenk::app {

namespace {

using base::ErrorCode;
using report::Site;

// Relies on the bare heading "mapped:" being 7 characters long: a longer string already holds a
// drive, so a comma is due. Two drives give "mapped: A: /srv/a, B: /srv/b". A change of the
// heading needs a change of the 7.
std::string mappedDrives(const platform::host::HostMachine::Facts& facts) {
    if (facts.mappedDrives.empty()) return "no drive letter is mapped";
    std::string mapped = "mapped:";
    for (const auto& [letter, dir] : facts.mappedDrives)
        mapped += std::string(mapped.size() > 7 ? "," : "") + " " + letter + ": " + dir;
    return mapped;
}

// The run's end explained.
std::vector<std::string> explainEnd(const RunOutcome& outcome,
                                    const platform::host::HostMachine::Facts& facts);

}  // namespace

std::vector<std::string> explainRun(const RunOutcome& outcome,
                                    const platform::host::HostMachine::Facts& facts) {
    const platform::host::DiskFacts& disk = facts.disk;
    std::vector<std::string> lines = explainEnd(outcome, facts);
    // A spreadsheet typed at the prompt ran as the design runs any file; what to type instead.
    if (!disk.spreadsheet.empty()) lines.push_back(disk.spreadsheet);
    return lines;
}

namespace {

std::vector<std::string> explainEnd(const RunOutcome& outcome,
                                    const platform::host::HostMachine::Facts& facts) {
    const platform::host::DiskFacts& disk = facts.disk;
    std::vector<std::string> lines;
    if (outcome.completionCode == 0) {
        if (!disk.made.empty()) {
            std::string line = quotedName(outcome.typedName) +
                               " did not exist: an empty score file of that name was made, " +
                               disk.made + ", and the report is empty";
            lines.push_back(line + didYouMean(disk.similar));
        }
        return lines;
    }
    if (!outcome.error) {
        // A break at the prompt once the key source had ended: the keys ran out before Enter.
        if (outcome.completionCode == 3 && outcome.site == Site::InputFileName &&
            facts.keySourceEnded)
            lines.emplace_back(
                "the keys ran out: standard input ended before a score file's name was typed "
                "and Enter pressed, which ends the run as the break key does; give the name "
                "with Enter on standard input (printf 'SCORES.DAT\\r' | brenk-report) or on the "
                "command line (brenk-report SCORES.DAT)");
        return lines;
    }
    const ErrorCode code = *outcome.error;
    const std::string message = runtime::errorMessage(code);
    const bool atTheOpen = outcome.site == Site::OpenScoreFile;
    switch (code) {
        case ErrorCode::DiskNotReady:
            if (disk.unmappedDrive) {
                const std::string letter(1, *disk.unmappedDrive);
                lines.push_back(message + ": drive " + letter +
                                ": is not mapped to a directory (map it with --drive " + letter +
                                "=DIR); " + mappedDrives(facts));
                break;
            }
            [[fallthrough]];
        case ErrorCode::DiskWriteProtect:
        case ErrorCode::DiskMediaError:
            if (!disk.failure.empty()) lines.push_back(message + ": " + disk.failure);
            break;
        case ErrorCode::OutOfPaper:
        case ErrorCode::DeviceFault:
        case ErrorCode::DeviceTimeout:
            for (const std::string& failure : facts.printerFailures) {
                if (failure.empty()) continue;
                lines.push_back(message + ": " + failure);
                break;
            }
            break;
        case ErrorCode::DeviceUnavailable:
            if (facts.printerAbsent[0] && !atTheOpen)
                lines.push_back(message + ": the machine has no printer LPT1 (--printer none)");
            break;
        case ErrorCode::BadFileNumber:
        case ErrorCode::BadFileName:
            if (atTheOpen) {
                if (std::string rule = brokenNameRule(outcome.typedName); !rule.empty())
                    lines.push_back(rule);
            }
            break;
        case ErrorCode::TooManyFiles:
            if (!atTheOpen) break;
            if (outcome.typedName.find_first_not_of(' ') == std::string::npos) {
                lines.push_back(
                    "no name was typed: type the name of a score file at the prompt, such as "
                    "SCORES.DAT");
            } else if (disk.refusal != "printer" && !disk.refusal.empty()) {
                lines.push_back(message + ": " + disk.refusal);
            }
            break;
        case ErrorCode::Overflow:
            if (outcome.site == Site::RecordCount && !disk.opened.empty())
                lines.push_back(message + ": " + disk.opened + " is too long to count (" +
                                withThousands(disk.openedSize) +
                                " bytes): 2,621,400 bytes or more hold more records than the "
                                "report can number, 32,767 at most");
            break;
        case ErrorCode::IllegalFunctionCall:
            if (outcome.site == Site::NextRecord && !disk.opened.empty())
                lines.push_back(message + ": " + disk.opened +
                                " holds 32,767 records, the most there can be: the whole report "
                                "was printed, then the record number ran past 32,767");
            break;
        default:
            break;
    }
    return lines;
}

}  // namespace

}  // namespace brenk::app

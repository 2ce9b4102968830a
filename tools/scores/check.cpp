#include "scores/check.hpp"

#include <algorithm>
#include <array>

#include "base/control_bytes.hpp"
#include "report/score_record.hpp"
#include "scores/words.hpp"

namespace brenk::scores {

namespace {

using report::kRecordLength;
using report::ScoreField;

// Lists stop after this many entries, with a count of the rest.
constexpr std::size_t kListed = 20;

// Any error but Overflow is worded as an illegal function call, so a further error code would need
// its own case here.
std::string endsWith(const report::ReportOutcome& outcome) {
    if (!outcome.error) return "ends normally";
    return outcome.error == base::ErrorCode::Overflow ? "ends with \"Overflow\""
                                                      : "ends with \"Illegal function call\"";
}

// Stores the first kListed entries in the caller's vector but counts them all: 25 entries give 20
// lines and "and 5 more". It holds a reference, so the vector must outlive it.
class List {
  public:
    explicit List(std::vector<std::string>& lines) : lines_(lines) {}
    void add(std::string line) {
        // The old count is compared and then raised, so counts 0 to 19 store a line and later ones
        // are only counted.
        if (count_++ < kListed) lines_.push_back("  " + std::move(line));
    }
    // To be called once, after the last add: without it the entries left out go unmentioned, and a
    // second call would repeat the line.
    void close() {
        if (count_ > kListed) lines_.push_back("  and " + grouped(count_ - kListed) + " more");
    }
    std::size_t count() const { return count_; }

  private:
    std::vector<std::string>& lines_;
    std::size_t count_ = 0;
};

}  // namespace

CheckResult checkScoreFile(std::string_view name, std::span<const std::uint8_t> head,
                           std::uint64_t fileBytes, bool atLeast) {
    const report::ReportOutcome outcome = report::reportOutcomeFor(fileBytes);
    CheckResult result;
    result.endsNormally = outcome.endsNormally();
    std::vector<std::string>& out = result.lines;

    if (atLeast) {
        result.lines.push_back(std::string(name) + ": at least " +
                               plural(fileBytes, "byte", "bytes") + " (read no further).");
        out.push_back(
            "The file is at or past 2,621,400 bytes (32,767.5 records), too long for "
            "the report to count its records: the report ends at once with "
            "\"Overflow\", before printing anything.");
        out.push_back("Verdict: the report " + endsWith(outcome) + ".");
        return result;
    }
    std::string size = std::string(name) + ": " + plural(fileBytes, "byte", "bytes") + ", " +
                       plural(outcome.wholeRecords, "whole record", "whole records") +
                       " of 80 bytes";
    if (outcome.partialBytes > 0)
        size += " and a partial record of " + plural(outcome.partialBytes, "byte", "bytes");
    out.push_back(size + ".");
    if (outcome.partialBytes > 0 && outcome.error != base::ErrorCode::Overflow) {
        const std::string missing = plural(kRecordLength - outcome.partialBytes, "byte", "bytes");
        out.push_back(outcome.partialCounted
                          ? "The partial record holds at least half a record, so the report "
                            "counts it and prints it with its missing " +
                                missing + " read as zero."
                          : std::string("The partial record holds less than half a record, so "
                                        "the report does not count it and prints nothing of "
                                        "it."));
    }

    if (outcome.error == base::ErrorCode::Overflow) {
        out.push_back(
            "The file is at or past 2,621,400 bytes (32,767.5 records), too long for "
            "the report to count its records: the report ends at once with "
            "\"Overflow\", before printing anything.");
    } else if (outcome.printedRecords == 0) {
        out.push_back("The report prints no student and ends normally with \"REPORT FINISHED\".");
    } else {
        std::string line = "The report prints " +
                           plural(outcome.printedRecords, "student", "students") + " on " +
                           plural(outcome.pages, "page", "pages") + " (17 to a page)";
        if (outcome.error == base::ErrorCode::IllegalFunctionCall)
            line +=
                " and then ends with \"Illegal function call\" instead of \"REPORT "
                "FINISHED\": 32,767 records are the most there can be, and after the last "
                "one the record number runs past 32,767.";
        else
            line += " and ends normally with \"REPORT FINISHED\".";
        out.push_back(line);

        // The records the report prints: the whole ones, and the partial one it counts.
        std::array<std::uint8_t, kRecordLength> partialCopy{};
        const auto recordAt = [&](std::uint32_t r) -> report::RecordBytes {
            const std::size_t at = static_cast<std::size_t>(r) * kRecordLength;
            if (at + kRecordLength <= head.size())
                return report::RecordBytes(head.data() + at, kRecordLength);
            partialCopy.fill(0);
            std::copy(head.begin() + static_cast<std::ptrdiff_t>(std::min(at, head.size())),
                      head.end(), partialCopy.begin());
            return partialCopy;
        };

        std::vector<std::string> wide;
        List wideList(wide);
        std::vector<std::string> longLines;
        List longList(longLines);
        std::vector<std::string> control;
        List controlList(control);
        for (std::uint32_t r = 0; r < outcome.printedRecords; ++r) {
            const report::RecordBytes record = recordAt(r);
            const std::string who = "record " + grouped(r + 1u) + " (" + shownName(record) + ")";
            for (int i = 0; i < report::kScoresPerRecord; ++i) {
                const std::int16_t score = report::scoreAt(record, i);
                if (report::printsWider(score))
                    wideList.add(who + ": score " + std::to_string(i) + " is " +
                                 std::to_string(score) + ", printed as %" + std::to_string(score));
            }
            const int lineBytes = report::scoreLineBytes(record);
            if (lineBytes >= report::kPrinterWidth)
                longList.add(who + ": " + std::to_string(lineBytes) + " bytes");
            for (const ScoreField field : {ScoreField::Name, ScoreField::Detail1,
                                           ScoreField::Detail2, ScoreField::Detail3}) {
                const auto bytes = report::fieldBytes(record, field);
                // Each run of one control byte: "7 at byte 6", "0 at bytes 3 to 8".
                std::string found;
                for (std::size_t i = 0; i < bytes.size(); ++i) {
                    if (!base::isControlByte(bytes[i])) continue;
                    std::size_t last = i;
                    while (last + 1 < bytes.size() && bytes[last + 1] == bytes[i]) ++last;
                    if (!found.empty()) found += ", ";
                    found += std::to_string(bytes[i]);
                    found += last == i ? " at byte " : " at bytes ";
                    found += std::to_string(i + 1);
                    if (last != i) found += " to " + std::to_string(last + 1);
                    i = last;
                }
                if (!found.empty())
                    controlList.add(who + ", " + std::string(report::layoutOf(field).label) + ": " +
                                    found);
            }
        }
        wideList.close();
        longList.close();
        controlList.close();

        if (wideList.count() == 0) {
            out.push_back("Every score prints in three columns (-99 to 999).");
        } else {
            out.push_back(plural(wideList.count(), "score prints", "scores print") +
                          " wider than three columns, with \"%\" in front (scores outside -99 "
                          "to 999):");
            out.insert(out.end(), wide.begin(), wide.end());
        }
        if (longList.count() > 0) {
            out.push_back(plural(longList.count(), "score line reaches", "score lines reach") +
                          " 80 bytes, where the printer ends a line by itself, so the student "
                          "takes four printed lines instead of three:");
            out.insert(out.end(), longLines.begin(), longLines.end());
        }
        if (controlList.count() == 0) {
            out.push_back("No name or detail holds a control byte.");
        } else {
            out.push_back(plural(controlList.count(), "text holds", "texts hold") +
                          " control bytes, which go to the printer as they are:");
            out.insert(out.end(), control.begin(), control.end());
        }
    }
    out.push_back("Verdict: the report " + endsWith(outcome) + ".");
    return result;
}

CheckResult checkSpreadsheet(std::string_view name, std::uint64_t fileBytes,
                             const std::string& refusal) {
    CheckResult result;
    result.lines.push_back(std::string(name) + ": " + plural(fileBytes, "byte", "bytes") +
                           " of text in lines, not 80-byte records: the report would print its "
                           "text as names and scores.");
    // No full stop after it: the command ends the line.
    result.lines.push_back("Verdict: " + refusal);
    return result;
}

}  // namespace brenk::scores

#include "app/closing_line.hpp"

#include "report/score_record.hpp"

namespace brenk::app {

namespace {

using platform::host::PortDelivery;
using platform::host::PrinterSpec;
using Kind = PrinterSpec::Kind;

// Adds a plain "s" for any number but one, so zero gives "0 pages"; the word passed in has to form
// its plural that way.
std::string counted(std::uint64_t n, const std::string& what) {
    return withThousands(n) + " " + what + (n == 1 ? "" : "s");
}

// What a port writes to, as the user named it.
std::string destination(const PrinterSpec& printerSpec) {
    // Tested before the kind, because printers of more than one kind can write to standard output,
    // and the target is then not the name to show.
    if (printerSpec.standardOutput) return "standard output";
    switch (printerSpec.kind) {
        case Kind::Command:
            return "the command '" + printerSpec.target + "'";
        case Kind::Cups:
            return printerSpec.target.empty() ? "the default print queue"
                                              : "the print queue " + printerSpec.target;
        case Kind::Absent:
        case Kind::File:
        case Kind::Pdf:
        case Kind::Text:
            break;
    }
    return printerSpec.target;
}

// What the report put on one port: its pages, and after a normal end its students.
std::string printed(const RunOutcome& outcome, const PrinterSpec& printerSpec,
                    const PortDelivery& delivery) {
    const bool sheets = platform::host::isPagePrinter(printerSpec.kind);
    // A negative count marks a run without a normal end. It has to be ruled out before the cast,
    // which would turn it into a huge unsigned number.
    if (outcome.students >= 0) {
        const auto students = static_cast<std::uint64_t>(outcome.students);
        // A page printer reports its own sheets. For the other kinds the pages are worked out from
        // the students, rounded up: with k students a page, 1 to k give 1 page, k + 1 give 2, and
        // none give 0.
        const std::uint64_t pages =
            sheets ? static_cast<std::uint64_t>(delivery.sheets)
                   : (students + report::kStudentsPerPage - 1) / report::kStudentsPerPage;
        return counted(pages, "page") + " (" + counted(students, "student") + ")";
    }
    if (sheets)
        return counted(static_cast<std::uint64_t>(delivery.sheets), "page") +
               " before the run ended";
    return "the report as far as the run went";
}

std::string heldBefore(const PortDelivery& delivery) {
    return " (it held " + counted(delivery.sizeBefore, "byte") + " before)";
}

// What became of a page printer's file whose writing failed: nothing, or the sheets that
// reached a device before it failed.
std::string failedFile(const PrinterSpec& printerSpec, const PortDelivery& delivery) {
    if (printerSpec.standardOutput || delivery.inPlace)
        return counted(static_cast<std::uint64_t>(delivery.sheetsDelivered), "page") + " reached " +
               destination(printerSpec) + " before it failed: " + delivery.failure;
    if (printerSpec.kind == Kind::Text && delivery.sizeBefore > 0)
        return "nothing appended to " + destination(printerSpec) + ", which holds what it held " +
               "before: " + delivery.failure;
    return "no file written: " + delivery.failure;
}

std::string portLine(const RunOutcome& outcome, const PrinterSpec& printerSpec,
                     const PortDelivery& delivery) {
    if ((printerSpec.kind == Kind::Pdf || printerSpec.kind == Kind::Text) &&
        !delivery.failure.empty())
        return failedFile(printerSpec, delivery);
    const std::string what = printed(outcome, printerSpec, delivery);
    const std::string where = destination(printerSpec);
    const std::string bytes = counted(delivery.bytes, "byte");
    switch (printerSpec.kind) {
        case Kind::Pdf:
            return what + " to " + where;
        case Kind::Text:
            return delivery.sizeBefore > 0 ? what + " appended to " + where + heldBefore(delivery)
                                           : what + " to " + where;
        case Kind::Cups:
            return what + " to " +
                   (delivery.queue.empty() ? where : "the print queue " + delivery.queue) + ": " +
                   delivery.job;
        case Kind::Command:
            return what + ": " + bytes + " into " + where;
        case Kind::File:
            return delivery.sizeBefore > 0
                       ? what + ": appended " + bytes + " to " + where + heldBefore(delivery)
                       : what + ": " + bytes + " to " + where;
        case Kind::Absent:
            break;
    }
    return "";
}

}  // namespace

std::string withThousands(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // Works from the right, so an inserted comma does not shift the places still to come: 4092145
    // has 7 digits, so commas go in at 4 and then at 1, giving 4,092,145. The index is signed
    // because it falls below zero, and it stops before 0 so that 145 gets no leading comma.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

std::vector<std::string> closingLines(const RunOutcome& outcome,
                                      const platform::host::HostConfig& config,
                                      const platform::host::HostMachine::Facts& facts) {
    std::vector<std::string> lines;
    bool opened = false;
    for (std::size_t i = 0; i < config.printers.size(); ++i) {
        const PrinterSpec& printerSpec = config.printers[i];
        // The deliveries run parallel to the configured printers, so facts has to hold an entry
        // for each of them.
        const PortDelivery& delivery = facts.deliveries[i];
        if (!delivery.opened || printerSpec.kind == Kind::Absent) continue;
        // Set before the print job is looked at: a port whose job was not taken adds no line, yet
        // it also keeps the "nothing was printed" line below from appearing. The result can
        // therefore be empty.
        opened = true;
        // A print job the server did not take has been reported as a failure.
        if (printerSpec.kind == Kind::Cups && !delivery.jobQueued) continue;
        const std::string port = i == 0 ? "" : "LPT" + std::to_string(i + 1) + ": ";
        lines.push_back(port + portLine(outcome, printerSpec, delivery));
    }
    if (opened) return lines;
    const PrinterSpec& first = config.printers[0];
    if (first.kind == Kind::Absent)
        lines.emplace_back("nothing was printed: the machine has no printer (--printer none)");
    else
        lines.push_back("nothing was printed to " + destination(first));
    return lines;
}

}  // namespace brenk::app

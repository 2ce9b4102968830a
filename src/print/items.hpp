// The text and number items of a print statement with their usual case on a printer written
// straight into the printer's lane, inline where the statement is; everything else, and every
// item the lane cannot take, goes through printText and printNumber.
#pragma once

#include <cstdint>
#include <span>

#include "io/printer.hpp"
#include "print/channel.hpp"
#include "print/context.hpp"
#include "print/format.hpp"
#include "values/strings.hpp"

namespace brenk::print {

// printText.
[[gnu::always_inline]] inline void textItem(Context& run, const values::ByteString& text,
                                            ItemEnding ending) {
    if (run.print.statement.channel == Channel::Printer) {
        // Writing a byte never places or moves a text, so the bytes stay where they are.
        const std::span<const std::uint8_t> bytes = run.strings.bytes(text);
        if (bytes.size() == static_cast<std::size_t>(text.length()) &&
            io::writeInLane(run.printers, run.printers.channel, bytes,
                            ending == ItemEnding::NewLine)) {
            if (text.isTemporary()) values::releaseText(run.strings, text);
            return;
        }
    }
    printText(run, text, ending);
}

// printNumber. The usual case is a format of one three-position field and nothing else, such
// as a score's "###", and a value that rounds to 0 to 999.
[[gnu::always_inline]] inline void numberItem(Context& run, values::Single value,
                                              ItemEnding ending) {
    PrintStatement& statement = run.print.statement;
    if (statement.channel == Channel::Printer && ending == ItemEnding::Continue &&
        statement.format && !statement.format->pendingWidth) {
        NumberFormat& format = *statement.format;
        const std::span<const std::uint8_t> text = run.strings.bytes(format.formatText);
        const double v = value.value();
        // At least 0 and below 999.5: |v| + 1/2 truncated is 0 to 999, as renderNumber rounds.
        if (text.size() == 3 && text[0] == kDigitMark && text[1] == kDigitMark &&
            text[2] == kDigitMark && v >= 0 && v < 999.5) {
            // NOLINTNEXTLINE(bugprone-incorrect-roundings): renderNumber's rounding, exactly
            const auto whole = static_cast<std::size_t>(v + 0.5);
            const std::span<const std::uint8_t> field(
                reinterpret_cast<const std::uint8_t*>(&kThreeDigitFields[4 * whole]), 3);
            if (io::writeInLane(run.printers, run.printers.channel, field, false)) {
                format.scanPosition = 3;  // the whole format was scanned
                return;
            }
        }
    }
    printNumber(run, value, ending);
}

}  // namespace brenk::print

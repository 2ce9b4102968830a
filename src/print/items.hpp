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

// A format of one three-position field and nothing else, such as a score's "###".
[[gnu::always_inline]] inline bool isThreeDigitFormat(std::span<const std::uint8_t> format) {
    return format.size() == 3 && format[0] == kDigitMark && format[1] == kDigitMark &&
           format[2] == kDigitMark;
}

// The field such a format prints a value in when the value rounds to 0 to 999: three bytes;
// none for another value.
[[gnu::always_inline]] inline const std::uint8_t* threeDigitField(double v) {
    // At least 0 and below 999.5: |v| + 1/2 truncated is 0 to 999, as renderNumber rounds.
    if (!(v >= 0 && v < 999.5)) return nullptr;
    // Through int, exact in this range: the conversion to an unsigned type tests for 2^63 first.
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): renderNumber's rounding, exactly
    const auto whole = static_cast<std::size_t>(static_cast<int>(v + 0.5));
    return reinterpret_cast<const std::uint8_t*>(&kThreeDigitFields[4 * whole]);
}

// The bytes of a text, none for a released temporary.
[[gnu::always_inline]] inline std::span<const std::uint8_t> textBytes(
    Context& run, const values::ByteString& text) {
    // Writing a byte never places or moves a text, so the bytes stay where they are.
    return run.strings.bytes(text);
}

// printText.
[[gnu::always_inline]] inline void textItem(Context& run, const values::ByteString& text,
                                            ItemEnding ending) {
    if (run.print.statement.channel == Channel::Printer) {
        const std::span<const std::uint8_t> bytes = textBytes(run, text);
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
        const std::uint8_t* const field = isThreeDigitFormat(run.strings.bytes(format.formatText))
                                              ? threeDigitField(value.value())
                                              : nullptr;
        if (field != nullptr &&
            io::writeInLane(run.printers, run.printers.channel, {field, 3}, false)) {
            format.scanPosition = 3;  // the whole format was scanned
            return;
        }
    }
    printNumber(run, value, ending);
}

}  // namespace brenk::print

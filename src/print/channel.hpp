// Print statements and the two output channels (the display and the first printer).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "values/bytestring.hpp"
#include "values/number.hpp"

namespace brenk::print {
struct Context;
}

namespace brenk::print {

enum class Channel : std::uint8_t { Screen, Printer };

// The text variable that holds a statement's own copy of a format text that is not a constant
// (the report program's own variables come before it).
inline constexpr values::VariableId kFormatCopy = 7;

enum class ItemEnding : std::uint8_t { Continue, NewLine };

// A format text whose runs of "#" are digit fields, with its scan state.
struct NumberFormat {
    values::ByteString formatText;  // the statement's private copy
    // Index of the next byte of formatText to scan. Wide enough for any text length, so a
    // format text longer than 255 bytes cannot wrap it.
    std::uint16_t scanPosition = 0;
    std::optional<std::uint8_t> pendingWidth;  // a field scanned but not yet used
};

// The statement in progress.
struct PrintStatement {
    Channel channel = Channel::Screen;
    std::optional<NumberFormat> format;
};

struct PrintState {
    PrintStatement statement;
};

// Starts a statement on the channel. A format text that is not a constant is copied (into the
// variable kFormatCopy), so the statement keeps it unchanged until the next beginPrint;
// a temporary format is taken over by that copy.
void beginPrint(Context& run, Channel channel, std::optional<values::ByteString> format);
// beginPrint without a format, and with one.
void beginPrint(Context& run, Channel channel);
void beginPrint(Context& run, Channel channel, const values::ByteString& format);
// Text item: a text that does not fit in the rest of a line that has begun goes to a new line
// first. A temporary text is released after its bytes are written.
void printText(Context& run, const values::ByteString& text, ItemEnding ending);
// Number item through the statement's format ("Illegal function call" without one).
void printNumber(Context& run, values::Single value, ItemEnding ending);
// Tab item to a column counted from 1 (below 1 acts as 1; wraps modulo the width).
void tabTo(Context& run, std::int16_t column);
// The column from 0 that a tab item to `column` moves to on a line `width` wide (one left of
// the current column is on the next line).
constexpr int tabColumn(std::int16_t column, int width) {
    int target = column - 1;
    if (target < 0) target = 0;
    if (width > 0) target %= width;
    return target;
}

void putByte(Context& run, Channel channel, std::uint8_t byte);
// putByte of each byte in turn.
void putBytes(Context& run, Channel channel, std::span<const std::uint8_t> bytes);
void lineEnd(Context& run, Channel channel);
std::uint8_t currentColumn(Context& run, Channel channel);  // from 0
std::uint8_t lineWidth(Context& run, Channel channel);

}  // namespace brenk::print

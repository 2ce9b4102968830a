// Print statements and the two output channels (the display and the first printer).
#pragma once

#include <cstdint>
#include <optional>

#include "values/bytestring.hpp"
#include "values/number.hpp"

namespace brenk {
struct Run;
}

namespace brenk::print {

enum class Channel : std::uint8_t { Screen, Printer };
enum class ItemEnding : std::uint8_t { Continue, NewLine };

// A format text whose runs of "#" are digit fields, with its scan state.
struct NumberFormat {
    values::ByteString formatText;  // the statement's private copy
    std::uint8_t scanPosition = 0;
    std::optional<std::uint8_t> pendingWidth;
};

// The statement in progress.
struct PrintStatement {
    Channel channel = Channel::Screen;
    std::optional<NumberFormat> format;
};

struct PrintState {
    PrintStatement statement;
};

void beginPrint(Run& run, Channel channel, std::optional<values::ByteString> format);
void printText(Run& run, const values::ByteString& text, ItemEnding ending);
void printNumber(Run& run, values::Single value, ItemEnding ending);
void tabTo(Run& run, std::int16_t column);

void putByte(Run& run, Channel channel, std::uint8_t byte);
void lineEnd(Run& run, Channel channel);
std::uint8_t currentColumn(Run& run, Channel channel);  // from 0
std::uint8_t lineWidth(Run& run, Channel channel);

}  // namespace brenk::print

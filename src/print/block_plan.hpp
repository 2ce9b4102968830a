// A block of whole print statements on the printer that prints the same items every time (the
// same texts, tabs and number items; only the bytes of the texts that are variables and the
// values of the numbers change) is laid out once, by the items' own rules, into a plan: the
// bytes of its constants and blanks in their places, and a hole for each variable text and
// each number. Each time after, the plan prints the block into the printer's lane in one step
// when every hole is the lane's usual case again (a variable text of the same length, all its
// bytes printable; a number that the format prints as three digits), which is when the items
// would have sent those very bytes. Otherwise the block is printed by its items, as it would
// be without a plan. The statements are written once, as a function of a road
// (`studentBlock(Road&)`, say) that the items' road, PlanMaker and a test's road take alike.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "base/byte_runs.hpp"
#include "base/control_bytes.hpp"
#include "io/printer.hpp"
#include "print/channel.hpp"
#include "print/context.hpp"
#include "print/items.hpp"
#include "values/strings.hpp"

namespace brenk::print {

// `Mark` is what the caller notes of each item (the site of the statement); the plan keeps the
// last one, where the block stands when it has been printed.
template <class Mark>
class BlockPlan {
  public:
    // A plan is made for the port's column and the channel at the block's start.
    bool madeFor(const io::PrinterChannelState& channel, std::uint8_t column) const {
        return made_ && column == startColumn_ && channel.printer == channel_.printer &&
               channel.mode == channel_.mode && channel.width == channel_.width;
    }

    // Prints the block by the plan; false, having sent nothing, when the plan cannot print it
    // this time (the caller then prints it by its items).
    bool print(Context& run) const {
        if (!usable_) return false;
        io::PrinterPort* const port = io::lanePort(run.printers, run.printers.channel);
        if (port == nullptr || !madeFor(run.printers.channel, port->column)) return false;
        platform::PrinterLane& lane = *run.printers.lane;
        // A lane that has come near the end of its room is opened anew, so that the block's
        // bytes go in one piece.
        if (static_cast<std::size_t>(lane.end - lane.next) < length_ &&
            !io::renewedLaneHasRoom(run, run.printers.channel, length_))
            return false;
        // The block's first statement ends the one before, as its items would.
        print::beginPrint(run, Channel::Printer);
        std::uint8_t* const to = lane.next;
        std::memcpy(to, stencil_.data(), length_);
        for (std::size_t i = 0; i < textHoles_; ++i) {
            const TextHole& hole = textHole_[i];
            const std::span<const std::uint8_t> bytes = run.strings.variableBytes(hole.variable);
            if (bytes.size() != hole.length || !base::allPrintable(bytes.data(), bytes.size()))
                return false;
            if (bytes.size() <= 32) {
                base::copyShortRun(to + hole.at, bytes.data(), bytes.size());
            } else {
                std::memcpy(to + hole.at, bytes.data(), bytes.size());
            }
        }
        // The format, a constant, was found to be "###" when the plan was made.
        const std::size_t numbers = numberHoles_;
        if (numberStride_ != 0) {
            // The holes are a run: values one after another, holes numberStride_ bytes apart.
            if (!(blankAfterNumbers_ ? fillNumberRun<4>(to) : fillNumberRun<3>(to))) return false;
        } else {
            for (std::size_t i = 0; i < numbers; ++i) {
                const NumberHole& hole = numberHole_[i];
                const std::uint8_t* const field = threeDigitField(hole.value->value());
                if (field == nullptr) return false;
                std::memcpy(to + hole.at, field, 3);
            }
        }
        lane.next = to + length_;
        port->column = endColumn_;
        run.printers.unflushed = true;
        if (lastFormat_) {
            print::beginPrint(run, Channel::Printer, *lastFormat_);
            if (scanned_) run.print.statement.format->scanPosition = 3;
        }
        return true;
    }

    const Mark& lastMark() const { return lastMark_; }

  private:
    // The number holes of a run, each the Width bytes of its field: 3, or 4 when the byte
    // after every hole is a blank, which is the field's fourth byte.
    template <std::size_t Width>
    [[gnu::always_inline]] bool fillNumberRun(std::uint8_t* to) const {
        static_assert(Width == 3 || (Width == 4 && kThreeDigitFields[3] == ' '));
        const values::Single* value = numberHole_[0].value;
        std::uint8_t* at = to + numberHole_[0].at;
        for (std::size_t i = 0; i < numberHoles_; ++i, ++value, at += numberStride_) {
            const std::uint8_t* const field = threeDigitField(value->value());
            if (field == nullptr) return false;
            std::memcpy(at, field, Width);
        }
        return true;
    }

    template <class>
    friend class PlanMaker;

    struct TextHole {
        values::VariableId variable = 0;  // a variable's text, or a view of one
        std::uint16_t at = 0;
        std::size_t length = 0;
    };
    struct NumberHole {
        const values::Single* value = nullptr;
        std::uint16_t at = 0;
    };

    bool made_ = false;
    bool usable_ = false;
    std::uint8_t startColumn_ = 0;
    io::PrinterChannelState channel_;
    std::array<std::uint8_t, 256> stencil_{};
    std::size_t length_ = 0;
    std::array<TextHole, 8> textHole_{};
    std::size_t textHoles_ = 0;
    std::array<NumberHole, 16> numberHole_{};
    std::size_t numberHoles_ = 0;
    std::uint8_t endColumn_ = 0;
    // When the number holes are a run (each value the one after the last, each hole the same
    // distance after the last): that distance; else 0.
    std::size_t numberStride_ = 0;
    // Each number hole is followed by a blank of the stencil.
    bool blankAfterNumbers_ = false;
    std::optional<values::ByteString> lastFormat_;  // the format of the statement begun last
    bool scanned_ = false;                          // a number item used it
    Mark lastMark_{};
};

// The road that lays out a block's statements into a plan, taking each item only in the lane's
// usual case: a text item as textItem sends it through the lane, a number item as numberItem
// does, a tab that moves right. Any other item leaves the plan unusable: the block is then
// always printed by its items (until a plan is made for another start).
template <class Mark>
class PlanMaker {
  public:
    PlanMaker(Context& run, BlockPlan<Mark>& plan) : run_(run), plan_(plan) {
        plan_ = BlockPlan<Mark>{};
        plan_.made_ = true;
        const io::PrinterPort* const port = io::lanePort(run.printers, run.printers.channel);
        plan_.channel_ = run.printers.channel;
        if (port == nullptr) return;
        plan_.startColumn_ = port->column;
        plan_.usable_ = true;
        column_ = port->column;
    }

    void begin() {
        began_ = true;
        plan_.lastFormat_.reset();
    }
    void begin(const values::ByteString& format) {
        // The plan begins the first statement without a format.
        if (!began_ || format.kind() != values::TextKind::Constant) plan_.usable_ = false;
        began_ = true;
        plan_.lastFormat_ = format;
        plan_.scanned_ = false;
    }

    void text(const Mark& mark, const values::ByteString& text, ItemEnding ending) {
        plan_.lastMark_ = mark;
        const std::span<const std::uint8_t> bytes = textBytes(run_, text);
        const std::size_t n = bytes.size();
        const bool endLine = ending == ItemEnding::NewLine;
        const values::TextKind kind = text.kind();
        const bool constant = kind == values::TextKind::Constant;
        const bool variable =
            kind == values::TextKind::Variable || kind == values::TextKind::FieldView;
        if (!began_ || !(constant || variable) || n != static_cast<std::size_t>(text.length()) ||
            !io::usualPiece(column_, n, run_.printers.channel, endLine) || !room(n + 2) ||
            (constant && base::printableRun(bytes.data(), n) != n) ||
            (variable && (plan_.textHoles_ == plan_.textHole_.size() ||
                          text.slot() >= values::kVariableSlots))) {
            plan_.usable_ = false;
            return;
        }
        const auto at = static_cast<std::uint16_t>(plan_.length_);
        if (constant) {
            std::memcpy(&plan_.stencil_[at], bytes.data(), n);
        } else {
            plan_.textHole_[plan_.textHoles_++] = {static_cast<values::VariableId>(text.slot()), at,
                                                   n};
        }
        plan_.length_ += n;
        column_ = static_cast<std::uint8_t>(column_ + n);
        if (endLine) {
            plan_.stencil_[plan_.length_] = base::kCarriageReturn;
            plan_.stencil_[plan_.length_ + 1] = base::kLineFeed;
            plan_.length_ += 2;
            column_ = 0;
        }
    }

    void tab(const Mark& mark, std::int16_t column) {
        plan_.lastMark_ = mark;
        const int target = tabColumn(column, run_.printers.channel.width);
        if (!began_ || target < column_) {
            plan_.usable_ = false;
            return;
        }
        const auto n = static_cast<std::size_t>(target - column_);
        if (!io::usualPiece(column_, n, run_.printers.channel, false) || !room(n)) {
            plan_.usable_ = false;
            return;
        }
        std::memset(&plan_.stencil_[plan_.length_], base::kBlank, n);
        plan_.length_ += n;
        column_ = static_cast<std::uint8_t>(target);
    }

    void number(const Mark& mark, const values::Single& value, ItemEnding ending) {
        plan_.lastMark_ = mark;
        const std::optional<values::ByteString>& format = plan_.lastFormat_;
        if (!format || ending != ItemEnding::Continue ||
            !isThreeDigitFormat(textBytes(run_, *format)) ||
            !io::usualPiece(column_, 3, run_.printers.channel, false) || !room(3) ||
            plan_.numberHoles_ == plan_.numberHole_.size()) {
            plan_.usable_ = false;
            return;
        }
        plan_.numberHole_[plan_.numberHoles_++] = {&value,
                                                   static_cast<std::uint16_t>(plan_.length_)};
        plan_.length_ += 3;
        column_ = static_cast<std::uint8_t>(column_ + 3);
        plan_.scanned_ = true;
    }

    // The plan is complete.
    void finish() {
        plan_.endColumn_ = column_;
        const auto& holes = plan_.numberHole_;
        const std::size_t n = plan_.numberHoles_;
        std::size_t stride = n >= 2 ? std::size_t{holes[1].at} - holes[0].at : 0;
        for (std::size_t i = 1; i < n; ++i) {
            if (holes[i].value != holes[i - 1].value + 1 ||
                std::size_t{holes[i].at} - holes[i - 1].at != stride)
                stride = 0;
        }
        plan_.numberStride_ = stride;
        plan_.blankAfterNumbers_ = true;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t after = std::size_t{holes[i].at} + 3;
            if (after >= plan_.length_ || plan_.stencil_[after] != base::kBlank)
                plan_.blankAfterNumbers_ = false;
        }
    }

  private:
    bool room(std::size_t n) const { return n <= plan_.stencil_.size() - plan_.length_; }

    Context& run_;
    BlockPlan<Mark>& plan_;
    std::uint8_t column_ = 0;
    bool began_ = false;
};

}  // namespace brenk::print

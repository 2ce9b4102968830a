// The fuzz target number_format: number items on the printer through a digit format (see
// targets.hpp).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/sim/simulated_pc.hpp"
#include "oracles.hpp"
#include "print/channel.hpp"
#include "print/format.hpp"
#include "runtime/run.hpp"
#include "support/number_rendering.hpp"
#include "targets.hpp"
#include "values/bytestring.hpp"
#include "values/number.hpp"

namespace brenk::fuzz {

// The input is a length byte, that many format bytes, then items of five bytes: a little-endian
// 32-bit float and a byte for line ending and width. Each item is rendered on its own first, then
// all go through one print statement.
int numberFormat(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The length is cut to what is there: a first byte of 200 in an input of 11 bytes gives a
    // format of 10 bytes and no items.
    const std::size_t formatLength = std::min<std::size_t>(data[0], size - 1);
    const std::span<const std::uint8_t> format(data + 1, formatLength);
    struct Item {
        values::Single value;
        bool newLine;
        int width;
    };
    std::vector<Item> items;
    // A tail shorter than five bytes is ignored. With 20 bytes and a format of 4, items start at
    // 5, 10 and 15.
    for (std::size_t at = 1 + formatLength; at + 5 <= size; at += 5) {
        float f = 0;
        const std::uint8_t le[4] = {data[at], data[at + 1], data[at + 2], data[at + 3]};
        std::uint32_t bits = le[0] | (std::uint32_t{le[1]} << 8) | (std::uint32_t{le[2]} << 16) |
                             (std::uint32_t{le[3]} << 24);
        std::memcpy(&f, &bits, sizeof f);
        // NaN, the infinities and values beyond the largest single are skipped, so they never
        // reach the number type.
        if (!std::isfinite(f) || std::fabs(static_cast<double>(f)) > values::kLargestSingle)
            continue;
        // Bit 0 ends the line after the item and the other bits give a width from 1 to 24: 0x2F is
        // a new line and 23 % 24 + 1 = 24.
        items.push_back(Item{values::Single::constant(static_cast<double>(f)),
                             (data[at + 4] & 1) != 0, (data[at + 4] >> 1) % 24 + 1});
    }

    // The rendering on its own, for a width taken from the input.
    for (const Item& item : items) {
        std::array<char, print::kMaxRendering> out{};
        const std::size_t n = print::renderNumber(item.value.value(), item.width, out);
        // The length is capped before it has been checked, so a wrong n fails the next check
        // instead of reading past the array.
        const std::string got(out.data(), std::min(n, out.size()));
        require(n >= 1 && n <= out.size(), "a rendering of no bytes or too many");
        require(got.find_first_not_of(" -%0123456789E+") == std::string::npos,
                "a rendering holds a byte no rule writes: " + got);
        // A leading percent sign marks a number too wide for its field, the one case where the
        // length may differ from the width.
        require(got[0] == '%' || n == static_cast<std::size_t>(item.width),
                "a rendering that fits does not fill its field: " + got);
        // The rule gives no text for a value far too wide; such a rendering must then start with a
        // percent sign and hold an exponent.
        if (const std::optional<std::string> expected =
                test::renderingByTheRule(item.value.value(), item.width))
            require(sameRendering(got, *expected),
                    "rendering '" + got + "', expected '" + *expected + "'");
        else
            require(got[0] == '%' && got.find('E') != std::string::npos,
                    "a far too wide value not in the exponent form: " + got);
    }

    // The items through a print statement on the printer.
    platform::sim::SimulatedPc pc;
    auto program = [&](Run& run) {
        print::beginPrint(run, print::Channel::Printer, values::ByteString::constant(format));
        for (const Item& item : items)
            print::printNumber(
                run, item.value,
                item.newLine ? print::ItemEnding::NewLine : print::ItemEnding::Continue);
    };
    const std::uint8_t code = runReportGenerator(pc.machine(), program);
    // The format is made of arbitrary bytes, so the statement may also end with 3. What had been
    // printed by then is checked in either case.
    require(code == 0 || code == 3, "the print run ended with " + std::to_string(code));
    checkPrinterStream(pc.printed(0), false);
    return 0;
}

}  // namespace brenk::fuzz

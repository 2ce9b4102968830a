// The summary drawn on one page with cairo: the file's name as the title, the table of the
// tests, a chart of each test's scores, the students' means as far as the page holds them, and
// the wide scores.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "pages/paper.hpp"
#include "scores/summary.hpp"

namespace brenk::scores {

enum class PageFormat : std::uint8_t { Pdf, Png };

// The page's bytes go to `write`, which returns false when they could not be written.
using PageWriter = std::function<bool(std::span<const std::uint8_t> bytes)>;

// The resolution of the PNG form.
inline constexpr double kPngDotsPerInch = 150;

// Draws the page; "" when it was written whole, else why not.
std::string drawSummaryPage(const Summary& summary, std::string_view title, pages::Paper paper,
                            PageFormat format, const PageWriter& write);

// Gives back what cairo and fontconfig keep for the whole process (the fonts found, their
// caches), once a program draws no more; a leak check then finds nothing left.
void releaseDrawingCaches();

}  // namespace brenk::scores

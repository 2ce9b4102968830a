// The summary drawn on one page with cairo: the title and the date, the table of the tests with
// its notes, a chart of each test's scores, and the students' means as far as the page holds
// them. No text runs past the page's margins: a text too wide is set smaller, then cut.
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

// The space between the page's edges and what is drawn on it, in points.
inline constexpr double kPageMarginPt = 42;

// A test drawn with at most this many scores shows a dot for each; a larger one shows how many
// students scored where as a strip, so the drawing costs the same for any class.
inline constexpr std::size_t kMostDots = 200;

// Why the summary's page does not fit on a paper ("" when it does): it takes at least 5 by 8
// inches.
std::string summaryMisfit(const pages::PaperSize& paper);

// The texts at the top of the page.
struct PageHeading {
    std::string title;  // the file's name, or --title
    std::string date;   // the day the summary is made, "4 January 2027"
};

// Draws the page; "" when it was written whole, else why not.
std::string drawSummaryPage(const Summary& summary, const PageHeading& heading,
                            const pages::PaperSize& paper, PageFormat format,
                            const PageWriter& write);

// Gives back what cairo and fontconfig keep for the whole process (the fonts found, their
// caches), once a program draws no more; a leak check then finds nothing left.
void releaseDrawingCaches();

}  // namespace brenk::scores

#include "scores/summary_page.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "scores/words.hpp"

namespace brenk::scores {

namespace {

constexpr double kMargin = kPageMarginPt;
// Two sizes are one to within this (libpaper's sizes are whole points).
constexpr double kSameSize = 0.5;
constexpr const char* kSans = "DejaVu Sans";
constexpr const char* kMono = "DejaVu Sans Mono";

// Components run from 0 to 1, as cairo takes them.
struct Colour {
    double r, g, b;
};
constexpr Colour kInk{0.1, 0.1, 0.1};
constexpr Colour kGrid{0.82, 0.82, 0.82};
constexpr Colour kBox{0.80, 0.87, 0.96};
constexpr Colour kBoxLine{0.16, 0.33, 0.60};
constexpr Colour kDot{0.75, 0.22, 0.12};

void colour(cairo_t* cr, Colour c, double alpha = 1) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void font(cairo_t* cr, const char* face, double size, bool bold = false) {
    cairo_select_font_face(cr, face, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// The chart's score axis: from `low` to `high` in steps of `step`.
struct Axis {
    double low = 0;
    double high = 1;
    double step = 1;
};

// Picks a range that includes 0 and a step of 1, 2 or 5 times a power of ten, or the next power,
// giving at most 8 steps across the span. Scores from 55 to 98 give low 0, high 98: the first step
// is 10, 98 / 10 is over 8, 98 / 20 is 4.9, so the step is 20 and the axis runs from 0 to 100.
Axis axisFor(const Summary& summary) {
    int low = 0;
    int high = 0;
    bool any = false;
    // The scores the report prints in three columns set the axis; a wide score is marked at
    // the chart's edge instead, so that one score of 30000 does not flatten the rest.
    for (bool normalOnly : {true, false}) {
        // The second pass, which takes every score, is reached only when the first found none of
        // normal width.
        for (const TestFigures& t : summary.tests)
            for (const std::int16_t s : t.sorted)
                if (!normalOnly || !report::printsWider(s)) {
                    // The first score is compared with 0 rather than with `low`, which brings 0
                    // into the range.
                    low = any ? std::min<int>(low, s) : std::min(0, static_cast<int>(s));
                    high = any ? std::max<int>(high, s) : std::max(0, static_cast<int>(s));
                    any = true;
                }
        if (any) break;
    }
    // With no scores, or only zeros, the range becomes 0 to 10. This keeps the logarithm below and
    // the division in the chart's `at` away from a zero span.
    if (high == low) high = low + 10;
    const double span = high - low;
    // The largest power of ten not above an eighth of the span.
    double step = std::pow(10.0, std::floor(std::log10(span / 8)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (span / (step * factor) <= 8) {
            step *= factor;
            break;
        }
    }
    // Both ends are rounded outward to a multiple of the step, so the scores that set the range
    // lie inside it and the grid lines meet both edges.
    return {std::floor(low / step) * step, std::ceil(high / step) * step, step};
}

class Page {
  public:
    Page(cairo_t* cr, double width, double height) : cr_(cr), width_(width), height_(height) {}

    void draw(const Summary& summary, const PageHeading& heading) {
        colour(cr_, {1, 1, 1});
        cairo_paint(cr_);
        colour(cr_, kInk);
        double y = kMargin + 14;
        font(cr_, kSans, 9);
        const double dateWidth = advance(heading.date);
        show(width_ - kMargin, y, heading.date, 1);
        font(cr_, kSans, 16, true);
        // A long title takes a second line, and is cut only past that.
        y = paragraph(kMargin, y, heading.title, 19, width_ - 2 * kMargin - dateWidth - 12, 2) - 3;
        font(cr_, kSans, 9);
        std::string line = plural(summary.students.size(), "student", "students");
        if (summary.fromScoreFile) line += ", the records the report prints";
        show(kMargin, y, line + ".");
        y += 11;
        font(cr_, kSans, 8);
        for (const std::string& l : summary.leftOut) y = paragraph(kMargin, y, l, 10);
        y += 11;

        y = tests(summary, y);
        y = chart(summary, y + 8);
        students(summary, y + 14);
    }

  private:
    // The width a text takes in the current font.
    double advance(const std::string& s) {
        cairo_text_extents_t e;
        cairo_text_extents(cr_, s.c_str(), &e);
        return std::max(e.x_advance, e.x_bearing + e.width);
    }

    // A text with its baseline at y, `align` 0 left of x, 0.5 centred on it, 1 right of it, in
    // at most `room` points and never past the margins: a text too wide is set smaller (down to
    // four fifths of the size), then cut, its last character an ellipsis.
    void show(double x, double y, const std::string& s, double align = 0,
              double room = std::numeric_limits<double>::infinity()) {
        const double left = x - kMargin;
        const double right = width_ - kMargin - x;
        const double within = align == 0 ? right : align == 1 ? left : 2 * std::min(left, right);
        room = std::max(0.0, std::min(room, within));
        cairo_matrix_t matrix;
        cairo_get_font_matrix(cr_, &matrix);
        const double size = matrix.xx;
        std::string shown = s;
        double width = advance(shown);
        if (width > room) {
            cairo_set_font_size(cr_, std::max(size * 0.8, size * room / width));
            width = advance(shown);
        }
        if (width > room) {
            // The most characters that fit with the ellipsis.
            std::vector<std::size_t> starts;
            for (std::size_t i = 0; i < s.size(); ++i)
                if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
            std::size_t low = 0;
            std::size_t high = starts.size();
            while (low < high) {
                const std::size_t mid = (low + high + 1) / 2;
                if (advance(s.substr(0, starts[mid - 1]) + "\u2026") <= room)
                    low = mid;
                else
                    high = mid - 1;
            }
            shown = low == 0 ? "" : s.substr(0, starts[low - 1]) + "\u2026";
            width = advance(shown);
        }
        if (!shown.empty()) {
            cairo_move_to(cr_, x - align * width, y);
            cairo_show_text(cr_, shown.c_str());
        }
        cairo_set_font_size(cr_, size);
    }

    // A text broken at its blanks into lines of at most `room` points from x (and never past
    // the right margin), the first baseline at y, `step` apart, at most `most` lines (the last
    // one then fitted as show() fits it); returns the baseline after the last line.
    double paragraph(double x, double y, const std::string& s, double step,
                     double room = std::numeric_limits<double>::infinity(),
                     std::size_t most = std::numeric_limits<std::size_t>::max()) {
        room = std::min(room, width_ - kMargin - x);
        std::string line;
        std::size_t lines = 0;
        std::size_t at = 0;
        while (at < s.size()) {
            std::size_t end = s.find(' ', at);
            if (end == std::string::npos) end = s.size();
            const std::string word = s.substr(at, end - at);
            const std::string longer = line.empty() ? word : line + " " + word;
            if (!line.empty() && advance(longer) > room && lines + 1 < most) {
                show(x, y, line, 0, room);
                y += step;
                ++lines;
                line = word;
            } else {
                line = longer;
            }
            at = end + 1;
        }
        if (!line.empty()) {
            show(x, y, line, 0, room);
            y += step;
        }
        return y;
    }

    double heading(const std::string& s, double y) {
        colour(cr_, kInk);
        font(cr_, kSans, 10, true);
        show(kMargin, y, s);
        return y + 14;
    }

    double tests(const Summary& summary, double y) {
        y = heading("Each test", y);
        font(cr_, kMono, 8.5);
        const std::size_t width = testNameWidth(summary);
        show(kMargin, y, testHeading(width));
        y += 11;
        for (const TestFigures& t : summary.tests) {
            show(kMargin, y, testLine(t, width));
            y += 11;
        }
        font(cr_, kSans, 8);
        if (!summary.fromScoreFile) y = paragraph(kMargin, y + 2, absentNote(), 10);
        if (summary.wide.empty()) return y;
        // The wide scores are counted in the figures above, so they are said here.
        constexpr std::size_t kWideShown = 4;
        y += 2;
        font(cr_, kSans, 8, true);
        y = paragraph(kMargin, y, wideNote(summary.wide.size()), 10) - 10;
        font(cr_, kMono, 7.5);
        for (std::size_t i = 0; i < std::min(summary.wide.size(), kWideShown); ++i) {
            y += kLine;
            y = paragraph(kMargin + 8, y, wideLine(summary.wide[i]), kLine, width_, 2) - kLine;
        }
        if (summary.wide.size() > kWideShown) {
            y += kLine;
            show(kMargin + 8, y, "and " + grouped(summary.wide.size() - kWideShown) + " more");
        }
        return y + kLine;
    }

    // Whether every test is drawn with a dot for each score.
    static bool dots(const Summary& summary) {
        return std::all_of(summary.tests.begin(), summary.tests.end(),
                           [](const TestFigures& t) { return t.count() <= kMostDots; });
    }

    double chart(const Summary& summary, double y) {
        const bool eachScore = dots(summary);
        y = heading("The scores of each test", y);
        font(cr_, kSans, 8);
        y = paragraph(kMargin, y - 2,
                      std::string("The middle half of the scores as a box, the median as a bar, "
                                  "the range as a line, and ") +
                          (eachScore ? "a dot for each score."
                                     : "a strip as wide as the scores at each height are many."),
                      10) -
            8;
        const Axis axis = axisFor(summary);
        const double left = kMargin + 34;
        const double right = width_ - kMargin;
        const double top = y + 6;
        // As high as before on A4 and Letter, lower on a smaller paper, and never so high that
        // the students' heading and two of them find no room below (their 33 points and the
        // 22 of the chart's labels).
        const double spare = height_ - kMargin - top - 22 - 14 - 33;
        const double bottom = top + std::clamp(std::min(height_ - 480, spare), 60.0, 210.0);
        const std::function<double(double)> at = [&](double score) {
            return bottom - (score - axis.low) / (axis.high - axis.low) * (bottom - top);
        };

        font(cr_, kSans, 7.5);
        cairo_set_line_width(cr_, 0.5);
        for (double v = axis.low; v <= axis.high + axis.step / 2; v += axis.step) {
            colour(cr_, kGrid);
            cairo_move_to(cr_, left, at(v));
            cairo_line_to(cr_, right, at(v));
            cairo_stroke(cr_);
            colour(cr_, kInk);
            show(left - 4, at(v) + 2.5, std::to_string(static_cast<long>(v)), 1);
        }
        colour(cr_, kInk);
        cairo_rectangle(cr_, left, top, right - left, bottom - top);
        cairo_stroke(cr_);

        const double slot =
            (right - left) / static_cast<double>(std::max<std::size_t>(1, summary.tests.size()));
        for (std::size_t i = 0; i < summary.tests.size(); ++i) {
            const TestFigures& t = summary.tests[i];
            const double centre = left + slot * (static_cast<double>(i) + 0.5);
            colour(cr_, kInk);
            font(cr_, kSans, 8);
            show(centre, bottom + 11, t.name, 0.5, slot * 0.94);
            if (t.sorted.empty()) continue;

            cairo_save(cr_);
            cairo_rectangle(cr_, left, top, right - left, bottom - top);
            cairo_clip(cr_);
            const double half = slot * 0.22;
            if (!eachScore) {
                // The strip behind the box, wider than it.
                colour(cr_, kDot, 0.5);
                strip(t, axis, centre, slot * 0.42, at);
            }
            // The range, the box of the middle half, the median.
            colour(cr_, kBoxLine);
            cairo_set_line_width(cr_, 0.8);
            cairo_move_to(cr_, centre, at(t.lowest()));
            cairo_line_to(cr_, centre, at(t.highest()));
            for (const double end :
                 {static_cast<double>(t.lowest()), static_cast<double>(t.highest())}) {
                cairo_move_to(cr_, centre - half / 2, at(end));
                cairo_line_to(cr_, centre + half / 2, at(end));
            }
            cairo_stroke(cr_);
            const double q1 = at(t.quartile(1));
            const double q3 = at(t.quartile(3));
            cairo_rectangle(cr_, centre - half, q3, 2 * half, std::max(q1 - q3, 0.8));
            colour(cr_, kBox, eachScore ? 1 : 0.6);
            cairo_fill_preserve(cr_);
            colour(cr_, kBoxLine);
            cairo_stroke(cr_);
            const double median =
                at(static_cast<double>(t.medianSum) / static_cast<double>(t.medianCount));
            cairo_set_line_width(cr_, 2);
            cairo_move_to(cr_, centre - half, median);
            cairo_line_to(cr_, centre + half, median);
            cairo_stroke(cr_);
            cairo_restore(cr_);
            if (eachScore) {
                colour(cr_, kDot, 0.55);
                // A dot for each score, spread a little across the box so that equal scores
                // show.
                for (std::size_t k = 0; k < t.sorted.size(); ++k) {
                    const double score = t.sorted[k];
                    if (score < axis.low || score > axis.high) continue;
                    const double spread = (static_cast<double>((k * 7) % 11) - 5) / 5 * half * 0.8;
                    cairo_new_sub_path(cr_);
                    cairo_arc(cr_, centre + spread, at(score), 1.5, 0, 2 * M_PI);
                    cairo_fill(cr_);
                }
            }

            // Scores past the axis: a mark at the edge with their count.
            std::size_t above = 0;
            std::size_t below = 0;
            for (const std::int16_t s : t.sorted) {
                above += s > axis.high ? 1 : 0;
                below += s < axis.low ? 1 : 0;
            }
            font(cr_, kSans, 6.5);
            colour(cr_, kDot);
            // Up to the next test's mark, or to the margin for the last test: a count that does
            // not fit whole is the number alone.
            const double room = std::min(slot - 12, width_ - kMargin - (centre + 5));
            const auto count = [&](std::size_t n, const char* where) {
                const std::string full = grouped(n) + " " + where;
                return advance(full) <= room ? full : grouped(n);
            };
            if (above > 0) {
                triangle(centre, top - 1, -1);
                show(centre + 5, top - 2, count(above, "above"), 0, room);
            }
            if (below > 0) {
                triangle(centre, bottom + 1, 1);
                show(centre + 5, bottom + 19, count(below, "below"), 0, room);
            }
        }
        return bottom + 22;
    }

    // How many scores lie at each height of the chart, as bars across the test's place: a bar
    // for each run of whole scores about a point high (each run as many scores long, so an even
    // spread gives an even strip), as wide as its scores are many against the fullest.
    void strip(const TestFigures& t, const Axis& axis, double centre, double half,
               const std::function<double(double)>& at) {
        const double span = axis.high - axis.low;
        const double height = at(axis.low) - at(axis.high);
        const double run = std::max(1.0, std::ceil(span / height));
        const auto bins = static_cast<std::size_t>(std::ceil((span + 1) / run));
        std::vector<std::size_t> counts(bins, 0);
        for (const std::int16_t s : t.sorted) {
            if (s < axis.low || s > axis.high) continue;
            ++counts[std::min(bins - 1, static_cast<std::size_t>((s - axis.low) / run))];
        }
        const std::size_t most = *std::max_element(counts.begin(), counts.end());
        if (most == 0) return;
        for (std::size_t b = 0; b < bins; ++b) {
            if (counts[b] == 0) continue;
            const double w =
                std::max(0.4, half * static_cast<double>(counts[b]) / static_cast<double>(most));
            // From the bin's lowest score to its highest, a score standing for its point.
            const double low = axis.low + static_cast<double>(b) * run - 0.5;
            const double high = std::min(low + run, axis.high + 0.5);
            const double top = at(high);
            cairo_rectangle(cr_, centre - w, top, 2 * w, at(low) - top);
        }
        cairo_fill(cr_);
    }

    // A small triangle pointing up (direction -1) or down (1) with its tip at (x, y).
    void triangle(double x, double y, double direction) {
        cairo_move_to(cr_, x, y);
        // Direction -1 puts the base at y + 5, lower on the page, so the tip points up.
        cairo_line_to(cr_, x - 3, y - direction * 5);
        cairo_line_to(cr_, x + 3, y - direction * 5);
        cairo_close_path(cr_);
        cairo_fill(cr_);
    }

    void students(const Summary& summary, double y) {
        y = heading(summary.fromScoreFile ? "Each student: the mean of the " +
                                                plural(summary.tests.size(), "test", "tests")
                                          : "Each student: the mean of the tests the student took",
                    y);
        const double bottom = height_ - kMargin;
        font(cr_, kMono, 7.5);
        const std::string sample = studentLine(StudentFigures{0, "", 0, 1});
        const double columnWidth = advance(sample) + 18;
        const auto columns = static_cast<std::size_t>(
            std::max(1.0, std::floor((width_ - 2 * kMargin + 18) / columnWidth)));
        const auto most = static_cast<std::size_t>(std::max(0.0, std::floor((bottom - y) / kLine)));
        const std::size_t n = summary.students.size();
        if (most == 0) return;
        // As few rows as the columns the students need take, so the columns come out even.
        const std::size_t used = std::min(columns, (n + most - 1) / most);
        const std::size_t rows =
            n > columns * most ? most : (n + used - 1) / std::max<std::size_t>(used, 1);
        std::size_t room = columns * rows;
        if (n > room) --room;  // the last place says how many more there are
        colour(cr_, kInk);
        // Place i of the list: down each column, then across.
        const auto place = [&](std::size_t i, const std::string& line) {
            const std::size_t column = i / rows;
            const std::size_t row = i % rows;
            show(kMargin + static_cast<double>(column) * columnWidth,
                 y + static_cast<double>(row) * kLine, line, 0, columnWidth - 6);
        };
        for (std::size_t i = 0; i < std::min(n, room); ++i)
            place(i, studentLine(summary.students[i]));
        if (n > room)
            place(room, "and " + grouped(n - room) + " more (brenk-scores summary lists all)");
    }

    static constexpr double kLine = 9.5;

    cairo_t* cr_;
    double width_;
    double height_;
};

// Carries the writer through cairo's untyped closure pointer. `failed` stays set once a write is
// refused.
struct Sink {
    const PageWriter* write;
    bool failed = false;
};

cairo_status_t writeBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<Sink*>(closure);
    // After one refusal the writer is not called again, so nothing can follow a gap in the output.
    if (sink->failed || !(*sink->write)({data, length})) {
        sink->failed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

void pngBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    if (!sink->failed && !(*sink->write)({data, length})) sink->failed = true;
}

void pngFlush(png_structp /*png*/) {}

[[noreturn]] void pngError(png_structp png, png_const_charp /*message*/) {
    png_longjmp(png, 1);
}

void pngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// The rows of an image of cairo's RGB24 pixels (0x00RRGGBB words) as a PNG: 8-bit RGB, each
// row unfiltered and the whole compressed at zlib's fastest level. On the summary's pages that
// is four times faster than cairo's own writer (adaptive row filters, the default level: 43 ms
// against 10 ms for an A4 page) for a file larger by a tenth or less; run-length matching or
// row filters made it slower or larger. Only plain data lives in here, as libpng ends an error
// with a long jump. Returns false when libpng failed.
bool encodePng(png_structp png, png_infop info, const std::uint8_t* pixels, int width, int height,
               int stride, std::uint8_t* row) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        std::uint8_t* to = row;
        for (int x = 0; x < width; ++x, from += 4, to += 3) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, from, sizeof pixel);
            to[0] = static_cast<std::uint8_t>(pixel >> 16);
            to[1] = static_cast<std::uint8_t>(pixel >> 8);
            to[2] = static_cast<std::uint8_t>(pixel);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

bool writePng(cairo_surface_t* surface, Sink& sink) {
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    bool written = false;
    if (info != nullptr) {
        png_set_write_fn(png, &sink, pngBytes, pngFlush);
        written = encodePng(png, info, cairo_image_surface_get_data(surface), width, height,
                            cairo_image_surface_get_stride(surface), row.data());
    }
    png_destroy_write_struct(&png, &info);
    return written && !sink.failed;
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

std::string statusText(cairo_status_t status, const Sink& sink) {
    // Checked first, because cairo's own status would then only repeat the write error that
    // writeBytes returned.
    if (sink.failed) return "the page could not be written";
    return std::string("cairo could not draw the page: ") + cairo_status_to_string(status);
}

}  // namespace

std::string summaryMisfit(const pages::PaperSize& paper) {
    constexpr double kLeastWidth = 5 * 72;
    constexpr double kLeastHeight = 8 * 72;
    if (paper.widthPt + kSameSize >= kLeastWidth && paper.heightPt + kSameSize >= kLeastHeight)
        return "";
    char size[64];
    std::snprintf(size, sizeof size, "%.2f x %.2f in", paper.widthPt / 72, paper.heightPt / 72);
    return paper.name + " (" + size +
           ") is too small for the summary's page, which takes at least 5 x 8 in";
}

std::string drawSummaryPage(const Summary& summary, const PageHeading& heading,
                            const pages::PaperSize& paper, PageFormat format,
                            const PageWriter& write) {
    const pages::Geometry geometry = pages::geometryFor(paper);
    Sink sink{&write};
    const std::string& name = heading.title;
    if (format == PageFormat::Pdf) {
        Surface surface(cairo_pdf_surface_create_for_stream(writeBytes, &sink, geometry.widthPt,
                                                            geometry.heightPt),
                        cairo_surface_destroy);
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, name.c_str());
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "brenk-scores");
        {
            const Context cr(cairo_create(surface.get()), cairo_destroy);
            Page(cr.get(), geometry.widthPt, geometry.heightPt).draw(summary, heading);
            cairo_show_page(cr.get());
            if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
                return statusText(cairo_status(cr.get()), sink);
        }
        cairo_surface_finish(surface.get());
        const cairo_status_t status = cairo_surface_status(surface.get());
        return status == CAIRO_STATUS_SUCCESS && !sink.failed ? "" : statusText(status, sink);
    }
    const double scale = kPngDotsPerInch / 72.0;
    Surface surface(cairo_image_surface_create(
                        CAIRO_FORMAT_RGB24, static_cast<int>(std::lround(geometry.widthPt * scale)),
                        static_cast<int>(std::lround(geometry.heightPt * scale))),
                    cairo_surface_destroy);
    {
        const Context cr(cairo_create(surface.get()), cairo_destroy);
        cairo_scale(cr.get(), scale, scale);
        Page(cr.get(), geometry.widthPt, geometry.heightPt).draw(summary, heading);
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
            return statusText(cairo_status(cr.get()), sink);
    }
    cairo_surface_flush(surface.get());
    if (!writePng(surface.get(), sink))
        return sink.failed ? statusText(CAIRO_STATUS_WRITE_ERROR, sink)
                           : "libpng could not write the page";
    return "";
}

void releaseDrawingCaches() {
    // Cairo requires that none of its objects be alive here. It goes before FcFini because its
    // font caches hold fontconfig data.
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace brenk::scores

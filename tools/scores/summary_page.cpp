#include "scores/summary_page.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "scores/words.hpp"

namespace brenk::scores {

namespace {

using report::kScoresPerRecord;

constexpr double kMargin = 42;
constexpr const char* kSans = "DejaVu Sans";
constexpr const char* kMono = "DejaVu Sans Mono";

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

// Text with its baseline at y; `align` 0 left, 0.5 centred, 1 right of x.
void text(cairo_t* cr, double x, double y, const std::string& s, double align = 0) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_move_to(cr, x - align * e.x_advance, y);
    cairo_show_text(cr, s.c_str());
}

// The chart's score axis: from `low` to `high` in steps of `step`.
struct Axis {
    double low = 0;
    double high = 1;
    double step = 1;
};

Axis axisFor(const Summary& summary) {
    int low = 0;
    int high = 0;
    bool any = false;
    // The scores the report prints in three columns set the axis; a wide score is marked at
    // the chart's edge instead, so that one score of 30000 does not flatten the rest.
    for (bool normalOnly : {true, false}) {
        for (const TestFigures& t : summary.tests)
            for (const std::int16_t s : t.sorted)
                if (!normalOnly || !report::printsWider(s)) {
                    low = any ? std::min<int>(low, s) : std::min(0, static_cast<int>(s));
                    high = any ? std::max<int>(high, s) : std::max(0, static_cast<int>(s));
                    any = true;
                }
        if (any) break;
    }
    if (high == low) high = low + 10;
    const double span = high - low;
    double step = std::pow(10.0, std::floor(std::log10(span / 8)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (span / (step * factor) <= 8) {
            step *= factor;
            break;
        }
    }
    return {std::floor(low / step) * step, std::ceil(high / step) * step, step};
}

class Page {
  public:
    Page(cairo_t* cr, double width, double height) : cr_(cr), width_(width), height_(height) {}

    void draw(const Summary& summary, std::string_view title) {
        colour(cr_, {1, 1, 1});
        cairo_paint(cr_);
        colour(cr_, kInk);
        double y = kMargin + 14;
        font(cr_, kSans, 16, true);
        text(cr_, kMargin, y, std::string(title));
        y += 16;
        font(cr_, kSans, 9);
        std::string line = plural(summary.students.size(), "student", "students") +
                           ", the records the report prints";
        if (!summary.wide.empty())
            line +=
                "; " + plural(summary.wide.size(), "score prints", "scores print") + " with \"%\"";
        text(cr_, kMargin, y, line + ".");
        y += 22;

        y = tests(summary, y);
        y = chart(summary, y + 8);
        students(summary, y + 14);
    }

  private:
    double heading(const std::string& s, double y) {
        colour(cr_, kInk);
        font(cr_, kSans, 10, true);
        text(cr_, kMargin, y, s);
        return y + 14;
    }

    double tests(const Summary& summary, double y) {
        y = heading("Each test", y);
        font(cr_, kMono, 8.5);
        text(cr_, kMargin, y, testHeading());
        y += 11;
        for (int i = 0; i < kScoresPerRecord; ++i) {
            text(cr_, kMargin, y, testLine(i, summary.tests[static_cast<std::size_t>(i)]));
            y += 11;
        }
        return y;
    }

    double chart(const Summary& summary, double y) {
        y = heading(
            "The scores of each test: the middle half as a box, the median, the range, "
            "a dot for each score",
            y);
        const Axis axis = axisFor(summary);
        const double left = kMargin + 34;
        const double right = width_ - kMargin;
        const double top = y + 6;
        const double bottom = top + 210;
        const auto at = [&](double score) {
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
            text(cr_, left - 4, at(v) + 2.5, std::to_string(static_cast<long>(v)), 1);
        }
        colour(cr_, kInk);
        cairo_rectangle(cr_, left, top, right - left, bottom - top);
        cairo_stroke(cr_);

        const double slot = (right - left) / kScoresPerRecord;
        for (int i = 0; i < kScoresPerRecord; ++i) {
            const TestFigures& t = summary.tests[static_cast<std::size_t>(i)];
            const double centre = left + slot * (i + 0.5);
            colour(cr_, kInk);
            font(cr_, kSans, 8);
            text(cr_, centre, bottom + 11, "Test " + std::to_string(i), 0.5);
            if (t.sorted.empty()) continue;

            cairo_save(cr_);
            cairo_rectangle(cr_, left, top, right - left, bottom - top);
            cairo_clip(cr_);
            // The range, the box of the middle half, the median.
            const double half = slot * 0.22;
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
            colour(cr_, kBox);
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
            // A dot for each score, spread a little across the box so that equal scores show.
            colour(cr_, kDot, 0.55);
            for (std::size_t k = 0; k < t.sorted.size(); ++k) {
                const double score = t.sorted[k];
                if (score < axis.low || score > axis.high) continue;
                const double spread = (static_cast<double>((k * 7) % 11) - 5) / 5 * half * 0.8;
                cairo_arc(cr_, centre + spread, at(score), 1.5, 0, 2 * M_PI);
                cairo_fill(cr_);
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
            if (above > 0) {
                triangle(centre, top - 1, -1);
                text(cr_, centre + 5, top - 2, std::to_string(above) + " above", 0);
            }
            if (below > 0) {
                triangle(centre, bottom + 1, 1);
                text(cr_, centre + 5, bottom + 19, std::to_string(below) + " below", 0);
            }
        }
        return bottom + 22;
    }

    // A small triangle pointing up (direction -1) or down (1) with its tip at (x, y).
    void triangle(double x, double y, double direction) {
        cairo_move_to(cr_, x, y);
        cairo_line_to(cr_, x - 3, y - direction * 5);
        cairo_line_to(cr_, x + 3, y - direction * 5);
        cairo_close_path(cr_);
        cairo_fill(cr_);
    }

    void students(const Summary& summary, double y) {
        y = heading("Each student: the mean of the ten scores", y);
        constexpr double kLine = 9.5;
        constexpr std::size_t kWideShown = 4;
        // Room below for the wide scores.
        const std::size_t wideLines =
            summary.wide.empty() ? 0 : 2 + std::min(summary.wide.size(), kWideShown + 1);
        const double bottom = height_ - kMargin - static_cast<double>(wideLines) * kLine;
        font(cr_, kMono, 7.5);
        cairo_text_extents_t e;
        const std::string sample = studentLine(StudentFigures{});
        cairo_text_extents(cr_, sample.c_str(), &e);
        const double columnWidth = e.x_advance + 18;
        const auto columns = static_cast<std::size_t>(
            std::max(1.0, std::floor((width_ - 2 * kMargin + 18) / columnWidth)));
        const auto most = static_cast<std::size_t>(std::max(1.0, std::floor((bottom - y) / kLine)));
        const std::size_t n = summary.students.size();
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
            text(cr_, kMargin + static_cast<double>(column) * columnWidth,
                 y + static_cast<double>(row) * kLine, line);
        };
        for (std::size_t i = 0; i < std::min(n, room); ++i)
            place(i, studentLine(summary.students[i]));
        if (n > room)
            place(room, "and " + grouped(n - room) + " more (brenk-scores summary lists all)");
        if (summary.wide.empty()) return;

        double w = bottom + kLine;
        font(cr_, kSans, 8, true);
        text(cr_, kMargin, w,
             plural(summary.wide.size(), "score prints", "scores print") +
                 " wider than three columns, with \"%\", and counted like the others:");
        font(cr_, kMono, 7.5);
        for (std::size_t i = 0; i < std::min(summary.wide.size(), kWideShown); ++i) {
            w += kLine;
            text(cr_, kMargin + 8, w, wideLine(summary.wide[i]));
        }
        if (summary.wide.size() > kWideShown) {
            w += kLine;
            text(cr_, kMargin + 8, w, "and " + grouped(summary.wide.size() - kWideShown) + " more");
        }
    }

    cairo_t* cr_;
    double width_;
    double height_;
};

struct Sink {
    const PageWriter* write;
    bool failed = false;
};

cairo_status_t writeBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<Sink*>(closure);
    if (sink->failed || !(*sink->write)({data, length})) {
        sink->failed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

std::string statusText(cairo_status_t status, const Sink& sink) {
    if (sink.failed) return "the page could not be written";
    return std::string("cairo could not draw the page: ") + cairo_status_to_string(status);
}

}  // namespace

std::string drawSummaryPage(const Summary& summary, std::string_view title, pages::Paper paper,
                            PageFormat format, const PageWriter& write) {
    const pages::Geometry geometry = pages::geometryFor(paper);
    Sink sink{&write};
    const std::string name(title);
    if (format == PageFormat::Pdf) {
        Surface surface(cairo_pdf_surface_create_for_stream(writeBytes, &sink, geometry.widthPt,
                                                            geometry.heightPt),
                        cairo_surface_destroy);
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, name.c_str());
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "brenk-scores");
        {
            const Context cr(cairo_create(surface.get()), cairo_destroy);
            Page(cr.get(), geometry.widthPt, geometry.heightPt).draw(summary, title);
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
        Page(cr.get(), geometry.widthPt, geometry.heightPt).draw(summary, title);
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
            return statusText(cairo_status(cr.get()), sink);
    }
    const cairo_status_t status =
        cairo_surface_write_to_png_stream(surface.get(), writeBytes, &sink);
    return status == CAIRO_STATUS_SUCCESS && !sink.failed ? "" : statusText(status, sink);
}

void releaseDrawingCaches() {
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace brenk::scores

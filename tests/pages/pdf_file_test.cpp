// The PDF file itself: a content stream worked out by hand, the file checked by qpdf, its one
// font as pdffonts sees it, a rendered page held against the same sheet drawn by cairo's image
// surface, and the font found in its packaged place held against fontconfig's answer.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <regex>

#include "base/cp437.hpp"
#include "base/file_hash.hpp"
#include "pages/layout.hpp"
#include "pages/pages_support.hpp"
#include "pages/pdf_font_embedding.hpp"
#include "pages/pdf_objects.hpp"
#include "pages/pdf_sheet_content.hpp"
#include "pages/pdf_writer.hpp"

namespace brenk::pages {
namespace {

using test::Bytes;
using test::bytesOf;
using test::MemorySink;
using test::Ran;

const DocumentInfo kInfo{
    "BRENK STUDENT REPORT", "brenk-report 9.8.7", {2026, 3, 1, 9, 5, 7, std::nullopt}};

// Collects the sheets the layout makes.
struct Sheets final : SheetConsumer {
    std::vector<Sheet> list;
    int sheet(const Sheet& s) override {
        list.push_back(s);
        return 0;
    }
};

std::vector<Sheet> sheetsOf(const std::string& stream, int lines) {
    Sheets sheets;
    Layout layout(lines, sheets);
    layout.feed(bytesOf(stream));
    layout.finish();
    return sheets.list;
}

// A stream that uses what the writer must get right: every printable code, the characters a
// string must escape, long and short gaps, overstrikes two deep, columns past the 80th, lines
// at the sheet's foot, several sheets.
std::string hardStream() {
    std::string s = "\x8c  ( ) \\ ((x)) \\\\\r\n";
    for (int code = 32; code < 256; ++code) {
        if (code != 140) s += static_cast<char>(code);
        if (code % 32 == 31) s += "\r\n";
    }
    s += "A" + std::string(40, ' ') + "B  C" + std::string(150, ' ') + "END\r\n";
    s += "UNDERLINED\r__________\r----\r\n";
    for (int i = 0; i < 70; ++i) s += "LINE " + std::to_string(i) + "\r\n";
    s += "\fLAST SHEET\r\n";
    return s;
}

class PdfFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string problem;
        font = PdfFont::find(problem);
        ASSERT_TRUE(font) << problem;
    }

    std::filesystem::path render(const std::string& stream, Paper paper,
                                 const std::string& name = "out.pdf",
                                 const DocumentInfo& info = kInfo) {
        auto path = dir / name;
        test::writeBytes(path, test::renderPdf(stream, paper, *font, info));
        return path;
    }

    std::unique_ptr<PdfFont> font;
    brenk::test::TempDir dir{"pages-pdf-file"};
};

TEST(SheetContentText, WorkedByHand) {
    // Letter: columns 7.11 pt wide from 21.6 pt; lines 12 pt from 36 pt below the top (792).
    // With a glyph of 0.6 em the font is 11.85 pt, and a baseline 10 pt down the line puts
    // line 0 at 792 - 36 - 10 = 746.
    const TextGrid grid{geometryFor(Paper::Letter), 0.6, 10};
    SheetContent content(grid);
    const auto sheets = sheetsOf(
        "A   B" + std::string(13, ' ') + "C\r\n\r\n   (x)\\\r\nAB\r__\r\n  XY\r  ZZ\r  W\r\n", 60);
    ASSERT_EQ(sheets.size(), 1u);
    const std::string expected =
        "BT\n"
        "/F1 11.85 Tf\n"
        // Three blanks stay in the string; thirteen are a displacement of 13 x 600.
        "21.6 746 Td[(A   B)-7800(C)]TJ\n"
        // Two lines down, three columns on; the string's parentheses and backslash escaped.
        "21.33 -24 Td[(\\(x\\)\\\\)]TJ\n"
        // Back to column 0 a line down; the underline shown again at the line's start.
        "-21.33 -12 Td[(AB)]TJ\n"
        "0 0 Td[(__)]TJ\n"
        // Two columns on; the second code struck into a cell shows first, the third next.
        "14.22 -12 Td[(XY)]TJ\n"
        "0 0 Td[(ZZ)]TJ\n"
        "0 0 Td[(W)]TJ\n"
        "ET\n";
    EXPECT_EQ(content.of(sheets[0]), expected);
    for (const char c : std::string("ABC ()x\\_XYZW"))
        EXPECT_TRUE(content.codesShown()[static_cast<std::uint8_t>(c)]) << c;
    EXPECT_FALSE(content.codesShown()['D']);
}

TEST(PdfSyntax, NumbersAndStrings) {
    struct Row {
        std::int64_t value;
        int decimals;
        const char* text;
    };
    // clang-format off
    const Row rows[] = {
        {0, 3, "0"}, {12000, 3, "12"}, {-3500, 3, "-3.5"}, {602051, 3, "602.051"},
        {7, 3, "0.007"}, {-40, 3, "-0.04"}, {11809635, 6, "11.809635"}, {42, 0, "42"},
    };
    // clang-format on
    for (const auto& row : rows) {
        std::string out;
        appendDecimal(out, row.value, row.decimals);
        EXPECT_EQ(out, row.text);
    }
    // Rounding to the nearest integer, halves away from zero; the largest double below a half
    // and the neighbours of a half rounded by their own value; beyond 2^52 every double is an
    // integer already.
    struct Rounded {
        double value;
        std::int64_t nearest;
    };
    // clang-format off
    const Rounded rounded[] = {
        {0.0, 0}, {-0.0, 0}, {0.5, 1}, {-0.5, -1}, {1.5, 2}, {2.5, 3}, {-2.5, -3},
        {0.49999999999999994, 0}, {-0.49999999999999994, 0}, {2.4999999999999996, 2},
        {2.5000000000000004, 3}, {-1234.75, -1235}, {602.0509999, 602},
        {4503599627370495.5, 4503599627370496}, {9007199254740993.0, 9007199254740992},
        {-9007199254740992.0, -9007199254740992}, {1e18, 1000000000000000000},
    };
    // clang-format on
    for (const Rounded& r : rounded) EXPECT_EQ(nearestInteger(r.value), r.nearest) << r.value;
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (const double outside :
         {9223372036854775808.0, -9223372036854777856.0, 1e300, -1e300,
          std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(nearestInteger(outside), lowest) << outside;
    EXPECT_EQ(nearestInteger(-9223372036854775808.0), lowest);
    EXPECT_EQ(nearestInteger(9223372036854774784.0), 9223372036854774784);
    EXPECT_EQ(scaled(602.0505, 3), 602051);
    EXPECT_EQ(scaled(-0.0035, 3), -4);
    std::string s;
    appendTextString(s, "A (B) \\C");
    EXPECT_EQ(s, "(A \\(B\\) \\\\C)");
    s.clear();
    appendTextString(s, "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80");  // "été" and U+1F600
    EXPECT_EQ(s, "<FEFF00E9007400E90020D83DDE00>");
    s.clear();
    appendName(s, "A B#(1)");
    EXPECT_EQ(s, "/A#20B#23#281#29");
}

TEST_F(PdfFile, QpdfFindsNothingWrong) {
    const auto letter = render(hardStream(), Paper::Letter, "letter.pdf");
    const auto a4 = render(hardStream(), Paper::A4, "a4.pdf");
    DocumentInfo accented = kInfo;
    accented.title = "R\xC3\x89SULTATS";
    const auto titled = render("X", Paper::A4, "titled.pdf", accented);
    for (const auto& path : {letter, a4, titled}) {
        SCOPED_TRACE(path.string());
        const Ran r = test::run({"qpdf", "--check", path.string()});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("No syntax or stream encoding errors found"), std::string::npos)
            << r.out;
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(test::pdfInfo(letter).at("Pages"), "3");
    EXPECT_EQ(test::pdfInfo(titled).at("Title"), "R\xC3\x89SULTATS");
}

TEST_F(PdfFile, OneEmbeddedSubsetOfTheFont) {
    const auto path = render(hardStream(), Paper::Letter);
    const Ran r = test::run({"pdffonts", path.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = test::splitLines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;  // the heading, its rule, one font
    const std::regex fontLine(
        R"([A-Z]{6}\+DejaVuSansMono +CID TrueType +\S+ +yes +yes +yes +\d+ +0)");
    EXPECT_TRUE(std::regex_match(lines[2], fontLine)) << lines[2];
    // The subset holds only the glyphs shown: a short page's file is far smaller than a file
    // with every glyph of the code page.
    const auto small = render("ABC", Paper::Letter, "small.pdf");
    EXPECT_LT(std::filesystem::file_size(small) * 2, std::filesystem::file_size(path));
}

// The sheet drawn on cairo's image surface, white with black glyphs, at `dpi`: each cell's glyph
// from the font file, sized from cairo's own metrics so that one glyph is one column wide, the
// glyphs' height centred on the line. `shiftLines` moves everything down, for the check that a
// misplaced page is seen.
std::vector<std::uint8_t> drawnByCairo(const Sheet& sheet, const Geometry& g,
                                       const std::string& fontFile, double dpi, int& width,
                                       int& height, int shiftLines = 0) {
    width = static_cast<int>(std::ceil(g.widthPt * dpi / 72));
    height = static_cast<int>(std::ceil(g.heightPt * dpi / 72));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, dpi / 72, dpi / 72);
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    FT_New_Face(library, fontFile.c_str(), 0, &face);
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    cairo_set_font_face(cr, cairoFace);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_set_font_size(cr, 1);
    cairo_text_extents_t one;
    cairo_text_extents(cr, "M", &one);
    const double size = g.cellWidthPt / one.x_advance;
    cairo_set_font_size(cr, size);
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    const double baseline =
        (g.lineHeightPt - (extents.ascent + extents.descent)) / 2 + extents.ascent;
    cairo_set_source_rgb(cr, 0, 0, 0);
    auto draw = [&](int line, int column, std::uint8_t code) {
        std::string utf8;
        base::appendUtf8(utf8, base::cp437ToUnicode(code));
        cairo_move_to(cr, g.leftPt + column * g.cellWidthPt,
                      g.topPt + (line + shiftLines) * g.lineHeightPt + baseline);
        cairo_show_text(cr, utf8.c_str());
    };
    for (int i = 0; i < sheet.lineCount(); ++i) {
        const auto cells = sheet.line(i);
        for (std::size_t c = 0; c < cells.size(); ++c)
            if (cells[c] != 0) draw(i, static_cast<int>(c), cells[c]);
    }
    for (const auto& o : sheet.overstrikes()) draw(o.line, o.column, o.code);
    cairo_surface_flush(surface);
    std::vector<std::uint8_t> gray(static_cast<std::size_t>(width) * height);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p =
                data + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(4) * x;
            gray[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint8_t>((p[0] + p[1] + p[2]) / 3);
        }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_font_face_destroy(cairoFace);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return gray;
}

// A PGM file pdftoppm made: its size and pixels.
std::vector<std::uint8_t> readPgm(const std::filesystem::path& path, int& width, int& height) {
    const std::string data = test::readText(path);
    std::istringstream in(data);
    std::string magic;
    int maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();
    const auto at = static_cast<std::size_t>(in.tellg());
    return std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
}

// The share of pixels that are dark in one image with no dark pixel within one pixel of the
// same place in the other: the two rasterizers may place a glyph half a pixel apart, which
// this allows, while a glyph missing, wrong or misplaced by more shows.
double differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                 int width) {
    const int height = static_cast<int>(a.size()) / width;
    auto darkNear = [&](const std::vector<std::uint8_t>& image, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < width && ny < height &&
                    image[static_cast<std::size_t>(ny) * width + nx] < 128)
                    return true;
            }
        return false;
    };
    std::size_t n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            if ((a[i] < 128 && !darkNear(b, x, y)) || (b[i] < 128 && !darkNear(a, x, y))) ++n;
        }
    return static_cast<double>(n) / static_cast<double>(a.size());
}

TEST_F(PdfFile, ARenderedPageIsTheSheetCairoDraws) {
    constexpr double kDpi = 100;
    for (const Paper paper : {Paper::Letter, Paper::A4}) {
        SCOPED_TRACE(std::string(paperName(paper)));
        const Geometry g = geometryFor(paper);
        const std::string stream = hardStream();
        const auto sheets = sheetsOf(stream, g.lines);
        const auto pdf = render(stream, paper);
        const Ran r = test::run({"pdftoppm", "-r", "100", "-gray", "-f", "1", "-l", "1",
                                 pdf.string(), (dir / "page").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        int width = 0, height = 0, w = 0, h = 0;
        const auto rendered = readPgm(dir / "page-1.pgm", width, height);
        const auto drawn = drawnByCairo(sheets[0], g, font->file(), kDpi, w, h);
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        ASSERT_EQ(rendered.size(), drawn.size());
        std::size_t ink = 0;
        for (const auto p : drawn) ink += p < 128;
        ASSERT_GT(ink, drawn.size() / 100);  // the page is not blank
        const double share = differing(rendered, drawn, width);
        EXPECT_LT(share, 0.0005);
        // The same sheet a line lower differs in many more (about 1 %): the check sees a
        // misplaced page.
        const auto lower = drawnByCairo(sheets[0], g, font->file(), kDpi, w, h, 1);
        EXPECT_GT(differing(rendered, lower, width), 20 * share + 0.005);
    }
}

// A sheet whose content stream outgrows the room a stream starts with (64 KiB): every cell of
// sixty lines of 132 struck nine times, each time with another code. Its page is still the
// sheet cairo draws.
TEST_F(PdfFile, AContentStreamLongerThanItsFirstRoomIsWhole) {
    constexpr double kDpi = 100;
    const Geometry g = geometryFor(Paper::Letter);
    std::string stream;
    for (int line = 0; line < 60; ++line) {
        for (int strike = 0; strike < 9; ++strike) {
            for (int c = 0; c < 132; ++c)
                stream += static_cast<char>(0xB0 + (line + c + 5 * strike) % 48);
            stream += strike < 8 ? "\r" : "\r\n";
        }
    }
    const auto sheets = sheetsOf(stream, g.lines);
    ASSERT_EQ(sheets.size(), 1u);
    SheetContent content(TextGrid{g, 0.6, 10});
    ASSERT_GT(content.of(sheets[0]).size(), std::size_t{64} * 1024);
    const auto pdf = render(stream, Paper::Letter);
    EXPECT_EQ(test::run({"qpdf", "--check", pdf.string()}).status, 0);
    const Ran r = test::run({"pdftoppm", "-r", "100", "-gray", "-f", "1", "-l", "1", pdf.string(),
                             (dir / "page").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    int width = 0, height = 0, w = 0, h = 0;
    const auto rendered = readPgm(dir / "page-1.pgm", width, height);
    const auto drawn = drawnByCairo(sheets[0], g, font->file(), kDpi, w, h);
    ASSERT_EQ(rendered.size(), drawn.size());
    EXPECT_LT(differing(rendered, drawn, width), 0.0005);
}

TEST(PdfFontLookUp, ThePackagedFileIsWhatFontconfigFinds) {
    // The fast path is taken only where fontconfig sees the system's fonts alone; on such a
    // system it must give the file fontconfig gives.
    if (!PdfFont::systemFontsOnly()) GTEST_SKIP() << "fonts or a configuration of the user's";
    std::string problem;
    const std::string file = PdfFont::fontconfigFile(problem);
    ASSERT_FALSE(file.empty()) << problem;
    EXPECT_EQ(std::filesystem::canonical(file), std::filesystem::canonical(PdfFont::kPackagedFile));
    // The packaged file is the one the build's code page subset was made from: it is taken by
    // that, with the metrics HarfBuzz reads from the file.
    const auto fast = PdfFont::find(problem);
    const auto general = PdfFont::load(file, problem);
    ASSERT_TRUE(fast && general) << problem;
    EXPECT_EQ(fast->file(), PdfFont::kPackagedFile);
    EXPECT_NE(fast->codePage(), nullptr);
    EXPECT_EQ(general->codePage(), nullptr);
    EXPECT_EQ(fast->advance(), general->advance());
    EXPECT_EQ(fast->ascent(), general->ascent());
    EXPECT_EQ(fast->descent(), general->descent());
    EXPECT_EQ(fast->capHeight(), general->capHeight());
    EXPECT_EQ(fast->boundingBox(), general->boundingBox());
    EXPECT_EQ(fast->postScriptName(), general->postScriptName());
}

// The subset of the codes a document shows, made from the build's code page subset without
// HarfBuzz, is byte for byte what HarfBuzz's subsetter makes of the font file, with each code's
// glyph the same: for every code alone, the whole code page, its halves, a report's usual
// letters, and sets drawn at random.
TEST(PdfFontLookUp, TheCodePageSubsetIsHarfBuzzsSubsetOfTheFontFile) {
    std::string problem;
    const auto fast = PdfFont::prebuilt(PdfFont::kPackagedFile, problem);
    if (!fast) GTEST_SKIP() << "the packaged font is not the file the build used";
    const auto general = PdfFont::load(PdfFont::kPackagedFile, problem);
    ASSERT_TRUE(general) << problem;
    std::vector<std::bitset<256>> sets;
    for (std::size_t c = 32; c < 256; ++c) sets.emplace_back().set(c);
    std::bitset<256> all, low, high, report;
    for (std::size_t c = 32; c < 256; ++c) (c < 128 ? low : high).set(c), all.set(c);
    for (const char c : std::string(" 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_-%,."))
        report.set(static_cast<std::uint8_t>(c));
    sets.insert(sets.end(), {all, low, high, report});
    // A code below 32, which only a label handed in by a program can show: HarfBuzz's road for
    // both, the same file.
    std::bitset<256> control = report;
    control.set(13).set(1);
    sets.push_back(control);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int k = 0; k < 60; ++k) {
        std::bitset<256> random;
        const int every = 1 + k % 12;
        for (std::size_t c = 32; c < 256; ++c) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            if ((state >> 33) % static_cast<std::uint64_t>(every) == 0) random.set(c);
        }
        sets.push_back(random);
    }
    for (const std::bitset<256>& codes : sets) {
        if (codes.none()) continue;
        int fastError = -1, generalError = -1;
        const CodeSubset made = subsetOfCodes(*fast, codes, fastError);
        const CodeSubset expected = subsetOfCodes(*general, codes, generalError);
        ASSERT_EQ(fastError, 0);
        ASSERT_EQ(generalError, 0);
        EXPECT_TRUE(made.file == expected.file) << codes.to_string();
        EXPECT_EQ(made.glyph, expected.glyph) << codes.to_string();
    }
}

// A font file that is not the one the build used (another size, or the same size with other
// bytes) is not taken by the code page subset: HarfBuzz reads it.
TEST(PdfFontLookUp, AnotherFontFileIsReadByHarfBuzz) {
    brenk::test::TempDir dir("font-copy");
    test::Bytes bytes = test::readBytes(PdfFont::kPackagedFile);
    std::string problem;
    test::writeBytes(dir / "same.ttf", bytes);
    EXPECT_NE(PdfFont::prebuilt((dir / "same.ttf").string(), problem), nullptr);
    bytes.push_back(0);
    test::writeBytes(dir / "longer.ttf", bytes);
    bytes.pop_back();
    bytes[bytes.size() - 1] ^= 1;
    test::writeBytes(dir / "changed.ttf", bytes);
    for (const char* name : {"longer.ttf", "changed.ttf"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(PdfFont::prebuilt((dir / name).string(), problem), nullptr);
        const auto read = PdfFont::load((dir / name).string(), problem);
        ASSERT_TRUE(read) << problem;
        EXPECT_EQ(read->codePage(), nullptr);
    }
}

// The font file is read and hashed a piece at a time: the pieces' hashes chained give the hash
// of the whole file, whatever its size against a piece (16 KiB), and a byte changed anywhere, a
// byte more or a byte fewer tells it from the file hashed. The expected hash is the whole
// file's, hashed at once.
TEST(PdfFontLookUp, AFileIsKnownByItsSizeAndTheHashOfAllItsBytes) {
    brenk::test::TempDir dir("font-hash");
    struct Case {
        std::size_t size;
        std::size_t changed;  // the byte flipped in the second check
    };
    const Case cases[] = {{0, 0},         {7, 6},         {8, 0},     {16383, 16382},
                          {16384, 16383}, {16385, 16384}, {16392, 8}, {40000, 32768},
                          {49152, 49151}, {49157, 49156}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Bytes bytes(c.size);
        for (std::size_t i = 0; i < c.size; ++i)
            bytes[i] = static_cast<std::uint8_t>((i * 131 + i / 256) % 251);
        const std::string file = (dir / ("f" + std::to_string(c.size))).string();
        test::writeBytes(file, bytes);
        const std::uint64_t whole = base::fileHash(bytes);
        EXPECT_TRUE(PdfFont::sameFile(file, c.size, whole));
        EXPECT_FALSE(PdfFont::sameFile(file, c.size + 1, whole));
        EXPECT_FALSE(PdfFont::sameFile(file, c.size, whole ^ 1));
        if (c.size == 0) continue;
        Bytes changed = bytes;
        changed[c.changed] ^= 0x40;
        test::writeBytes(file, changed);
        EXPECT_FALSE(PdfFont::sameFile(file, c.size, whole));
        changed = bytes;
        changed.pop_back();
        test::writeBytes(file, changed);
        EXPECT_FALSE(PdfFont::sameFile(file, c.size, whole));
    }
    EXPECT_FALSE(PdfFont::sameFile((dir / "missing").string(), 0, base::fileHash({})));
}

TEST(PdfFontLookUp, FontsOrAConfigurationOfTheUsersLeaveItToFontconfig) {
    brenk::test::TempDir home("font-home");
    struct Saved {
        std::string name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "FONTCONFIG_FILE",
                             "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"}) {
        const char* v = std::getenv(name);
        saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
        ::unsetenv(name);
    }
    ::setenv("HOME", home.path().c_str(), 1);
    const bool system = std::filesystem::exists("/etc/fonts/local.conf") ? false : true;
    EXPECT_EQ(PdfFont::systemFontsOnly(), system);
    for (const char* place :
         {".fonts", ".local/share/fonts", ".config/fontconfig/fonts.conf", ".fonts.conf"}) {
        SCOPED_TRACE(place);
        std::filesystem::create_directories((home / place).parent_path());
        test::writeBytes(home / place, {});
        EXPECT_FALSE(PdfFont::systemFontsOnly());
        std::filesystem::remove(home / place);
    }
    ::setenv("FONTCONFIG_FILE", "/etc/fonts/fonts.conf", 1);
    EXPECT_FALSE(PdfFont::systemFontsOnly());
    ::unsetenv("FONTCONFIG_FILE");
    for (const auto& s : saved) {
        if (s.value)
            ::setenv(s.name.c_str(), s.value->c_str(), 1);
        else
            ::unsetenv(s.name.c_str());
    }
}

}  // namespace
}  // namespace brenk::pages

// import(export(F)) == F for generated score files whose texts hold no trailing blanks and no
// control bytes (and whose four unused bytes are zero, as import writes them): seeded random
// records, in every encoding and separator, with and without a byte-order mark.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "scores/csv_export.hpp"
#include "scores/csv_import.hpp"
#include "scores/scores_fixture.hpp"

namespace brenk::scores {
namespace {

using test::Bytes;

// A text of up to `width` printable code page 437 bytes (32 to 126, 128 to 255), quotes,
// separators and blanks among them, with no blank at its end.
std::string randomText(std::mt19937& rng, std::size_t width) {
    static constexpr char kAwkward[] = {'"', ',', ';', ' ', ' '};
    std::uniform_int_distribution<std::size_t> length(0, width);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> ascii(32, 126);
    std::uniform_int_distribution<int> high(128, 255);
    std::uniform_int_distribution<std::size_t> awkward(0, sizeof kAwkward - 1);
    std::string text(length(rng), ' ');
    for (char& c : text) {
        const int k = kind(rng);
        c = k == 0   ? kAwkward[awkward(rng)]
            : k == 1 ? static_cast<char>(high(rng))
                     : static_cast<char>(ascii(rng));
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

Bytes randomFile(std::mt19937& rng) {
    std::uniform_int_distribution<int> records(0, 40);
    std::uniform_int_distribution<int> score(-32768, 32767);
    std::uniform_int_distribution<int> small(-120, 1100);
    std::bernoulli_distribution extreme(0.3);
    Bytes file;
    for (int r = records(rng); r > 0; --r) {
        std::array<int, 10> scores{};
        for (int& s : scores) s = extreme(rng) ? score(rng) : small(rng);
        const Bytes one = test::record(randomText(rng, 30), randomText(rng, 10), randomText(rng, 8),
                                       randomText(rng, 8), scores);
        file.insert(file.end(), one.begin(), one.end());
    }
    return file;
}

TEST(RoundTrip, ImportOfExportGivesBackTheSameFile) {
    std::mt19937 rng(20260301);
    TextConverter converter;
    for (int i = 0; i < 300; ++i) {
        const Bytes file = randomFile(rng);
        ExportOptions out;
        out.encoding = i % 3 == 0 ? Encoding::Cp437 : Encoding::Utf8;
        out.separator = i % 2 == 0 ? ',' : ';';
        out.byteOrderMark = i % 5 == 0;
        const ExportResult csv = exportCsv(file, out);
        ImportOptions in;
        in.encoding = out.encoding;
        const ImportResult back = importCsv(csv.csv, in, converter);
        const std::vector<Diagnostic> problems = back.diagnostics.shown();
        ASSERT_TRUE(back.ok() && problems.empty())
            << "file " << i << ": " << (problems.empty() ? "" : problems[0].message) << "\n"
            << csv.csv;
        EXPECT_TRUE(back.headerRow);
        EXPECT_EQ(back.separator, out.separator);
        ASSERT_EQ(back.file, file) << "file " << i << "\n" << csv.csv;
    }
}

}  // namespace
}  // namespace brenk::scores

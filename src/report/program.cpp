#include "report/program.hpp"

#include <optional>
#include <string_view>

#include "base/control_bytes.hpp"
#include "input/line_input.hpp"
#include "io/display.hpp"
#include "io/files.hpp"
#include "print/channel.hpp"
#include "print/items.hpp"
#include "report/context.hpp"
#include "values/date_time.hpp"
#include "values/strings.hpp"

namespace brenk::report {

namespace {

using print::Channel;
using print::ItemEnding;
using report::Site;
using values::ByteString;

// The program's constant texts, exactly as they are printed.
constexpr ByteString kPrompt = values::literal<"Enter name of Score file to print">();
constexpr ByteString kFinished = values::literal<"REPORT FINISHED">();
constexpr ByteString kReadMode = values::literal<"R">();
constexpr ByteString kTitle = values::literal<"BRENK STUDENT REPORT">();
constexpr ByteString kCaption = values::literal<"STUDENT NAME">();
// Printed from column 30, the digit 0 lands in column 34 and the digit 1 in column 38: the middle
// of the fields printStudentBlock writes in columns 33 to 35 and 37 to 39. Changing kRulerColumn,
// kScoreColumn or these blanks alone breaks the alignment.
constexpr ByteString kRuler = values::literal<"    0   1   2   3   4   5   6   7   8   9">();
// Three leading blanks put the first group of underscores in columns 33 to 35, exactly under score
// 0; each later group is four columns further on.
constexpr ByteString kUnderline = values::literal<"   ___ ___ ___ ___ ___ ___ ___ ___ ___ ___">();
constexpr ByteString kOneBlank = values::literal<" ">();
// Exactly three marks and nothing else is the form numberItem can take from its table, for values
// from 0 to below 999.5. Any other format or value goes through printNumber.
constexpr ByteString kScoreFormat = values::literal<"###">();
constexpr ByteString kDetailGap = values::literal<"  ">();
constexpr ByteString kDetailDash = values::literal<" - ">();

constexpr std::int16_t kTitleColumn = 30;
constexpr std::int16_t kDateColumn = 55;
constexpr std::int16_t kTimeColumn = 70;
constexpr std::int16_t kRulerColumn = 30;
constexpr std::int16_t kScoreColumn = 32;

// ---------------------------------------------------------------- the TitleScreen

constexpr std::int16_t kBoxColumn = 20;
// The columns between the two sides: with one character at each end a row covers columns 20 to 60.
// A constant middle must be exactly this long, since printTitleRow neither pads nor cuts it.
constexpr std::int16_t kBoxInside = 39;
constexpr std::int16_t kDoubleLine = 205;

enum class Middle : std::uint8_t { DoubleLine, Blanks, Constant };

// left and right are character codes, turned into texts when the row is printed. A Constant row
// has no middleText site because its middle is not built at run time; in the other rows the
// constant stays empty and is replaced.
struct TitleRow {
    std::int16_t left;
    Middle middle;
    ByteString constant;
    std::int16_t right;
    Site tab, leftText, leftPrint, middleText, middlePrint, rightText, rightPrint;
};

constexpr std::array<TitleRow, 7> kTitleRows{{
    {201,
     Middle::DoubleLine,
     {},
     187,
     Site::TitleTab1,
     Site::TitleLeftText1,
     Site::TitleLeft1,
     Site::TitleMiddleText1,
     Site::TitleMiddle1,
     Site::TitleRightText1,
     Site::TitleRight1},
    {186,
     Middle::Blanks,
     {},
     186,
     Site::TitleTab2,
     Site::TitleLeftText2,
     Site::TitleLeft2,
     Site::TitleMiddleText2,
     Site::TitleMiddle2,
     Site::TitleRightText2,
     Site::TitleRight2},
    {186, Middle::Constant, values::literal<"    BRENK STUDENT REPORT GENERATOR     ">(), 186,
     Site::TitleTab3, Site::TitleLeftText3, Site::TitleLeft3, Site::None, Site::TitleMiddle3,
     Site::TitleRightText3, Site::TitleRight3},
    {186, Middle::Constant, values::literal<"                 by                    ">(), 186,
     Site::TitleTab4, Site::TitleLeftText4, Site::TitleLeft4, Site::None, Site::TitleMiddle4,
     Site::TitleRightText4, Site::TitleRight4},
    {186, Middle::Constant, values::literal<"          Dorwen P. Halvick            ">(), 186,
     Site::TitleTab5, Site::TitleLeftText5, Site::TitleLeft5, Site::None, Site::TitleMiddle5,
     Site::TitleRightText5, Site::TitleRight5},
    {186,
     Middle::Blanks,
     {},
     186,
     Site::TitleTab6,
     Site::TitleLeftText6,
     Site::TitleLeft6,
     Site::TitleMiddleText6,
     Site::TitleMiddle6,
     Site::TitleRightText6,
     Site::TitleRight6},
    {200,
     Middle::DoubleLine,
     {},
     188,
     Site::TitleTab7,
     Site::TitleLeftText7,
     Site::TitleLeft7,
     Site::TitleMiddleText7,
     Site::TitleMiddle7,
     Site::TitleRightText7,
     Site::TitleRight7},
}};

constexpr std::array<Site, 5> kEmptyLineSites{Site::EmptyLine1, Site::EmptyLine2, Site::EmptyLine3,
                                              Site::EmptyLine4, Site::EmptyLine5};

// The mark is not cleared afterwards, so it has to be set before the call it describes. A call
// without a mark of its own runs under the previous site.
void at(Context& run, Site site) {
    run.place = site;
}

// One item of a statement: the site is marked, then the text is printed.
[[gnu::always_inline]] inline void item(Context& run, Site site, const ByteString& value,
                                        ItemEnding ending) {
    at(run, site);
    // In the printer's lane textItem releases a temporary text once it is written, so a caller
    // must not use such a value again after printing it.
    print::textItem(run, value, ending);
}

void tab(Context& run, Site site, std::int16_t column) {
    at(run, site);
    print::tabTo(run, column);
}

// Building a text and printing it are separate sites, so each is marked on its own. The left side
// and the middle end with Continue to keep the row on one line; the right side ends it.
void printTitleRow(Context& run, const TitleRow& row) {
    values::StringSpace& space = run.strings;
    print::beginPrint(run, Channel::Screen);
    tab(run, row.tab, kBoxColumn);

    at(run, row.leftText);
    const ByteString left = values::charText(space, row.left);
    item(run, row.leftPrint, left, ItemEnding::Continue);

    ByteString middle = row.constant;
    if (row.middle != Middle::Constant) {
        at(run, row.middleText);
        middle = row.middle == Middle::DoubleLine
                     ? values::repeatChar(space, kBoxInside, kDoubleLine)
                     : values::blanks(space, kBoxInside);
    }
    item(run, row.middlePrint, middle, ItemEnding::Continue);

    at(run, row.rightText);
    const ByteString right = values::charText(space, row.right);
    item(run, row.rightPrint, right, ItemEnding::NewLine);
}

// The variable each field of a score record is bound to.
constexpr values::VariableId variableOf(ScoreField field) {
    switch (field) {
        case ScoreField::Name:
            return kStudentName;
        case ScoreField::Detail1:
            return kDetail1;
        case ScoreField::Detail2:
            return kDetail2;
        case ScoreField::Detail3:
            return kDetail3;
        case ScoreField::Scores:
            return kScoreBytes;
        case ScoreField::Reserved:
            return kReserved;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new field is left without a variable.
    return kReserved;
}

// The six fields of a score record, in record order.
constexpr std::array<io::FieldSpec, kScoreRecordLayout.size()> kScoreFields = [] {
    std::array<io::FieldSpec, kScoreRecordLayout.size()> fields{};
    // Only widths are handed on, not offsets, so the fields must lie back to back in this order:
    // 30, 10, 8, 8, 20 and 4 bytes fill the 80 of a record. The static_assert beside the layout
    // enforces it.
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i] = {variableOf(kScoreRecordLayout[i].field),
                     static_cast<std::int16_t>(kScoreRecordLayout[i].width)};
    return fields;
}();

}  // namespace

void printTitleScreen(Context& run) {
    for (const TitleRow& row : kTitleRows) printTitleRow(run, row);
    // An empty text ended with NewLine yields an empty line. Each is a print statement of its own,
    // with its own site.
    for (const Site site : kEmptyLineSites) {
        print::beginPrint(run, Channel::Screen);
        item(run, site, ByteString{}, ItemEnding::NewLine);
    }
}

void decodeScores(Context& run) {
    values::StringSpace& space = run.strings;
    const ByteString field = space.variable(kScoreBytes);
    std::array<values::Integer, kScoresPerRecord> scores;
    if (values::integersFromPairs(space, field, 1, scores)) {
        // All ten pairs in one step: the run stands where the last one was decoded.
        at(run, Site::ScoreInteger);
    } else {
        // The fallback takes one pair at a time and marks both steps, so an error is placed at the
        // substring or at the conversion. Text positions count from 1: score 0 starts at position
        // 1 and score 9 at 19.
        for (int i = 0; i < kScoresPerRecord; ++i) {
            at(run, Site::ScoreSubstring);
            const ByteString pair = values::substring(space, space.variable(kScoreBytes),
                                                      static_cast<std::int16_t>(2 * i + 1), 2);
            at(run, Site::ScoreInteger);
            scores[static_cast<std::size_t>(i)] = values::integerFromBytes(space, pair);
        }
    }
    // The state is written only after all ten scores are decoded, so an error on the way leaves
    // the earlier scores untouched. The bound is the local array's size, ten, not that of the
    // larger array in the state.
    for (std::size_t i = 0; i < scores.size(); ++i)
        run.program.scores[i] = values::Single::fromInteger(scores[i]);
}

namespace {

// The print items, each at its site.
struct ItemRoad {
    Context& run;
    void begin() { print::beginPrint(run, Channel::Printer); }
    void begin(const ByteString& format) { print::beginPrint(run, Channel::Printer, format); }
    void text(Site site, const ByteString& value, ItemEnding ending) {
        item(run, site, value, ending);
    }
    void tab(Site site, std::int16_t column) { report::tab(run, site, column); }
    void number(Site site, values::Single value, ItemEnding ending) {
        at(run, site);
        print::numberItem(run, value, ending);
    }
};

// A block of whole print statements that prints the same items every time, `statements` of a
// road: by its plan when the plan can print it (the plan made anew when the block starts where
// it was not made for), else by its items.
template <class Statements>
void printBlock(Context& run, print::BlockPlan<Site>& plan, const Statements& statements) {
    // No item of a plan can fail, so no site but the last is ever looked at.
    if (plan.print(run)) {
        at(run, plan.lastMark());
        return;
    }
    const io::PrinterPort* const port = io::lanePort(run.printers, run.printers.channel);
    if (port != nullptr && !plan.madeFor(run.printers.channel, port->column)) {
        print::PlanMaker<Site> maker(run, plan);
        statements(maker);
        maker.finish();
        if (plan.print(run)) {
            at(run, plan.lastMark());
            return;
        }
    }
    ItemRoad items{run};
    statements(items);
}

// The page header's lines after the first, taken by `road`.
template <class Road>
void headerLines(Road& road, Context&) {
    road.begin();
    road.text(Site::HeaderBlankLine1, kOneBlank, ItemEnding::NewLine);
    road.begin();
    road.text(Site::HeaderBlankLine2, kOneBlank, ItemEnding::NewLine);

    road.begin();
    road.text(Site::HeaderCaption, kCaption, ItemEnding::Continue);
    road.begin();
    road.tab(Site::HeaderRulerTab, kRulerColumn);
    road.text(Site::HeaderRuler, kRuler, ItemEnding::NewLine);

    road.begin();
    road.tab(Site::HeaderUnderlineTab, kRulerColumn);
    road.text(Site::HeaderUnderline, kUnderline, ItemEnding::NewLine);

    road.begin();
    road.text(Site::HeaderBlankLine3, kOneBlank, ItemEnding::NewLine);
    road.begin();
    road.text(Site::HeaderBlankLine4, kOneBlank, ItemEnding::NewLine);
}

}  // namespace

void printPageHeader(Context& run) {
    values::StringSpace& space = run.strings;

    print::beginPrint(run, Channel::Printer);
    at(run, Site::HeaderPageByteText);
    const ByteString pageStart = values::charText(space, base::kPageStart);
    item(run, Site::HeaderPageByte, pageStart, ItemEnding::Continue);

    // The title line goes on from the page-start byte.
    print::beginPrint(run, Channel::Printer);
    tab(run, Site::HeaderTitleTab, kTitleColumn);
    item(run, Site::HeaderTitle, kTitle, ItemEnding::Continue);
    tab(run, Site::HeaderDateTab, kDateColumn);
    at(run, Site::HeaderDateText);
    const ByteString date = values::dateText(run.strings, run.pc.clock);
    item(run, Site::HeaderDate, date, ItemEnding::Continue);
    tab(run, Site::HeaderTimeTab, kTimeColumn);
    at(run, Site::HeaderTimeText);
    const ByteString time = values::timeText(run.strings, run.pc.clock);
    item(run, Site::HeaderTime, time, ItemEnding::NewLine);

    // The lines after the first hold constants alone: a block of their own, with its plan.
    printBlock(run, run.program.headerPlan, [&run](auto& road) { headerLines(road, run); });

    run.program.lineCounter = values::Integer(kHeaderLines);
}

namespace {

// The statements of a student block, each item at its site, taken by `road`: the print items
// themselves, or the maker of the block's plan.
template <class Road>
void studentBlock(Road& road, Context& run) {
    const values::StringSpace& space = run.strings;
    road.begin();
    road.text(Site::StudentName, space.variable(kStudentName), ItemEnding::Continue);
    road.tab(Site::StudentTab, kScoreColumn);
    road.text(Site::StudentBlank, kOneBlank, ItemEnding::Continue);

    for (std::size_t i = 0; i < static_cast<std::size_t>(kScoresPerRecord); ++i) {
        road.begin(kScoreFormat);
        road.number(Site::Score, run.program.scores[i], ItemEnding::Continue);
        road.begin();
        road.text(Site::ScoreSeparator, kOneBlank, ItemEnding::Continue);
    }
    // The blank is appended to the open score line and ends it.
    road.begin();
    road.text(Site::ScoreLineEnd, kOneBlank, ItemEnding::NewLine);

    road.begin();
    road.text(Site::Detail1, space.variable(kDetail1), ItemEnding::Continue);
    road.text(Site::DetailGap, kDetailGap, ItemEnding::Continue);
    road.text(Site::Detail2, space.variable(kDetail2), ItemEnding::Continue);
    road.text(Site::DetailDash, kDetailDash, ItemEnding::Continue);
    road.text(Site::Detail3, space.variable(kDetail3), ItemEnding::NewLine);

    road.begin();
    road.text(Site::StudentBlankLine, kOneBlank, ItemEnding::NewLine);
}

}  // namespace

void printStudentBlock(Context& run) {
    printBlock(run, run.program.studentPlan, [&run](auto& road) { studentBlock(road, run); });
}

// The file is opened before its fields are bound, and they are bound before the first read, so
// that the read finds variables to fill. Errors are not caught here; they pass to the caller with
// run.place at the failing step.
void reportProgram(Context& run, const std::function<void()>& programStart) {
    ProgramState& state = run.program;

    at(run, Site::ProgramStart);
    programStart();
    at(run, Site::ClearScreen);
    io::clearScreen(run);

    printTitleScreen(run);

    at(run, Site::InputFileName);
    const ByteString typed = input::inputLine(run, kPrompt, true, true);
    at(run, Site::AssignFileName);
    values::assignText(run.strings, kScoreFileName, typed);

    at(run, Site::OpenScoreFile);
    io::openRandom(run, kReadMode, kScoreFile, run.strings.variable(kScoreFileName), kRecordLength);
    at(run, Site::DefineFields);
    io::defineFields(run, kScoreFile, kScoreFields);

    // Starting at 56, already above the limit of 55, makes the first student bring out the first
    // header. An empty file never enters the loop and so prints no header.
    state.lineCounter = values::Integer(kLinesBeforeFirstPage);
    at(run, Site::FileLength);
    const values::Double length = io::fileLength(run, kScoreFile);
    at(run, Site::RecordCount);
    // A file too long to count raises Overflow here, before anything has gone to the printer.
    state.recordCount = recordCountFor(length);

    // The buffer is loaded before the test that decides whether it is printed, so one read is
    // made past the last record (and one even for an empty file).
    state.recordNumber = values::Integer(1);
    at(run, Site::GetFirstRecord);
    io::getRecord(run, kScoreFile, state.recordNumber.value());

    // Record numbers start at 1, so a count of 0 skips the loop and a count of 3 prints records 1
    // to 3. With a count of 32,767 no 16-bit number is greater, so this test cannot end the loop;
    // the read of the wrapped number does, with an error.
    while (!(state.recordCount < state.recordNumber)) {
        decodeScores(run);
        if (state.lineCounter.value() > kPageLimit) printPageHeader(run);
        printStudentBlock(run);
        state.lineCounter =
            values::Integer(static_cast<std::int16_t>(state.lineCounter.value() + kStudentLines));
        // 16-bit, with no overflow check: 32767 + 1 is -32768.
        state.recordNumber = wrappingSum(state.recordNumber, values::Integer(1));
        // This read comes last in the pass because the test and the next pass expect the buffer to
        // match the record number.
        at(run, Site::NextRecord);
        io::getRecord(run, kScoreFile, state.recordNumber.value());
    }

    at(run, Site::CloseScoreFile);
    io::closeFile(run, kScoreFile);

    print::beginPrint(run, Channel::Screen);
    item(run, Site::FinishedMessage, kFinished, ItemEnding::NewLine);

    // The program's last statement, END: the run ends normally.
    at(run, Site::EndProgram);
}

}  // namespace brenk::report

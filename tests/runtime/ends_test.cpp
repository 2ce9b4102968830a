// The four ends of a run on the simulated PC: the normal end, the break key, a RuntimeError and
// the internal-error stop, each seen on the display and in what the machine is left with.
#include <gtest/gtest.h>

#include "io/files.hpp"
#include "platform/services.hpp"
#include "runtime/control.hpp"
#include "runtime/run.hpp"
#include "runtime_fixture.hpp"

namespace brenk::testing {
namespace {

using base::ErrorCode;
using report::Site;

using EndsTest = RuntimeFixture;

// An empty score file gives the shortest complete run: the name is accepted, no record is found
// and nothing reaches the printer, not even a page header. Enter moves the cursor to row 14, the
// closing message fills that row and one empty row follows, so the cursor rests at row 16.
TEST_F(EndsTest, NormalRunLeavesOneEmptyRowAndEndsWithCodeZero) {
    writeFile(dir / "SCORES.DAT", {});
    pc.keyboard.pushText("SCORES.DAT\r");
    EXPECT_EQ(runReportGenerator(pc.machine()), 0);
    EXPECT_EQ(pc.trimmedRow(13), kPrompt + "SCORES.DAT");
    EXPECT_EQ(pc.trimmedRow(14), "REPORT FINISHED");
    EXPECT_EQ(pc.trimmedRow(15), "");
    EXPECT_EQ(cursorRow(), 16);
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_TRUE(pc.printed().empty());
    expectEnded(0);
}

// The break is queued behind ABC, so three characters have been echoed when it arrives. They stay
// on row 13, the break message takes row 14 and the cursor goes to row 15, without the extra empty
// row that the normal end and the error ends leave.
TEST_F(EndsTest, BreakAtThePromptShowsBreakBelowTheTypedText) {
    pc.keyboard.pushText("ABC");
    pc.keyboard.pushBreak();
    pc.keyboard.pushText("D\r");  // never read
    EXPECT_EQ(runReportGenerator(pc.machine()), 3);
    EXPECT_EQ(pc.trimmedRow(13), kPrompt + "ABC");
    EXPECT_EQ(pc.trimmedRow(14), "*Break*");
    EXPECT_EQ(pc.trimmedRow(15), "");
    EXPECT_EQ(cursorRow(), 15);
    EXPECT_EQ(cursorColumn(), 1);
    // D and Enter are still queued, so input stopped at the break and the rest of the buffer was
    // not drained.
    EXPECT_EQ(pc.keyboard.pending(), 2u);
    expectEnded(3);
}

// A break that comes during output is only noted: the title is finished, the prompt is printed,
// and the run ends where it would wait for a key. The read count stays at zero although a name is
// queued, so the pending break has to be tested before the first read, not after it.
TEST_F(EndsTest, BreakWhileTheTitleIsDrawnEndsAtTheFirstKeyWait) {
    pc.keyboard.pushText("SCORES.DAT\r");
    // Well inside the title screen's output, after start-up took the break interrupt over.
    pc.video.breakAfterCalls(60);
    EXPECT_EQ(runReportGenerator(pc.machine()), 3);
    EXPECT_EQ(pc.trimmedRow(1).substr(19, 1), "\xC9");  // the box was drawn
    EXPECT_EQ(pc.row(13).substr(0, kPrompt.size()), kPrompt);
    // trimmedRow drops trailing blanks, so the prompt is compared without its last character.
    // Together with the untrimmed comparison above, this shows that nothing was echoed after the
    // prompt.
    EXPECT_EQ(pc.trimmedRow(13), kPrompt.substr(0, kPrompt.size() - 1));
    EXPECT_EQ(pc.trimmedRow(14), "*Break*");
    EXPECT_EQ(cursorRow(), 15);
    EXPECT_EQ(pc.keyboard.reads(), 0);  // before any key
    EXPECT_FALSE(std::filesystem::exists(dir / "SCORES.DAT"));
    expectEnded(3);
}

// A printer that lets the break interrupt come with the first byte it receives.
class BreakingPrinter final : public platform::PrinterService {
  public:
    // Holds a reference to the simulated PC, which must outlive this printer. The calls are passed
    // on to the PC's own printer, so pc.printed() still collects the output.
    explicit BreakingPrinter(platform::sim::SimulatedPc& pc) : pc_(pc) {}
    std::uint16_t portAddress(std::uint8_t p) override { return pc_.printer.portAddress(p); }
    platform::PrinterStatus initialise(std::uint8_t p) override {
        return pc_.printer.initialise(p);
    }
    platform::PrinterStatus send(std::uint8_t p, std::uint8_t byte) override {
        // The flag is set before the break is raised and is not cleared again, so one printer
        // object gives one break. The byte that triggers it is still sent, so the wrapper drops no
        // output.
        if (!broke_) {
            broke_ = true;
            pc_.system.raiseBreak();
        }
        return pc_.printer.send(p, byte);
    }
    platform::PrinterStatus flush(std::uint8_t p) override { return pc_.printer.flush(p); }

  private:
    platform::sim::SimulatedPc& pc_;
    bool broke_ = false;
};

// A break is acted on at a key wait, and after the file name the report waits for no further key.
// The break raised with the first printed byte therefore changes nothing: both records are
// printed, the closing message appears and the code is 0, not 3.
TEST_F(EndsTest, BreakDuringPrintingStaysPendingAndTheReportRunsToItsEnd) {
    std::vector<std::uint8_t> file = scoreRecord("ADAMS, ANN", 7);
    const auto second = scoreRecord("BAKER, BOB", 9);
    file.insert(file.end(), second.begin(), second.end());
    writeFile(dir / "SCORES.DAT", file);
    pc.keyboard.pushText("SCORES.DAT\r");
    BreakingPrinter printer(pc);
    // Built by hand from the simulated PC's services, with only the printer replaced. The machine
    // refers to these objects and does not own them, so printer and pc must live until the run
    // returns.
    platform::Machine machine{pc.video,  pc.keyboard, printer,  pc.speaker,
                              *pc.files, pc.clock,    pc.system};
    EXPECT_EQ(runReportGenerator(machine), 0);
    const std::string printed(pc.printed().begin(), pc.printed().end());
    EXPECT_NE(printed.find("ADAMS, ANN"), std::string::npos);
    EXPECT_NE(printed.find("BAKER, BOB"), std::string::npos);
    EXPECT_EQ(pc.trimmedRow(14), "REPORT FINISHED");
    EXPECT_EQ(cursorRow(), 16);
    expectEnded(0);
}

// Enter has already moved the cursor to row 14, column 1, yet the error display still starts a new
// line before its message. Row 14 therefore stays empty, the message takes row 15, another empty
// row follows and the cursor ends on row 17.
TEST_F(EndsTest, ErrorWithTheCursorAtColumnOneKeepsTheEmptyRowAbove) {
    // Drive Q is not mapped: the platform reports a drive that is not ready.
    pc.keyboard.pushText("Q:X.DAT\r");
    EXPECT_EQ(runReportGenerator(pc.machine()), 3);
    EXPECT_EQ(pc.trimmedRow(13), kPrompt + "Q:X.DAT");
    EXPECT_EQ(pc.trimmedRow(14), "");
    EXPECT_EQ(pc.trimmedRow(15), "Disk not Ready at address " +
                                     placeText(0x1A3C, static_cast<unsigned>(Site::OpenScoreFile)));
    EXPECT_EQ(pc.trimmedRow(16), "");
    EXPECT_EQ(cursorRow(), 17);
    EXPECT_EQ(cursorColumn(), 1);
    expectEnded(3);
}

TEST_F(EndsTest, ErrorInTheMiddleOfAPrinterLineGoesToTheDisplayAndClosesTheFile) {
    writeFile(dir / "SCORES.DAT", scoreRecord("CARTER, CY", 5));
    pc.keyboard.pushText("SCORES.DAT\r");
    // The page header's first line: byte 140, then blanks; paper runs out at the 10th byte.
    auto& port = pc.printer.port(0);
    // The script supplies the first ten statuses and the default those after it. Both end on the
    // same value, so the condition lasts if the program asks again and a retry cannot complete the
    // line.
    port.statusScript.assign(9, 0x90);
    port.statusScript.push_back(0x28);
    port.defaultStatus = 0x28;
    // Counted after the score file has been written, so the test's own file handling is not in the
    // number. A higher count after the run would be a descriptor the run had kept open.
    const int descriptorsBefore = openDescriptors();
    EXPECT_EQ(runReportGenerator(pc.machine()), 3);
    EXPECT_EQ(openDescriptors(), descriptorsBefore);  // the score file was closed
    const std::string printed(pc.printed().begin(), pc.printed().end());
    EXPECT_EQ(printed.find("Out of Paper"), std::string::npos);
    EXPECT_EQ(printed.find('\r'), std::string::npos);  // the line stays unfinished
    EXPECT_EQ(pc.trimmedRow(14), "");
    // "Out of Paper at address " has 24 characters, so 26 reach two digits into the place. The
    // rest is checked by length alone, nine characters, which leaves open at which printing site
    // the run stopped.
    EXPECT_EQ(pc.trimmedRow(15).substr(0, 26), "Out of Paper at address 1A");
    EXPECT_EQ(pc.trimmedRow(15).size(), std::string("Out of Paper at address ").size() + 9);
    EXPECT_EQ(pc.trimmedRow(16), "");
    EXPECT_EQ(cursorRow(), 17);
    EXPECT_NE(pc.trimmedRow(14), "REPORT FINISHED");
    expectEnded(3);
}

// The supplied program runs in place of the report, so the error is raised at once. These codes
// have no message of their own and share one text, but the place is still shown and the end code
// is still 3.
TEST_F(EndsTest, UnknownCodeIsAnUnprintableError) {
    for (const int code : {0, 1, 8, 99, 255}) {
        SCOPED_TRACE(code);
        // Each code gets a new PC, so the row numbers count from an empty display and do not
        // depend on what the previous run left there.
        platform::sim::SimulatedPc fresh(3, brenk::test::hostDisk(dir));
        const auto program = [code](brenk::Run& run) {
            run.place = Site::DefineFields;
            base::raiseError(static_cast<ErrorCode>(code));
        };
        EXPECT_EQ(runReportGenerator(fresh.machine(), program), 3);
        EXPECT_EQ(fresh.trimmedRow(2),
                  "Unprintable error at address " +
                      placeText(0x1A3C, static_cast<unsigned>(Site::DefineFields)));
    }
}

// InternalErrorStop is an exception type of its own and ends the run with code 4, where a
// RuntimeError gives 3. Its text names no place, and duringCompaction decides whether " during
// G.C." is added.
TEST_F(EndsTest, InternalErrorStopsWithCodeFourAndNoEmptyRow) {
    struct Case {
        bool duringCompaction;
        std::string text;
    };
    for (const Case& c : {Case{false, "Internal Error - String Space Corrupt"},
                          Case{true, "Internal Error - String Space Corrupt during G.C."}}) {
        SCOPED_TRACE(c.text);
        platform::sim::SimulatedPc fresh(3, brenk::test::hostDisk(dir));
        const auto program = [&c](brenk::Run& run) {
            // The X moves the cursor to column 2, so finding the text alone on row 2 shows that
            // the stop begins a new line first.
            print::putByte(run, print::Channel::Screen, 'X');
            throw base::InternalErrorStop{c.duringCompaction};
        };
        EXPECT_EQ(runReportGenerator(fresh.machine(), program), 4);
        EXPECT_EQ(fresh.trimmedRow(1), "X");
        EXPECT_EQ(fresh.trimmedRow(2), c.text);
        // The screen counts from 0, so 1 is added to get display rows. Row 3 is directly below the
        // text: no empty row was put between.
        EXPECT_EQ(fresh.screen().cursorRow() + 1, 3);
        EXPECT_EQ(fresh.screen().cursorColumn() + 1, 1);
        EXPECT_EQ(fresh.system.completionCode, std::optional<std::uint8_t>(4));
        EXPECT_FALSE(fresh.system.breakHandler);
    }
}

// The handler is called as the machine would call it on a divide fault. It raises the error, and
// the message takes its address from run.place, so the site must be set before the call.
TEST_F(EndsTest, DivisionFaultIsDivisionByZeroAtTheCurrentSite) {
    const auto program = [this](brenk::Run& run) {
        run.place = Site::FileLength;
        pc.system.divisionFaultHandler();
    };
    EXPECT_EQ(runReportGenerator(pc.machine(), program), 3);
    EXPECT_EQ(pc.trimmedRow(2), "Division by zero at address " +
                                    placeText(0x1A3C, static_cast<unsigned>(Site::FileLength)));
    expectEnded(3);
}

// The handler turns a platform code into a RuntimeError, which then ends the run like any other.
// Codes 1 and 12 give the same message, so the platform's number cannot be told from the display.
TEST_F(EndsTest, CriticalErrorCodesRaiseTheirClass) {
    struct Case {
        std::uint8_t platformCode;
        std::string message;
    };
    for (const Case& c : {Case{0, "Disk Write Protect"}, Case{2, "Disk not Ready"},
                          Case{1, "Disk Media Error"}, Case{12, "Disk Media Error"}}) {
        SCOPED_TRACE(c.message);
        platform::sim::SimulatedPc fresh(3, brenk::test::hostDisk(dir));
        const auto program = [&fresh, &c](brenk::Run& run) {
            run.place = Site::OpenScoreFile;
            fresh.system.criticalErrorHandler(c.platformCode);
        };
        EXPECT_EQ(runReportGenerator(fresh.machine(), program), 3);
        EXPECT_EQ(fresh.trimmedRow(2),
                  c.message + " at address " +
                      placeText(0x1A3C, static_cast<unsigned>(Site::OpenScoreFile)));
    }
}

// endRun's display rule: the start-up mode comes back when the equipment word changed during
// the run, or at a normal end that finds the display in another mode; otherwise the screen
// keeps its content.
TEST_F(EndsTest, DisplayModeResetRule) {
    struct Case {
        const char* name;
        bool changeEquipment;
        bool changeMode;
        bool error;  // end with a RuntimeError (code 3) instead of the normal end
        bool reset;
    };
    // clang-format off
    const Case cases[] = {
        {"equipment changed, error end", true, false, true, true},
        {"equipment changed, normal end", true, false, false, true},
        {"mode changed, normal end", false, true, false, true},
        {"mode changed, error end", false, true, true, false},
        {"nothing changed, normal end", false, false, false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::sim::SimulatedPc fresh(3, brenk::test::hostDisk(dir));
        const auto program = [&fresh, &c](brenk::Run& run) {
            // Z marks row 1. If it is still there at the end, the screen was kept; if the row is
            // empty, the mode was set again. In the equipment cases the mode is 3 before and
            // after, so the lost Z is what shows the reset.
            print::putByte(run, print::Channel::Screen, 'Z');
            if (c.changeEquipment) fresh.system.equipment = 0x0031;
            if (c.changeMode) fresh.video.setMode(1);
            if (c.error) base::raiseError(ErrorCode::Overflow);
        };
        EXPECT_EQ(runReportGenerator(fresh.machine(), program), c.error ? 3 : 0);
        // The equipment word must be back at its starting value in every case, also when the
        // program changed it to 0x0031 and then failed. Restoring the word does not depend on
        // whether the display is reset.
        EXPECT_EQ(fresh.system.equipment, 0x0021);
        if (c.reset) {
            EXPECT_EQ(fresh.screen().mode(), 3);
            EXPECT_EQ(fresh.trimmedRow(1), "");
            EXPECT_EQ(fresh.screen().cursorRow(), 0);
            EXPECT_EQ(fresh.screen().cursorColumn(), 0);
        } else {
            EXPECT_EQ(fresh.screen().mode(), c.changeMode ? 1 : 3);
            if (!c.changeMode) {
                EXPECT_EQ(fresh.trimmedRow(1), "Z");
            }
        }
    }
}

// The message and code 3 of a break come later, when a key wait finds the flag. Here the program
// takes the flag itself, so nothing is pending at the end and the run returns 0.
TEST_F(EndsTest, BreakInterruptOnlySilencesAndSetsTheFlag) {
    const auto program = [this](brenk::Run& run) {
        pc.speaker.startTone(1491, 100);
        EXPECT_TRUE(pc.speaker.sounding());
        pc.system.raiseBreak();
        EXPECT_FALSE(pc.speaker.sounding());
        EXPECT_EQ(pc.trimmedRow(1), "");  // nothing shown
        EXPECT_TRUE(io::takePendingBreak(run));
        EXPECT_FALSE(io::takePendingBreak(run));  // taken in one step
        EXPECT_TRUE(run.control.roundingConversion);
    };
    // programStart runs first on the same Run, so the checks see the state that start-up leaves,
    // with the break interrupt taken over.
    const auto withStart = [&program](brenk::Run& run) {
        runtime::programStart(run);
        program(run);
    };
    EXPECT_EQ(runReportGenerator(pc.machine(), withStart), 0);
    expectEnded(0);
}

}  // namespace
}  // namespace brenk::testing

// The README's table of the line editor's keys, held against the line editor: every key it
// names does what its row says, and the keys it says have no use sound the warning.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/sim/simulated_pc.hpp"
#include "input/context.hpp"
#include "input/line_input.hpp"

namespace brenk::input {
namespace {

using platform::KeyCode;

// The keys as the keyboard service delivers them (character code, scan code).
// clang-format off
const std::map<std::string, KeyCode> kKeys = {
    {"Left", {0, 75}}, {"Right", {0, 77}}, {"End", {0, 79}}, {"Ctrl+N", {14, 49}},
    {"Ins", {0, 82}}, {"Ctrl+R", {18, 19}}, {"Del", {0, 83}}, {"Backspace", {8, 14}},
    {"Ctrl+End", {0, 117}}, {"Ctrl+E", {5, 18}}, {"Esc", {27, 1}}, {"Tab", {9, 15}},
    {"Enter", {13, 28}}, {"Ctrl+C", {3, 46}}, {"Home", {0, 71}}, {"Ctrl+Home", {0, 119}},
    {"Up", {0, 72}}, {"Down", {0, 80}}, {"Ctrl+Left", {0, 115}}, {"Ctrl+Right", {0, 116}},
    {"Ctrl+PgDn", {0, 118}}, {"F1", {0, 59}},
};
// clang-format on

// One row of the table: the keys named, and what it says they do.
struct Row {
    // Names as spelled in the README. They must match the kKeys entries exactly, "Ctrl+PgDn" for
    // one.
    std::vector<std::string> keys;
    // The wording is the lookup key into kDoes, so it has to match character for character.
    std::string does;
};

// Reads lines until the header row turns inTable on, then collects rows until the first line
// without a bar. A file that can't be opened or has no such header gives an empty list, which the
// caller has to test for.
std::vector<Row> readmeRows() {
    std::ifstream in(std::string(BRENK_SOURCE_DIR) + "/README.md");
    std::vector<Row> rows;
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        const auto bar = line.find('|');
        if (bar == std::string::npos) {
            if (inTable) break;
            continue;
        }
        // Text before the first bar is dropped. "| Ins | insert |" splits into " Ins " and "
        // insert ", and the closing bar adds no third cell.
        std::vector<std::string> cells;
        std::stringstream cellText(line.substr(bar + 1));
        for (std::string cell; std::getline(cellText, cell, '|');) {
            // A cell of blanks gives npos here, and substr would throw on it, so such a cell
            // becomes an empty string instead.
            const auto first = cell.find_first_not_of(' ');
            cells.push_back(first == std::string::npos
                                ? ""
                                : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
        }
        if (cells.size() < 2) continue;
        if (cells[0] == "key" && cells[1] == "at the prompt") {
            inTable = true;
            continue;
        }
        // rfind from position 0 tests just the start of the cell, which drops the rule of dashes
        // under the header.
        if (!inTable || cells[0].rfind("---", 0) == 0) continue;
        Row row{{}, cells[1]};
        std::stringstream names(cells[0]);
        // "Left, Right" gives "Left" and " Right", and the leading blank is cut off. A name must
        // hold more than blanks, because substr throws on npos.
        for (std::string name; std::getline(names, name, ',');)
            row.keys.push_back(name.substr(name.find_first_not_of(' ')));
        rows.push_back(row);
    }
    return rows;
}

// The editor with "ABC" typed and the cursor moved back onto the C.
struct Editor {
    // The braced list needs one element type, hence int{'A'} beside 29. Byte 29 moves the cursor
    // left, from index 3 to index 2, and the checks in kDoes count on that start.
    Editor() : run(std::make_unique<Context>(pc.machine())) {
        io::initScreen(*run);
        io::setCursor(*run, 5, 1);
        beginLine(*run);
        for (const int c : {int{'A'}, int{'B'}, int{'C'}, 29})
            editKey(*run, static_cast<std::uint8_t>(c));
    }
    // A key without an editor code is refused here and never reaches editKey. The test can't tell
    // that from a refusal by the editor itself, and needn't.
    EditResult press(KeyCode key) const {
        const std::optional<std::uint8_t> code = editorCode(key);
        return code ? editKey(*run, *code) : EditResult::Refused;
    }
    std::string line() const {
        return std::string(run->editor.line.begin(), run->editor.line.begin() + run->editor.length);
    }
    // Declared before run because the context is built on pc.machine(). Members are destroyed in
    // reverse order, so the machine also outlives the context.
    platform::sim::SimulatedPc pc;
    std::unique_ptr<Context> run;
};

// What each row says, as a check on the editor after the key.
using Check = std::function<void(const Editor&, EditResult)>;
// Expected results follow from "ABC" with the cursor at index 2. Deleting under the cursor removes
// C and leaves "AB"; deleting to the left removes B and leaves "AC". Erasing to the end also gives
// "AB", as C is the last character.
const std::map<std::string, Check> kDoes = {
    {"move the cursor in the typed line",
     [](const Editor& e, EditResult r) {
         EXPECT_EQ(r, EditResult::Changed);
         // Leaving index 2 is enough, so the check holds for a move in either direction.
         EXPECT_NE(e.run->editor.cursorIndex, 2);
     }},
    {"go to the end of the line",
     [](const Editor& e, EditResult) { EXPECT_EQ(e.run->editor.cursorIndex, 3); }},
    {"insert mode on or off (a block cursor shows it)",
     [](const Editor& e, EditResult) { EXPECT_TRUE(e.run->editor.insertMode); }},
    {"delete the character under the cursor",
     [](const Editor& e, EditResult) { EXPECT_EQ(e.line(), "AB"); }},
    {"delete the character left of the cursor",
     [](const Editor& e, EditResult) { EXPECT_EQ(e.line(), "AC"); }},
    {"erase from the cursor to the end of the line",
     [](const Editor& e, EditResult) { EXPECT_EQ(e.line(), "AB"); }},
    {"erase the whole line", [](const Editor& e, EditResult) { EXPECT_EQ(e.line(), ""); }},
    {"blanks up to the next tab stop",
     [](const Editor& e, EditResult) { EXPECT_EQ(e.line().substr(0, 3), "AB "); }},
    {"take the line", [](const Editor&, EditResult r) { EXPECT_EQ(r, EditResult::Finished); }},
    {"the break key: the run ends with `*Break*`",
     [](const Editor&, EditResult r) { EXPECT_EQ(r, EditResult::Break); }},
    {"no use here: the warning sounds",
     [](const Editor& e, EditResult r) {
         EXPECT_EQ(r, EditResult::Refused);
         EXPECT_EQ(e.line(), "ABC");
     }},
};

TEST(ReadmeKeys, EveryKeyOfTheTableDoesWhatItsRowSays) {
    const std::vector<Row> rows = readmeRows();
    // Without this the loop below would have nothing to do and the test would pass unnoticed.
    ASSERT_FALSE(rows.empty()) << "no key table in the README";
    for (const Row& row : rows) {
        const auto check = kDoes.find(row.does);
        ASSERT_NE(check, kDoes.end()) << "a row the test does not know: " << row.does;
        for (const std::string& name : row.keys) {
            SCOPED_TRACE(name + ": " + row.does);
            const auto key = kKeys.find(name);
            ASSERT_NE(key, kKeys.end()) << "a key the test does not know";
            // A new editor for each key, so that no key starts from a line or an insert mode that
            // an earlier one changed.
            Editor editor;
            const EditResult result = editor.press(key->second);
            check->second(editor, result);
        }
    }
}

}  // namespace
}  // namespace brenk::input

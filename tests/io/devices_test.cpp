/*
 * Checks how a name text is split into drive, name slots, device and options, and what the devices
 * then answer to an open and to later file operations. The parsing cases need no running program,
 * while the device cases work on a simulated machine whose printer ports are set through restart
 * before a file is opened. Errors come back through raised as a number, or as an empty optional
 * when nothing was raised. An opened file stays in run().files until closeFile, so the tests read
 * that table to see what a successful or refused open leaves behind.
 */
#include "io/devices.hpp"

#include <gtest/gtest.h>

#include <string>

#include "files_fixture.hpp"
#include "io/files.hpp"
#include "io/printer.hpp"

namespace brenk::io {
namespace {

using testing::raised;

// The span views the string's own bytes, so the string must outlive it. A temporary in the same
// call expression lives long enough. Characters above 127 arrive as unsigned values, as the
// "\x80\xFF" case needs.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Keeps the padding, so a comparison also proves where the blanks stand: "SCORES", two blanks,
// "DAT".
std::string slotsOf(const FileSpec& fileSpec) {
    return std::string(fileSpec.nameSlots.begin(), fileSpec.nameSlots.end());
}

// ------------------------------------------------------------ parseFileName

struct NameCase {
    std::string name;
    // With a number other than 0 here, the fields below are not compared.
    int error;          // 0: accepted
    // 0 stands for the current drive, and letters count from 1: "b:" gives 2 and "y:" gives 25.
    int drive;          // when accepted as a disk file
    std::string slots;  // the 8 + 3 slots, blank-filled
    std::optional<Device> device = std::nullopt;
};

// GoogleTest finds this overload by argument lookup and prints the name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << c.name << '"';
}

class ParseFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ParseFileName, GivesDriveSlotsOrError) {
    const NameCase& c = GetParam();
    if (c.error != 0) {
        EXPECT_EQ(raised([&] { (void)parseFileName(bytesOf(c.name)); }), c.error);
        return;
    }
    const FileSpec fileSpec = parseFileName(bytesOf(c.name));
    EXPECT_EQ(fileSpec.device, c.device);
    EXPECT_EQ(fileSpec.drive, c.drive);
    EXPECT_EQ(slotsOf(fileSpec), c.slots);
}

// The dot cases fit one rule: a dot after 1 to 8 filled slots moves on to the ninth slot, and
// elsewhere it is error 52. So "A..B" passes, its second dot already standing at the ninth slot,
// while ".DAT", "ABCDEFGHI.TXT" and "A.B.C" fail. Without a dot the name runs on into the last
// three slots, and characters after the eleventh are dropped.
INSTANTIATE_TEST_SUITE_P(
    Names, ParseFileName,
    ::testing::Values(
        NameCase{"SCORES.DAT", 0, 0, "SCORES  DAT"},
        NameCase{"b:scores.dat", 0, 2, "scores  dat"},  // case kept as typed
        NameCase{"y:x", 0, 25, "x          "},
        NameCase{"@:X", 0, 0, "X          "},   // the character below "A": the current drive
        NameCase{"LPT1", 0, 0, "LPT1       "},  // a device name without its colon is a file
        NameCase{"", 0, 0, "           "}, NameCase{"ABCDEFGHIJ", 0, 0, "ABCDEFGHIJ "},
        NameCase{"ABCDEFGHIJKLMN", 0, 0, "ABCDEFGHIJK"}, NameCase{"NAME.", 0, 0, "NAME       "},
        NameCase{"A..B", 0, 0, "A       B  "}, NameCase{"ABCDEFGH.TXT", 0, 0, "ABCDEFGHTXT"},
        NameCase{"ABCDEFGH..X", 0, 0, "ABCDEFGHX  "}, NameCase{"NAME.TEXT", 0, 0, "NAME    TEX"},
        NameCase{"a:b:c", 0, 1, "b:c        "},  // a further colon is a plain character
        NameCase{"a b?*", 0, 0, "a b?*      "},
        NameCase{"\x80\xFF.\x8C", 0, 0, "\x80\xFF      \x8C  "},
        NameCase{"ABCDEFGHI.TXT", 52, 0, ""}, NameCase{".DAT", 52, 0, ""},
        NameCase{"A.B.C", 52, 0, ""}, NameCase{"Z:X", 52, 0, ""}, NameCase{"1:X", 52, 0, ""},
        NameCase{"`:X", 52, 0, ""},  // just above "Z" folded: no drive
        NameCase{":X", 52, 0, ""}, NameCase{"XY:FILE", 52, 0, ""},
        NameCase{"LPT12:FILE", 52, 0, ""}, NameCase{"LPT:FILE", 52, 0, ""},
        NameCase{std::string("A\x01"
                             "B"),
                 52, 0, ""},
        NameCase{std::string("\x1F:X"), 52, 0, ""}, NameCase{std::string("LPT1:\x07"), 52, 0, ""},
        NameCase{std::string("ABCDEFGHIJK\x01"), 52, 0, ""},  // past the slots as well
        NameCase{"lpt1:", 0, 0, "           ", Device::LPT1},
        NameCase{"Scrn:ANY.TXT", 0, 0, "ANY     TXT", Device::SCRN},
        NameCase{"KYBD:", 0, 0, "           ", Device::KYBD},
        NameCase{"lpt3:ABCDEFGHI.X", 52, 0, ""}));  // a device's file part follows the rules

TEST(ParseFileNameOptions, CommunicationDevicesTakeUpTo64CharactersOfOptions) {
    const FileSpec fileSpec = parseFileName(bytesOf("com1:9600,N,8,1"));
    EXPECT_EQ(fileSpec.device, Device::COM1);
    EXPECT_EQ(
        std::string(fileSpec.options.begin(), fileSpec.options.begin() + fileSpec.optionLength),
        "9600,N,8,1");

    // Control characters and dots are not tested in an option text.
    const std::string options64 = std::string("\x01..") + std::string(61, 'x');
    // The text is 3 + 61 = 64 characters, exactly the limit. This 64 is a length; the one on the
    // next check is the error number for a 65th character.
    EXPECT_EQ(parseFileName(bytesOf("COM2:" + options64)).optionLength, 64);
    EXPECT_EQ(raised([&] { (void)parseFileName(bytesOf("COM2:" + options64 + "x")); }), 64);
}

// ------------------------------------------------------------ the device table

class Devices : public testing::SimRunTest {};

TEST_F(Devices, InitDevicesMarksWhatIsThere) {
    // Ports count from 0, so port(1) is LPT2. Taking out the middle one shows that each printer is
    // looked up by itself.
    restart([](platform::sim::SimulatedPc& pc) { pc.printer.port(1).present = false; });
    const auto& a = run().devices.available;
    EXPECT_TRUE(a[static_cast<int>(Device::KYBD)]);
    EXPECT_TRUE(a[static_cast<int>(Device::SCRN)]);
    EXPECT_FALSE(a[static_cast<int>(Device::CAS1)]);
    EXPECT_FALSE(a[static_cast<int>(Device::COM1)]);
    EXPECT_FALSE(a[static_cast<int>(Device::COM2)]);
    EXPECT_TRUE(a[static_cast<int>(Device::LPT1)]);
    EXPECT_FALSE(a[static_cast<int>(Device::LPT2)]);
    EXPECT_TRUE(a[static_cast<int>(Device::LPT3)]);
}

// What each device answers to an open in random mode and to the later file operations. 0 is
// "succeeds".
struct DeviceCase {
    std::string name;
    // Makes the difference between the two "LPT1:" cases, one opening and one refused.
    bool lpt1Present;
    int open;
    // These three are the answers to defineFields, fileLength and getRecord. They are read only
    // when the open succeeds, so refused devices leave them at 0.
    int fields = 0;
    int length = 0;
    int record = 0;
};

void PrintTo(const DeviceCase& c, std::ostream* os) {
    *os << c.name << (c.lpt1Present ? "" : " without LPT1");
}

// The fixture already is a GoogleTest test class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in the test base a second time.
class DeviceAnswers : public testing::SimRunTest,
                      public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(DeviceAnswers, FollowTheDeviceTable) {
    const DeviceCase& c = GetParam();
    restart([&](platform::sim::SimulatedPc& pc) { pc.printer.port(0).present = c.lpt1Present; });
    const auto name = text(c.name);
    const auto open = raised([&] { openRandom(run(), text("R"), 1, name, 80); });
    EXPECT_EQ(open.value_or(0), c.open);
    // A refused open ends the case after one more step: the same file number must still take a
    // disk file.
    if (c.open != 0) {
        EXPECT_EQ(run().files.count, 0);  // nothing left behind; the number stays free
        EXPECT_EQ(raised([&] { openRandom(run(), text("R"), 1, text("FREE.DAT"), 80); }),
                  std::nullopt);
        return;
    }
    const FieldSpec field{0, 10};
    EXPECT_EQ(raised([&] { defineFields(run(), 1, std::span(&field, 1)); }).value_or(0), c.fields);
    // The refused field list must not have touched variable 0, which the field names.
    EXPECT_EQ(run().strings.variable(0).kind(), values::TextKind::Empty);  // nothing bound
    EXPECT_EQ(raised([&] { (void)fileLength(run(), 1); }).value_or(0), c.length);
    EXPECT_EQ(raised([&] { getRecord(run(), 1, 1); }).value_or(0), c.record);
    // The errors above leave the file open, so the number is still taken and a second open gives
    // 55. Once closed, the same name and number open again.
    EXPECT_EQ(raised([&] { openRandom(run(), text("R"), 1, name, 80); }), 55);
    closeFile(run(), 1);
    EXPECT_EQ(run().files.count, 0);
    EXPECT_EQ(raised([&] { openRandom(run(), text("R"), 1, name, 80); }), std::nullopt);
    EXPECT_TRUE(pc().printed(0).empty());  // opening a printer sends nothing
}

// The devices answering 68 are those without hardware here: the cassette, both communication lines
// and a missing LPT1. Case and the text after the colon make no difference to the answers.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceAnswers,
    ::testing::Values(DeviceCase{"KYBD:", true, 54}, DeviceCase{"kybd:X", true, 54},
                      DeviceCase{"SCRN:", true, 0, 54, 5, 54}, DeviceCase{"CAS1:", true, 68},
                      DeviceCase{"COM1:", true, 68}, DeviceCase{"COM2:9600", true, 68},
                      DeviceCase{"LPT1:", true, 0, 54, 5, 5},
                      DeviceCase{"lpt1:anything", true, 0, 54, 5, 5},
                      DeviceCase{"LPT1:", false, 68}));

// File number 0 and an overlong text are passed together, and the text's error 64 wins. With 64
// characters the text is accepted, and the absent device then answers 68.
TEST_F(Devices, LongOptionTextIsRefusedBeforeTheDeviceAndTheFileNumber) {
    EXPECT_EQ(
        raised([&] { openRandom(run(), text("R"), 0, text("COM1:" + std::string(65, 'x')), 80); }),
        64);
    EXPECT_EQ(
        raised([&] { openRandom(run(), text("R"), 1, text("COM1:" + std::string(64, 'x')), 80); }),
        68);
}

TEST_F(Devices, PrinterFileWritesThroughItsOperationsWithItsOwnWidth) {
    openRandom(run(), text("R"), 3, text("LPT1:"), 80);
    // Entries are filled in the order of opening, so the file with number 3 is at index 0.
    RandomFile& file = run().files.open[0];
    ASSERT_EQ(file.device, Device::LPT1);
    const DeviceOps& ops = deviceOps(Device::LPT1);
    EXPECT_EQ(ops.width(run(), file), 80);
    ops.byteOut(run(), file, 'A');
    ops.byteOut(run(), file, 'B');
    EXPECT_EQ(ops.column(run(), file), 2);
    // The carriage return sets the column back from 2 to 0 and reaches the printer as the pair 13,
    // 10.
    ops.byteOut(run(), file, 13);
    EXPECT_EQ(ops.column(run(), file), 0);
    EXPECT_EQ(pc().printed(0), (std::vector<std::uint8_t>{'A', 'B', 13, 10}));
}

TEST_F(Devices, ScreenFileIsAnOutputChannelOfTheScreenWidth) {
    // Differs from the 80 given to the open, so the width of 40 below can only come from the
    // display.
    run().display.width = 40;
    openRandom(run(), text("r"), 2, text("SCRN:"), 80);
    const RandomFile& file = run().files.open[0];
    // The open asked for random mode, in lower case, but a screen file is kept as an output file.
    EXPECT_EQ(file.mode, FileMode::Output);
    EXPECT_EQ(deviceOps(Device::SCRN).width(run(), file), 40);
}

}  // namespace
}  // namespace brenk::io

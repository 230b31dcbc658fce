// Device classes: chord text read and written, layouts, and what a derived
// class keeps of its parent's records.
#include "engine/input/gsi_device_desc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/input/gsi_test_support.h"
#include "tests/support/error_capture.h"

namespace {

using inptest::InputSystemTest;
using inptest::KeyboardClass;

// Turns parsed chords into plain nested vectors that EXPECT_EQ can compare and print. The result
// of ParseText is dropped, so a refused text shows here as an empty list, the same as a text
// without groups.
std::vector<std::vector<int>> Chords(const char* text)
{
    dsVECTOR<gsiKEY_CHORD> chords;
    gsiKEY_CHORD::ParseText(text, chords);
    std::vector<std::vector<int>> out;
    // Only the first count entries of keys belong to the chord, so the copied range ends there.
    for (const gsiKEY_CHORD& chord : chords)
        out.emplace_back(chord.keys, chord.keys + chord.count);
    return out;
}

// Each text is parsed twice: once directly, for the return value and the error, and once through
// Chords, for the keys.
TEST(ChordText, GroupsOfHexadecimalKeysBecomeChords)
{
    using KEYS = std::vector<std::vector<int>>;
    struct CASE {
        const char* text;
        KEYS chords;
    };
    // Digits are read as hexadecimal with or without the 0x, so "39" and "0x39" are both key 57.
    // Text outside the braces is skipped, leading zeros do not count against the range, and a
    // group without keys is accepted but gives no chord.
    const CASE cases[] = {
        {"{0x39}", {{0x39}}},
        {"{ 39 }", {{0x39}}},
        {"{ 0x1C 0x1D } { 0x9C }", {{0x1C, 0x1D}, {0x9C}}},
        {"before { 0X1c } between {0x2a}after", {{0x1C}, {0x2A}}},
        {"{ 0x153 0x1\t0x2 }", {{0x153, 0x1, 0x2}}},   // 339 is the last key
        {"{ 000000000000000000000000000007 }", {{0x7}}},
        {"{ } {}", {}},
        {"", {}},
        {"no groups", {}},
    };
    for (const CASE& c : cases) {
        dsSTRING error;
        dsVECTOR<gsiKEY_CHORD> chords;
        EXPECT_TRUE(gsiKEY_CHORD::ParseText(c.text, chords, &error)) << c.text << ": " << error.CStr();
        EXPECT_EQ(Chords(c.text), c.chords) << c.text;
    }
    // A null text is taken like an empty one: it succeeds and adds nothing.
    dsVECTOR<gsiKEY_CHORD> none;
    EXPECT_TRUE(gsiKEY_CHORD::ParseText(nullptr, none));
    EXPECT_EQ(none.Count(), 0);
}

// A text that names a key it cannot have is refused whole: nothing of it
// binds, not even its good groups.
TEST(ChordText, ABadTextIsRefusedWhole)
{
    struct CASE {
        const char* text;
        const char* reason;
    };
    // Builds one group of 2000 keys, far beyond the three a chord takes. The string needs a name
    // of its own because the table below keeps only a pointer into it.
    const std::string many = "{" + [] {
        std::string keys;
        for (int i = 0; i < 2000; ++i)
            keys += " 0x1";
        return keys;
    }() + " }";
    // 0x154 is 340, one past the last key. In the second text the good group comes first, so it
    // shows that a later fault also drops what was already read. The last text has several faults,
    // and the reason must name the key out of range, which stands first.
    const CASE cases[] = {
        {"{ 0x154 }", "out of range"},
        {"{ 0x1 } { 0xFFFFFFFFFF }", "out of range"},
        {"{ -1 }", "negative key"},
        {"{ 0x1 0x2 0x3 0x4 }", "at most 3 keys"},
        {many.c_str(), "at most 3 keys"},
        {"{ 0x1 0x2", "no closing"},
        {"{ 0x1 } {", "no closing"},
        {"{{ 0x1 }}", "inside a group"},
        {"{ 0x1 } }", "closes no group"},
        {"{ zz 0x7 }", "no hexadecimal key"},
        {"{ 0x }", "no hexadecimal key"},
        {"{ 0x1,0x2 }", "no hexadecimal key"},
        {"{ 0xFFFFFFFFFF } { -1 } {{{ } }}} {", "out of range"},
    };
    for (const CASE& c : cases) {
        dsVECTOR<gsiKEY_CHORD> chords;
        // The list starts with one chord, so the count afterwards tells the outcomes apart: 0
        // would mean that the list was cleared, 2 that the good group of "{ 0x1 } {" was added
        // before the fault was met.
        gsiKEY_CHORD kept;
        kept.count = 1;
        chords.Push(kept);
        dsSTRING error;
        EXPECT_FALSE(gsiKEY_CHORD::ParseText(c.text, chords, &error)) << c.text;
        EXPECT_EQ(chords.Count(), 1) << c.text;   // what was there stays, nothing is added
        // The reason is only a fragment to be found in the error, which leaves the rest of the
        // wording free.
        EXPECT_NE(std::string(error.CStr()).find(c.reason), std::string::npos) << c.text << ": " << error.CStr();
    }
}

// Format appends to the text it is given and starts each chord with a space. The second call
// therefore extends the first result, and the joined text can be parsed again as a whole.
TEST(ChordText, FormatWritesUppercaseHexadecimalAndReadsBack)
{
    dsVECTOR<gsiKEY_CHORD> chords;
    gsiKEY_CHORD::ParseText("{ 0x1c 0x1d }{ 0x153 }", chords);
    ASSERT_EQ(chords.Count(), 2);
    dsSTRING text;
    chords[0].Format(text);
    EXPECT_STREQ(text.CStr(), " { 0x1C 0x1D }");
    chords[1].Format(text);
    EXPECT_STREQ(text.CStr(), " { 0x1C 0x1D } { 0x153 }");
    EXPECT_EQ(Chords(text.CStr()), (std::vector<std::vector<int>>{{0x1C, 0x1D}, {0x153}}));
}

TEST(LayoutMerge, ReplacesChordsOfKnownCommandsAndKeepsTheTableSorted)
{
    // The same one-command table is refilled for every name, so each merge has to place a single
    // command among those already there. The names come in mixed order, so adding at the end would
    // not do.
    gsiLAYOUT_CMDS into;
    gsiLAYOUT_CMDS from;
    const char* names[] = {"zeta", "alpha", "mid", "omega", "beta"};
    for (const char* name : names) {
        gsiLAYOUT_CMD command;
        command.name = dsSTRID(name);
        gsiKEY_CHORD::ParseText("{ 0x1 }", command.chords);
        from.Clear();
        from.Push(command);
        gsiMergeLayoutCmds(into, from);
    }
    // Merges "mid" a second time, now with two chords. The table must stay at five commands, and
    // the old chord 0x1 must be gone: appending would leave three chords, replacing leaves two.
    from.Clear();
    gsiLAYOUT_CMD again;
    again.name = dsSTRID("mid");
    gsiKEY_CHORD::ParseText("{ 0x2 } { 0x3 }", again.chords);
    from.Push(again);
    gsiMergeLayoutCmds(into, from);
    ASSERT_EQ(into.Count(), 5);
    // The order is that of gsiIdKey, not necessarily of the alphabet. Strictly less also rules out
    // a name entered twice.
    for (int32_t i = 1; i < into.Count(); ++i)
        EXPECT_LT(gsiIdKey(into[i - 1].name), gsiIdKey(into[i].name));
    bool found = false;
    const int32_t at = gsiSearchLayoutCmd(into, dsSTRID("mid"), found);
    ASSERT_TRUE(found);
    EXPECT_EQ(into[at].chords.Count(), 2);
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class DeviceClassTest : public InputSystemTest {};

// Layout keys with empty text add nothing. A derived class's own "game" record comes after its
// parent's, so the parent's stays in effect; one without nameDriver serves
// no device.
TEST_F(DeviceClassTest, ADerivedClassKeepsItsParentsRecordsFirst)
{
    // Both classes have a "game" record, with priority 3 in the parent and 9 in the child, so the
    // value found later tells which one is in effect. The last argument of the child is empty,
    // which leaves out its nameDriver.
    AddClasses({
        {"inp_device_keyboard",
         KeyboardClass("inp_device_keyboard", "inp_device_base",
                       "game = {\npriority = 3\nno_release_cmds = [\"run\"]\nlayouts = { default = {\n"
                       "jump = \"{ 0x1C }\"\nempty = \"\"\n} } }")},
        {"inp_device_keyboard_alt",
         KeyboardClass("inp_device_keyboard_alt", "inp_device_keyboard",
                       "game = {\npriority = 9\nlayouts = { default = {\nfire = \"{ 0x10 }\"\n} } }\n"
                       "ui = {\nlayouts = { default = {\nok = \"{ 0x1C }\"\n} } }",
                       "")},
    });
    Start();
    const gsiBINDING_REF parent = m_system->CreateDeviceBindingByName(dsSTRID("inp_device_keyboard"));
    const gsiBINDING_REF child = m_system->CreateDeviceBindingByName(dsSTRID("inp_device_keyboard_alt"));
    ASSERT_TRUE(parent);
    ASSERT_TRUE(child);

    const gsiCONTEXT_DESC* game = parent->description->FindContext(dsSTRID("game"));
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->priority, 3);
    EXPECT_TRUE(game->IsNoRelease(dsSTRID("run")));
    const gsiLAYOUT* layout = game->FindLayout(dsSTRID("default"));
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->commands.Count(), 1);   // "empty" added nothing
    dsSTRING text;
    layout->commands[0].chords[0].Format(text);
    EXPECT_STREQ(text.CStr(), " { 0x1C }");

    // The three records are the parent's "game", then the child's "game" and "ui". Records of the
    // same name are kept side by side, not merged.
    ASSERT_EQ(child->description->contexts.Count(), 3);
    // FindContext gives the first record of the name, so the child shows the parent's priority 3
    // and "jump", and its own priority 9 and "fire" stay hidden.
    const gsiCONTEXT_DESC* childGame = child->description->FindContext(dsSTRID("game"));
    EXPECT_EQ(childGame->priority, 3);
    EXPECT_EQ(childGame->FindLayout(dsSTRID("default"))->commands[0].name, dsSTRID("jump"));
    EXPECT_NE(child->description->FindContext(dsSTRID("ui")), nullptr);
    // Unlike the context records, nameDriver is not taken over from the parent.
    EXPECT_TRUE(child->description->nameDriver.IsEmpty());
    // The parent's record is untouched by the child's parse.
    EXPECT_EQ(parent->description->contexts.Count(), 1);

    // Only the parent serves the keyboard; the child adds no entry.
    gsiCONTEXT::REF general = m_system->CreateSystemContext(dsSTRID("game"));
    EXPECT_EQ(general->GetDeviceCount(), 1);
    // The priority 3 of the "game" record does not reach a context created this way; it starts at
    // 0.
    EXPECT_EQ(general->GetPriority(), 0);
}

// A class for a kind without a device is still read and can be bound by name, as the last check
// shows. It just gives "general" neither a device entry nor the command "confirm".
TEST_F(DeviceClassTest, AClassWhoseKindHasNoDeviceAddsNoEntry)
{
    AddClasses({{"inp_device_wheel",
                 KeyboardClass("inp_device_wheel", "inp_device_base",
                               "general = { layouts = { default = {\nconfirm = \"{ 0x0 }\"\n} } }", "wheel")}});
    Start();
    EXPECT_EQ(m_system->GetGeneralContext()->GetDeviceCount(), 0);
    EXPECT_EQ(m_system->GetGeneralContext()->CmdCount(), 0);
    EXPECT_TRUE(m_system->CreateDeviceBindingByName(dsSTRID("inp_device_wheel")));
}

// A refused chord text of a class file leaves its command out of the
// layout and names the file and the line; the other commands are read.
TEST_F(DeviceClassTest, ARefusedChordTextNamesItsFileAndLine)
{
    // The command "forward" is refused in "game" but good in "ui", so the test also shows that a
    // refusal stays within its own layout.
    AddClasses({{"inp_device_keyboard", KeyboardClass("inp_device_keyboard", "inp_device_base",
                                                      "game = { layouts = { default = {\n"
                                                      "jump = \"{ 0x39 }\"\n"
                                                      "forward = \"{ 0xFFFFFFFFFF } { -1 } {{{ } }}} {\"\n"
                                                      "} } }\n"
                                                      "ui = { layouts = { default = {\n"
                                                      "forward = \"{ 0x11 }\"\n"
                                                      "back = \"{ 0x1 } {\"\n"
                                                      "} } }")}});
    // The capture has to exist before Start, so that reports made while the classes are read are
    // caught as well.
    tvxtest::ERROR_CAPTURE errors;
    Start();
    const gsiBINDING_REF binding = m_system->CreateDeviceBindingByName(dsSTRID("inp_device_keyboard"));
    ASSERT_TRUE(binding);
    const gsiCONTEXT_DESC* game = binding->description->FindContext(dsSTRID("game"));
    const gsiCONTEXT_DESC* ui = binding->description->FindContext(dsSTRID("ui"));
    ASSERT_TRUE(game && ui);
    ASSERT_EQ(game->layouts.Count(), 1);
    ASSERT_EQ(game->layouts[0].commands.Count(), 1);
    EXPECT_TRUE(game->layouts[0].commands[0].name.EqualsText("jump"));
    ASSERT_EQ(ui->layouts[0].commands.Count(), 1);
    EXPECT_TRUE(ui->layouts[0].commands[0].name.EqualsText("forward"));
    // The file's lines: 1 the class, 2 parentDesc, 3 nameDriver, 4
    // contexts, 5 game, 6 jump, 7 forward, 8 its end, 9 ui, 10 ui's
    // forward, 11 back.
    const std::vector<std::string>& lines = tvxtest::ERROR_CAPTURE::Lines();
    // Two refused texts give two lines: the many faults of the first are reported as one, and
    // creating the binding after Start does not repeat them.
    ASSERT_EQ(lines.size(), 2u);
    // With a start position of 0, rfind can only match at the very beginning, so this checks a
    // prefix: 0 when the line starts with the text, npos otherwise.
    EXPECT_EQ(
        lines[0].rfind("inp_device_keyboard.ps(7): layout default, command forward: chord text \"{ 0xFFFFFFFFFF }", 0),
        0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("inp_device_keyboard.ps(11): layout default, command back: chord text \"{ 0x1 } {\" "
                             "refused: a group has no closing '}'",
                             0),
              0u)
        << lines[1];
}

}   // namespace

// Device classes: chord text read and written, layouts, and what a derived
// class keeps of its parent's records.
#include "engine/input/gsi_device_desc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/input/gsi_test_support.h"

namespace {

using inptest::InputSystemTest;
using inptest::KeyboardClass;

std::vector<std::vector<int>> Chords(const char* text)
{
    dsVECTOR<gsiKEY_CHORD> chords;
    gsiKEY_CHORD::ParseText(text, chords);
    std::vector<std::vector<int>> out;
    for (const gsiKEY_CHORD& chord : chords)
        out.emplace_back(chord.keys, chord.keys + chord.count);
    return out;
}

TEST(ChordText, GroupsOfHexadecimalKeysBecomeChords)
{
    using KEYS = std::vector<std::vector<int>>;
    struct CASE {
        const char* text;
        KEYS chords;
    };
    const CASE cases[] = {
        {"{0x39}", {{0x39}}},
        {"{ 39 }", {{0x39}}},
        {"{ 0x1C 0x1D } { 0x9C }", {{0x1C, 0x1D}, {0x9C}}},
        {"before { 0X1c } between {0x2a}after", {{0x1C}, {0x2A}}},
        {"{ 0x154 }", {}},                            // 340: dropped, so no chord
        {"{ 0x153 0x154 0x1 }", {{0x153, 0x1}}},      // 339 is the last key
        {"{ 0x1 0x2 0x3 0x4 }", {{0x1, 0x2, 0x3}}},   // at most three keys
        {"{ 0xFFFFFFFFFFFF 0x5 }", {{0x5}}},          // a long number stays out of range
        {"{ 0x1 0x2", {{0x1, 0x2}}},                  // the text ends the group
        {"{ zz 0x7 }", {{0x7}}},
        {"{ } {}", {}},
        {"", {}},
        {"no groups", {}},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Chords(c.text), c.chords) << c.text;
    dsVECTOR<gsiKEY_CHORD> none;
    gsiKEY_CHORD::ParseText(nullptr, none);
    EXPECT_EQ(none.Count(), 0);
}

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
    from.Clear();
    gsiLAYOUT_CMD again;
    again.name = dsSTRID("mid");
    gsiKEY_CHORD::ParseText("{ 0x2 } { 0x3 }", again.chords);
    from.Push(again);
    gsiMergeLayoutCmds(into, from);
    ASSERT_EQ(into.Count(), 5);
    for (int32_t i = 1; i < into.Count(); ++i)
        EXPECT_LT(gsiIdKey(into[i - 1].name), gsiIdKey(into[i].name));
    bool found = false;
    const int32_t at = gsiSearchLayoutCmd(into, dsSTRID("mid"), found);
    ASSERT_TRUE(found);
    EXPECT_EQ(into[at].chords.Count(), 2);
}

class DeviceClassTest : public InputSystemTest {};

// Layout keys with empty text add nothing. A derived class's own "game" record comes after its
// parent's, so the parent's stays in effect; one without nameDriver serves
// no device.
TEST_F(DeviceClassTest, ADerivedClassKeepsItsParentsRecordsFirst)
{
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

    ASSERT_EQ(child->description->contexts.Count(), 3);
    const gsiCONTEXT_DESC* childGame = child->description->FindContext(dsSTRID("game"));
    EXPECT_EQ(childGame->priority, 3);
    EXPECT_EQ(childGame->FindLayout(dsSTRID("default"))->commands[0].name, dsSTRID("jump"));
    EXPECT_NE(child->description->FindContext(dsSTRID("ui")), nullptr);
    EXPECT_TRUE(child->description->nameDriver.IsEmpty());
    // The parent's record is untouched by the child's parse.
    EXPECT_EQ(parent->description->contexts.Count(), 1);

    // Only the parent serves the keyboard; the child adds no entry.
    gsiCONTEXT::REF general = m_system->CreateSystemContext(dsSTRID("game"));
    EXPECT_EQ(general->GetDeviceCount(), 1);
    EXPECT_EQ(general->GetPriority(), 0);
}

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

}   // namespace

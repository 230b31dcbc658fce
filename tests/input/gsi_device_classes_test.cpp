// The device classes' commands that no part of the game reads: named with
// the file and line that bind them at the level start, each once, while
// every command stays bound.
#include "engine/input/gsi_device_classes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/gsi_declared_commands.h"
#include "engine/input/inp_action.h"
#include "tests/input/gsi_test_support.h"
#include "tests/support/error_capture.h"

namespace {

using inptest::InputSystemTest;
using inptest::KeyboardClass;
using inptest::kSpace;

// A command the code of this file reads.
constexpr const char* kReadCommands[] = {"ucl_table_fire"};
const gsiCOMMAND_TABLE gReadCommands(kReadCommands);

std::string Unread(const char* where, const char* context, const char* layout, const char* command)
{
    return std::string(where) + ": context " + context + ", layout " + layout +
           ": no part of the game reads the command \"" + command + "\"\n";
}

struct CASE {
    const char* name;
    std::vector<std::pair<std::string, std::string>> classes;   // none: no device file
    std::vector<const char*> declared;
    std::string actions;   // input action descriptions read before the level starts
    std::vector<std::string> reports;
    // Bound to Space in the context "general": it works after the reports.
    const char* works;
    // The commands "general" holds: the unread ones stay bound.
    int32_t generalCommands;
};

void PrintTo(const CASE& c, std::ostream* out) { *out << c.name; }

// The lines of a class file from KeyboardClass: 1 the class, 2 parentDesc,
// 3 nameDriver (when given), then "contexts" and the contexts' text from
// the next line on.
const CASE kCases[] = {
    {"KnownAndUnknownInOneLayout",
     {{"inp_device_keyboard", KeyboardClass("inp_device_keyboard", "inp_device_base",
                                            "general = { layouts = { default = {\n"
                                            "ucl_jump = \"{ 0x39 }\"\n"
                                            "ucl_jmup = \"{ 0x1C }\"\n"
                                            "} } }")}},
     {"ucl_jump"},
     "",
     {Unread("inp_device_keyboard.ps(7)", "general", "default", "ucl_jmup")},
     "ucl_jump",
     2},
    // The same chord text on the line before: the line is the command's own.
    {"ReadByCodeAndAnotherLayout",
     {{"inp_device_keyboard", KeyboardClass("inp_device_keyboard", "inp_device_base",
                                            "general = { layouts = {\n"
                                            "default = { ucl_table_fire = \"{ 0x39 }\" }\n"
                                            "left_handed = {\n"
                                            "ucl_table_fire = \"{ 0x1C }\"\n"
                                            "ucl_fier = \"{ 0x1C }\"\n"
                                            "} } }")}},
     {},
     "",
     {Unread("inp_device_keyboard.ps(9)", "general", "left_handed", "ucl_fier")},
     "ucl_table_fire",
     1},
    {"ReadByAnInputAction",
     {{"inp_device_keyboard", KeyboardClass("inp_device_keyboard", "inp_device_base",
                                            "general = { layouts = { default = {\n"
                                            "ucl_action_use = \"{ 0x39 }\"\n"
                                            "ucl_action_sue = \"{ 0x1C }\"\n"
                                            "} } }")}},
     {},
     "use { cmdNameList = [ \"ucl_action_use\" ] }\n",
     {Unread("inp_device_keyboard.ps(7)", "general", "default", "ucl_action_sue")},
     "ucl_action_use",
     2},
    // The child starts from its parent's records: the parent's command is
    // named once, with the parent's file.
    {"BoundByTheParentClass",
     {{"inp_device_keyboard", KeyboardClass("inp_device_keyboard", "inp_device_base",
                                            "general = { layouts = { default = {\n"
                                            "ucl_parent_known = \"{ 0x39 }\"\n"
                                            "ucl_parent_typo = \"{ 0x1C }\"\n"
                                            "} } }")},
      {"inp_device_keyboard_alt", KeyboardClass("inp_device_keyboard_alt", "inp_device_keyboard",
                                                "ui = { layouts = { default = {\n"
                                                "ucl_child_typo = \"{ 0x10 }\"\n"
                                                "} } }",
                                                "")}},
     {"ucl_parent_known"},
     "",
     {Unread("inp_device_keyboard.ps(7)", "general", "default", "ucl_parent_typo"),
      Unread("inp_device_keyboard_alt.ps(5)", "ui", "default", "ucl_child_typo")},
     "ucl_parent_known",
     2},
    {"NoDeviceClasses", {}, {}, "", {}, nullptr, 0},
};

class UnreadCommands : public InputSystemTest, public ::testing::WithParamInterface<CASE> {
protected:
    void SetUp() override
    {
        InputSystemTest::SetUp();
        ASSERT_TRUE(inpRegisterInputActions());
    }
    void TearDown() override
    {
        m_actions.Clear();
        inpUnregisterInputActions();
        InputSystemTest::TearDown();
    }

    inpACTION_DESC_LIST m_actions;
};

TEST_P(UnreadCommands, AreNamedWithTheirLineAtTheLevelStart)
{
    const CASE& c = GetParam();
    for (const char* name : c.declared)
        gsiDeclareCommand(dsSTRID(name));
    if (!c.actions.empty()) {
        const psSECTION root = psLOADER::Get()->ParseText(dsSTRING(c.actions.c_str()), "root", "", "actions.ps");
        ASSERT_FALSE(root.IsNull());
        inpReadActionDescs(root, m_actions);
    }
    if (!c.classes.empty())
        AddClasses(c.classes);
    tvxtest::ERROR_CAPTURE errors;
    Start();
    EXPECT_TRUE(tvxtest::ERROR_CAPTURE::Lines().empty());   // nothing is checked before the level starts

    iaSendMessage(m_system, iaMSG_LEVEL_STARTED, 0, nullptr);
    EXPECT_EQ(tvxtest::ERROR_CAPTURE::Lines(), c.reports);
    // Another level start names nothing again.
    iaSendMessage(m_system, iaMSG_LEVEL_STARTED, 0, nullptr);
    EXPECT_EQ(tvxtest::ERROR_CAPTURE::Lines().size(), c.reports.size());
    if (!c.works) {
        EXPECT_EQ(m_system->GetGeneralContext()->CmdCount(), 0);
        return;
    }

    // Every command of the file stays bound, and the known one works.
    const gsiCONTEXT::REF general = m_system->GetGeneralContext();
    EXPECT_EQ(general->CmdCount(), c.generalCommands);
    m_fake->Key(kSpace, true);
    Frame();
    EXPECT_TRUE(general->IsCmdJustOn(dsSTRID(c.works)));
}

INSTANTIATE_TEST_SUITE_P(DeviceClasses, UnreadCommands, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CASE>& info) { return std::string(info.param.name); });

}   // namespace

namespace {

// A class list that is there but cannot be read, as the include
// preprocessor reports it, or one that is not there at all.
class UNREADABLE_LIST : public INCLUDE_PREPROCESSOR {
public:
    explicit UNREADABLE_LIST(const char* report) : m_report(report) {}
    bool ReadFile(const char*, dsSTRING&) override
    {
        m_error = m_report;
        return false;
    }

private:
    const char* m_report;
};

}   // namespace

TEST_F(InputSystemTest, AClassListThatCannotBeReadIsNamedWithItsReason)
{
    const struct {
        const char* report;
        std::vector<std::string> said;
    } cases[] = {
        {"Can't read file data/inp_devices.ps: Is a directory", {"data/inp_devices.ps: cannot read: Is a directory\n"}},
        {"Can't read file data/inp_devices.ps: not a regular file",
         {"data/inp_devices.ps: cannot read: not a regular file\n"}},
        // No file: a game without device classes, said on the log only.
        {"Can't open file inp_devices.ps", {}},
    };
    for (const auto& c : cases) {
        UNREADABLE_LIST files(c.report);
        INCLUDE_PREPROCESSOR* previous = psLOADER::Get()->SetIncludePreprocessor(&files);
        {
            gsiDEVICE_CLASSES classes;
            tvxtest::ERROR_CAPTURE errors;
            EXPECT_FALSE(classes.LoadClassList("inp_devices.ps")) << c.report;
            EXPECT_EQ(errors.Lines(), c.said) << c.report;
        }
        psLOADER::Get()->SetIncludePreprocessor(previous);
    }
}

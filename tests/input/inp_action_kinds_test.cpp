// Input actions made from description sections through the registry
// "inp_actions", and the behaviour of each kind over a context's commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/input/gsi_context.h"
#include "engine/input/inp_action.h"
#include "engine/input/inp_action_kinds.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

class ActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        psLoaderCreate();
        ASSERT_TRUE(inpRegisterInputActions());
        m_handle = gsiCONTEXT::REF::Wrap(&m_context, dsREF_BORROWED);
        for (const char* name : {"fire", "jump", "use", "aim"})
            m_context.AddCmd(dsSTRID(name));
    }
    void TearDown() override
    {
        delete m_list;
        m_descs.Clear();
        inpUnregisterInputActions();
        psLoaderDestroy();
    }

    // Reads the descriptions of the child sections of each text, in order,
    // and builds a new list over the context, whose commands are released.
    void Build(const std::string& text, const std::string& more = "")
    {
        delete m_list;
        m_list = nullptr;
        m_descs.Clear();
        for (int i = 0; i < m_context.CmdCount(); ++i)
            *m_context.GetCmdAt(i) = gsiCOMMAND{m_context.GetCmdAt(i)->name};
        for (const std::string* part : {&text, &more}) {
            const psSECTION root = psLOADER::Get()->ParseText(dsSTRING(part->c_str()), "root", "", "actions.ps");
            ASSERT_FALSE(root.IsNull()) << *part << psLOADER::Get()->GetError().CStr();
            inpReadActionDescs(root, m_descs);
        }
        m_list = inpCreateActions(m_descs, m_handle);
    }

    gsiCOMMAND* Cmd(const char* name) { return m_context.GetCmd(dsSTRID(name)); }

    // Sets the command held or not, with the edge bits of a change.
    void Hold(const char* name, bool held)
    {
        gsiCOMMAND* command = Cmd(name);
        const bool was = (command->state & gsiCMD_ON) != 0;
        command->state = held ? uint32_t(gsiCMD_ON) : 0u;
        if (held && !was)
            command->state |= gsiCMD_JUST_ON;
        if (!held && was)
            command->state |= gsiCMD_JUST_OFF;
        command->value = held ? 1.0f : 0.0f;
    }

    bool IsOn(const char* action, const char* command) const
    {
        const dsSTRID name(command);
        return m_list->IsActionOn(dsSTRID(action), &name, 1);
    }

    gsiCONTEXT m_context;
    gsiCONTEXT::REF m_handle;
    inpACTION_DESC_LIST m_descs;
    inpACTION_LIST* m_list = nullptr;
};

TEST_F(ActionTest, DescriptionsMakeTheirKindAndTheListKeepsTheFirstOfAName)
{
    Build("tap = {\n  cmdNameList = [ \"fire\" \"fire\" \"nothing\" \"jump\" ]\n}\n"
          "always = {\n  type = \"inp_action_active\"\n}\n",
          "tap = {\n  type = \"inp_action_power\"\n  cmdNameList = [ \"use\" ]\n}\n"
          "bogus = {\n  type = \"inp_action_unknown\"\n  cmdNameList = [ \"use\" ]\n}\n"
          "hold = {\n  type = \"inp_action_delay\"\n  parentDesc = \"tap\"\n}\n");
    // The unknown kind gives no description; both "tap" sections do.
    ASSERT_EQ(m_descs.Count(), 4);
    ASSERT_EQ(m_list->Count(), 3);
    inpACTION* tap = m_list->Get(dsSTRID("tap"));
    ASSERT_NE(dynamic_cast<inpACTION_SIMPLE*>(tap), nullptr);
    // A name listed twice binds once; a name the context lacks is skipped.
    EXPECT_EQ(tap->EntryCount(), 2);
    EXPECT_NE(dynamic_cast<inpACTION_ACTIVE*>(m_list->Get(dsSTRID("always"))), nullptr);
    // A parent of another kind gives the kind nothing to start from.
    inpACTION* hold = m_list->Get(dsSTRID("hold"));
    ASSERT_NE(dynamic_cast<inpACTION_DELAY*>(hold), nullptr);
    EXPECT_EQ(hold->EntryCount(), 0);

    // An empty names array: only the active kind is on.
    Hold("fire", true);
    m_list->Update(0.1f);
    EXPECT_TRUE(IsOn("tap", "fire"));
    for (const char* action : {"tap", "hold"})
        EXPECT_FALSE(m_list->IsActionOn(dsSTRID(action), nullptr, 0)) << action;
    EXPECT_TRUE(m_list->IsActionOn(dsSTRID("always"), nullptr, 0));
    EXPECT_FALSE(IsOn("absent", "fire"));
}

TEST_F(ActionTest, AChildStartsFromItsParentOfTheSameKind)
{
    Build("base = {\n  type = \"inp_action_doubletap\"\n  cmdNameList = [ \"fire\" ]\n  isRapid = true\n  "
          "timeDoubleTap = 0.3\n}\n"
          "more = {\n  parentDesc = \"base\"\n  cmdNameList = [ \"jump\" ]\n  isActOnce = true\n}\n"
          "hold = {\n  type = \"inp_action_delay\"\n  nameCmd1 = \"a\"\n  nameCmd2 = \"b\"\n  timeDelay = 0.2\n}\n"
          "child = {\n  type = \"inp_action_delay\"\n  parentDesc = \"hold\"\n  nameCmd1 = \"c\"\n}\n");
    ASSERT_EQ(m_descs.Count(), 4);
    const auto* more = dynamic_cast<const inpACTION_DOUBLETAP_DESC*>(m_descs[1].Get());
    ASSERT_NE(more, nullptr);
    ASSERT_EQ(more->cmdNames.Count(), 2);
    EXPECT_EQ(more->cmdNames[0], dsSTRID("fire"));
    EXPECT_EQ(more->cmdNames[1], dsSTRID("jump"));
    EXPECT_TRUE(more->params.isRapid && more->params.isActOnce);
    EXPECT_NEAR(more->params.timeDoubleTap, 0.3f, 1e-6f);
    // The command names of the delay are never inherited.
    const auto* child = dynamic_cast<const inpACTION_DELAY_DESC*>(m_descs[3].Get());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->params.nameCmd1, dsSTRID("c"));
    EXPECT_EQ(child->params.nameCmd2, dsSTRID());
    EXPECT_NEAR(child->params.timeDelay, 0.2f, 1e-6f);
}

TEST_F(ActionTest, SimpleModesAndConsumingAHeldCommand)
{
    Build("off = {\n  action = \"off\"\n  cmdNameList = [ \"fire\" ]\n}\n"
          "held = {\n  action = \"on\"\n  cmdNameList = [ \"fire\" ]\n}\n"
          "odd = {\n  action = \"pressed\"\n  cmdNameList = [ \"fire\" ]\n}\n");
    m_list->Update(0.1f);
    EXPECT_TRUE(IsOn("off", "fire"));
    EXPECT_FALSE(IsOn("held", "fire"));
    Hold("fire", true);
    m_list->Update(0.1f);
    EXPECT_FALSE(IsOn("off", "fire"));
    EXPECT_TRUE(IsOn("held", "fire"));
    // An unknown mode keeps the default, just on.
    EXPECT_TRUE(IsOn("odd", "fire"));

    const dsSTRID fire("fire");
    Cmd("fire")->state |= gsiCMD_WAS_ON;
    m_list->ConsumeAction(dsSTRID("held"), &fire, 1);
    EXPECT_FALSE(IsOn("held", "fire"));
    EXPECT_EQ(Cmd("fire")->state, uint32_t{gsiCMD_SUPPRESSED | gsiCMD_WAS_ON});
    EXPECT_EQ(Cmd("fire")->value, 0.0f);
}

TEST_F(ActionTest, PowerIsOnFromTheThreshold)
{
    Build("press = {\n  type = \"inp_action_power\"\n  cmdNameList = [ \"aim\" ]\n}\n"
          "half = {\n  type = \"inp_action_power\"\n  threshold = 0.5\n  cmdNameList = [ \"aim\" ]\n}\n");
    struct CASE {
        float value;
        bool press;
        bool half;
    };
    for (const CASE& c : {CASE{0.9999f, false, true}, CASE{1.0f, true, true}, CASE{0.49f, false, false}}) {
        Cmd("aim")->value = c.value;
        m_list->Update(0.1f);
        EXPECT_EQ(IsOn("press", "aim"), c.press) << c.value;
        EXPECT_EQ(IsOn("half", "aim"), c.half) << c.value;
    }
    const dsSTRID aim("aim");
    Cmd("aim")->value = 1.0f;
    m_list->Update(0.1f);
    m_list->ClearAction(dsSTRID("press"), &aim, 1);
    EXPECT_FALSE(IsOn("press", "aim"));
    EXPECT_EQ(Cmd("aim")->value, 1.0f);
}

// Double taps, updated every 0.1 s: `held` lists the update times (in tenths)
// at which the command is held; the result is the times at which it is on.
class DoubleTapTest : public ActionTest {
protected:
    std::string Run(const std::string& params, const std::vector<int>& held)
    {
        Build("tap2 = {\n  type = \"inp_action_doubletap\"\n  cmdNameList = [ \"jump\" ]\n" + params + "\n}\n");
        std::string on;
        for (int tick = 1; tick <= 12; ++tick) {
            Hold("jump", std::find(held.begin(), held.end(), tick) != held.end());
            m_list->Update(0.1f);
            if (IsOn("tap2", "jump"))
                on += std::to_string(tick) + " ";
        }
        return on;
    }
};

TEST_F(DoubleTapTest, SecondPressWithinTheTime)
{
    EXPECT_EQ(Run("", {1, 2, 8}), "8 ");
    EXPECT_EQ(Run("", {1, 2, 8, 9, 10}), "8 9 10 ");
}

TEST_F(DoubleTapTest, RapidCountsFromTheFirstPress)
{
    EXPECT_EQ(Run("isRapid = true", {1, 2, 9}), "");
    EXPECT_EQ(Run("isRapid = true", {1, 2, 7}), "7 ");
}

TEST_F(DoubleTapTest, ActOnceIsOnForOneUpdate)
{
    EXPECT_EQ(Run("isActOnce = true", {1, 2, 8, 9, 10}), "8 ");
    // Late: the wait ends and the late press starts over.
    EXPECT_EQ(Run("", {1, 2, 11, 12}), "");
}

TEST_F(DoubleTapTest, OnlyForTheTrackedCommandAndClearForgetsIt)
{
    Build("tap2 = {\n  type = \"inp_action_doubletap\"\n  cmdNameList = [ \"jump\" \"fire\" ]\n}\n");
    for (bool held : {true, false, true}) {
        Hold("jump", held);
        m_list->Update(0.1f);
    }
    EXPECT_TRUE(IsOn("tap2", "jump"));
    EXPECT_FALSE(IsOn("tap2", "fire"));
    m_list->ClearAction(dsSTRID("tap2"), nullptr, 0);
    EXPECT_FALSE(IsOn("tap2", "jump"));
}

// The delay kind, updated every 0.1 s from tick 1, the primary held from
// tick `from` up to and excluding tick `to`: the outputs by tick.
class DelayTest : public ActionTest {
protected:
    std::string Run(const std::string& params, int from, int to, int ticks = 14)
    {
        Build("hold = {\n  type = \"inp_action_delay\"\n  cmdNameList = [ \"use\" \"fire\" ]\n  nameCmd1 = \"tap\"\n"
              "nameCmd2 = \"long\"\n  timeDelay = 0.7\n" +
              params + "\n}\n");
        auto* action = dynamic_cast<inpACTION_DELAY*>(m_list->Get(dsSTRID("hold")));
        EXPECT_NE(action, nullptr);
        std::string out;
        for (int tick = 1; action && tick <= ticks; ++tick) {
            Hold("use", tick >= from && tick < to);
            m_list->Update(0.1f);
            if (!action->GetOutput().IsEmpty())
                out += std::to_string(tick) + action->GetOutput().GetStr() + " ";
        }
        return out;
    }
};

TEST_F(DelayTest, TapGivesTheFirstNameInTheUpdateOfTheRelease)
{
    EXPECT_EQ(Run("", 1, 6), "6tap ");
    EXPECT_EQ(Run("isJustOffCmd2 = true", 1, 6), "6long ");
}

TEST_F(DelayTest, HoldGivesTheSecondNameFromTheDelayThroughTheRelease)
{
    // Pressed at tick 1 (0.1 s), held 1.0 s: 0.7 s have passed at tick 8.
    EXPECT_EQ(Run("", 1, 11), "8long 9long 10long 11long ");
    EXPECT_EQ(Run("isActOnce = true", 1, 11), "8long ");
}

// A release in the update that crosses the delay is still a tap; a hold
// past that update is not. Quarter seconds, exact in binary: pressed at
// 0.25 s, the delay of 0.5 s is crossed in the update that ends at 0.75 s.
TEST_F(DelayTest, AReleaseInTheUpdateThatCrossesTheDelayIsATap)
{
    struct CASE {
        int releaseTick;
        const char* outputs;
    };
    for (const CASE& c : {CASE{2, "2tap "}, CASE{3, "3tap "}, CASE{4, "3long 4long "}}) {
        Build("hold = {\n  type = \"inp_action_delay\"\n  cmdNameList = [ \"use\" ]\n  nameCmd1 = \"tap\"\n"
              "  nameCmd2 = \"long\"\n  timeDelay = 0.5\n}\n");
        auto* action = dynamic_cast<inpACTION_DELAY*>(m_list->Get(dsSTRID("hold")));
        ASSERT_NE(action, nullptr);
        std::string out;
        for (int tick = 1; tick <= 6; ++tick) {
            Hold("use", tick < c.releaseTick);
            m_list->Update(0.25f);
            if (!action->GetOutput().IsEmpty())
                out += std::to_string(tick) + action->GetOutput().GetStr() + " ";
        }
        EXPECT_EQ(out, c.outputs) << "released at tick " << c.releaseTick;
    }
}

TEST_F(DelayTest, TheRolesFollowTheListOrderAndTheSecondaryGivesTheFirstName)
{
    // "fire" is listed second: holding it alone starts nothing.
    Build("hold = {\n  type = \"inp_action_delay\"\n  cmdNameList = [ \"use\" \"fire\" ]\n  nameCmd1 = \"tap\"\n"
          "nameCmd2 = \"long\"\n}\n");
    auto* action = dynamic_cast<inpACTION_DELAY*>(m_list->Get(dsSTRID("hold")));
    ASSERT_NE(action, nullptr);
    Hold("fire", true);
    m_list->Update(0.1f);
    EXPECT_TRUE(action->GetOutput().IsEmpty());
    Hold("use", true);
    m_list->Update(0.1f);
    EXPECT_EQ(action->GetOutput(), dsSTRID("tap"));
}

TEST_F(DelayTest, TheEmptyIdIsOnWhileThereIsNoOutputAndClearSkipsAnUpdate)
{
    Build("hold = {\n  type = \"inp_action_delay\"\n  cmdNameList = [ \"use\" ]\n  nameCmd1 = \"tap\"\n}\n");
    const dsSTRID empty;
    const dsSTRID tap("tap");
    EXPECT_TRUE(m_list->IsActionOn(dsSTRID("hold"), &empty, 1));
    Hold("use", true);
    m_list->Update(0.1f);
    Hold("use", false);
    m_list->Update(0.1f);
    EXPECT_TRUE(m_list->IsActionOn(dsSTRID("hold"), &tap, 1));
    EXPECT_FALSE(m_list->IsActionOn(dsSTRID("hold"), &empty, 1));

    // After a clear the next update only advances time: the press it would
    // have seen is missed, so the release gives nothing.
    m_list->ClearAction(dsSTRID("hold"), nullptr, 0);
    EXPECT_TRUE(m_list->IsActionOn(dsSTRID("hold"), &empty, 1));
    Hold("use", true);
    m_list->Update(0.1f);
    Hold("use", false);
    m_list->Update(0.1f);
    EXPECT_FALSE(m_list->IsActionOn(dsSTRID("hold"), &tap, 1));
}

}   // namespace

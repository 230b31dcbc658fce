/*
 * Checks a state that runs child states and a nested machine side by side: how its keys are read,
 * what entering and leaving do, who hears an event given to it, and how goal information steers
 * the machine around it. The tests drive the holder at index 1 of the machine built from kOuter,
 * directly or through that outer machine. The probes write what they hear into a shared trace, so
 * a test clears it before the step it looks at and compares the entries afterwards.
 */
#include "engine/fsm/fsm_holder.h"

#include <algorithm>

#include "engine/fsm/fsm_event_ids.h"
#include "tests/fsm/fsm_machine_test_support.h"

namespace {

using namespace fsm_test;

// A machine whose state "h" holds two probes and a nested machine.
const char* const kOuter = R"(m { states {
    UNDEF { type = "probe"; tag = "U"; links = [ { type = "inst"; state = "~ANY~" } ] }
    h { type = "ping_holder"; links = [ { type = "inst"; state = "~ANY~" } ]
        priority = 1; srcGoalInfo = "gi"; isSyncBySelf = true
        states { p { type = "probe"; tag = "p" }  q { type = "probe"; tag = "q" } }
        descFsm { states {
            UNDEF { type = "probe"; tag = "nU"; links = [ { type = "inst"; state = "~ANY~" } ] }
            n { type = "probe"; tag = "n"; links = [ { type = "inst"; state = "~ANY~" } ] } } } }
    plain { type = "fsm_holder" }
} })";

// Owns the outer machine; the holder pointer is borrowed from it and is good only while that
// machine lives.
class HolderTest : public MachineFixture {
protected:
    void SetUp() override
    {
        MachineFixture::SetUp();
        m_machine = Desc(kOuter).Instantiate();
        ASSERT_TRUE(m_machine);
        // States are numbered in the order of the text: UNDEF is 0, h is 1 and plain is 2. A
        // failed assertion here makes gtest skip the test body, so the tests use m_holder and
        // Nested() without null checks.
        m_holder = dynamic_cast<fsmHOLDER*>(m_machine->GetState(1));
        ASSERT_NE(m_holder, nullptr);
        ASSERT_NE(m_holder->GetMachine(), nullptr);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the machine goes while the base fixture is still up.
        m_machine.Reset();
        MachineFixture::TearDown();
    }

    fsmMACHINE& Nested() { return *m_holder->GetMachine(); }
    // Works on a copy, for comparisons where the order of the entries is not part of the rule.
    static TRACE Sorted(TRACE trace)
    {
        std::sort(trace.begin(), trace.end());
        return trace;
    }

    dsSHARED_PTR<fsmMACHINE> m_machine;
    fsmHOLDER* m_holder = nullptr;
};

TEST_F(HolderTest, ReadsItsKeysAndBuildsItsNestedMachine)
{
    const auto& desc = dynamic_cast<const fsmHOLDER_DESC&>(*m_holder->GetDescription());
    EXPECT_EQ(desc.priority, 1);
    EXPECT_EQ(desc.srcGoalInfo, dsSTRID("gi"));
    EXPECT_TRUE(desc.isSyncBySelf);
    // p and q count as children. The nested machine does not; it has two states of its own, UNDEF
    // and n.
    EXPECT_EQ(m_holder->ChildCount(), 2);
    EXPECT_EQ(m_holder->Describe(), dsSTRING("(p, q)"));
    EXPECT_EQ(Nested().StateCount(), 2);
    EXPECT_EQ(Nested().GetParent(), m_holder);

    // A copy keeps every value and shares the nested description.
    std::unique_ptr<fsmSTATE_DESC> copy(m_factory->CreateDesc(dsSTRID("ping_holder"), &desc));
    const auto& copied = dynamic_cast<const fsmHOLDER_DESC&>(*copy);
    EXPECT_EQ(copied.priority, 1);
    EXPECT_EQ(copied.srcGoalInfo, dsSTRID("gi"));
    EXPECT_TRUE(copied.isSyncBySelf);
    EXPECT_EQ(copied.nested.description.Get(), desc.nested.description.Get());
    EXPECT_EQ(copied.children.size(), 2u);

    // The level a holder asks for: its description's for the kind
    // "fsm_holder", else 1; without descFsm no machine.
    auto* plain = dynamic_cast<fsmHOLDER*>(m_machine->GetState(2));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetPriority(), 0);
    EXPECT_EQ(m_holder->GetPriority(), 1);
    EXPECT_EQ(plain->GetMachine(), nullptr);
    // With no children and no nested machine there is nothing left to wait for.
    EXPECT_TRUE(plain->IsFinished());
    // Entering and leaving must also work when the nested machine is null.
    plain->Enter();
    plain->Exit();
}

TEST_F(HolderTest, ExitActsOncePerEntry)
{
    NOTICE_CATCHER catcher;
    catcher.Listen(*m_holder->GetListenerMap());
    m_holder->Enter();
    EXPECT_EQ(Current(Nested()), "UNDEF");
    // A nested machine that has an UNDEF state counts as done while it stands there, so moving it
    // to n makes the holder unfinished.
    EXPECT_TRUE(m_holder->IsFinished());
    Enter(Nested(), {dsSTRID("n")});
    EXPECT_FALSE(m_holder->IsFinished());

    Trace().clear();
    m_holder->Exit();
    // The second call must add nothing: the trace and the notice count below fit a single exit.
    m_holder->Exit();
    // The children leave first. The nested machine is then reset: n hears the event and is left,
    // and nU, current after the switch, hears it too.
    EXPECT_EQ(Trace(), (TRACE{"exit p", "exit q", "reset n", "exit n", "enter nU", "reset nU"}));
    ASSERT_EQ(catcher.detaches.size(), 1u);
    EXPECT_TRUE(catcher.detaches[0].unfinished);
    EXPECT_TRUE(catcher.detaches[0].fromHolder);

    m_holder->Enter();
    m_holder->Exit();
    ASSERT_EQ(catcher.detaches.size(), 2u);
    // This time the nested machine was still in UNDEF at the exit, so the notice does not say
    // unfinished.
    EXPECT_FALSE(catcher.detaches[1].unfinished);

    m_holder->SetFinishedOverride(true);
    Enter(Nested(), {dsSTRID("n")});
    EXPECT_TRUE(m_holder->IsFinished());
    m_holder->Enter();
    // With n current again, a finished answer could come only from an override that was still set.
    Enter(Nested(), {dsSTRID("n")});
    EXPECT_FALSE(m_holder->IsFinished()) << "Enter clears the override";
}

TEST_F(HolderTest, EventsReachItsHandlersEveryChildAndTheNestedMachine)
{
    m_holder->Enter();
    Trace().clear();
    m_holder->HandleEvent(Ping(), nullptr);
    // The holder's own handler runs first, then the children in order, then the nested machine,
    // which passes the event to its current state alone; n hears nothing.
    EXPECT_EQ(Trace(), (TRACE{"ping holder", "ping p", "ping q", "ping nU"}));

    // "fsm__straight_event" to the holder's handlers: every child's handlers
    // and the nested machine's, which hands it to its current state.
    Trace().clear();
    fsmSTRAIGHT_EVENT straight{dsSTRID(), Ping(), nullptr};
    m_holder->RunEventHandlers(fsmGetStraightEventId(), &straight);
    EXPECT_EQ(Sorted(Trace()), Sorted(TRACE{"straight p", "straight q", "ping nU"}));

    // Broadcast reaches every state of the nested machine.
    Trace().clear();
    m_holder->BroadcastEvent(Ping(), nullptr);
    EXPECT_EQ(Sorted(Trace()), Sorted(TRACE{"ping holder", "ping p", "ping q", "ping nU", "ping n"}));
}

TEST_F(HolderTest, TheRootFlagIsTheParentsOrElseTheNestedMachines)
{
    // The outer machine has not been started as a server yet. Once it has, the holder answers with
    // its parent's flag.
    EXPECT_FALSE(m_holder->IsRootFlagSet());
    m_machine->HandleEventId(fsmGetServerStartEventId());
    EXPECT_TRUE(m_holder->IsRootFlagSet());

    // A holder without a parent, built from the same description but with a nested machine of its
    // own, so the flag can come only from there.
    fsmHOLDER alone;
    alone.InitFromDesc(static_cast<const fsmSTATE_DESC*>(m_holder->GetDescription()), m_factory.get());
    ASSERT_NE(alone.GetMachine(), nullptr);
    EXPECT_FALSE(alone.IsRootFlagSet());
    alone.GetMachine()->HandleEventId(fsmGetServerStartEventId());
    EXPECT_TRUE(alone.IsRootFlagSet());
}

TEST_F(HolderTest, GoalInformationGivesStepsAndEventGoals)
{
    fsmROUTE route;
    dsVECTOR<int> goals;
    EXPECT_FALSE(m_holder->LookupGoalSlot(1, route));
    EXPECT_FALSE(m_holder->CollectGoals(Ping(), goals));
    EXPECT_EQ(goals.Count(), 0);

    fsmGOAL_INFO info;
    // The 16-bit value packs a route: the type in the low byte and the next state above it. 2 << 8
    // comes back below as next == 2.
    info.keys.push_back({1, uint16_t(fsmROUTE_WAIT | (2 << 8)), 1});
    info.goals.push_back({Ping(), 2, fsmSTATE_NONE});
    m_holder->SetGoalInfo(&info);
    ASSERT_TRUE(m_holder->LookupGoalSlot(1, route));
    EXPECT_EQ(route.type, fsmROUTE_WAIT);
    EXPECT_EQ(route.next, 2);
    EXPECT_FALSE(m_holder->LookupGoalSlot(0, route));
    // The result tells whether the event is kept, not whether goals were found: it is false
    // although goal 2 was added.
    EXPECT_FALSE(m_holder->CollectGoals(Ping(), goals)) << "the goals do not keep the event";
    ASSERT_EQ(goals.Count(), 1);
    EXPECT_EQ(goals[0], 2);

    // In the outer machine: the event's goal from the goal information.
    // (h sits at level 1 of the outer machine: the level-0 goal waits for
    // the next step.)
    m_machine->GoToState(1);
    m_machine->HandleEventId(Ping());
    m_machine->Update(0.1f);
    EXPECT_EQ(Current(*m_machine), "plain");
    // The record is a local of this test while the holder lives until TearDown, so the pointer is
    // taken back before the record goes.
    m_holder->SetGoalInfo(nullptr);
}

}   // namespace

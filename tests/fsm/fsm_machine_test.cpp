/*
 * Drives a state machine built from text and checks how it picks its next state, when it handles
 * events, how states are added and erased, and what a host and a client exchange. States asked for
 * become goals on two priority levels; the machine takes a step towards the top goal, and a route
 * decides whether that step waits. The probes write each entry, exit and event into a shared
 * trace, and many tests compare that trace in exact order. Most machines come from kHub, whose
 * states are numbered in the order of the text, from UNDEF as 0 to r as 7.
 */
#include "engine/fsm/fsm_machine.h"

#include <string>
#include <vector>

#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_event_ids.h"
#include "tests/fsm/fsm_machine_test_support.h"

namespace {

using namespace fsm_test;

// "UNDEF" and a hub: every state reaches every other at once.
const char* const kHub = R"(m { states {
    UNDEF { type = "probe"; tag = "U"; links = [ { type = "inst"; state = "~ANY~" } ] }
    a { type = "probe"; tag = "a"; links = [ { type = "inst"; state = "~ANY~" } ] }
    b { type = "probe"; tag = "b"; links = [ { type = "inst"; state = "~ANY~" } ] }
    c { type = "probe"; tag = "c"; priority = 1; links = [ { type = "inst"; state = "~ANY~" } ] }
    d { type = "probe"; tag = "d"; priority = 5; links = [ { type = "inst"; state = "~ANY~" } ] }
    e { type = "probe"; tag = "e"; priority = -3; links = [ { type = "inst"; state = "~ANY~" } ] }
    w { type = "probe"; tag = "w"; finished = false; links = [ { type = "wait"; state = "~ANY~" } ] }
    r { type = "probe"; tag = "r"; refillGoalStack = true; onEvent { test__ping = "r"; test__one = ["a", "r"] }
        links = [ { type = "inst"; state = "~ANY~" } ] }
} })";

using MachineTest = MachineFixture;

TEST_F(MachineTest, ResetGoesToUndefAndStatesLearnTheirPlace)
{
    dsSHARED_PTR<fsmMACHINE> machine = Desc(kHub).Instantiate();
    ASSERT_TRUE(machine);
    EXPECT_EQ(machine->StateCount(), 8);
    // Nothing has been entered yet. The machine already counts as being at its default, while its
    // debug text shows no state name.
    EXPECT_TRUE(machine->IsDefaultCurrent());
    EXPECT_EQ(machine->DebugText(), dsSTRING("???"));
    for (int i = 0; i < machine->StateCount(); ++i) {
        EXPECT_EQ(machine->GetState(i)->GetIndex(), i);
        EXPECT_EQ(machine->GetState(i)->GetParent(), machine.Get());
    }
    machine->HandleEventId(fsmGetResetEventId());
    EXPECT_EQ(Current(*machine), "UNDEF");
    // The state entered by the machine's own handler gets the event too.
    EXPECT_EQ(Trace(), (TRACE{"enter U", "reset U"}));
    EXPECT_TRUE(machine->IsIdle());
}

TEST_F(MachineTest, APriorityOneGoalHidesAPriorityZeroGoalUntilReached)
{
    // Either order of asking: the level-1 goal is reached first.
    for (const bool levelOneFirst : {false, true}) {
        // Names the round in a failure message, since both orders run the same checks.
        SCOPED_TRACE(levelOneFirst);
        dsSHARED_PTR<fsmMACHINE> machine = Desc(kHub).Instantiate();
        // Starts from a state that is neither goal, so both steps can be seen.
        machine->GoToState(machine->FindState(dsSTRID("a")));
        if (levelOneFirst)
            Enter(*machine, {dsSTRID("c"), dsSTRID("b")});
        else
            Enter(*machine, {dsSTRID("b"), dsSTRID("c")});
        EXPECT_EQ(Current(*machine), "c");
        // The current state comes first, then the goal still to be reached.
        EXPECT_EQ(machine->DebugText(), dsSTRING("c -> b"));
        // c has been reached and is off the stack, so the next step goes to b, the goal that
        // waited on level 0.
        machine->Update(0.1f);
        EXPECT_EQ(Current(*machine), "b");
        EXPECT_EQ(machine->DebugText(), dsSTRING("b"));
        EXPECT_TRUE(machine->IsInTargetState());
    }
}

TEST_F(MachineTest, PrioritiesOutsideTheTwoLevelsAreClamped)
{
    // d says 5 and goes to level 1; e says -3 and goes to level 0.
    dsSHARED_PTR<fsmMACHINE> machine = Desc(kHub).Instantiate();
    machine->GoToState(machine->FindState(dsSTRID("a")));
    // The value with one goal on level 0. It is the same again below once d has been reached and
    // only b is left.
    EXPECT_EQ(machine->GetGoalTop(), 2);
    Enter(*machine, {dsSTRID("b"), dsSTRID("d")});
    EXPECT_EQ(Current(*machine), "d");
    EXPECT_EQ(machine->GetGoalTop(), 2);
    EXPECT_EQ(machine->GetTopGoal(), machine->FindState(dsSTRID("b")));

    machine->GoToState(machine->FindState(dsSTRID("a")));
    Enter(*machine, {dsSTRID("e")});
    EXPECT_EQ(Current(*machine), "e");
    // The same value as for any other level-0 goal: -3 has not put e below the others.
    EXPECT_EQ(machine->GetGoalTop(), 2);
}

TEST_F(MachineTest, RoutesWaitForAFinishedStateByType)
{
    // One step from "w" (not finished) towards the goal "b", then one more
    // once "w" is finished; a: index 1.
    struct CASE {
        const char* what;
        bool own;   // the state gives the route itself, else the description's wait link
        // next is a state index, so 1 is a. In the last row both are zero and play no part,
        // because the state gives no route of its own.
        uint8_t type, next;
        const char* before;
        const char* after;
    };
    // clang-format off
    const CASE cases[] = {
        {"deny, no next: waits, then the goal", true,  fsmROUTE_DENY, fsmSTATE_NONE, "w", "b"},
        {"deny with next: goes",                true,  fsmROUTE_DENY, 1,             "a", "a"},
        {"inst, no next: the goal at once",     true,  fsmROUTE_INST, fsmSTATE_NONE, "b", "b"},
        {"wait: the next once finished",        true,  fsmROUTE_WAIT, 1,             "w", "a"},
        {"wait, no next: never",                true,  fsmROUTE_WAIT, fsmSTATE_NONE, "w", "w"},
        {"another type: the next at once",      true,  7,             1,             "a", "a"},
        {"the description's wait link",         false, 0,             0,             "w", "b"},
    };
    // clang-format on
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        dsSHARED_PTR<fsmMACHINE> machine = Desc(kHub).Instantiate();
        machine->GoToState(machine->FindState(dsSTRID("w")));
        PROBE* w = Probe(*machine, "w");
        w->hasRoute = c.own;
        // For example, a wait route with next 1 holds the machine in w, then leads it to a and not
        // straight to the goal b.
        w->route = fsmROUTE{c.type, c.next, 0};
        Enter(*machine, {dsSTRID("b")});
        EXPECT_EQ(Current(*machine), c.before);
        // Rows that left w with the first step are done. Only the waiting ones go on, and only for
        // them is the second expectation compared.
        if (Current(*machine) != "w")
            continue;
        // A further step with w still unfinished must not move the machine.
        machine->UpdateTransitions();
        EXPECT_EQ(Current(*machine), "w") << "nothing changed";
        w->finished = true;
        machine->UpdateTransitions();
        EXPECT_EQ(Current(*machine), c.after);
    }
}

TEST_F(MachineTest, EventsPostedDuringUpdateRunAtTheNextUpdateInOrder)
{
    dsSHARED_PTR<fsmMACHINE> machine = Desc(kHub).Instantiate();
    machine->GoToState(machine->FindState(dsSTRID("a")));
    // From now on the probe posts two events from within its own update.
    Probe(*machine, "a")->postOnUpdate = true;
    Trace().clear();
    machine->Update(0.1f);
    // The posted events are not in this trace: they wait for the next update.
    EXPECT_EQ(Trace(), (TRACE{"poll a", "update a"}));
    Trace().clear();
    machine->Update(0.1f);
    // The waiting events run after the poll and before the state's own update, in the order they
    // were posted.
    EXPECT_EQ(Trace(), (TRACE{"poll a", "one a", "two a", "update a"}));

    // Outside an update an event is handled at once; the null id never.
    Trace().clear();
    machine->HandleEventId(Ping());
    machine->PostEvent(dsSTRID());
    EXPECT_EQ(Trace(), (TRACE{"ping a"}));
}

TEST_F(MachineTest, EventGoalsAndTheRefillOfTheGoalStack)
{
    dsSHARED_PTR<fsmMACHINE> machine = Desc(kHub).Instantiate();
    const int r = machine->FindState(dsSTRID("r"));
    machine->GoToState(r);
    Enter(*machine, {dsSTRID("w")});
    EXPECT_EQ(Current(*machine), "w");
    // An event of r naming r itself: the stack is r alone again.
    machine->GoToState(r);
    // Puts c on the stack without taking a step, so that the event below has something to clear
    // away.
    machine->SetGoal(machine->FindState(dsSTRID("c")));
    machine->HandleEventId(Ping());
    EXPECT_EQ(Current(*machine), "r");
    // c is gone from the stack. Otherwise the machine would have left r for it.
    EXPECT_EQ(machine->GetTopGoal(), r);
    // Two targets: both become goals, the event reaches the new state too.
    Trace().clear();
    machine->HandleEventId(One());
    EXPECT_EQ(Current(*machine), "r");
    // Taking a goal off the stack moves nothing here: a switch would have left an exit and an
    // enter in the trace, which holds only the event r received.
    machine->HandleEventId(fsmGetPopGoalStackEventId());
    EXPECT_EQ(Trace(), (TRACE{"one r"}));
}

TEST_F(MachineTest, ErasingTheCurrentStateWhoseGoalIsItselfGoesToUndef)
{
    dsSHARED_PTR<fsmMACHINE> machine = Desc(kHub).Instantiate();
    // Going to a state directly also makes it the goal, so erasing a takes away the current state
    // and its goal at once.
    machine->GoToState(machine->FindState(dsSTRID("a")));
    Trace().clear();
    dsSTRID name("a");
    machine->HandleEvent(fsmGetEraseEventId(), &name);
    EXPECT_EQ(Current(*machine), "UNDEF");
    // The state hears a reset before it is left, and UNDEF is entered without getting one.
    EXPECT_EQ(Trace(), (TRACE{"reset a", "exit a", "enter U"}));
    // The later states keep their indices.
    EXPECT_EQ(machine->FindState(dsSTRID("a")), -1);
    // b stays at 2 and slot 1 is left empty. Goals, routes and sync records name states by index,
    // so closing the gap would make them point to other states.
    EXPECT_EQ(machine->FindState(dsSTRID("b")), 2);
    EXPECT_EQ(machine->GetStateName(2), dsSTRID("b"));
    // Erasing the default state itself stops the machine.
    name = dsSTRID("UNDEF");
    machine->HandleEvent(fsmGetEraseEventId(), &name);
    // There is no default left to fall back on, so no state is current and the state pointer is
    // null.
    EXPECT_EQ(machine->GetCurrent(), -1);
    EXPECT_EQ(machine->GetCurrentState(), nullptr);
}

TEST_F(MachineTest, AddedStatesReplaceAndAppend)
{
    dsSHARED_PTR<fsmMACHINE> machine = Desc(kHub).Instantiate();
    // An index of -1 appends: the hub fills 0 to 7, so the new state gets 8.
    fsmADD_STATE add{new fsmHOLDER(), dsSTRID("sub"), -1};
    machine->HandleEvent(fsmGetAddEventId(), &add);
    EXPECT_EQ(machine->FindState(dsSTRID("sub")), 8);
    EXPECT_EQ(machine->GetState(8)->GetParent(), machine.Get());
    // Beyond the description a state's own priority places it: a holder
    // without a holder description says 1.
    machine->GoToState(machine->FindState(dsSTRID("a")));
    Enter(*machine, {dsSTRID("b"), dsSTRID("sub")});
    // Level 1 is reached first, with b kept for the next step, just as with c and d of the hub.
    EXPECT_EQ(Current(*machine), "sub");
    EXPECT_EQ(machine->GetTopGoal(), machine->FindState(dsSTRID("b")));

    // 300 is more than the uint8_t used above for a next state can hold. The state is not added
    // and the count stays at 9.
    fsmADD_STATE far{new fsmSTATE_BASE(), dsSTRID("far"), 300};
    machine->HandleEvent(fsmGetAddEventId(), &far);
    EXPECT_EQ(machine->StateCount(), 9);
}

TEST_F(MachineTest, IdleWithoutUndefAsksTheCurrentState)
{
    dsSHARED_PTR<fsmMACHINE> machine = Desc(R"(m { states {
        a { type = "probe"; tag = "a"; finished = false; links = [ { type = "inst"; state = "b" } ] }
        b { type = "probe"; tag = "b" } } })")
                                           .Instantiate();
    // No state is current yet, which counts as idle.
    EXPECT_TRUE(machine->IsIdle());
    machine->HandleEventId(fsmGetResetEventId());
    // Without an UNDEF state the reset has nowhere to go and the machine stays without a current
    // state.
    EXPECT_EQ(machine->GetCurrent(), -1);
    machine->GoToState(0);
    EXPECT_FALSE(machine->IsIdle());
    Probe(*machine, "a")->finished = true;
    EXPECT_TRUE(machine->IsIdle());
    machine->SetGoal(1);
    // a is finished, but b is still waiting as a goal, so the machine as a whole is not.
    EXPECT_FALSE(fsmMachineFinished(*machine));
}

TEST_F(MachineTest, StraightEventsReachOnlyTheirState)
{
    dsSHARED_PTR<fsmMACHINE> machine = Desc(kHub).Instantiate();
    machine->GoToState(machine->FindState(dsSTRID("a")));
    Trace().clear();
    // Names b, which is not current: the event inside goes to b, while the current state a hears
    // just the straight event itself.
    fsmSTRAIGHT_EVENT toB{dsSTRID("b"), Ping(), nullptr};
    machine->HandleEvent(fsmGetStraightEventId(), &toB);
    fsmSTRAIGHT_EVENT toCurrent{dsSTRID(), Ping(), nullptr};
    // Runs the machine's own handlers and skips the passing on, so this event adds no second
    // "straight a". The null name stands for the current state.
    machine->RunEventHandlers(fsmGetStraightEventId(), &toCurrent);
    // The machine also passes the first on to its current state.
    EXPECT_EQ(Trace(), (TRACE{"ping b", "straight a", "ping a"}));
}

TEST_F(MachineTest, TheCounterWrapsAndStaleUpdatesAreIgnored)
{
    dsSHARED_PTR<fsmMACHINE> host = Desc(kHub).Instantiate();
    NOTICE_CATCHER catcher;
    catcher.Listen(*host->GetListenerMap());
    host->GoToState(host->FindState(dsSTRID("a")));
    PROBE* a = Probe(*host, "a");
    std::vector<int> counters;
    for (int i = 0; i < 8; ++i) {
        // Each call sends one record with the value i and moves the machine's counter on by one.
        a->Raise(i);
        counters.push_back(host->GetCounter());
    }
    // The counter runs through the seven values 0 to 6: after 6 comes 0, then 1 again.
    EXPECT_EQ(counters, (std::vector<int>{1, 2, 3, 4, 5, 6, 0, 1}));
    ASSERT_EQ(catcher.records.size(), 8u);
    // The seventh record, sent as the counter wrapped. It carries the value after the step, and 1
    // as the index of a.
    const auto& last = dynamic_cast<const fsmSYNC_CHANGE_REC&>(*catcher.records[6]);
    EXPECT_EQ(last.counter, 0);
    EXPECT_EQ(last.stateIndex, 1);

    // The client takes the counter of what it applies; an update record of
    // another counter is stale.
    dsSHARED_PTR<fsmMACHINE> client = Desc(kHub).Instantiate();
    Trace().clear();
    // The third record holds the value 2 and the counter 3. The client had no current state, so it
    // enters a first and then applies the value.
    client->RunEventHandlers(fsmGetChangeApplyEventId(), catcher.records[2].get());
    EXPECT_EQ(Current(*client), "a");
    EXPECT_EQ(client->GetCounter(), 3);
    EXPECT_EQ(Trace(), (TRACE{"enter a", "apply 2 a"}));
    fsmSYNC_STATE_REC update;
    update.stateIndex = 1;
    update.stateCount = 8;
    update.payload = std::make_unique<VALUE_REC>(42);
    Trace().clear();
    // The client stands at 3, so both the older 2 and the newer 4 are dropped. One record serves
    // all three calls, and the trace ends up with a single entry.
    for (const int counter : {2, 4, 3}) {
        update.counter = counter;
        client->RunEventHandlers(fsmGetSyncUpdateEventId(), &update);
    }
    EXPECT_EQ(Trace(), (TRACE{"sync_update 42 a"}));
}

// The context a machine's owner reads is that of the state running now; a
// state of its own answers its own, the bare state none.
TEST_F(MachineTest, TheCurrentContextIsTheCurrentStates)
{
    dsSHARED_PTR<fsmMACHINE> machine = Desc(kHub).Instantiate();
    ASSERT_TRUE(machine);
    EXPECT_EQ(machine->GetCurrentContext(), nullptr) << "no state is current";
    ctrlCONTEXT first, second;
    // Given to the machine, the context reaches its states as well: a, and also state 0 at the
    // end, which is never entered here.
    machine->SetContext(&first);
    machine->GoToState(machine->FindState(dsSTRID("a")));
    EXPECT_EQ(machine->GetCurrentContext(), &first);
    machine->GetState(machine->FindState(dsSTRID("b")))->SetContext(&second);
    // Setting b's context has no effect on the machine's answer while a is current.
    EXPECT_EQ(machine->GetCurrentContext(), &first);
    machine->GoToState(machine->FindState(dsSTRID("b")));
    // b answers with its own context, which took the place of the machine's.
    EXPECT_EQ(machine->GetCurrentContext(), &second);
    const fsmSTATE bare;
    EXPECT_EQ(bare.GetCurrentContext(), nullptr);
    // Asked as a plain state, it answers with its own context, whether or not it is current.
    EXPECT_EQ(static_cast<const fsmSTATE*>(machine->GetState(0))->GetCurrentContext(), &first);
}

TEST_F(MachineTest, AServerReportsItsOwnSwitches)
{
    dsSHARED_PTR<fsmMACHINE> host = Desc(R"(m { isSyncResetHack = true; states {
        a { type = "probe"; tag = "a"; links = [ { type = "inst"; state = "~ANY~" } ] }
        b { type = "probe"; tag = "b"; links = [ { type = "inst"; state = "~ANY~" } ] } } })")
                                        .Instantiate();
    NOTICE_CATCHER catcher;
    catcher.Listen(*host->GetListenerMap());
    host->GoToState(1);
    // A real switch, from b to a, but the machine has not been started as a server, so it reports
    // nothing.
    Enter(*host, {dsSTRID("a")});
    EXPECT_TRUE(catcher.records.empty()) << "no server yet";

    host->HandleEventId(fsmGetServerStartEventId());
    EXPECT_TRUE(host->IsRootFlagSet());
    // The first record: the switch from a to b, with index 1.
    Enter(*host, {dsSTRID("b")});
    Probe(*host, "b")->defers = true;
    Enter(*host, {dsSTRID("a")});   // b takes care of it
    // Going directly to state 1 adds no record, in contrast to state 0 below.
    host->GoToState(1);
    host->GoToState(0);   // a reset to state 0 is reported
    // With sync off, the switch below is not reported although the machine is still a server.
    host->SetSyncEnabled(false);
    Enter(*host, {dsSTRID("b")});
    ASSERT_EQ(catcher.records.size(), 2u);
    // Reporting a switch leaves the counter at 0, whereas Raise in the test above moves it on.
    for (const auto& record : catcher.records)
        EXPECT_EQ(dynamic_cast<const fsmSYNC_CHANGE_REC&>(*record).counter, 0);
    EXPECT_EQ(dynamic_cast<const fsmSYNC_CHANGE_REC&>(*catcher.records[0]).stateIndex, 1);
    EXPECT_EQ(dynamic_cast<const fsmSYNC_CHANGE_REC&>(*catcher.records[1]).stateIndex, 0);
}

}   // namespace

namespace {

// Copies the names into strings that vectors of literals can be compared with, keeping the
// factory's order.
std::vector<std::string> RunKinds(const fsmSTATE_FACTORY& factory)
{
    std::vector<std::string> names;
    for (dsSTRID kind : factory.RunKindNames())
        names.push_back(kind.GetStr());
    return names;
}

}   // namespace

// The factory that made a state's description marks its kind as run once
// the machine (or a container) enters a state of it; built, or only named,
// is not run.
TEST_F(MachineTest, EnteredStatesMarkTheirKindsAsRun)
{
    dsSHARED_PTR<fsmMACHINE> machine = Desc(R"(m { states {
        UNDEF { type = "probe"; tag = "U"; links = [ { type = "inst"; state = "~ANY~" } ] }
        box { type = "container"; links = [ { type = "inst"; state = "~ANY~" } ]
              states { inner { type = "base" } } }
        held { type = "ping_holder" }
    } })")
                                           .Instantiate();
    ASSERT_TRUE(machine);
    EXPECT_TRUE(RunKinds(*m_factory).empty()) << "built, not entered";
    machine->HandleEventId(fsmGetResetEventId());
    // The reset entered UNDEF, which is a probe. The kinds of box and held were built along with
    // it but stay unmarked.
    EXPECT_EQ(RunKinds(*m_factory), (std::vector<std::string>{"probe"}));
    // Entering the container enters its child inner too, so this one step adds two kinds,
    // container and base. held is not entered, so ping_holder stays out.
    machine->GoToState(machine->FindState(dsSTRID("box")));
    // In the order the kinds were entered in the factory.
    EXPECT_EQ(RunKinds(*m_factory), (std::vector<std::string>{"base", "container", "probe"}));
    // A state without a description marks nothing.
    fsmSTATE_BASE bare;
    // The mark goes through the description to its factory, and this state has neither, so the
    // count stays at three.
    fsmEnterState(bare);
    EXPECT_EQ(RunKinds(*m_factory).size(), 3u);
    // A kind replaced keeps its mark.
    m_factory->AddKind(
        "probe", [] { return static_cast<fsmSTATE*>(new PROBE()); },
        [] { return static_cast<fsmSTATE_DESC*>(new PROBE_DESC()); }, &CopyProbeDesc);
    EXPECT_EQ(RunKinds(*m_factory).size(), 3u);
}

#include "engine/fsm/fsm_event_map.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fsm/fsm_state.h"

namespace {

// A state that records which handler ran, and a three-generation class
// tree of descriptions: PARENT adds h1, h2 for "ping"; CHILD adds h3;
// GRANDCHILD adds h4; SILENT adds nothing; PRUNED drops "ping" and adds its
// own; QUERYING answers queries.
struct RESULT {
    int filled = 0;
};
struct OTHER_RESULT {};

class MAP_RECORDING_STATE : public fsmSTATE {
public:
    void H1() { runs.push_back("h1"); }
    void H2(void* data) { runs.push_back(data ? "h2+data" : "h2"); }
    void H3(RESULT* record) { runs.push_back(record ? "h3+record" : "h3"); }
    void H4() { runs.push_back("h4"); }
    void Other() { runs.push_back("other"); }
    bool AnswerYes(RESULT* result)
    {
        runs.push_back("yes");
        result->filled = 7;
        return true;
    }
    bool AnswerNo(void*)
    {
        runs.push_back("no");
        return false;
    }
    std::vector<std::string> runs;
};

dsSTRID MapPing() { return dsSTRID("test__ping"); }
dsSTRID Pong() { return dsSTRID("test__pong"); }

fsmEVENT_MAP* gParentMap;
fsmEVENT_MAP* gChildMap;
fsmEVENT_MAP* gGrandchildMap;
fsmEVENT_MAP* gPrunedMap;
fsmEVENT_MAP* gQueryingMap;
int gParentBuilds = 0;

class PARENT_DESC : public fsmSTATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap()
    {
        return fsmBuildClassEventMap(gParentMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
            ++gParentBuilds;
            map.AddEventHandler(MapPing(), fsmBindEvent<MAP_RECORDING_STATE>(&MAP_RECORDING_STATE::H1));
            map.AddEventHandler(MapPing(), fsmBindEvent<MAP_RECORDING_STATE>(&MAP_RECORDING_STATE::H2));
            map.AddEventHandler(Pong(), fsmBindEvent<MAP_RECORDING_STATE>(&MAP_RECORDING_STATE::Other));
        });
    }
};

class CHILD_DESC : public PARENT_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap()
    {
        return fsmBuildClassEventMap(gChildMap, &PARENT_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
            map.AddEventHandler(MapPing(), fsmBindEvent<MAP_RECORDING_STATE>(&MAP_RECORDING_STATE::H3));
        });
    }
};

class GRANDCHILD_DESC : public CHILD_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap()
    {
        return fsmBuildClassEventMap(gGrandchildMap, &CHILD_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
            map.AddEventHandler(MapPing(), fsmBindEvent<MAP_RECORDING_STATE>(&MAP_RECORDING_STATE::H4));
        });
    }
};

// Two classes that add nothing: they answer their parent's map.
class SILENT_DESC : public CHILD_DESC {};
class QUIET_DESC : public CHILD_DESC {};

class PRUNED_DESC : public PARENT_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap()
    {
        return fsmBuildClassEventMap(gPrunedMap, &PARENT_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
            EXPECT_EQ(map.RemoveEventHandlers(MapPing()), 2);
            EXPECT_EQ(map.RemoveEventHandlers(MapPing()), 0);
            map.AddEventHandler(MapPing(), fsmBindEvent<MAP_RECORDING_STATE>(&MAP_RECORDING_STATE::H4));
        });
    }
};

// Drops every handler of "pong": its place is left without a handler.
fsmEVENT_MAP* gEmptiedMap;

class EMPTIED_DESC : public PARENT_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap()
    {
        return fsmBuildClassEventMap(gEmptiedMap, &PARENT_DESC::ClassEventMap,
                                     [](fsmEVENT_MAP& map) { EXPECT_EQ(map.RemoveEventHandlers(Pong()), 1); });
    }
};

class QUERYING_DESC : public PARENT_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap()
    {
        return fsmBuildClassEventMap(gQueryingMap, &PARENT_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
            // Added last, run first: "no" then "yes".
            map.AddQueryHandler(fsmQueryTypeNumber<RESULT>(),
                                fsmBindQuery<MAP_RECORDING_STATE>(&MAP_RECORDING_STATE::AnswerYes));
            map.AddQueryHandler(fsmQueryTypeNumber<RESULT>(),
                                fsmBindQuery<MAP_RECORDING_STATE>(&MAP_RECORDING_STATE::AnswerNo));
            // The same handler twice runs twice.
            map.AddEventHandler(Pong(), fsmBindEvent<MAP_RECORDING_STATE>(&MAP_RECORDING_STATE::H1));
            map.AddEventHandler(Pong(), fsmBindEvent<MAP_RECORDING_STATE>(&MAP_RECORDING_STATE::H1));
        });
    }
};

class EventMapTest : public ::testing::Test {
protected:
    void TearDown() override { fsmReleaseEventMaps(); }

    // What one delivery of `event` (with `data`) runs on a state described
    // by `desc`.
    static std::vector<std::string> Deliver(const fsmSTATE_DESC& desc, dsSTRID event, void* data = nullptr)
    {
        MAP_RECORDING_STATE state;
        state.SetDescription(&desc);
        state.HandleEvent(event, data);
        return state.runs;
    }
};

TEST_F(EventMapTest, HandlersOfThreeGenerationsRunInInheritedOrder)
{
    const PARENT_DESC parent;
    const CHILD_DESC child;
    const GRANDCHILD_DESC grandchild;
    using RUNS = std::vector<std::string>;
    EXPECT_EQ(Deliver(parent, MapPing()), (RUNS{"h2", "h1"}));
    EXPECT_EQ(Deliver(child, MapPing()), (RUNS{"h3", "h1", "h2"}));
    EXPECT_EQ(Deliver(grandchild, MapPing()), (RUNS{"h4", "h2", "h1", "h3"}));
    // The grandchild built first still gets the same order.
    fsmReleaseEventMaps();
    EXPECT_EQ(Deliver(grandchild, MapPing()), (RUNS{"h4", "h2", "h1", "h3"}));
    // Data reaches the handlers that take it, converted to their record type.
    RESULT record;
    EXPECT_EQ(Deliver(child, MapPing(), &record), (RUNS{"h3+record", "h1", "h2+data"}));
}

TEST_F(EventMapTest, UnhandledEventsAndQueriesChangeNothing)
{
    const CHILD_DESC child;
    MAP_RECORDING_STATE state;
    state.SetDescription(&child);
    state.HandleEvent(dsSTRID("test__nobody_listens"), nullptr);
    state.HandleEventId(dsSTRID());
    EXPECT_TRUE(state.runs.empty());
    // Filled beforehand, still false.
    OTHER_RESULT other;
    EXPECT_FALSE(state.Ask(other));
    RESULT result;
    result.filled = 3;
    EXPECT_FALSE(state.Ask(result));
    EXPECT_EQ(result.filled, 3);
    // A state without a description drops everything.
    MAP_RECORDING_STATE bare;
    bare.HandleEvent(MapPing(), nullptr);
    EXPECT_FALSE(bare.Ask(result));
    EXPECT_TRUE(bare.runs.empty());
}

// A delivery makes no call for a place without a handler; each road to
// such a place must answer nothing and leave the state's table usable.
TEST_F(EventMapTest, PlacesWithoutAHandlerAnswerNothing)
{
    const EMPTIED_DESC emptied;
    MAP_RECORDING_STATE state;
    state.SetDescription(&emptied);
    state.HandleEvent(MapPing(), nullptr);
    ASSERT_EQ(state.runs, (std::vector<std::string>{"h1", "h2"}));
    // Numbered after the state laid its table out: within the place count
    // its place was laid out empty (past it, the table is laid out again).
    const fsmEVENT_ID late("test__map_numbered_after_layout");
    late.TakeNumber();
    ASSERT_NE(late.Number(), fsmEVENT_ID::NO_NUMBER);
    const struct {
        const char* road;
        fsmEVENT_ID event;
    } cases[] = {
        {"every handler removed by the class", fsmEVENT_ID(Pong())},
        {"numbered after the table was laid out", late},
        {"never numbered", fsmEVENT_ID("test__map_never_handled")},
        {"the null event", fsmEVENT_ID()},
    };
    for (const auto& c : cases) {
        state.runs.clear();
        state.HandleEvent(c.event, nullptr);
        state.BroadcastEvent(c.event, nullptr);
        EXPECT_TRUE(state.runs.empty()) << c.road;
        state.HandleEvent(MapPing(), nullptr);
        EXPECT_EQ(state.runs, (std::vector<std::string>{"h1", "h2"})) << c.road << ": the handled event after it";
    }
    // The same of the tables themselves: a removed key, a key never added
    // and the place of no handler answer the neutral value.
    fsmHANDLER_TABLE<bool> queries;
    queries.AddBack(3, fsmHANDLER_TABLE<bool>::REF(fsmBindQuery<MAP_RECORDING_STATE>(&MAP_RECORDING_STATE::AnswerNo)));
    queries.AddBack(5, fsmHANDLER_TABLE<bool>::REF(fsmBindQuery<MAP_RECORDING_STATE>(&MAP_RECORDING_STATE::AnswerYes)));
    EXPECT_EQ(queries.Remove(5), 1);
    RESULT result;
    state.runs.clear();
    for (const uint32_t key : {0u, 2u, 5u, fsmEVENT_ID::NO_NUMBER})
        EXPECT_FALSE(queries.GetView().Invoke(key, &state, &result)) << key;
    EXPECT_FALSE(fsmHANDLER_TABLE<bool>::Nothing().Invoke(&state, &result));
    EXPECT_TRUE(state.runs.empty());
    EXPECT_FALSE(queries.GetView().Invoke(3, &state, &result));
    EXPECT_EQ(state.runs, (std::vector<std::string>{"no"}));
}

TEST_F(EventMapTest, EveryQueryHandlerRunsAndDuplicatesRunTwice)
{
    const QUERYING_DESC querying;
    MAP_RECORDING_STATE state;
    state.SetDescription(&querying);
    RESULT result;
    EXPECT_TRUE(state.Ask(result));
    EXPECT_EQ(state.runs, (std::vector<std::string>{"no", "yes"}));
    EXPECT_EQ(result.filled, 7);
    state.runs.clear();
    state.HandleEventId(Pong());
    EXPECT_EQ(state.runs, (std::vector<std::string>{"h1", "h1", "other"}));
}

TEST_F(EventMapTest, DroppingAnEventKeepsTheOtherInheritedOnes)
{
    const PRUNED_DESC pruned;
    EXPECT_EQ(Deliver(pruned, MapPing()), (std::vector<std::string>{"h4"}));
    EXPECT_EQ(Deliver(pruned, Pong()), (std::vector<std::string>{"other"}));
}

TEST_F(EventMapTest, ClassesThatAddNothingShareTheirParentsMap)
{
    const SILENT_DESC silent;
    const QUIET_DESC quiet;
    const CHILD_DESC child;
    EXPECT_EQ(silent.GetEventMap(), quiet.GetEventMap());
    EXPECT_EQ(silent.GetEventMap(), child.GetEventMap());
    // The root's map is one empty map.
    const fsmSTATE_DESC root;
    EXPECT_EQ(root.GetEventMap(), fsmSTATE_DESC().GetEventMap());
    EXPECT_EQ(root.GetEventMap()->EventHandlerCount(), 0);
}

TEST_F(EventMapTest, ReleasedMapsAreRebuiltOnTheNextDelivery)
{
    const GRANDCHILD_DESC grandchild;
    gParentBuilds = 0;
    Deliver(grandchild, MapPing());
    EXPECT_EQ(gParentBuilds, 1);
    EXPECT_EQ(fsmLazyEventMapCount(), 3);
    Deliver(grandchild, MapPing());
    EXPECT_EQ(gParentBuilds, 1);

    fsmReleaseEventMaps();
    EXPECT_EQ(fsmLazyEventMapCount(), 0);
    EXPECT_EQ(gGrandchildMap, nullptr);
    EXPECT_EQ(gParentMap, nullptr);
    EXPECT_EQ(Deliver(grandchild, MapPing()).size(), 4u);
    EXPECT_EQ(gParentBuilds, 2);

    // A state that lives on across the release reaches the new maps, and
    // one given another description forgets the old one's.
    MAP_RECORDING_STATE state;
    state.SetDescription(&grandchild);
    state.HandleEvent(MapPing(), nullptr);
    fsmReleaseEventMaps();
    state.HandleEvent(MapPing(), nullptr);
    EXPECT_EQ(state.runs.size(), 8u);
    EXPECT_EQ(gParentBuilds, 3);
    const PRUNED_DESC pruned;
    state.SetDescription(&pruned);
    state.runs.clear();
    state.HandleEvent(MapPing(), nullptr);
    EXPECT_EQ(state.runs, (std::vector<std::string>{"h4"}));
}

// A description that gives one of two maps of its own, as one that
// replaces the map it gives does (it then asks the states to take it again).
class SWITCHING_DESC : public fsmSTATE_DESC {
public:
    SWITCHING_DESC()
    {
        m_first.AddEventHandler(MapPing(), fsmBindEvent<MAP_RECORDING_STATE, &MAP_RECORDING_STATE::H1>());
        m_second.AddEventHandler(MapPing(), fsmBindEvent<MAP_RECORDING_STATE, &MAP_RECORDING_STATE::H4>());
    }
    const fsmEVENT_MAP* GetEventMap() const override { return second ? &m_second : &m_first; }
    bool second = false;

private:
    fsmEVENT_MAP m_first;
    fsmEVENT_MAP m_second;
};

TEST_F(EventMapTest, EveryLivingStateTakesItsMapAgainWhenTheMapsAreRetaken)
{
    const SWITCHING_DESC desc;
    std::vector<std::unique_ptr<MAP_RECORDING_STATE>> states;
    for (int i = 0; i < 5; ++i) {
        states.push_back(std::make_unique<MAP_RECORDING_STATE>());
        states.back()->SetDescription(&desc);
        states.back()->HandleEvent(MapPing(), nullptr);
    }
    // States that kept a map go from the first, the middle and the last
    // place of the list of those that keep one.
    states.erase(states.begin() + 4);
    states.erase(states.begin() + 2);
    states.erase(states.begin());
    ASSERT_EQ(states.size(), 2u);

    const_cast<SWITCHING_DESC&>(desc).second = true;
    states[0]->HandleEvent(MapPing(), nullptr);
    EXPECT_EQ(states[0]->runs, (std::vector<std::string>{"h1", "h1"})) << "the kept map until it is retaken";
    fsmRetakeEventMaps();
    for (const auto& state : states) {
        state->runs.clear();
        state->HandleEvent(MapPing(), nullptr);
        EXPECT_EQ(state->runs, (std::vector<std::string>{"h4"}));
        EXPECT_EQ(state->EventMap(), desc.GetEventMap());
    }
    // A state given its description again takes the map at its next
    // delivery, and events no map handles reach nothing after a retake.
    states[1]->SetDescription(&desc);
    fsmRetakeEventMaps();
    states[1]->runs.clear();
    states[1]->HandleEvent(Pong(), nullptr);
    states[1]->HandleEvent(fsmEVENT_ID(), nullptr);
    EXPECT_TRUE(states[1]->runs.empty());
}

// A state whose first handler of "ping" (one of three) does what a case
// asks; "pong" has one handler.
class LETTING_GO_STATE : public fsmSTATE {
public:
    void First()
    {
        runs.push_back("first");
        if (onFirst)
            onFirst(*this);
    }
    void Second() { runs.push_back("second"); }
    void Third() { runs.push_back("third"); }
    void (*onFirst)(LETTING_GO_STATE& state) = nullptr;
    std::vector<std::string> runs;
};

fsmEVENT_MAP* gLettingGoMap;

class LETTING_GO_DESC : public fsmSTATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap()
    {
        return fsmBuildClassEventMap(gLettingGoMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
            using S = LETTING_GO_STATE;
            map.AddEventHandler(MapPing(), fsmBindEvent<S, &S::Third>());
            map.AddEventHandler(MapPing(), fsmBindEvent<S, &S::Second>());
            map.AddEventHandler(MapPing(), fsmBindEvent<S, &S::First>());
            map.AddEventHandler(Pong(), fsmBindEvent<S, &S::Second>());
        });
    }
};

const LETTING_GO_DESC gLettingGo;
const fsmSTATE_DESC gLettingGoRoot;
LETTING_GO_STATE* gLettingGoOther;

TEST_F(EventMapTest, AHandlerThatLetsItsStatesMapGoFinishesTheRunOnTheMapItStartedWith)
{
    using RUNS = std::vector<std::string>;
    const struct {
        const char* what;
        void (*onFirst)(LETTING_GO_STATE& state);
        RUNS run;    // the delivery whose first handler acts
        RUNS next;   // the next delivery of "ping"
    } cases[] = {
        {"given another description", [](LETTING_GO_STATE& state) { state.SetDescription(&gLettingGoRoot); },
         RUNS{"first", "second", "third"}, RUNS{}},
        {"the maps retaken", [](LETTING_GO_STATE&) { fsmRetakeEventMaps(); }, RUNS{"first", "second", "third"},
         RUNS{"first", "second", "third"}},
        {"retaken, then delivered to again",
         [](LETTING_GO_STATE& state) {
             fsmRetakeEventMaps();
             state.HandleEvent(Pong(), nullptr);
         },
         RUNS{"first", "second", "second", "third"}, RUNS{"first", "second", "third"}},
        {"another state of its description keeping the map",
         [](LETTING_GO_STATE&) { gLettingGoOther->HandleEvent(Pong(), nullptr); }, RUNS{"first", "second", "third"},
         RUNS{"first", "second", "third"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LETTING_GO_STATE state;
        LETTING_GO_STATE other;
        gLettingGoOther = &other;
        state.SetDescription(&gLettingGo);
        other.SetDescription(&gLettingGo);
        state.onFirst = c.onFirst;
        state.HandleEvent(MapPing(), nullptr);
        EXPECT_EQ(state.runs, c.run);
        EXPECT_EQ(gLettingGo.GetEventMap()->DeliveryDepth(), 0) << "the delivery is counted off the map it ran on";
        state.onFirst = nullptr;
        state.runs.clear();
        state.HandleEvent(MapPing(), nullptr);
        EXPECT_EQ(state.runs, c.next);
        EXPECT_EQ(state.EventMap(), state.GetDescription()->GetEventMap());
    }
    gLettingGoOther = nullptr;
}

// Takes numbers for new events until the place count grows (every table
// laid out before spans fewer places than there are now); answers the
// event whose number made it grow, the first past the earlier places.
fsmEVENT_ID TakeNumbersPastThePlaceCount()
{
    static int taken = 0;
    const uint32_t places = fsmEventPlaceCount();
    fsmEVENT_ID event;
    while (fsmEventPlaceCount() == places) {
        event = fsmEVENT_ID(("test__map_grow_" + std::to_string(taken++)).c_str());
        event.TakeNumber();
    }
    return event;
}

// An event whose place lies past every table laid out before: a state still
// holding such a table would read beyond it (caught under the sanitizers)
// and call what lies there.
TEST_F(EventMapTest, AGrowingPlaceCountLeavesNoStateHoldingATableTooShort)
{
    const GRANDCHILD_DESC grandchild;
    MAP_RECORDING_STATE kept;    // has delivered: keeps the map
    MAP_RECORDING_STATE fresh;   // has a description, never delivered to
    MAP_RECORDING_STATE bare;    // no description
    kept.SetDescription(&grandchild);
    fresh.SetDescription(&grandchild);
    kept.HandleEvent(MapPing(), nullptr);
    bare.HandleEvent(MapPing(), nullptr);
    ASSERT_EQ(kept.runs.size(), 4u);

    const uint32_t before = fsmEventPlaceCount();
    TakeNumbersPastThePlaceCount();
    const fsmEVENT_ID late(("test__map_late_" + std::to_string(before)).c_str());
    late.TakeNumber();
    EXPECT_GE(late.PlaceOffset(), before * fsmEVENT_PLACE_SIZE);
    EXPECT_LT(late.PlaceOffset(), fsmEventPlaceCount() * fsmEVENT_PLACE_SIZE);

    for (MAP_RECORDING_STATE* state : {&kept, &fresh, &bare}) {
        state->runs.clear();
        state->HandleEvent(late, nullptr);
        EXPECT_TRUE(state->runs.empty()) << "no map handles it";
        state->HandleEvent(MapPing(), nullptr);
    }
    EXPECT_EQ(kept.runs, (std::vector<std::string>{"h4", "h2", "h1", "h3"}));
    EXPECT_EQ(fresh.runs, kept.runs);
    EXPECT_TRUE(bare.runs.empty());
    EXPECT_EQ(kept.EventMap(), grandchild.GetEventMap()) << "taken again";
}

// A handler that grows the place count in the middle of a run of handlers,
// then delivers to its own state again (which lays the table out anew): the
// run goes on from the places it started with.
class GROWING_STATE : public fsmSTATE {
public:
    void First()
    {
        runs.push_back("first");
        TakeNumbersPastThePlaceCount();
        HandleEvent(Pong(), nullptr);
    }
    void Second() { runs.push_back("second"); }
    void Nested() { runs.push_back("nested"); }
    std::vector<std::string> runs;
};

fsmEVENT_MAP* gGrowingMap;

class GROWING_DESC : public fsmSTATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override
    {
        return fsmBuildClassEventMap(gGrowingMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
            map.AddEventHandler(MapPing(), fsmBindEvent<GROWING_STATE, &GROWING_STATE::Second>());
            map.AddEventHandler(MapPing(), fsmBindEvent<GROWING_STATE, &GROWING_STATE::First>());
            map.AddEventHandler(Pong(), fsmBindEvent<GROWING_STATE, &GROWING_STATE::Nested>());
        });
    }
};

TEST_F(EventMapTest, AHandlerGrowingThePlaceCountFinishesItsRun)
{
    const GROWING_DESC desc;
    GROWING_STATE state;
    state.SetDescription(&desc);
    state.HandleEvent(MapPing(), nullptr);
    state.HandleEvent(MapPing(), nullptr);
    EXPECT_EQ(state.runs, (std::vector<std::string>{"first", "nested", "second", "first", "nested", "second"}));
    EXPECT_EQ(desc.GetEventMap()->DeliveryDepth(), 0);
}

// States made on other threads while the main thread numbers new events
// (the place count growing several times): each must end up holding a
// table that spans the newest event's place, which lies just past every
// table laid out before the last growth. One made with the table of the
// count before, and entered in the list of states only after the growth
// let every state's table go, reads past that table's end (caught under
// the address sanitizer; elsewhere it calls what lies there).
TEST_F(EventMapTest, StatesMadeOnOtherThreadsDuringAGrowthSpanEveryPlace)
{
    const GRANDCHILD_DESC desc;
    std::mutex lock;
    std::vector<std::unique_ptr<MAP_RECORDING_STATE>> made;
    std::atomic<bool> stop{false};
    std::vector<std::thread> makers;
    for (int t = 0; t < 12; ++t)
        makers.emplace_back([&] {
            // Bounded, whether or not the main thread is done.
            for (int i = 0; i < 20000 && !stop.load(std::memory_order_relaxed); ++i) {
                auto state = std::make_unique<MAP_RECORDING_STATE>();
                state->SetDescription(&desc);
                // One more made and gone: the list's lock is wanted often.
                delete new MAP_RECORDING_STATE();
                const std::lock_guard<std::mutex> guard(lock);
                made.push_back(std::move(state));
            }
        });
    fsmEVENT_ID newest;
    for (int growth = 0; growth < 6; ++growth)
        newest = TakeNumbersPastThePlaceCount();
    stop = true;
    for (std::thread& maker : makers)
        maker.join();

    ASSERT_FALSE(made.empty());
    for (const std::unique_ptr<MAP_RECORDING_STATE>& state : made) {
        state->HandleEvent(newest, nullptr);
        state->HandleEvent(MapPing(), nullptr);
        ASSERT_EQ(state->runs, (std::vector<std::string>{"h4", "h2", "h1", "h3"}));
    }
}

// A state that does more on an event than its class's handlers: its hook
// records the event ("hook <name>", "hook" for the null event) and runs the
// handlers after it, before it, or not at all.
class HOOKED_STATE : public MAP_RECORDING_STATE {
public:
    enum ORDER { HANDLERS_AFTER, HANDLERS_FIRST, NO_HANDLERS };

    explicit HOOKED_STATE(bool hooked = true)
    {
        if (hooked)
            UseEventHook();
    }
    void Hook() { UseEventHook(); }
    ORDER order = HANDLERS_AFTER;

protected:
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override
    {
        if (order == HANDLERS_FIRST)
            RunEventHandlers(eventId, data);
        runs.push_back(eventId.IsEmpty() ? std::string("hook") : "hook " + std::string(eventId.GetStr()));
        if (order == HANDLERS_AFTER)
            RunEventHandlers(eventId, data);
    }
};

TEST_F(EventMapTest, AHookedStateTakesEveryEventThroughItsHook)
{
    using RUNS = std::vector<std::string>;
    const GRANDCHILD_DESC desc;
    const struct {
        const char* what;
        HOOKED_STATE::ORDER order;
        fsmEVENT_ID event;
        RUNS runs;
    } cases[] = {
        {"handlers after", HOOKED_STATE::HANDLERS_AFTER, MapPing(), RUNS{"hook test__ping", "h4", "h2", "h1", "h3"}},
        {"handlers first", HOOKED_STATE::HANDLERS_FIRST, MapPing(), RUNS{"h4", "h2", "h1", "h3", "hook test__ping"}},
        {"no handlers", HOOKED_STATE::NO_HANDLERS, MapPing(), RUNS{"hook test__ping"}},
        {"an event no map handles", HOOKED_STATE::HANDLERS_AFTER, dsSTRID("test__hook_unknown"),
         RUNS{"hook test__hook_unknown"}},
        {"the null event", HOOKED_STATE::HANDLERS_AFTER, fsmEVENT_ID(), RUNS{"hook"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HOOKED_STATE state;
        state.order = c.order;
        state.SetDescription(&desc);
        // The first delivery takes the map, the second runs from the kept view.
        for (int delivery = 0; delivery < 2; ++delivery) {
            state.runs.clear();
            static_cast<fsmSTATE&>(state).HandleEvent(c.event, nullptr);
            EXPECT_EQ(state.runs, c.runs) << "delivery " << delivery;
        }
        EXPECT_EQ(desc.GetEventMap()->DeliveryDepth(), 0);
    }
    // The handlers alone, the hook left out; an unhooked state of the same
    // class delivers to its handlers straight away.
    HOOKED_STATE hooked;
    HOOKED_STATE plain(false);
    for (HOOKED_STATE* state : {&hooked, &plain}) {
        state->SetDescription(&desc);
        state->RunEventHandlers(MapPing(), nullptr);
        state->RunEventHandlers(fsmEVENT_ID(), nullptr);
        EXPECT_EQ(state->runs, (RUNS{"h4", "h2", "h1", "h3"}));
        state->runs.clear();
    }
    plain.HandleEvent(MapPing(), nullptr);
    EXPECT_EQ(plain.runs, (RUNS{"h4", "h2", "h1", "h3"}));
}

// What a hooked state's hook runs after its map was let go in each way: the
// hook stays, and its handlers are those of the map taken again.
TEST_F(EventMapTest, AHookedStateKeepsItsHookWhenItsMapIsTakenAgain)
{
    using RUNS = std::vector<std::string>;
    SWITCHING_DESC desc;
    const PRUNED_DESC pruned;
    HOOKED_STATE state;
    state.SetDescription(&desc);
    state.HandleEvent(MapPing(), nullptr);
    EXPECT_EQ(state.runs, (RUNS{"hook test__ping", "h1"}));

    desc.second = true;
    state.runs.clear();
    state.HandleEvent(MapPing(), nullptr);
    EXPECT_EQ(state.runs, (RUNS{"hook test__ping", "h1"})) << "the kept map until it is retaken";
    fsmRetakeEventMaps();
    state.runs.clear();
    state.HandleEvent(MapPing(), nullptr);
    EXPECT_EQ(state.runs, (RUNS{"hook test__ping", "h4"}));
    EXPECT_EQ(state.EventMap(), desc.GetEventMap());

    // The place count grows: an event past every earlier table still
    // reaches the hook, and the map is taken again.
    const fsmEVENT_ID late = TakeNumbersPastThePlaceCount();
    state.runs.clear();
    state.HandleEvent(late, nullptr);
    state.HandleEvent(MapPing(), nullptr);
    EXPECT_EQ(state.runs, (RUNS{"hook " + std::string(late.GetStr()), "hook test__ping", "h4"}));

    // Another description, then none.
    state.SetDescription(&pruned);
    state.runs.clear();
    state.HandleEvent(MapPing(), nullptr);
    EXPECT_EQ(state.runs, (RUNS{"hook test__ping", "h4"}));
    state.SetDescription(nullptr);
    state.runs.clear();
    state.HandleEvent(MapPing(), nullptr);
    state.RunEventHandlers(MapPing(), nullptr);
    EXPECT_EQ(state.runs, (RUNS{"hook test__ping"}));
}

// A state that kept its map before it took the hook delivers to the hook
// from then on.
TEST_F(EventMapTest, AStateThatTakesTheHookLateLetsItsKeptViewGo)
{
    const CHILD_DESC desc;
    HOOKED_STATE state(false);
    state.SetDescription(&desc);
    state.HandleEvent(MapPing(), nullptr);
    ASSERT_EQ(state.EventMap(), desc.GetEventMap());
    state.Hook();
    state.runs.clear();
    state.HandleEvent(MapPing(), nullptr);
    EXPECT_EQ(state.runs, (std::vector<std::string>{"hook test__ping", "h3", "h1", "h2"}));
}

// A state whose handler reaches into the map it is being called through.
class MEDDLING_STATE : public fsmSTATE {
public:
    void Peek() { depth = EventMap()->DeliveryDepth(); }
    void Meddle() { const_cast<fsmEVENT_MAP*>(EventMap())->RemoveEventHandlers(Pong()); }
    bool AskMeddles(RESULT* /*result*/)
    {
        const_cast<fsmEVENT_MAP*>(EventMap())
            ->AddEventHandler(Pong(), fsmBindEvent<MEDDLING_STATE, &MEDDLING_STATE::Peek>());
        return true;
    }
    int depth = -1;
};

fsmEVENT_MAP* gMeddlingMap;

class MEDDLING_DESC : public fsmSTATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap()
    {
        return fsmBuildClassEventMap(gMeddlingMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
            map.AddEventHandler(MapPing(), fsmBindEvent<MEDDLING_STATE, &MEDDLING_STATE::Peek>());
            map.AddEventHandler(Pong(), fsmBindEvent<MEDDLING_STATE, &MEDDLING_STATE::Meddle>());
            map.AddQueryHandler(fsmQueryTypeNumber<RESULT>(),
                                fsmBindQuery<MEDDLING_STATE, &MEDDLING_STATE::AskMeddles>());
        });
    }
};

TEST_F(EventMapTest, AHandlerChangingTheMapItRunsThroughStopsWhereAssertionsAreOn)
{
    const MEDDLING_DESC desc;
    MEDDLING_STATE state;
    state.SetDescription(&desc);
    state.HandleEventId(MapPing());
#ifdef NDEBUG
    EXPECT_EQ(state.depth, 0) << "not counted without assertions";
#else
    EXPECT_EQ(state.depth, 1);
    EXPECT_EQ(state.EventMap()->DeliveryDepth(), 0) << "the delivery is over";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(state.HandleEventId(Pong()), "changed by a handler");
    RESULT result;
    EXPECT_DEATH(state.Ask(result), "changed by a handler");
    EXPECT_DEATH(
        {
            MEDDLING_STATE other;
            other.SetDescription(&desc);
            fsmEVENT_MAP::DELIVERY delivery(other.EventMap());
            fsmReleaseEventMaps();
        },
        "freed by a handler");
#endif
}

TEST(QueryTypeNumberTest, EachRecordTypeKeepsOneNumber)
{
    struct FIRST {};
    struct SECOND {};
    const int16_t first = fsmQueryTypeNumber<FIRST>();
    const int16_t second = fsmQueryTypeNumber<SECOND>();
    EXPECT_NE(first, second);
    EXPECT_EQ(fsmQueryTypeNumber<FIRST>(), first);
    EXPECT_GE(first, 0);
}

}   // namespace

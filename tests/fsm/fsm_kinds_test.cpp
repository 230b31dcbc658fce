// The small state kinds of the common factory: timer, sequence player,
// property list and logger.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/anm_body_set.h"
#include "engine/fsm/fsm_anim.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_logger.h"
#include "engine/fsm/fsm_param_types.h"
#include "engine/fsm/fsm_prop_list.h"
#include "engine/fsm/fsm_rand_value.h"
#include "engine/fsm/fsm_timer.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

// Stands for the state that receives what a kind fires.
class KIND_OWNER : public fsmSTATE {
public:
    // Replaces the base handling and notes the name, so the list shows what was fired, in firing
    // order.
    void HandleEventId(fsmEVENT_ID eventId) override { events.push_back(eventId.GetStr()); }
    std::vector<std::string> events;
};

// Keeps each description and state it makes until TearDown, so the references handed out by Desc
// and Make stay good for the whole test.
class KindsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Section parses through this loader, so it has to exist before the first description is
        // read.
        psLoaderCreate();
        m_factory.reset(fsmMakeCommonFactory("kinds_test"));
    }
    void TearDown() override
    {
        // States go before the descriptions they were initialised from, and descriptions before
        // the factory they point to. The loader, created first, goes last.
        m_states.clear();
        m_descs.clear();
        m_factory.reset();
        fsmReleaseEventMaps();
        psLoaderDestroy();
    }

    // Parses the text as a whole file and returns the body of its first entry: for "t { timeActive
    // = 1 }" the section that holds timeActive. Text of another shape fails the test, with the
    // text printed, and gives an empty section.
    static psSECTION Section(const std::string& text)
    {
        const psSECTION root = psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "root", "", "kinds.ps");
        psSECTION first;
        EXPECT_TRUE(psDataToSection(root.GetValueAt(0), first)) << text;
        return first;
    }

    // A description of `kind` read from `text` (over `base` when given).
    template <class DESC>
    DESC& Desc(const char* kind, const std::string& text, const fsmSTATE_DESC* base = nullptr)
    {
        // With a base the new description starts as a copy of it, and Load then applies the keys
        // found in the text. Keys the text leaves out keep the base's values.
        fsmSTATE_DESC* desc = m_factory->CreateDesc(dsSTRID(kind), base);
        EXPECT_NE(desc, nullptr) << kind;
        desc->name = dsSTRID("s");
        desc->factory = m_factory.get();
        desc->Load(Section(text), "test");
        // The vector holds pointers, so the object does not move when later descriptions make the
        // vector grow.
        m_descs.emplace_back(desc);
        // Unchecked cast: DESC has to be the class the factory makes for this kind.
        return static_cast<DESC&>(*desc);
    }

    template <class STATE>
    STATE& Make(const fsmSTATE_DESC& desc)
    {
        // The description's kind picks the class, so STATE has to fit the kind that was passed to
        // Desc.
        fsmSTATE* made = m_factory->CreateState(desc.kind);
        EXPECT_NE(made, nullptr);
        m_states.emplace_back(made);
        auto& state = static_cast<STATE&>(*made);
        state.InitFromDesc(&desc, m_factory.get());
        return state;
    }

    fsmTIMER& Timer(const std::string& text)
    {
        fsmTIMER& timer = Make<fsmTIMER>(Desc<fsmTIMER_DESC>("timer", text));
        // With an owner set, the finish events arrive in m_owner.events. Timers of one test share
        // that list.
        timer.SetOwner(&m_owner);
        return timer;
    }

    std::unique_ptr<fsmSTATE_FACTORY> m_factory;
    std::vector<std::unique_ptr<fsmSTATE_DESC>> m_descs;
    std::vector<std::unique_ptr<fsmSTATE>> m_states;
    KIND_OWNER m_owner;
};

using EVENTS = std::vector<std::string>;

// --- fsmRAND_VALUE ------------------------------------------------------------------

TEST_F(KindsTest, RandValuesReadNoneOneOrARange)
{
    const psSECTION section = Section("v { one = 2.5; two = [4, 1, 9]; empty = [] }");
    fsmRAND_VALUE none;
    none.Read(section, "missing");
    // A marker value: Evaluate must leave it alone when there is nothing to draw from, while Value
    // falls back to 0.
    float out = 7.0f;
    EXPECT_FALSE(none.Evaluate(out));
    EXPECT_EQ(out, 7.0f);
    EXPECT_EQ(none.Value(), 0.0f);

    fsmRAND_VALUE one;
    one.Read(section, "one");
    one.Read(section, "empty");   // an empty array keeps the value
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(one.Value(), 2.5f);
    // A single value is both ends of the range.
    EXPECT_EQ(one.Min(), 2.5f);
    EXPECT_EQ(one.Max(), 2.5f);

    fsmRAND_VALUE range;
    range.Read(section, "two");
    // At most two entries are read, so the 9 is dropped; 4 and 1 are then put in order, giving the
    // range 1 to 4.
    EXPECT_EQ(range.count, 2);
    EXPECT_EQ(range.Min(), 1.0f);
    EXPECT_EQ(range.Max(), 4.0f);
    // The draw is random, so the test can check no more than that every value lies within the
    // ends.
    for (int i = 0; i < 50; ++i) {
        const float v = range.Value();
        EXPECT_GE(v, 1.0f);
        EXPECT_LE(v, 4.0f);
    }
}

// --- timer ------------------------------------------------------------------

TEST_F(KindsTest, TimerCountsDownAndFiresOnceAfterTheUpdateItRanOut)
{
    fsmTIMER& timer = Timer(R"(t { timeActive = 1; eventFinish = "close" })");
    EXPECT_TRUE(timer.IsFinished());   // stopped with nothing left before Enter
    timer.Enter();
    EXPECT_FALSE(timer.IsFinished());
    // Half a second of the one is left, so the poll finds nothing to fire.
    timer.Update(0.5f);
    EXPECT_FALSE(timer.Poll());
    // 0.5 left minus 0.6 runs the timer out. The update itself sends nothing; the event goes out
    // with the poll that follows.
    timer.Update(0.6f);
    EXPECT_TRUE(timer.IsFinished());
    EXPECT_TRUE(timer.Poll());
    EXPECT_EQ(m_owner.events, EVENTS{"close"});
    // The time is still up, but the event has been sent for this run and is not sent again.
    timer.Update(0.1f);
    EXPECT_FALSE(timer.Poll());
    EXPECT_EQ(m_owner.events.size(), 1u);
}

TEST_F(KindsTest, TimerWithZeroDurationFiresOnTheFirstPoll)
{
    fsmTIMER& timer = Timer(R"(t { timeActive = 0; eventFinish = "now" })");
    timer.Enter();
    // Entering is enough to be due, with no update in between. The first poll uses that up, so the
    // second one fires nothing.
    EXPECT_TRUE(timer.Poll());
    EXPECT_FALSE(timer.Poll());
    EXPECT_EQ(m_owner.events, EVENTS{"now"});
}

TEST_F(KindsTest, TimerDrawsEachDurationFromItsRange)
{
    fsmTIMER& timer = Timer(R"(t { timeActive = [1, 3] })");
    // Both start values lie outside the range 1 to 3, so the first draw replaces them.
    float low = 10.0f;
    float high = 0.0f;
    for (int i = 0; i < 40; ++i) {
        timer.Enter();
        low = std::min(low, timer.GetRemaining());
        high = std::max(high, timer.GetRemaining());
    }
    EXPECT_GE(low, 1.0f);
    EXPECT_LE(high, 3.0f);
    // Fails if the duration were drawn once and kept: each Enter has to draw anew for the ends to
    // differ.
    EXPECT_LT(low, high);
}

TEST_F(KindsTest, TimerWithoutStartOnActivateOrFinishEventsStaysQuiet)
{
    fsmTIMER& idle = Timer(R"(t { timeActive = 1; isStartOnActivate = false; eventFinish = "x" })");
    // The timer is entered but stays stopped, so the two seconds below do not count against its
    // one second and nothing falls due.
    idle.Enter();
    EXPECT_FALSE(idle.IsRunning());
    idle.Update(2.0f);
    EXPECT_FALSE(idle.Poll());

    // Here the time does run out, 0.5 against an update of 1, but without a finish event the poll
    // reports false and sends nothing.
    fsmTIMER& silent = Timer(R"(t { timeActive = 0.5 })");
    silent.Enter();
    silent.Update(1.0f);
    EXPECT_FALSE(silent.Poll());
    EXPECT_TRUE(m_owner.events.empty());
}

TEST_F(KindsTest, TimerCommandsAddressTheTimerByTag)
{
    fsmTIMER& a = Timer(R"(t { timeActive = 1; nameTag = "a" })");
    fsmTIMER& b = Timer(R"(t { timeActive = 1; nameTag = "b" })");
    a.Enter();
    b.Enter();

    TIMER_PARAM forB;
    forB.time = 5.0f;
    forB.nameTag = dsSTRID("b");
    // Both timers get the command, yet a ignores it because the tag is b's: a keeps its 1 second
    // and b takes the 5.
    a.HandleEvent(fsmGetTimerRestartEventId(), &forB);
    b.HandleEvent(fsmGetTimerRestartEventId(), &forB);
    EXPECT_EQ(a.GetRemaining(), 1.0f);
    EXPECT_EQ(b.GetRemaining(), 5.0f);

    // Without a tag the command applies to whichever timer receives it.
    TIMER_PARAM anyTimer;
    anyTimer.time = 7.0f;
    a.HandleEvent(fsmGetTimerRestartEventId(), &anyTimer);
    b.HandleEvent(fsmGetTimerRestartEventId(), &anyTimer);
    EXPECT_EQ(a.GetRemaining(), 7.0f);
    EXPECT_EQ(b.GetRemaining(), 7.0f);

    // A negative time restarts from the timer's own duration.
    TIMER_PARAM own;
    // The record keeps its defaults: no tag, so a accepts it, and a time below zero. The timer
    // goes from 7 back to the 1 of its description.
    a.HandleEvent(fsmGetTimerRestartEventId(), &own);
    EXPECT_EQ(a.GetRemaining(), 1.0f);
}

TEST_F(KindsTest, TimerStopStartAndSet)
{
    fsmTIMER& timer = Timer(R"(t { timeActive = 2; eventFinish = "done" })");
    timer.Enter();
    timer.Update(0.5f);
    timer.HandleEvent(fsmGetTimerStopEventId(), nullptr);
    // Stopped time does not count: 2 - 0.5 leaves 1.5, and this second takes nothing off.
    timer.Update(1.0f);
    EXPECT_FLOAT_EQ(timer.GetRemaining(), 1.5f);
    timer.HandleEvent(fsmGetTimerStartEventId(), nullptr);   // resumes
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_FLOAT_EQ(timer.GetRemaining(), 1.5f);
    timer.Update(0.5f);
    EXPECT_FLOAT_EQ(timer.GetRemaining(), 1.0f);

    // Started in the update in which it ran out: from the full duration.
    timer.Update(1.0f);
    // The remaining time is held at zero and does not go below it, even after an update longer
    // than what was left, such as the 3 seconds further down.
    EXPECT_EQ(timer.GetRemaining(), 0.0f);
    timer.HandleEvent(fsmGetTimerStartEventId(), nullptr);
    EXPECT_EQ(timer.GetRemaining(), 2.0f);

    // A start later on, with the time still up, restarts it as well.
    timer.Update(3.0f);
    // One more update with the time already up, so that the start below no longer falls in the
    // update in which the timer ran out.
    timer.Update(0.1f);
    timer.HandleEvent(fsmGetTimerStartEventId(), nullptr);
    EXPECT_EQ(timer.GetRemaining(), 2.0f);

    TIMER_PARAM set;
    // A set time below zero becomes zero, and the timer goes on running; contrast the restart
    // command, where a negative time means the timer's own duration.
    set.time = -2.0f;
    timer.HandleEvent(fsmGetTimerSetEventId(), &set);
    EXPECT_EQ(timer.GetRemaining(), 0.0f);
    EXPECT_TRUE(timer.IsRunning());
    set.time = 4.0f;
    timer.HandleEvent(fsmGetTimerSetEventId(), &set);
    EXPECT_EQ(timer.GetRemaining(), 4.0f);
    timer.HandleEvent(fsmGetTimerSetEventId(), nullptr);   // no record: no change
    EXPECT_EQ(timer.GetRemaining(), 4.0f);
}

TEST_F(KindsTest, TimerDrawsOneOfItsFinishEventsAndSendsToTheOutermostStateWithoutOwner)
{
    auto& desc = Desc<fsmTIMER_DESC>("timer", R"(t { timeActive = 0; eventFinish = ["a", "b"] })");
    auto& derived = Desc<fsmTIMER_DESC>("timer", R"(t { eventFinish = "c" })", &desc);
    // Finish events add up across a template: a and b are copied and c joins them. The duration,
    // not named in the second text, is copied as it is.
    EXPECT_EQ(derived.finishEvents.Count(), 3);
    EXPECT_EQ(derived.duration.count, 1);

    // The timer gets no owner here, so its event has to climb the parents: from the timer over
    // middle to top, which has no parent and receives it.
    KIND_OWNER top;
    fsmSTATE middle;
    middle.SetParent(&top);
    fsmTIMER& timer = Make<fsmTIMER>(derived);
    timer.SetParent(&middle);
    for (int i = 0; i < 60; ++i) {
        // With a duration of zero each entry makes one event due, so 60 rounds give exactly 60
        // events.
        timer.Enter();
        EXPECT_TRUE(timer.Poll());
    }
    ASSERT_EQ(top.events.size(), 60u);
    // The test relies on chance: with an even draw, the odds that one of three names is missing
    // after 60 rounds are below one in a billion.
    for (const char* name : {"a", "b", "c"})
        EXPECT_NE(std::find(top.events.begin(), top.events.end(), name), top.events.end()) << name;
}

// --- property list ------------------------------------------------------------------

TEST_F(KindsTest, PropListReportsItsActivationFlagOnceAfterEachActivation)
{
    auto& desc = Desc<fsmPROP_LIST_DESC>("prop_list",
                                         R"(p { properties = ["pl_b", "pl_a", "", "pl_b"]; onActivate = "pl_on" })");
    // Four entries leave two: the empty name is dropped and the repeated pl_b counts once.
    EXPECT_EQ(desc.properties.Count(), 2);
    fsmPROP_LIST& state = Make<fsmPROP_LIST>(desc);
    // The index of a name in the global list is also its number in the flag set.
    const uint32_t a = uint32_t(fsmNameIndex(dsSTRID("pl_a")));
    const uint32_t b = uint32_t(fsmNameIndex(dsSTRID("pl_b")));
    const uint32_t on = uint32_t(fsmNameIndex(dsSTRID("pl_on")));

    // The second round shows that Enter arms the activation flag again after the first round used
    // it up.
    for (int activation = 0; activation < 2; ++activation) {
        state.Enter();
        for (int ask = 0; ask < 2; ++ask) {
            fsmNOTIFY_GET_PROPS query;
            EXPECT_TRUE(state.Ask(query));
            EXPECT_TRUE(query.flags.Test(a));
            EXPECT_TRUE(query.flags.Test(b));
            // The first question after an entry gets the activation flag and takes it with it. The
            // properties are reported each time.
            EXPECT_EQ(query.flags.Test(on), ask == 0) << activation << " " << ask;
        }
        state.Exit();
    }

    // Left before it was asked: the activation flag is not kept.
    state.Enter();
    state.Exit();
    fsmNOTIFY_GET_PROPS query;
    state.Ask(query);
    EXPECT_FALSE(query.flags.Test(on));
}

// The name list is global and never shrinks: the list is filled past the
// flag set's size in a child process, so that the names of later tests
// keep their small numbers.
TEST_F(KindsTest, PropListLeavesOutNamesBeyondTheFlagSet)
{
    // In this style gtest runs the test binary again for the child, so the name list there starts
    // from scratch and this process's list is left as it is.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Checks made in the child do not reach this process, so the child folds its conditions into
    // one exit code. The far name serves both as a property and as the activation name. The
    // description still counts two properties: names are left out when the flags are filled, not
    // when the keys are read.
    EXPECT_EXIT(
        {
            int index = 0;
            for (int i = 0; index < STRID_FLAGS::Capacity() + 2; ++i)
                index = fsmNameIndex(dsSTRID(("pl_filler_" + std::to_string(i)).c_str()));
            const std::string far = "pl_filler_" + std::to_string(index);
            auto& desc = Desc<fsmPROP_LIST_DESC>("prop_list", "p { properties = [\"" + far +
                                                                  "\", \"pl_near\"]; onActivate = \"" + far + "\" }");
            fsmPROP_LIST& state = Make<fsmPROP_LIST>(desc);
            state.Enter();
            fsmNOTIFY_GET_PROPS query;
            const bool answered = state.Ask(query);
            STRID_FLAGS expected;
            expected.Set(uint32_t(fsmNameIndex(dsSTRID("pl_near"))));
            const bool ok = fsmNameIndex(dsSTRID(far.c_str())) >= STRID_FLAGS::Capacity() &&
                            desc.properties.Count() == 2 && answered && query.flags == expected;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// --- logger ------------------------------------------------------------------

TEST_F(KindsTest, LoggerKeepsItsTextsAndCopiesThemFromATemplate)
{
    auto& desc = Desc<fsmLOGGER_DESC>("logger", R"(l { activateMsg = "in"; deactivateMsg = "out" })");
    EXPECT_STREQ(desc.activateMsg.CStr(), "in");
    auto& derived = Desc<fsmLOGGER_DESC>("logger", R"(l { deactivateMsg = "gone" })", &desc);
    EXPECT_STREQ(derived.activateMsg.CStr(), "in");
    // A text given again replaces the template's, unlike the finish events of a timer, which add
    // up.
    EXPECT_STREQ(derived.deactivateMsg.CStr(), "gone");
    fsmLOGGER& state = Make<fsmLOGGER>(derived);
    state.Enter();
    state.Exit();
    EXPECT_TRUE(state.IsFinished());
}

TEST_F(KindsTest, TheCommonFactoryHoldsTheSmallKinds)
{
    // Looks for these names and no more, so a factory with further kinds passes as well.
    for (const char* kind : {"base", "anim", "timer", "prop_list", "container", "logger"})
        EXPECT_TRUE(m_factory->HasKind(dsSTRID(kind))) << kind;
}

// --- sequence player ------------------------------------------------------------------

class AnimKindTest : public KindsTest {
protected:
    void SetUp() override
    {
        KindsTest::SetUp();
        // The two numbers are the start and end time of the sequence. Some are chosen for the
        // tests: idle_a begins at 2, so that a length and an end time differ, and Idle_c has a
        // capital letter that "idle*" must not match.
        m_walk = m_set.AddSequence("walk", 0.0f, 1.0f);
        m_idleA = m_set.AddSequence("idle_a", 2.0f, 4.0f);
        m_set.AddSequence("run", 0.0f, 1.0f);
        m_idleB = m_set.AddSequence("idle_b", 0.0f, 2.0f);
        m_set.AddSequence("Idle_c", 0.0f, 1.0f);
    }

    fsmANIM& Player(const std::string& text)
    {
        fsmANIM& player = Make<fsmANIM>(Desc<fsmANIM_DESC>("anim", text));
        // The names are looked up in this set, and the list is filled without an Enter. A sequence
        // must therefore be in the set before the player is made.
        player.UseBodySet(&m_set);
        return player;
    }

    // The players hold its address. TearDown deletes them before the fixture's members go.
    objBODY_SET m_set;
    anmSEQ_KEY m_walk;
    anmSEQ_KEY m_idleA;
    anmSEQ_KEY m_idleB;
};

TEST_F(AnimKindTest, NamesWithAStarTakeEverySequenceWithThatBeginningInSetOrder)
{
    fsmANIM& player = Player(R"(a { nameSeq = ["idle*", "", "jump", "walk"] })");
    const dsVECTOR<anmSEQ_KEY>& list = player.GetSequences();
    // "idle*" gives two entries and "walk" one; the empty name and the unknown "jump" give none.
    // Between idle_a and idle_b the set holds run, which is passed over.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], m_idleA);
    EXPECT_EQ(list[1], m_idleB);
    EXPECT_EQ(list[2], m_walk);
}

TEST_F(AnimKindTest, EnterPlaysWithTheDescribedModeAndRate)
{
    fsmANIM& normal = Player(R"(a { nameSeq = "walk" })");
    normal.Enter();
    EXPECT_EQ(normal.GetCurrent(), m_walk);
    EXPECT_EQ(m_set.GetLastPlay().mode, anmPLAY_NORMAL);
    // The text names neither rate, range nor layer, so this and the lines below show what a player
    // passes by default.
    EXPECT_EQ(m_set.GetLastPlay().speed, 1.0f);
    EXPECT_EQ(m_set.GetLastPlay().start, 0.0f);
    EXPECT_EQ(m_set.GetLastPlay().end, -1.0f);
    EXPECT_EQ(m_set.GetLastPlay().layer, -1);

    fsmANIM& manual = Player(R"(a { nameSeq = "walk"; isManualUpdate = true; playRate = 2 })");
    // Both players use the same set, so its last play is now the second player's.
    manual.Enter();
    EXPECT_EQ(m_set.GetLastPlay().mode, anmPLAY_MANUAL);
    EXPECT_EQ(m_set.GetLastPlay().speed, 2.0f);
}

TEST_F(AnimKindTest, AnUnclampedPlayerChainsAndAClampedOneHoldsItsEnd)
{
    fsmANIM& chain = Player(R"(a { nameSeq = "walk" })");
    chain.Enter();
    // Half of walk's one second: the sequence is still active, so the update starts nothing.
    chain.Update(0.5f);
    EXPECT_EQ(m_set.GetPlayCount(), 1);
    EXPECT_FALSE(chain.IsFinished());
    m_set.Advance(1.0f);
    EXPECT_TRUE(chain.IsFinished());
    chain.Update(0.0f);   // ended: another one plays
    EXPECT_EQ(m_set.GetPlayCount(), 2);

    fsmANIM& clamp = Player(R"(a { nameSeq = "walk"; isClamp = true })");
    // The set counts the plays of both players: two from the chain and this one make three.
    clamp.Enter();
    // Far past the end, yet the clamped sequence stays active on its last moment, so the update
    // plays nothing new.
    m_set.Advance(5.0f);
    clamp.Update(0.0f);
    EXPECT_EQ(m_set.GetPlayCount(), 3);
    EXPECT_TRUE(clamp.IsFinished());
    m_set.Stop(m_walk);   // no longer active: even a clamped player plays again
    clamp.Update(0.0f);
    EXPECT_EQ(m_set.GetPlayCount(), 4);
}

TEST_F(AnimKindTest, FinishedWhenNothingPlaysOrAlwaysSkippable)
{
    fsmANIM& nothing = Player(R"(a { nameSeq = "jump" })");
    nothing.Enter();
    // "jump" is not in the set, so Enter finds nothing to play and the player has no current
    // sequence.
    EXPECT_FALSE(nothing.GetCurrent().IsValid());
    EXPECT_TRUE(nothing.IsFinished());
    EXPECT_EQ(m_set.GetPlayCount(), 0);

    fsmANIM& skippable = Player(R"(a { nameSeq = "walk"; isAlwaysSkippable = true })");
    skippable.Enter();
    // The sequence has only just begun; the flag alone makes the player finished.
    EXPECT_TRUE(skippable.IsFinished());
}

TEST_F(AnimKindTest, SetFractionPlacesTheSequenceWithinItsLength)
{
    fsmANIM& player = Player(R"(a { nameSeq = "idle_a"; isManualUpdate = true })");
    player.Enter();
    struct CASE {
        float fraction;
        float time;
    };
    // idle_a runs from 2 to 4, so a fraction of 0.25 gives 2 + 0.25 * 2 = 2.5. Fractions outside 0
    // to 1 are held at the ends: 1.5 gives 4 and -1 gives 2.
    for (const CASE& c : {CASE{0.25f, 2.5f}, CASE{1.5f, 4.0f}, CASE{-1.0f, 2.0f}}) {
        float f = c.fraction;
        player.HandleEvent(fsmGetAnimSetFractionEventId(), &f);
        EXPECT_FLOAT_EQ(m_set.GetTime(m_idleA), c.time) << c.fraction;
    }
    m_set.Advance(10.0f);   // manual: the clock does not move it
    EXPECT_FLOAT_EQ(m_set.GetTime(m_idleA), 2.0f);
    // An event without a fraction is ignored and the time stays where the last case left it.
    player.HandleEvent(fsmGetAnimSetFractionEventId(), nullptr);
    EXPECT_FLOAT_EQ(m_set.GetTime(m_idleA), 2.0f);
}

}   // namespace

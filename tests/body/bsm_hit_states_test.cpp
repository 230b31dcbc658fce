// The hit reaction states: the choice of a reaction by the hit's types and
// the tool, the sparse time, strong hits over a playing reaction, handled
// hits and the dying reaction's leaving of the goal.
#include "engine/body/bsm_hit_states.h"

#include <initializer_list>
#include <limits>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_prop.h"
#include "engine/damage/dmg_simple_damage.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/body/bsm_layer_test_support.h"
#include "tests/body/bsm_state_test_support.h"

namespace {

// "chest" and "back" sit in COMMON, while the other tables each hold one place. "phys" has a front
// and no chest, which lets the tests see that a hit without a named place still finds a reaction
// there. The holster has its own table with a chest alone.
const char kHitDesc[] = R"(timeSparse = 1
animation {
    COMMON {
        chest = ["HIT_CHEST"]
        back = ["HIT_BACK"]
    }
    expl_strong { left = ["EXPL_STRONG_LEFT"] }
    expl { left = ["EXPL_LEFT"] }
    phys { front = ["PHYS_FRONT"] }
}
animation_holster { COMMON { chest = ["HOLSTER_CHEST"] } })";

// Wires a state by hand to a stub machine, a context, body data and an animation set. It is a
// template so that the hit and the floor death state run on the same description.
template <class STATE>
class HitFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name :
             {"HIT_CHEST", "HIT_BACK", "EXPL_STRONG_LEFT", "EXPL_LEFT", "PHYS_FRONT", "HOLSTER_CHEST"})
            keys[name] = set.AddSequence(name, 0.0f, 1.0f);
        psPARSER parser;
        psSECTION root;
        const std::string text = kHitDesc;
        ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root));
        desc.Load(root, "hit_test");
        state.SetDescription(&desc);
        state.SetParent(&machine);
        state.SetContext(&context);
        state.SetBodyData(&data);
        state.SetAnimationSet(&set);
        // Chooses the main table instead of the holster one. Enter comes last, because a state may
        // already look at its surroundings there, as the floor death state does with the current
        // animation.
        data.states.tool = dsSTRID("ASSAULT_RIFLE");
        state.Enter();
    }
    void TearDown() override { fsmReleaseEventMaps(); }

    // A wound with these types; whether a state took it.
    bool Hit(std::initializer_list<const char*> types, bool handled = false)
    {
        // The result is the record's own flag. A record passed in as handled therefore returns
        // true even if this state did nothing, and such a test has to look at the sequence
        // instead.
        bfsmHIT_RECORD record;
        record.handled = handled;
        for (const char* type : types)
            record.AddStrength(dsSTRID(type));
        state.HandleEvent(bsmGetHitWoundingEventId(), &record);
        return record.handled;
    }

    // The fixture's parts, which the tests reach directly.
public:
    bsm_test::MACHINE_STUB machine;
    ctrlCONTEXT context;
    bfsmBODY_DATA data;
    objBODY_SET set;
    std::map<std::string, objBODY_KEY> keys;
    bfsmHIT_DESC desc;
    STATE state;
};

using BsmHit = HitFixture<bfsmHIT_STATE>;
using BsmFloorDeath = HitFixture<bfsmFLOOR_DEATH_STATE>;

TEST_F(BsmHit, ReactionsByTypeList)
{
    // "big" makes the difference between the strong and the plain explosion table. With the
    // holster "phys" finds nothing, although the main table has an entry for it: there is no
    // fallback from one table to the other.
    struct CASE {
        std::initializer_list<const char*> types;
        const char* holder;
        const char* played;   // null: none
    } const cases[] = {
        {{}, "ASSAULT_RIFLE", "HIT_CHEST"},
        {{"back"}, "ASSAULT_RIFLE", "HIT_BACK"},
        {{"expl", "big", "left"}, "ASSAULT_RIFLE", "EXPL_STRONG_LEFT"},
        {{"expl", "left"}, "ASSAULT_RIFLE", "EXPL_LEFT"},
        {{"phys"}, "ASSAULT_RIFLE", "PHYS_FRONT"},
        // With the holster only its own table counts.
        {{}, "HOLSTER", "HOLSTER_CHEST"},
        {{"phys"}, "HOLSTER", nullptr},
    };
    // Replaces the one second of kHitDesc, so that a hit is judged by its types and not ignored
    // for coming too soon after the previous case.
    desc.timeSparse = fsmRAND_VALUE();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.played ? c.played : "none");
        // Re-entering drops the reaction of the previous case. Otherwise it would still be
        // playing, a weak hit would be refused, and the case without a reaction would find an old
        // sequence.
        state.Exit();
        state.Enter();
        // Set after Enter, so the table has to be chosen when the hit arrives and not on entry.
        data.states.tool = dsSTRID(c.holder);
        const bool handled = Hit(c.types);
        EXPECT_EQ(handled, c.played != nullptr);
        if (c.played)
            EXPECT_EQ(state.GetSequence(), keys[c.played]);
        else
            EXPECT_FALSE(state.GetSequence().IsValid());
    }
}

TEST_F(BsmHit, SparseTimeStrongHitsAndHandledHits)
{
    // A second hit within the sparse time is ignored.
    EXPECT_TRUE(Hit({}));
    // The accepted hit starts the timer at the timeSparse of the description, 1 second. The next
    // hit comes with no update in between and is refused.
    EXPECT_FLOAT_EQ(state.GetSparseTimer(), 1.0f);
    EXPECT_FALSE(Hit({"back"}));
    EXPECT_EQ(state.GetSequence(), keys["HIT_CHEST"]);
    // Together the steps make 1.2 seconds, more than the 1 on the timer, which must stop at 0 and
    // not run on to -0.2.
    state.Update(0.6f);
    state.Update(0.6f);
    EXPECT_FLOAT_EQ(state.GetSparseTimer(), 0.0f);

    // While the reaction plays only a strong hit gets another.
    EXPECT_FALSE(Hit({"back"}));
    EXPECT_EQ(state.GetSequence(), keys["HIT_CHEST"]);
    // "phys" counts as strong and replaces the playing reaction, where "back" has just been
    // refused with the same timer at 0.
    EXPECT_TRUE(Hit({"phys"}));
    EXPECT_EQ(state.GetSequence(), keys["PHYS_FRONT"]);

    // A record some state already took, for which a part reaction exists,
    // is left alone.
    state.Exit();
    state.Enter();
    // True here is just the flag that was passed in. What proves that the state kept out is the
    // sequence, which is still invalid.
    EXPECT_TRUE(Hit({}, true));
    EXPECT_FALSE(state.GetSequence().IsValid());
}

TEST_F(BsmHit, HitPlayNamesTheReactionAndTheActionEventsAreNotHandled)
{
    // This event names the table and the place directly, so the reaction starts without a wounding
    // record.
    bfsmHIT_PLAY play{dsSTRID("expl"), dsSTRID("left")};
    state.HandleEvent(bsmGetHitPlayEventId(), &play);
    EXPECT_EQ(state.GetSequence(), keys["EXPL_LEFT"]);
    EXPECT_FALSE(state.IsDone());
    // The rate is not one fixed value, so it is checked against its limits, a quarter to either
    // side of 1.
    EXPECT_GE(state.GetPlayRate(), 0.75f);
    EXPECT_LE(state.GetPlayRate(), 1.25f);
    // A request to play another sequence must not displace the reaction.
    bfsmPLAY_SEQUENCE other;
    other.sequence = keys["HIT_BACK"];
    state.HandleEvent(bsmGetPlayAnimEventId(), &other);
    EXPECT_EQ(state.GetSequence(), keys["EXPL_LEFT"]);
}

TEST(BsmHitStandUp, RaisedOnceTheReactionHasPlayedAFifthOfItsLength)
{
    // Both sequences last 2 seconds, so a fifth is 0.4: 0.1 is too early, while 0.5 and 1.9 are
    // past it. "OTHER" at 1.5 is past it too but is not the reaction, so it raises nothing.
    bsm_test::STATE_RIG<bfsmHIT_STATE, bfsmHIT_DESC> rig(R"(animation { COMMON { chest = ["HIT_CHEST"] } })",
                                                         {{"HIT_CHEST", 2.0f}, {"OTHER", 2.0f}});
    rig.data.states.tool = dsSTRID("ASSAULT_RIFLE");
    rig.state.Enter();
    bfsmHIT_RECORD record;
    record.AddStrength(dsSTRID("chest"));
    rig.state.HandleEvent(bsmGetHitWoundingEventId(), &record);
    ASSERT_TRUE(record.handled);
    struct CASE {
        const char* playing;
        float time;
        bool standUp;
    } const cases[] = {
        {"HIT_CHEST", 0.1f, false}, {"HIT_CHEST", 0.5f, true}, {"OTHER", 1.5f, false}, {"HIT_CHEST", 1.9f, true}};
    for (const CASE& c : cases) {
        // Flags raised in one case would otherwise still be pending in the next and make it pass
        // or fail wrongly.
        rig.context.GetPendingFlags().ClearAll();
        rig.set.Layer(0).Show(rig.set.Key(c.playing), c.time);
        rig.state.Update(0.01f);
        EXPECT_EQ(rig.Raised("hit_stand_up"), c.standUp) << c.playing << " at " << c.time;
        // Unlike "hit_stand_up", this flag does not depend on the time, only on the reaction being
        // the animation that plays.
        EXPECT_EQ(rig.Raised("uncontrolled"), std::string(c.playing) == "HIT_CHEST");
    }
    rig.state.Exit();
    // There is no fixture here to do this, so the test releases the maps itself, after the state
    // has left.
    fsmReleaseEventMaps();
}

TEST(BsmFloorDeathMarkers, EnteringBetweenMarkers9And10LeavesTheGoalAndPast10IsLate)
{
    // The markers are at 4 and 6, so 2, 5 and 7 fall before, between and after them. At most one
    // of the two results is true in a case. "STAND" leaves the goal at a time where "DIE" does
    // not, because the markers matter only for a death.
    struct CASE {
        const char* playing;
        float time;
        bool leaveGoal;
        bool late;
    } const cases[] = {
        {"DIE", 2.0f, false, false},    // before marker 9
        {"DIE", 5.0f, true, false},     // between the two
        {"DIE", 7.0f, false, true},     // past marker 10
        {"STAND", 2.0f, true, false},   // plays no death
    };
    for (const CASE& c : cases) {
        // Each case needs a new rig, as the decision is made on entering.
        bsm_test::STATE_RIG<bfsmFLOOR_DEATH_STATE, bfsmHIT_DESC> rig("timeSparse = 1",
                                                                     {{"DIE", 10.0f}, {"STAND", 10.0f}});
        const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
        // Marks "DIE" as a death animation. "STAND" below gets no such value, which is the
        // difference the state looks at.
        rig.set.Template("DIE").SetEnum(schema.hitType[0], uint8_t(schema.hitType[2]));   // PLAY_DEATH
        rig.set.Template("STAND");
        m3dANIM_RANGE* range = rig.set.GetRange(rig.set.Key("DIE"));
        ASSERT_NE(range, nullptr);
        // Fills slots 0 to 8, so that the two markers that count have the indices 9 and 10.
        for (int32_t i = 0; i < 9; ++i)
            range->SetEvent(i, 1, "mark");
        range->SetEvent(9, 4, "mark_9");
        range->SetEvent(10, 6, "mark_10");
        // Shown before Enter, which reads the animation playing at that moment and its time.
        rig.set.Layer(0).Show(rig.set.Key(c.playing), c.time);
        rig.state.Enter();
        EXPECT_EQ(rig.state.LeavesGoal(), c.leaveGoal) << c.playing << " at " << c.time;
        EXPECT_EQ(rig.state.IsLate(), c.late) << c.playing << " at " << c.time;
        rig.state.Exit();
    }
    fsmReleaseEventMaps();
}

// The fixture has entered the state with nothing shown on the set, which counts as playing no
// death.
TEST_F(BsmFloorDeath, AHitItCannotPlayLeavesTheGoal)
{
    // The current animation plays no death: the goal is left at once.
    EXPECT_TRUE(state.LeavesGoal());
    EXPECT_FALSE(Hit({}));
    // Drops anything raised by entering or by the hit, so the count below covers this poll alone.
    machine.events.clear();
    EXPECT_TRUE(state.Poll());
    ASSERT_EQ(machine.events.size(), 1u);
    EXPECT_EQ(machine.events[0], fsmGetPopGoalStackEventId().GetStr());
}

}   // namespace

namespace {

// A hit from another entity turns the stored facing towards it.
class BsmHitFacing : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(entRegisterEntityClasses());
        chest = set.AddSequence("HIT_CHEST", 0.0f, 1.0f);
        // The sole table is "strong", so the reaction is found only if the "high" hit used below
        // counts as a strong one.
        const std::string text = "animation { strong { chest = [\"HIT_CHEST\"] } }";
        psPARSER parser;
        psSECTION root;
        ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root));
        desc.Load(root, "hit_facing_test");
    }
    void TearDown() override
    {
        EntityTest::TearDown();
        fsmReleaseEventMaps();
    }

    // The facing the state stores for a "high" hit from an attacker at `from`.
    m3dV FacingAfterHitFrom(const m3dV& from)
    {
        entENTITY* victim = StartEntity("entity", "victim");
        entENTITY* attacker = StartEntity("entity", "attacker");
        // The fatal assertions of gtest need a function returning void, so this one records the
        // failure and then returns a zero vector. The callers expect a facing of length 1 and fail
        // on it as well.
        EXPECT_TRUE(victim && attacker);
        if (!victim || !attacker)
            return {};
        // At the origin, the attacker's position is also the direction towards it. The victim
        // faces (0, 0, 1).
        victim->GetInstance()->SetPosition(m3dV{0.0f, 0.0f, 0.0f});
        attacker->GetInstance()->SetPosition(from);
        propBODY_FSM_DESC bodyDesc;
        bfsmBODY body(bodyDesc, victim);
        body.state.states.tool = dsSTRID("ASSAULT_RIFLE");
        bsm_test::MACHINE_STUB machine;
        ctrlCONTEXT context;
        bfsmHIT_STATE state;
        state.SetDescription(&desc);
        state.SetParent(&machine);
        state.SetContext(&context);
        // The test's set first: the tables bind to the first set they see.
        state.SetAnimationSet(&set);
        state.SetBody(&body);
        state.Enter();
        // The attacker is known to the state only through the sender of this damage. The record
        // holds a pointer to it, so the damage has to live until the event is handled.
        dmgSIMPLE_DAMAGE damage;
        damage.sender.Set(attacker);
        bfsmHIT_RECORD record;
        record.damage = &damage;
        record.AddStrength(dsSTRID("high"));
        state.HandleEvent(bsmGetHitWoundingEventId(), &record);
        // Checked for each source, including those without a usable direction: such a hit still
        // gets its reaction, and just the turn is left out.
        EXPECT_TRUE(record.handled);
        EXPECT_EQ(state.GetSequence(), chest);
        const m3dV facing = state.GetStoredFacing();
        state.Exit();
        return facing;
    }

public:
    objBODY_SET set;
    objBODY_KEY chest;
    bfsmHIT_DESC desc;
};

TEST_F(BsmHitFacing, AHighHitTurnsTheFacingTowardsItsSourceByAtMost120Degrees)
{
    // From the right side: a quarter turn, within the limit.
    m3dV facing = FacingAfterHitFrom(m3dV{10.0f, 0.0f, 0.0f});
    // The source lies 90 degrees from the forward axis, under the limit, so the facing ends
    // exactly on it.
    EXPECT_NEAR(facing.x, 1.0f, 1e-4f);
    EXPECT_NEAR(facing.z, 0.0f, 1e-4f);
}

TEST_F(BsmHitFacing, FromBehindTheTurnStopsAt120Degrees)
{
    // This source is about 163 degrees from the forward axis. The turn stops at 120, whose cosine
    // is the -0.5 expected below; the product does not tell to which side it went.
    const m3dV facing = FacingAfterHitFrom(m3dV{3.0f, 0.0f, -10.0f});
    EXPECT_NEAR(m3dV::Dot(facing, m3dV{0.0f, 0.0f, 1.0f}), -0.5f, 1e-3f);
    // A turn must keep the length, so the limited facing is still a unit vector.
    EXPECT_NEAR(facing.Length(), 1.0f, 1e-4f);
}

TEST_F(BsmHitFacing, ASourceWithoutADirectionLeavesTheFacing)
{
    // At the victim (a zero direction), or at a position that is not a
    // number or is infinite.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // None of these can be normalised to a direction: zero has no length, and the others would
    // give values that are not numbers. The facing must stay at the initial (0, 0, 1).
    for (const m3dV& from : {m3dV{0.0f, 0.0f, 0.0f}, m3dV{nan, 0.0f, 1.0f}, m3dV{inf, 0.0f, 0.0f}}) {
        const m3dV facing = FacingAfterHitFrom(from);
        EXPECT_NEAR(facing.x, 0.0f, 1e-4f) << from.x;
        EXPECT_NEAR(facing.z, 1.0f, 1e-4f) << from.x;
    }
}

}   // namespace

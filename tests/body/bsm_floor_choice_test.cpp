// The on-foot locomotion's choices: direction classes and their bands, the
// move set by mode, tool and aim, the single templates, the turn keys, the
// stop distance rule and the translated suffixes; the move-animation sets.
#include "engine/body/bsm_floor_choice.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/anim/anm_body_set.h"
#include "engine/body/bsm_move_anim_sets.h"

namespace {

// Positive angles lie to the left, negative ones to the right. A class already held is kept over a
// wider band than the one it is chosen by, so an angle wavering near a border does not flip the
// class: at 50 a held front stays, while a choice from none gives left.
TEST(BsmFloorChoice, DirectionClassKeepsItsBandAndChoosesWithTheMargin)
{
    struct CASE {
        // The class held so far; with none the angle alone decides, together with the local
        // player's margin.
        int32_t current;
        float a;
        bool local;
        // The two sides of a border differ. Front still holds at exactly 55, but left is already
        // lost at exactly 35, where front takes over.
        int32_t expected;
    } const cases[] = {
        {bfsmDIR_FRONT, 50.0f, false, bfsmDIR_FRONT},   // front's band reaches 55
        {bfsmDIR_FRONT, 55.0f, false, bfsmDIR_FRONT}, {bfsmDIR_FRONT, -55.0f, false, bfsmDIR_FRONT},
        {bfsmDIR_FRONT, 55.5f, false, bfsmDIR_LEFT},  {bfsmDIR_FRONT, -55.5f, true, bfsmDIR_RIGHT},
        {bfsmDIR_NONE, 50.0f, false, bfsmDIR_LEFT},   // chosen anew: front only to 45
        {bfsmDIR_NONE, 50.0f, true, bfsmDIR_FRONT},   // a local player's margin of 5
        {bfsmDIR_FRONT, 56.0f, false, bfsmDIR_LEFT},  {bfsmDIR_LEFT, 36.0f, false, bfsmDIR_LEFT},
        {bfsmDIR_LEFT, 35.0f, false, bfsmDIR_FRONT},  {bfsmDIR_RIGHT, -145.0f, false, bfsmDIR_RIGHT},
        {bfsmDIR_NONE, -145.0f, false, bfsmDIR_BACK}, {bfsmDIR_NONE, -46.0f, false, bfsmDIR_RIGHT},
        {bfsmDIR_BACK, 125.0f, false, bfsmDIR_BACK},  {bfsmDIR_NONE, 132.0f, false, bfsmDIR_LEFT},
        {bfsmDIR_NONE, 132.0f, true, bfsmDIR_BACK},   // back from 130 with the margin
        {bfsmDIR_NONE, 180.0f, false, bfsmDIR_BACK},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(bfsmChooseDirClass(c.current, c.a, c.local), c.expected)
            << "current " << c.current << " a " << c.a << " local " << c.local;
}

TEST(BsmFloorChoice, ADirectionChangeWithinAFifthOfASecondIsIgnored)
{
    bfsmDIR_TRACK track;
    EXPECT_EQ(track.Update(0.0f, false, 0.016f), bfsmDIR_FRONT) << "the first class is taken at once";
    EXPECT_EQ(track.Update(90.0f, false, 0.1f), bfsmDIR_FRONT);
    EXPECT_EQ(track.Update(90.0f, false, 0.09f), bfsmDIR_FRONT) << "0.19 s since the change";
    // 0.1 + 0.09 + 0.02 gives 0.21 s, so left is accepted now and the timer starts again from
    // zero.
    EXPECT_EQ(track.Update(90.0f, false, 0.02f), bfsmDIR_LEFT);
    EXPECT_FLOAT_EQ(track.sinceChange, 0.0f);
    // Only 0.1 s after the change to left, so the turn to the right is held back.
    EXPECT_EQ(track.Update(-90.0f, false, 0.1f), bfsmDIR_LEFT);
    track.Reset();
    // A step of zero time shows that the reset drops the class itself; with left still held, no
    // time would have passed to allow the change.
    EXPECT_EQ(track.Update(-90.0f, false, 0.0f), bfsmDIR_RIGHT) << "after a reset no class holds it";
}

TEST(BsmFloorChoice, PositionTwistAndWorkingDirectionOfEachClass)
{
    // The movement runs along +z with +y up. The side classes expect the cross products of the two
    // in opposite order, which gives opposite vectors.
    const m3dV m{0.0f, 0.0f, 1.0f}, u{0.0f, 1.0f, 0.0f};
    struct CASE {
        int32_t dirClass;
        float a;
        int32_t position;
        // What remains of the angle once the class's own direction is taken off. Front gives -a,
        // so 20 becomes -20; right gives a + 90, so -80 becomes 10; left gives a - 90, so 100
        // becomes 10. Back measures from the half turn on the angle's own side: 180 - 170 = 10 and
        // -180 + 170 = -10.
        float twist;
        m3dV working;
    } const cases[] = {
        {bfsmDIR_FRONT, 20.0f, bfsmMOVE_FORWARD, -20.0f, m},
        {bfsmDIR_RIGHT, -80.0f, bfsmMOVE_RIGHT, 10.0f, m3dV::Cross(u, m)},
        {bfsmDIR_LEFT, 100.0f, bfsmMOVE_LEFT, 10.0f, m3dV::Cross(m, u)},
        {bfsmDIR_BACK, 170.0f, bfsmMOVE_BACK, 10.0f, m3dV{0.0f, 0.0f, -1.0f}},
        {bfsmDIR_BACK, -170.0f, bfsmMOVE_BACK, -10.0f, m3dV{0.0f, 0.0f, -1.0f}},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(bfsmDirPosition(c.dirClass), c.position) << c.dirClass;
        EXPECT_FLOAT_EQ(bfsmDirTwist(c.dirClass, c.a), c.twist) << c.dirClass << " a " << c.a;
        const m3dV w = bfsmDirWorking(c.dirClass, m, u);
        // The length of the difference checks all three components at once, with room for
        // rounding.
        EXPECT_NEAR((w - c.working).Length(), 0.0f, 1e-6f) << c.dirClass;
    }
}

// Mode, tool and aim together pick one row of move animations. Sprint has no set of its own here
// and falls back to the run sets, and the holster and grenade tools take their own sets before the
// aim is considered.
TEST(BsmFloorChoice, MoveSetByModeToolAndAim)
{
    struct CASE {
        const char* what;
        // Filled by position, so the values must follow the order of the struct's fields. The
        // three flags at the end are told apart only by their place: the rows named for a player,
        // a client and a grip show which is which.
        bfsmMOVE_CHOICE_IN in;
        int32_t set;
        // Expected true only in the two rows that end in a grip set.
        bool pump;
    } const cases[] = {
        {"run", {bfsmFLOOR_RUN, bfsmTOOL_OTHER, false, 0, false, false, false}, bfsmMOVE_SET_RUN, false},
        {"run aimed", {bfsmFLOOR_RUN, bfsmTOOL_OTHER, true, 1, false, false, false}, bfsmMOVE_SET_RUN_AIM, false},
        {"sideways sprint runs",
         {bfsmFLOOR_SPRINT, bfsmTOOL_OTHER, false, 0, false, false, false},
         bfsmMOVE_SET_RUN,
         false},
        {"plain walk", {bfsmFLOOR_WALK, bfsmTOOL_OTHER, false, 0, false, false, false}, bfsmMOVE_SET_WALK, false},
        {"aimed walk", {bfsmFLOOR_WALK, bfsmTOOL_OTHER, true, 1, false, false, false}, bfsmMOVE_SET_WALK_AIM, false},
        {"a player's aimed walk",
         {bfsmFLOOR_WALK, bfsmTOOL_OTHER, true, 2, true, false, false},
         bfsmMOVE_SET_WALK_AIM_PLAYER,
         false},
        {"a client's aimed walk",
         {bfsmFLOOR_WALK, bfsmTOOL_OTHER, true, 2, true, true, false},
         bfsmMOVE_SET_WALK_AIM,
         false},
        {"a player's blind walk",
         {bfsmFLOOR_WALK, bfsmTOOL_OTHER, false, 1, true, false, false},
         bfsmMOVE_SET_WALK_BLIND_AIM,
         false},
        {"holstered run",
         {bfsmFLOOR_RUN, bfsmTOOL_HOLSTER, false, 0, false, false, false},
         bfsmMOVE_SET_RUN_HOLSTER,
         false},
        {"holstered aimed sprint",
         {bfsmFLOOR_SPRINT, bfsmTOOL_HOLSTER, true, 1, false, false, false},
         bfsmMOVE_SET_RUN_HOLSTER_GRIP,
         true},
        {"holstered walk, no plain walk",
         {bfsmFLOOR_WALK, bfsmTOOL_HOLSTER, false, 0, true, false, false},
         bfsmMOVE_SET_WALK_HOLSTER,
         false},
        {"grenade run",
         {bfsmFLOOR_RUN, bfsmTOOL_GRENADE, true, 2, false, false, false},
         bfsmMOVE_SET_RUN_GRENADE,
         false},
        {"grenade walk",
         {bfsmFLOOR_WALK, bfsmTOOL_GRENADE, false, 0, false, false, false},
         bfsmMOVE_SET_WALK_GRENADE,
         false},
        {"grenade walk gripped",
         {bfsmFLOOR_WALK, bfsmTOOL_GRENADE, false, 0, false, false, true},
         bfsmMOVE_SET_WALK_GRENADE_GRIP,
         true},
    };
    for (const CASE& c : cases) {
        const bfsmMOVE_CHOICE choice = bfsmChooseMoveSet(c.in);
        EXPECT_EQ(choice.set, c.set) << c.what;
        EXPECT_EQ(choice.pumpIdle, c.pump) << c.what;
    }
    // Wounded movement asks only for the mode; tool and aim have no say.
    EXPECT_EQ(bfsmWoundedMoveSet(bfsmFLOOR_RUN), bfsmMOVE_SET_RUN_WOUNDED);
    EXPECT_EQ(bfsmWoundedMoveSet(bfsmFLOOR_WALK), bfsmMOVE_SET_WALK_WOUNDED);
}

TEST(BsmFloorChoice, SingleTemplatesKeysAndSuffixes)
{
    EXPECT_STREQ(bfsmSprintTemplate(bfsmTOOL_HOLSTER), "HOLSTER_SPRINT");
    EXPECT_STREQ(bfsmSprintTemplate(bfsmTOOL_GRENADE), "GRENADE_SPRINT");
    EXPECT_STREQ(bfsmSprintTemplate(bfsmTOOL_ROCKETLAUNCHER), "RUN_SPRINT_LAUNCHER");
    EXPECT_STREQ(bfsmSprintTemplate(bfsmTOOL_LAVA_THROWER_BIG), "RUN_SPRINT_HMG");
    EXPECT_STREQ(bfsmSprintTemplate(bfsmTOOL_OTHER), "RUN_SPRINT");

    // Start type 0 is a start straight ahead and has no template, so callers must expect null. The
    // flag picks the walk version over the run version.
    EXPECT_EQ(bfsmStartTemplate(0, false), nullptr);
    EXPECT_STREQ(bfsmStartTemplate(1, true), "START_WALK_2_LEFT");
    EXPECT_STREQ(bfsmStartTemplate(3, false), "START_RUN_BACK_R");
    EXPECT_STREQ(bfsmStartTemplate(4, true), "START_WALK_2_BACK_L");
    // The sign of the angle picks the side to turn over: -150 gives type 3, the right-hand back
    // start above, and 150 gives type 4, the left-hand one.
    EXPECT_EQ(bfsmStartType(bfsmDIR_BACK, -150.0f), 3);
    EXPECT_EQ(bfsmStartType(bfsmDIR_BACK, 150.0f), 4);
    EXPECT_EQ(bfsmStartType(bfsmDIR_FRONT, 0.0f), 0);

    // The limits are uneven: exactly 50 is not yet a turn, while exactly 120 is already a big one.
    // The sign gives the side, and aiming only adds a suffix to the key.
    struct TURN {
        float d;
        bool aiming;
        const char* key;
    } const turns[] = {{50.0f, false, nullptr},         {51.0f, false, "turn_left"},
                       {119.0f, true, "turn_left_aim"}, {120.0f, false, "turn_left_big"},
                       {-60.0f, false, "turn_right"},   {-120.0f, true, "turn_right_big_aim"},
                       {0.0f, false, nullptr}};
    for (const TURN& t : turns) {
        const char* key = bfsmTurnKey(t.d, t.aiming);
        // A std::string must not be built from a null pointer, so "no turn" is compared as "-" on
        // both sides.
        EXPECT_EQ(std::string(key ? key : "-"), std::string(t.key ? t.key : "-")) << t.d;
    }

    EXPECT_STREQ(bfsmStoppingTemplate(bfsmTOOL_HOLSTER), "HOLSTER_STOP_SPRINT");
    EXPECT_STREQ(bfsmStoppingTemplate(bfsmTOOL_GRENADE), "GRENADE_STOP_SPRINT");
    // Null, not an empty string, says that this tool has no stopping animation.
    EXPECT_EQ(bfsmStoppingTemplate(bfsmTOOL_SNIPER_RIFLE), nullptr);
    // The stop begins once the remaining distance is no longer than the one the animation covers,
    // equality included. The zero case is excluded separately, since 0 against 0 would otherwise
    // pass.
    EXPECT_TRUE(bfsmStopStarts(2.0f, 2.0f));
    EXPECT_FALSE(bfsmStopStarts(2.0f, 2.01f)) << "farther than the stop's distance";
    EXPECT_FALSE(bfsmStopStarts(0.0f, 0.0f)) << "a stop without distance never starts";

    EXPECT_STREQ(bfsmTranslateSuffix(bfsmFLOOR_WALK, bfsmTOOL_GRENADE), "_walk");
    // The suffix depends on the tool as well as the mode: the grenade follows the mode, while the
    // other tool gets "_stay" both walking and sprinting.
    EXPECT_STREQ(bfsmTranslateSuffix(bfsmFLOOR_WALK, bfsmTOOL_OTHER), "_stay");
    EXPECT_STREQ(bfsmTranslateSuffix(bfsmFLOOR_RUN, bfsmTOOL_GRENADE), "_run");
    EXPECT_STREQ(bfsmTranslateSuffix(bfsmFLOOR_SPRINT, bfsmTOOL_OTHER), "_stay");

    const dsSTRID holster("HOLSTER"), rifle("ASSAULT_RIFLE");
    EXPECT_EQ(bfsmTableTool(holster, true, false), dsSTRID("HOLSTER_STEALTH"));
    // With both flags set, wounded wins over stealth.
    EXPECT_EQ(bfsmTableTool(holster, true, true), dsSTRID("HOLSTER_WOUNDED"));
    EXPECT_EQ(bfsmTableTool(holster, false, false), holster);
    EXPECT_EQ(bfsmTableTool(rifle, true, true), rifle) << "only the holster is substituted";
}

TEST(BsmMoveAnimSets, NamesByPositionAndTheirPairedStops)
{
    // Each set's stops lie behind its moves, so a position plus the stop offset names the stop
    // that belongs to it.
    EXPECT_STREQ(bfsmMoveAnimName(bfsmMOVE_SET_RUN, bfsmMOVE_LEFT), "STRAFE_RUN_LEFT");
    EXPECT_STREQ(bfsmMoveAnimName(bfsmMOVE_SET_RUN_HOLSTER, bfsmMOVE_BACK + bfsmMOVE_STOP_OFFSET),
                 "START_BACK_RUN_HOLSTER");
    EXPECT_STREQ(bfsmMoveAnimName(bfsmMOVE_SET_WALK, bfsmMOVE_BACK + bfsmMOVE_STOP_OFFSET), "");
    EXPECT_STREQ(bfsmMoveAnimName(bfsmMOVE_SET_WALK_AIM_PLAYER, bfsmMOVE_STOP_OFFSET), "STOP_WALK_AIM");
    // The count is one past the last set, and the line below does the same for positions. Both
    // answer an empty name, as a gap in the table does, so the result can be compared without a
    // null check.
    EXPECT_STREQ(bfsmMoveAnimName(bfsmMOVE_SET_COUNT, 0), "");
    EXPECT_STREQ(bfsmMoveAnimName(0, bfsmMOVE_POSITIONS), "");

    objBODY_SET set;
    // The set is incomplete on purpose: it has the run and its stop, but a left strafe without a
    // stop and no backward run, so each way of lacking a partner appears once.
    for (const char* name : {"RUN", "STOP_RUN", "STRAFE_RUN_LEFT", "WALK", "BACK_WALK", "RUN_SPRINT", "STOP_SPRINT"})
        set.AddSequence(name, 0.0f, 10.0f);
    bfsmMOVE_SET_KEYS keys;
    // Names are looked up here once and the getters then work on keys, so this must come before
    // any of the checks below.
    keys.Resolve(set);
    EXPECT_EQ(keys.Get(bfsmMOVE_SET_RUN, bfsmMOVE_FORWARD), set.FindKeyByName("RUN"));
    EXPECT_FALSE(keys.Get(bfsmMOVE_SET_RUN, bfsmMOVE_BACK).IsValid()) << "a name the set lacks is none";
    EXPECT_EQ(keys.PairedStop(set.FindKeyByName("RUN")), set.FindKeyByName("STOP_RUN"));
    EXPECT_FALSE(keys.PairedStop(set.FindKeyByName("STRAFE_RUN_LEFT")).IsValid()) << "its stop is missing";
    // Different from the strafe above: there the table names a stop that this set lacks, here the
    // table's own name is empty.
    EXPECT_FALSE(keys.PairedStop(set.FindKeyByName("BACK_WALK")).IsValid()) << "the walk has no back stop";
    EXPECT_FALSE(keys.PairedStop(set.FindKeyByName("STOP_RUN")).IsValid()) << "a stop pairs nothing";
    EXPECT_EQ(keys.PairedStop(set.FindKeyByName("RUN_SPRINT")), set.FindKeyByName("STOP_SPRINT"));
    // An invalid key must not be matched with the entries that are invalid because their names
    // were not found.
    EXPECT_FALSE(keys.PairedStop(objBODY_KEY()).IsValid());
}

}   // namespace

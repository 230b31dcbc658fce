// The AI spawn domain's rules: the refill threshold under an alive limit,
// the waits, completion by kills, the class picker, the point choice and the
// spawned units' names.
#include <gtest/gtest.h>

#include <string>

#include "engine/ai/ai_spawn_rules.h"
#include "engine/m3d/m3d_rand.h"

namespace {

// Both delays are zero, so a refusal by MaySpawn comes from the rule under test and not from a
// wait, unless the test sets delays itself.
gsAI_SPAWN_PARAMS Params(int32_t classes)
{
    gsAI_SPAWN_PARAMS p;
    p.classCount = classes;
    p.delayMin = 0.0f;
    p.delayMax = 0.0f;
    return p;
}

}   // namespace

// MaySpawn takes the number alive and the number of usable points. With a limit of 3 and killSpawn
// 2, a refill starts only when 3 - 2 = 1 or fewer are alive.
TEST(AiSpawnRules, RefillWaitsUntilThresholdThenFillsToLimit)
{
    gsAI_SPAWN_PARAMS p = Params(1);
    p.sameDom = 3;
    p.killSpawn = 2;
    gsAI_SPAWN_RULES rules;
    rules.Activate(p);
    EXPECT_FALSE(rules.MaySpawn(3, 4));
    EXPECT_FALSE(rules.MaySpawn(2, 4));
    EXPECT_FALSE(rules.IsRefilling());
    // This call does more than answer: it switches the rules to refilling, so the order of the
    // calls in this test matters.
    EXPECT_TRUE(rules.MaySpawn(1, 4));
    EXPECT_TRUE(rules.IsRefilling());
    // Two alive is still below the limit of 3, so the refill goes on and the same MaySpawn(2, 4)
    // that was refused above now passes.
    rules.EndSpawn(2);
    EXPECT_TRUE(rules.MaySpawn(2, 4));
    // Reaching the limit ends the refill, and two alive are again too many to start a new one.
    rules.EndSpawn(3);
    EXPECT_FALSE(rules.IsRefilling());
    EXPECT_FALSE(rules.MaySpawn(2, 4));
}

// Each refusal is set up with the other conditions met, so it has one cause at a time: not active,
// no point, suspended, waiting, then the count limit.
TEST(AiSpawnRules, ConditionsInOrder)
{
    m3dRAND random{7};
    gsAI_SPAWN_PARAMS p = Params(1);
    p.spawnMax = 2;
    p.spawnFirst = 3;
    p.delayMin = 1.0f;
    p.delayMax = 1.0f;
    gsAI_SPAWN_RULES rules;
    EXPECT_FALSE(rules.MaySpawn(0, 1));   // not active
    rules.Activate(p);
    EXPECT_FALSE(rules.MaySpawn(0, 0));   // no usable point
    rules.SetSuspended(1);
    EXPECT_FALSE(rules.MaySpawn(0, 1));
    rules.SetSuspended(0);
    ASSERT_TRUE(rules.MaySpawn(0, 1));
    // BeginSpawn gives the size of the batch: spawnFirst for the first one, 1 for the later one.
    EXPECT_EQ(rules.BeginSpawn(random), 3);
    // The count that spawnMax limits goes up by calls of Spawned, not by the batch size. One call
    // after a batch of 3 leaves room for another under the limit of 2.
    rules.Spawned();
    EXPECT_FALSE(rules.MaySpawn(0, 1));   // the wait of one second
    rules.Advance(1.5f);
    ASSERT_TRUE(rules.MaySpawn(0, 1));
    EXPECT_EQ(rules.BeginSpawn(random), 1);
    rules.Spawned();
    // The wait of one second is over after 1.5, so only the count of 2 can refuse the next call.
    rules.Advance(1.5f);
    EXPECT_FALSE(rules.MaySpawn(0, 1));   // the spawn count limit
    // Reset clears the count but keeps the parameters and the active state, so spawning may start
    // again without another Activate.
    rules.Reset();
    EXPECT_TRUE(rules.MaySpawn(0, 1));
}

// Killed returns true only for the death that reaches killComplete: with 2 the three calls give
// false, true, false, while the count runs on to 3.
TEST(AiSpawnRules, KillsCompleteOnceAndDelayTheNextSpawn)
{
    m3dRAND random{3};
    gsAI_SPAWN_PARAMS p = Params(1);
    p.killComplete = 2;
    p.delayMin = 2.0f;
    p.delayMax = 2.0f;
    gsAI_SPAWN_RULES rules;
    rules.Activate(p);
    // Three seconds outlast any wait of 2 left from the activation, so the refusal after the death
    // is due to the death alone.
    rules.Advance(3.0f);
    EXPECT_FALSE(rules.Killed(random));
    EXPECT_FALSE(rules.MaySpawn(0, 1));   // just after a death
    rules.Advance(2.5f);
    EXPECT_TRUE(rules.MaySpawn(0, 1));
    EXPECT_TRUE(rules.Killed(random));
    EXPECT_TRUE(rules.IsCompleted());
    EXPECT_FALSE(rules.Killed(random));   // counts on, completes once
    EXPECT_EQ(rules.KillCount(), 3);
    // Five seconds outlast the wait of 2 that a death sets, so what refuses here is the
    // completion.
    rules.Advance(5.0f);
    EXPECT_FALSE(rules.MaySpawn(0, 1));
}

// The picker never gives the same class twice running when it has a choice. With two classes this
// makes it alternate strictly, with four it only excludes the last one, and with none it gives -1.
TEST(AiSpawnRules, ClassPicker)
{
    m3dRAND random{11};
    gsAI_SPAWN_RULES one;
    one.Activate(Params(1));
    gsAI_SPAWN_RULES two;
    two.Activate(Params(2));
    gsAI_SPAWN_RULES four;
    four.Activate(Params(4));
    // The first picks are free; they are the starting values that the loop compares against.
    int32_t lastTwo = two.PickClass(random);
    int32_t lastFour = four.PickClass(random);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(one.PickClass(random), 0);
        const int32_t t = two.PickClass(random);
        EXPECT_EQ(t, 1 - lastTwo);
        lastTwo = t;
        const int32_t f = four.PickClass(random);
        EXPECT_NE(f, lastFour);
        EXPECT_GE(f, 0);
        EXPECT_LT(f, 4);
        lastFour = f;
    }
    gsAI_SPAWN_RULES none;
    none.Activate(Params(0));
    EXPECT_EQ(none.PickClass(random), -1);
}

TEST(AiSpawnRules, PointChoice)
{
    dsVECTOR<gsSPAWN_POINT> points;
    for (float x : {0.0f, 10.0f, 20.0f}) {
        gsSPAWN_POINT point;
        point.position = {x, 0.0f, 0.0f};
        points.Push(point);
    }
    dsVECTOR<gsSPAWN_AREA> noAreas;
    gsAI_SPAWN_PARAMS p = Params(1);

    // Ignored players and no units: the smallest tie-break wins.
    p.ignorePlayers = 1;
    const m3dV player = {20.0f, 0.0f, 0.0f};
    gsAI_SPAWN_CROWD crowd;
    crowd.players = &player;
    crowd.playerCount = 1;
    m3dRAND random{5};
    // A second generator with the same seed repeats the values the choice will draw. This works
    // only while the choice draws one float for each point, in the order of the points.
    m3dRAND replay{5};
    int32_t expected = -1;
    float smallest = 2.0f;
    for (int32_t i = 0; i < 3; ++i) {
        const float v = replay.NextFloat();
        if (expected < 0 || v < smallest) {
            expected = i;
            smallest = v;
        }
    }
    // The third argument is the number of usable points. The player standing on point 2 has no
    // effect because players are ignored.
    EXPECT_EQ(gsChooseSpawnPoint(points, noAreas, 3, crowd, p, random), expected);

    // Away from a player and from a unit; the vertical difference counts twice.
    p.ignorePlayers = 0;
    // The player at x = 20 is 20, 10 and 0 away from the three points, so the farthest, point 0,
    // wins and the random tie-break does not matter.
    EXPECT_EQ(gsChooseSpawnPoint(points, noAreas, 3, crowd, p, random), 0);
    // A point is judged by its nearest neighbour. Point 0 has a unit 3 above it and point 2 has
    // one 4 away, while point 1 is at least 10 from both and wins.
    const m3dV units[2] = {{0.0f, 3.0f, 0.0f}, {20.0f, 0.0f, 4.0f}};
    crowd = {};
    crowd.units = units;
    crowd.unitCount = 2;
    EXPECT_EQ(gsChooseSpawnPoint(points, noAreas, 3, crowd, p, random), 1);
    crowd.unitCount = 1;
    // The distances to x = 7 are 7, 3 and 13, so point 2 wins.
    const m3dV near = {7.0f, 0.0f, 0.0f};
    crowd.units = &near;
    EXPECT_EQ(gsChooseSpawnPoint(points, noAreas, 3, crowd, p, random), 2);

    // A disabled area's points are never chosen.
    dsVECTOR<gsSPAWN_AREA> areas;
    // The first area owns points 0 and 1, the second owns point 2. The area index stored in each
    // point must match this order.
    areas.PushDefault().pointCount = 2;
    areas.PushDefault().pointCount = 1;
    areas[1].flag = 0;
    points[0].area = 0;
    points[1].area = 0;
    points[2].area = 1;
    EXPECT_EQ(gsUsableSpawnPoints(points, areas), 2);
    // Point 2 would win again with its distance of 13, but its area is off. Of the remaining
    // distances 7 and 3, point 0 has the larger.
    EXPECT_EQ(gsChooseSpawnPoint(points, areas, 2, crowd, p, random), 0);
    areas[0].flag = 0;
    EXPECT_EQ(gsChooseSpawnPoint(points, areas, 0, crowd, p, random), -1);
}

TEST(AiSpawnRules, NamesShareOneCounter)
{
    // The counter outlives a single test, so it must be reset before exact numbers can be
    // expected.
    gsResetAiSpawnNames();
    EXPECT_STREQ(gsNextAiSpawnName("wave", "test_brain").CStr(), "wave__test_brain_spwn_0");
    EXPECT_STREQ(gsNextAiSpawnName("other", "b").CStr(), "other__b_spwn_1");
    // The name is built whole, however long the domain's name is; nothing is cut at this stage.
    const std::string longName(200, 'd');
    const dsSTRING name = gsNextAiSpawnName(longName.c_str(), "c");
    EXPECT_EQ(std::string(name.CStr()), longName + "__c_spwn_2");
}

TEST(AiSpawnRules, FacingLooksFlatAtTheNearestPlayer)
{
    // Seen from the origin, the squared distances are 125 and 9, so the second player decides the
    // facing.
    const m3dV players[2] = {{10.0f, 5.0f, 0.0f}, {0.0f, 0.0f, -3.0f}};
    // With y as up, the direction to this player has no flat part left to normalize, which forces
    // the fallback.
    const m3dV above[1] = {{0.0f, 7.0f, 0.0f}};
    struct CASE {
        const char* what;
        const m3dV* players;
        int32_t count;
        m3dV up;
        m3dV facing;
    } cases[] = {
        {"nearest player, flattened", players, 2, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
        {"no player: the default forward", nullptr, 0, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        {"player straight above: the default forward", above, 1, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        {"default forward along up: the x axis", nullptr, 0, {0.0f, 0.0f, 2.0f}, {1.0f, 0.0f, 0.0f}},
        {"up of no length counts as y", players, 2, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
    };
    for (const CASE& c : cases) {
        gsAI_SPAWN_CROWD crowd;
        crowd.players = c.players;
        crowd.playerCount = c.count;
        const m3dV facing = gsAiSpawnFacing({0.0f, 0.0f, 0.0f}, c.up, crowd);
        EXPECT_NEAR(facing.x, c.facing.x, 1e-5f) << c.what;
        EXPECT_NEAR(facing.y, c.facing.y, 1e-5f) << c.what;
        EXPECT_NEAR(facing.z, c.facing.z, 1e-5f) << c.what;
    }
}

// The weightless body states: their registration over existing entries,
// their keys, and the choices they make: the aim hold of the floating and
// the holding state, the start and direction of a jump, chaining or
// stopping on arrival, the flight's speed, the flips and the fall; and
// the hideout block a body record carries.
#include "game/cover/dro_wln_states.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_state.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "game/cover/dro_wln_states_data.h"

namespace {

// The section "s" of a parameter text "s { ... }".
psSECTION ParseKeys(const std::string& keys)
{
    // The keys are pasted in straight before the closing brace, so a caller ends its last key with
    // a newline. The section is returned by value because the text and the root end with this
    // call.
    const std::string text = "s {\n" + keys + "}\n";
    psPARSER parser;
    psSECTION root;
    parser.Parse(text.data(), text.data() + text.size(), root);
    return root.GetSectionDef("s");
}

// These three make a bare entry for the registry: a description of the base type only, so a cast
// to a weightless type tells whether the entry was replaced.
fsmSTATE* NewBase() { return new fsmSTATE_BASE(); }
fsmSTATE_DESC* NewBaseDesc() { return new fsmSTATE_DESC(); }
void CopyNothing(const fsmSTATE_DESC&, fsmSTATE_DESC&) {}

TEST(WlnStates, TheSevenTypesRegisterInOrderOverAnEntryOfTheSameName)
{
    fsmSTATE_FACTORY registry("wln_test");
    // The name is taken before the registration runs. Seven kinds afterwards mean that "wln" was
    // overwritten in place; an entry added beside it would make eight.
    registry.AddKind("wln", &NewBase, &NewBaseDesc, &CopyNothing);
    EXPECT_EQ(bfsmRegisterWlnStates(registry), 7);
    EXPECT_EQ(registry.KindCount(), 7);
    // The jump states' names are in the machines' name list.
    EXPECT_NE(bfsmWlnJumpStateName().index, fsmNAME_ID::NONE);
    EXPECT_NE(bfsmWlnJumpEnterStateName().index, fsmNAME_ID::NONE);
    // The accessor has to yield the same index as a lookup by text, or a jump to the state by name
    // and one by accessor would part ways.
    EXPECT_EQ(bfsmWlnJumpStateName().index, fsmNAME_ID(dsSTRID("wln_jump")).index);
    const char* const names[] = {"wln",      "wln_ho",        "wln_jump",      "wln_flip",
                                 "flip_hld", "wln_fall_down", "wln_jump_shoot"};
    // Parallel to the names above: entry i is the base of name i, so a new state goes into both
    // lists at the same position.
    const char* const bases[] = {"action", "action", "action", "anim", "place_hld", "anim", "action"};
    ASSERT_EQ(bfsmWlnStateRows().size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_STREQ(bfsmWlnStateRows()[i].name, names[i]);
        EXPECT_STREQ(bfsmWlnStateRows()[i].base, bases[i]);
    }
    std::unique_ptr<fsmSTATE_DESC> wln(registry.CreateDesc(dsSTRID("wln"), nullptr));
    EXPECT_NE(dynamic_cast<bfsmWLN_PARAMS*>(wln.get()), nullptr);   // the old entry is replaced
    std::unique_ptr<fsmSTATE_DESC> shoot(registry.CreateDesc(dsSTRID("wln_jump_shoot"), nullptr));
    EXPECT_NE(dynamic_cast<bfsmWLN_JUMP_PARAMS*>(shoot.get()), nullptr);   // shares the jump's record
    std::unique_ptr<fsmSTATE_DESC> flip(registry.CreateDesc(dsSTRID("wln_flip"), nullptr));
    ASSERT_NE(dynamic_cast<bfsmWLN_FLIP_PARAMS*>(flip.get()), nullptr);
    // No keys were loaded into this description, so the flag is on by construction. The assertion
    // above has already proved the type the static cast relies on.
    EXPECT_TRUE(static_cast<bfsmWLN_FLIP_PARAMS*>(flip.get())->isForceStopChannelSeqOnExit);
}

TEST(WlnStates, TheJumpKeysAndTheirCopy)
{
    bfsmWLN_JUMP_PARAMS params;
    params.Load(ParseKeys("phaseEnd = \"fly\"\nisStayOnEachHo = true\ntimeFlyLong = 3.5\ndistJumpLong = 7\n"
                          "coefMin = [0.2, 0.4]\n"),
                "jump");
    EXPECT_EQ(params.phaseEnd, bfsmJUMP_FLY);
    EXPECT_TRUE(params.isStayOnEachHo);
    // This key and "distEnableShooting" are absent from the text, so false and 2.5 are the
    // defaults that a load leaves alone.
    EXPECT_FALSE(params.offFastJump);
    EXPECT_FLOAT_EQ(params.timeFlyLong, 3.5f);
    EXPECT_FLOAT_EQ(params.distJumpLong, 7.0f);
    EXPECT_FLOAT_EQ(params.distEnableShooting, 2.5f);
    EXPECT_EQ(params.coefMin.count, 2);
    params.Load(ParseKeys("phaseEnd = \"Fly\"\n"), "jump");   // case counts: the value stays
    EXPECT_EQ(params.phaseEnd, bfsmJUMP_FLY);
    bfsmWLN_JUMP_PARAMS copy;
    bfsmWLN_JUMP_PARAMS::Copy(params, copy);
    // The copy is taken after the second load, whose text names only "phaseEnd". The stay flag and
    // the 0.4 below therefore also show that a load keeps the values of keys it does not find.
    EXPECT_EQ(copy.phaseEnd, bfsmJUMP_FLY);
    EXPECT_TRUE(copy.isStayOnEachHo);
    EXPECT_FLOAT_EQ(copy.coefMin.Max(), 0.4f);
}

TEST(WlnStates, WithoutTimeAimingTheFloatingStateIdlesTheFrameShootingStops)
{
    bfsmWLN_PARAMS params;
    params.Load(ParseKeys(""), "wln");
    bfsmWLN_AIM_HOLD hold;
    // One hold takes all three calls, as it carries state from frame to frame: the shot here is
    // what the next call stops. The range comes from an empty section, so no aimed pose follows
    // the shot.
    EXPECT_EQ(hold.Choose(1, 0, false, 0.02f, params.timeAiming), dsSTRID("shoot_aim"));
    EXPECT_EQ(hold.Choose(0, 0, false, 0.02f, params.timeAiming), dsSTRID("idle"));
    EXPECT_EQ(hold.Choose(0, 3, false, 0.02f, params.timeAiming), dsSTRID("idle_aim"));   // a forced aim
}

TEST(WlnStates, TimeAimingOfTwoToFourHoldsTheAimedPoseThatLongAndAGrenadeNever)
{
    bfsmWLN_PARAMS params;
    params.Load(ParseKeys("timeAiming = [2, 4]\n"), "wln");
    ASSERT_EQ(params.timeAiming.count, 2);
    // A fixed seed makes the shared generator's sequence repeat from run to run. It is set once
    // outside the loop, so the five trials go on along the sequence and do not restart it.
    m3dSharedRand() = m3dRAND{7};
    for (int32_t trial = 0; trial < 5; ++trial) {
        bfsmWLN_AIM_HOLD hold;
        hold.Choose(1, 0, false, 0.02f, params.timeAiming);
        float held = 0.0f;
        // Each call both asks for the pose and advances the hold by 0.02, and the call that ends
        // the pose is not counted.
        while (hold.Choose(0, 0, false, 0.02f, params.timeAiming) == dsSTRID("idle_aim"))
            held += 0.02f;
        // The uncounted last step can leave the sum up to 0.02 short; the margin of 0.03 covers
        // that and the rounding of the repeated additions.
        EXPECT_GE(held, 2.0f - 0.03f);
        EXPECT_LE(held, 4.0f + 0.03f);
    }
    bfsmWLN_AIM_HOLD grenade;
    // The same range of 2 to 4 is passed here, yet the frame after the throw is already idle: the
    // grenade argument overrides the range.
    EXPECT_EQ(grenade.Choose(1, 0, true, 0.02f, params.timeAiming), dsSTRID("shoot_aim"));
    EXPECT_EQ(grenade.Choose(0, 0, true, 0.02f, params.timeAiming), dsSTRID("idle"));
}

TEST(WlnStates, APlayerHoldingAHideoutKeepsAimingAfterAShotAnAiUnitNot)
{
    struct CASE {
        bool ai, grenade;
        int32_t shoot;
        float after;   // seconds after the shot
        int32_t aim;
    };
    // A player's aim, 2, is still held 0.85 after the shot and gone at 1.25, while an AI unit's or
    // a grenade's is gone by 0.1.
    const CASE cases[] =
        {
            {false, false, 1, 0.0f, 2}, {false, false, 1, 0.85f, 2}, {false, false, 1, 1.25f, 0},
            {true, false, 1, 0.0f, 2},  {true, false, 1, 0.1f, 0},   {false, true, 1, 0.1f, 0},
            {false, false, 2, 0.1f, 0},   // shoot state 2 ends the hold at once
        };
    for (const CASE& c : cases) {
        bfsmWLN_HO_AIM_HOLD hold;
        int32_t aim = hold.Update(c.shoot, 0, c.grenade, c.ai, 0.0f);
        // Replays the time after the shot in steps of 0.05: 0.1 gives two steps, 0.85 gives 17.
        // The small margin keeps rounding from adding a step. Shoot state 1 falls back to 0 here,
        // while 2 is passed on each step.
        for (float t = 0.0f; t < c.after - 1e-4f; t += 0.05f)
            aim = hold.Update(c.shoot == 2 ? 2 : 0, 0, c.grenade, c.ai, 0.05f);
        if (c.after > 0.0f || c.grenade)
            EXPECT_EQ(aim, c.aim) << c.ai << c.grenade << " " << c.after;
        else
            EXPECT_EQ(aim, c.grenade ? 0 : 2);
    }
}

TEST(WlnStates, ARepeatedSideSendsNothingAndAGrapplerLeavesOnlyWhereItWasAsked)
{
    bfsmWLN_HO_SIDE side;
    EXPECT_TRUE(side.Set(1));    // "move__move_left"
    EXPECT_FALSE(side.Set(1));   // again: no record
    EXPECT_TRUE(side.Set(2));
    EXPECT_TRUE(side.Set(0));   // "move__stay"
    // Refused for another reason than a repeat: sides run from 0 to 2. The side set just before
    // must survive the refusal.
    EXPECT_FALSE(side.Set(3));
    EXPECT_EQ(side.side, 0u);

    struct CASE {
        int32_t targets;
        bool edgePoint;
        uint32_t flags;
        bool received;
        const char* event;
    };
    // The first row meets all the conditions for leaving: one target, an edge point, flag 0x10,
    // and not received from a peer. Each later row breaks just one of them and falls back to the
    // plain grappler event.
    const CASE cases[] = {
        {1, true, 0x10, false, "wln_ho__jump_grappler_leave"}, {1, true, 0x10, true, "wln_ho__jump_grappler"},
        {2, true, 0x10, false, "wln_ho__jump_grappler"},       {1, false, 0x10, false, "wln_ho__jump_grappler"},
        {1, true, 0x04, false, "wln_ho__jump_grappler"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(bfsmWlnGrapplerEvent(c.targets, c.edgePoint, c.flags, c.received), dsSTRID(c.event))
            << c.targets << c.edgePoint << c.flags << c.received;
}

TEST(WlnStates, TheJumpStartByDistanceFlagsAndDirection)
{
    struct CASE {
        float distance;
        uint32_t bodyFlags;
        bool fromBody, attack;
        const char* kind;
    };
    // The long limit passed below is 9, so 10 is long, 1 is short and 5 is neither. The grappler
    // flag takes the long start away, a start from the body has no short form, and an attack gives
    // the shooting start even without one from the body.
    const CASE cases[] = {
        {10.0f, 0, false, false, "jump_start_long"},        {10.0f, bfsmHO_GRAPPLER, false, false, "jump_start"},
        {1.0f, 0, false, false, "jump_start_short"},        {5.0f, 0, false, false, "jump_start"},
        {10.0f, 0, true, false, "jump_start_fast_long"},    {1.0f, 0, true, false, "jump_start_fast"},
        {5.0f, 0, false, true, "jump_start_fast_shooting"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(bfsmWlnJumpStartKind(c.distance, 9.0f, c.bodyFlags, c.fromBody, c.attack, false, false),
                  dsSTRID(c.kind))
            << c.distance << " " << c.kind;
    // The attack flag with the last two arguments set outranks the fast start that a jump from the
    // body would otherwise get.
    EXPECT_EQ(bfsmWlnJumpStartKind(5.0f, 9.0f, bfsmHO_ATTACK, true, false, true, true),
              dsSTRID("jump_start_attack_player"));
    struct DIRECTION {
        float elevation, turn;
        const char* direction;
    };
    // Elevations near the ends, 20 and 170, give up and down. In between the turn decides: small
    // is front, 135 is back, and at 100 either way a positive turn is left and a negative one
    // right.
    const DIRECTION directions[] = {
        {20.0f, 0.0f, "up"},     {90.0f, 10.0f, "front"},   {90.0f, 135.0f, "back"},
        {90.0f, 100.0f, "left"}, {90.0f, -100.0f, "right"}, {170.0f, 0.0f, "down"},
    };
    for (const DIRECTION& d : directions)
        EXPECT_EQ(bfsmWlnJumpDirection(d.elevation, d.turn, 90.0f, 5.0f, false, true), dsSTRID(d.direction))
            << d.elevation << " " << d.turn;
    // A local player's limit of 130 ahead, another's 110.
    EXPECT_EQ(bfsmWlnJumpDirection(120.0f, 10.0f, 90.0f, 5.0f, false, true), dsSTRID("front"));
    // 120 lies between the two limits, so the last argument alone turns front into down.
    EXPECT_EQ(bfsmWlnJumpDirection(120.0f, 10.0f, 90.0f, 5.0f, false, false), dsSTRID("down"));
}

TEST(WlnStates, ArrivalsChainUnlessToldToStopAndALastPointWithNothingAfterFails)
{
    bfsmWLN_JUMP_PARAMS chain;
    EXPECT_FALSE(bfsmWlnJumpStops(0, chain, 2));
    EXPECT_TRUE(bfsmWlnJumpStops(0, chain, 0));
    // With two points still to go the default parameters chain. From here on, the body's flag, the
    // stay key and the key against fast jumps each force a stop alone, with the same two points
    // left.
    EXPECT_TRUE(bfsmWlnJumpStops(bfsmHO_STOP_EACH, chain, 2));
    bfsmWLN_JUMP_PARAMS stay;
    stay.isStayOnEachHo = true;
    EXPECT_TRUE(bfsmWlnJumpStops(0, stay, 2));
    bfsmWLN_JUMP_PARAMS slow;
    slow.offFastJump = true;
    EXPECT_TRUE(bfsmWlnJumpStops(0, slow, 2));

    EXPECT_EQ(bfsmWlnArrivalPhase(bfsmPOINT_LAST, 0, false, false), bfsmJUMP_FAILED);
    EXPECT_EQ(bfsmWlnArrivalPhase(bfsmPOINT_LAST, 1, false, false), bfsmJUMP_STOP);
    // The third argument makes the arrival a landing even with no targets left, and the fourth
    // turns that landing into a stop.
    EXPECT_EQ(bfsmWlnArrivalPhase(0, 0, true, false), bfsmJUMP_LANDED);
    EXPECT_EQ(bfsmWlnArrivalPhase(0, 0, true, true), bfsmJUMP_STOP);
    EXPECT_EQ(bfsmWlnArrivalPhase(bfsmPOINT_TRANSIT, 1, false, false), bfsmJUMP_FLY);
    EXPECT_EQ(bfsmWlnArrivalPhase(0, 1, false, false), bfsmJUMP_STOP);

    EXPECT_FLOAT_EQ(bfsmWlnFlightSpeed(0.0f, false, 0.0f, 4.0f, 1.0f, 0.6f), 1.0f);
    // Halfway through the range 0 to 4 the speed is halfway from 1.0 to 0.6: 1.0 - 0.4 * 2 / 4 =
    // 0.8. Past the end it stays at 0.6, and with the flag set it stays at 1.0.
    EXPECT_FLOAT_EQ(bfsmWlnFlightSpeed(2.0f, false, 0.0f, 4.0f, 1.0f, 0.6f), 0.8f);
    EXPECT_FLOAT_EQ(bfsmWlnFlightSpeed(9.0f, false, 0.0f, 4.0f, 1.0f, 0.6f), 0.6f);
    EXPECT_FLOAT_EQ(bfsmWlnFlightSpeed(2.0f, true, 0.0f, 4.0f, 1.0f, 0.6f), 1.0f);
    // A range of 3 to 3 has no width to interpolate over, so the starting speed comes back.
    EXPECT_FLOAT_EQ(bfsmWlnFlightSpeed(2.0f, false, 3.0f, 3.0f, 1.0f, 0.6f), 1.0f);   // an empty range
}

TEST(WlnStates, FlipsByKindAndTheFallByWeaponAndGravity)
{
    EXPECT_STREQ(bfsmWlnFlipAnimation(4), "ZG_HO_FLIP_BACKWARD");
    EXPECT_STREQ(bfsmWlnFlipAnimation(0), "ZG_HO_FLIP_LEFT_DOWN");
    // Flip kinds run from 0 to 4; a kind on either side gives null, which a caller has to check
    // before using the name.
    EXPECT_EQ(bfsmWlnFlipAnimation(5), nullptr);
    EXPECT_EQ(bfsmWlnFlipAnimation(-1), nullptr);
    // -1 means that no sequence applies. Of these cases only the pistol with a second argument of
    // 2 has one, and the last argument then picks 1 or 0.
    EXPECT_EQ(bfsmWlnFallSequence(dsSTRID("MACHINEGUN"), 2, true), -1);
    EXPECT_EQ(bfsmWlnFallSequence(dsSTRID("PISTOL"), 1, true), -1);
    EXPECT_EQ(bfsmWlnFallSequence(dsSTRID("PISTOL"), 2, true), 1);
    EXPECT_EQ(bfsmWlnFallSequence(dsSTRID("PISTOL"), 2, false), 0);
}

}   // namespace

// The hideout block is the record's: every state of the record shares it,
// and a record made later where it was (a state may still hold the old
// block) starts without one.
TEST(WlnStates, ARecordMadeWhereAGoneRecordWasHasNoHideoutBlock)
{
    // Both records are built in this one buffer, so they share an address. A block found by the
    // record's address alone would turn up again for the second record.
    alignas(bfsmBODY_DATA) unsigned char storage[sizeof(bfsmBODY_DATA)];
    auto* first = new (storage) bfsmBODY_DATA();
    EXPECT_EQ(bfsmFindBodyHoData(first), nullptr);
    // Finding never makes a block; acquiring makes it once and then returns the same one. This
    // pointer also keeps the old block alive past its record, so the new block cannot get its
    // address and the comparison below means something.
    const std::shared_ptr<bfsmBODY_HO_DATA> held = bfsmAcquireBodyHoData(first);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(bfsmAcquireBodyHoData(first), held);
    EXPECT_EQ(bfsmFindBodyHoData(first), held);
    // Values unlike a fresh block's 0 and -1, so anything carried over to the second record would
    // show.
    held->flags = bfsmHO_SHOOT_MODE5;
    held->requestedPhase = 2;
    // Placement new has no matching delete here: the destructor is called by hand, and before the
    // buffer is used again.
    first->~bfsmBODY_DATA();

    auto* second = new (storage) bfsmBODY_DATA();
    EXPECT_EQ(bfsmFindBodyHoData(second), nullptr);
    const std::shared_ptr<bfsmBODY_HO_DATA> block = bfsmAcquireBodyHoData(second);
    ASSERT_NE(block, nullptr);
    EXPECT_NE(block, held);
    EXPECT_EQ(block->flags, 0u);
    EXPECT_EQ(block->requestedPhase, -1);
    EXPECT_EQ(bfsmAcquireBodyHoData(nullptr), nullptr);
    second->~bfsmBODY_DATA();
}

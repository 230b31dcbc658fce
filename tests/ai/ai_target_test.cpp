// Target records: the kinds the registry makes, the attacker limits, the
// exposure timers, the aim points and the neutral answers of a record whose
// object is gone; the unit's aim by object path and its weapon preparation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_services.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_unit.h"
#include "engine/mpgame/mpg_teams.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Tests here install an AI system and object services globally; the teardown takes both out again
// so that no test sees another's.
class AiTarget : public entity_test::EntityTest {
protected:
    void TearDown() override
    {
        // The installed system is a local of the test body and is already destroyed by now, so the
        // global pointer is cleared before the rest of the teardown runs.
        aiSetSystem(nullptr);
        // Without this a service such as the one that calls every object dead would answer in
        // later tests too.
        aiResetObjectServices();
        EntityTest::TearDown();
    }
};

// Compares by component with a tolerance of 1e-4, since the points come out of float products and
// sums. A mismatch is reported for each component and the test goes on.
void ExpectNear(const m3dV& a, const m3dV& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(AiTarget, RegistryMakesOneRecordPerObjectByKind)
{
    aiTARGET_REGISTRY registry;
    entENTITY* crate = StartEntity("entity", "crate");
    ASSERT_NE(crate, nullptr);
    aiUNIT unit;
    iaIACTOR notAnEntity;
    aiTARGET* record = registry.Acquire(crate);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->IsObjectTarget());
    EXPECT_GE(record->GetObjectId(), 0);
    EXPECT_FALSE(record->IsPlayerTarget());
    EXPECT_EQ(registry.Acquire(crate), record);
    EXPECT_EQ(registry.GetEntries()[0].count, 2);
    aiTARGET* own = registry.Acquire(&unit);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->IsBrainTarget());
    // A plain iaIACTOR is neither an entity nor a unit, so no kind of record fits it. The refusal
    // must leave no entry behind, as the count of 2 below shows: the crate and the unit.
    EXPECT_EQ(registry.Acquire(&notAnEntity), nullptr);
    EXPECT_EQ(registry.Acquire(nullptr), nullptr);
    EXPECT_EQ(registry.GetEntries().Count(), 2);
    // The crate was acquired twice, so the first release only lowers the count to 1 and the same
    // record is still found; the second removes it and leaves the unit's entry.
    registry.Release(crate);
    EXPECT_EQ(registry.GetRecord(crate), record);
    registry.Release(crate);
    EXPECT_EQ(registry.GetRecord(crate), nullptr);
    EXPECT_EQ(registry.GetEntries().Count(), 1);
}

TEST_F(AiTarget, AttackerLimitsAreAtLeastTheCount)
{
    entENTITY* player = StartEntity("entity", "player");
    ASSERT_NE(player, nullptr);
    aiTARGET_CHARACTER record(player);
    aiUNIT melee, ranged;
    // This flag decides which of the two attacker counts a unit goes into; the unit without it
    // counts as ranged.
    melee.GetAiData().flags |= aiDATA_MELEE_UNIT;
    // Without an AI system the player's limit is 777; an object's is 888.
    EXPECT_EQ(record.GetMeleeLimit(), aiTARGET_NO_SYSTEM_LIMIT);
    // Same entity, different record kind, different limit: the answer depends on the kind of
    // record and not on the object behind it.
    EXPECT_EQ(aiTARGET_OBJECT(player).GetRangedLimit(), aiTARGET_NO_LIMIT);
    aiSYSTEM system;
    aiSetSystem(&system);
    EXPECT_EQ(record.GetMeleeLimit(), aiTARGET_NO_LIMIT);
    system.SetPlayerAttackers(2, 3);
    // A null attacker is refused even though no place is taken yet.
    EXPECT_FALSE(record.CanAcceptAttacker(nullptr));
    // Accepted at counts of 0, 1 and 2 and refused at 3. The ranged unit is still welcome then,
    // because its own count is 0.
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(record.CanAcceptAttacker(&melee)) << i;
        record.AddAttacker(&melee);
    }
    EXPECT_EQ(record.GetMeleeAttackers(), 3);
    EXPECT_FALSE(record.CanAcceptAttacker(&melee));
    EXPECT_TRUE(record.CanAcceptAttacker(&ranged));
    // Five removals against three attackers: the count stops at 0 and does not go negative, which
    // would let in too many attackers later.
    for (int32_t i = 0; i < 5; ++i)
        record.RemoveAttacker(&melee);
    EXPECT_EQ(record.GetMeleeAttackers(), 0);
    // A dead unit is not counted when added, so it cannot hold a place that living attackers need.
    melee.GetState().conditionFlags |= aiFLAG_DEAD;
    record.AddAttacker(&melee);
    EXPECT_EQ(record.GetMeleeAttackers(), 0);
}

TEST_F(AiTarget, ExposureTimersFollowCoverAndMinizoom)
{
    entENTITY* player = StartEntity("entity", "player");
    ASSERT_NE(player, nullptr);
    struct CASE {
        const char* what;
        uint32_t bits;
        float exposed, covered, inCover;
    };
    // In each row the time goes to either exposed or covered, not to both. Time in cover runs
    // separately: minizoom from cover counts as exposed and as in cover, while leaving cover
    // counts as exposed only.
    const CASE cases[] = {
        {"in the open", 0, 0.5f, 0.0f, 0.0f},
        {"in cover", aiTGT_HIDEOUT, 0.0f, 0.5f, 0.5f},
        {"in cover in minizoom", aiTGT_HIDEOUT | aiTGT_MINIZOOM, 0.5f, 0.0f, 0.5f},
        {"leaving cover", aiTGT_HIDEOUT | aiTGT_LEAVE_HO, 0.5f, 0.0f, 0.0f},
        {"floor minizoom cover", aiTGT_MZ_FLOOR_HO, 0.0f, 0.5f, 0.5f},
    };
    for (const CASE& c : cases) {
        // A new record for each case starts all timers at zero, so nothing carries over from the
        // row before.
        aiTARGET_CHARACTER record(player);
        for (int32_t i = 0; i < 5; ++i) {
            // The bits are set before every step, so the result does not depend on whether Update
            // leaves them in place. Five steps of 0.1 s give 0.5 s, up to float rounding.
            record.SetStateBits(c.bits);
            record.Update(0.1f);
        }
        EXPECT_NEAR(record.GetTimeExposed(), c.exposed, 1e-5f) << c.what;
        EXPECT_NEAR(record.GetTimeCovered(), c.covered, 1e-5f) << c.what;
        EXPECT_NEAR(record.GetTimeInCover(), c.inCover, 1e-5f) << c.what;
    }
}

TEST_F(AiTarget, FloatingTargetAimsAtItsFloatingRecord)
{
    entENTITY* player = StartEntity("entity", "player");
    ASSERT_NE(player, nullptr);
    aiTARGET_CHARACTER record(player);
    record.RefreshBody();
    // On the ground the aim point lies 0.75 above the origin along the record's own up direction,
    // not along a fixed world axis.
    const m3dV ground = record.GetOrigin() + record.GetUp() * 0.75f;
    ExpectNear(record.GetAimPoint(), ground);
    m3dMATR floating;
    floating.SetIdentity();
    // Row 3 of the matrix holds the position.
    floating.m[3][0] = 4.0f;
    floating.m[3][1] = 5.0f;
    floating.m[3][2] = 6.0f;
    record.SetFloatingMatrix(&floating);
    // The weightless bit switches the source of the aim point: it is now the matrix position
    // exactly, without the 0.75 offset.
    record.SetStateBits(aiTGT_WEIGHTLESS);
    ExpectNear(record.GetAimPoint(), {4.0f, 5.0f, 6.0f});
    // Weightless without a matrix answers the zero point; it does not fall back to the aim point
    // on the ground.
    record.SetFloatingMatrix(nullptr);
    ExpectNear(record.GetAimPoint(), {0.0f, 0.0f, 0.0f});
}

TEST_F(AiTarget, ApproachTurnsAwayFromWhereTheShooterStands)
{
    entENTITY* player = StartEntity("entity", "player");
    ASSERT_NE(player, nullptr);
    aiTARGET_CHARACTER record(player);
    // The directions are read from the record, so the expectations hold whichever way the entity
    // happens to face.
    const m3dV origin = record.GetOrigin(), forward = record.GetForward(), up = record.GetUp();
    // Ahead (or behind): from the side; beside it: from behind.
    ExpectNear(record.GetApproachDir(origin + forward * 5.0f), m3dV::Cross(up, forward));
    // With forward (0,0,1) and up (0,1,0), a shooter at (-5,0,0) from the target gets (0,0,-1),
    // while one at (0,0,5) gets (1,0,0). Swapping the factors of a cross product would flip its
    // sign.
    ExpectNear(record.GetApproachDir(origin + m3dV::Cross(forward, up) * 5.0f), forward * -1.0f);
}

TEST_F(AiTarget, GoneObjectAnswersNeutrally)
{
    gsTEAMS::Get().Clear();
    entENTITY* crate = Make("entity", "crate");
    entENTITY* player = Make("entity", "player");
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(player, nullptr);
    aiTARGET_OBJECT object(crate);
    aiTARGET_CHARACTER character(player);
    // Asked while the crate exists, to show that the later answer of dead comes from the object
    // being gone.
    EXPECT_FALSE(object.IsDead());
    // The entities are deleted while both records still refer to them; from here on the records
    // must answer without touching the objects.
    delete crate;
    delete player;
    for (aiTARGET* record : {static_cast<aiTARGET*>(&object), static_cast<aiTARGET*>(&character)}) {
        EXPECT_FALSE(record->IsValid());
        // A reference to a gone object compares equal to null, so a caller passing null gets a
        // match from such a record.
        EXPECT_TRUE(record->IsObject(nullptr));
        EXPECT_EQ(record->GetObjectId(), -1);
        EXPECT_EQ(record->GetTeam(), gsTeamNeutralId());
        EXPECT_TRUE(record->GetMatrix().IsIdentity());
        ExpectNear(record->GetObjectVelocity(), {0.0f, 0.0f, 0.0f});
        EXPECT_FALSE(record->HasExplosiveWeapon());
    }
    // Updating a record without an object must not advance its timers. The exposed time stays
    // exactly 0, hence the exact comparison below.
    character.Update(0.1f);
    ExpectNear(character.GetAimPoint(), {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(character.GetTimeExposed(), 0.0f);
    EXPECT_TRUE(object.IsDead());
    EXPECT_FALSE(object.IsObjectTarget());
}

TEST_F(AiTarget, ServicesAnswerDeathAndExplosiveWeapons)
{
    entENTITY* crate = StartEntity("entity", "crate");
    ASSERT_NE(crate, nullptr);
    aiTARGET_OBJECT record(crate);
    aiOBJECT_SERVICES services;
    services.isDead = [](const iaIACTOR&) { return true; };
    services.currentWeaponType = [](const iaIACTOR&) { return dsSTRID("ROCKETLAUNCHER_02"); };
    aiSetObjectServices(services);
    // The crate itself is alive, so this answer can only come from the installed service.
    EXPECT_TRUE(record.IsDead());
    EXPECT_TRUE(record.HasExplosiveWeapon());
    services.currentWeaponType = [](const iaIACTOR&) { return dsSTRID("pistol"); };
    // The changed services are installed again so that the record's next question meets the new
    // weapon type.
    aiSetObjectServices(services);
    EXPECT_FALSE(record.HasExplosiveWeapon());
}

TEST_F(AiTarget, AimTakesAResolvedPathOnly)
{
    entENTITY* crate = StartEntity("entity", "crate");
    ASSERT_NE(crate, nullptr);
    aiUNIT unit;
    // The aim used below belongs to the subsystems, so they have to be set up first.
    unit.InitSubsystems();
    ASSERT_TRUE(unit.GetSubsystems().aim);
    EXPECT_EQ(unit.GetAim(), dsSTRING());
    unit.SetAim("crate");
    EXPECT_EQ(unit.GetAim(), dsSTRING("crate"));
    EXPECT_EQ(unit.GetAimName(), dsSTRING("crate"));
    EXPECT_TRUE(unit.GetSubsystems().aim->IsActive());
    // A path that leads to no object is refused as a whole, and the earlier aim at the crate stays
    // in force.
    unit.SetAim("nothing_of_that_name");
    EXPECT_EQ(unit.GetAim(), dsSTRING("crate"));
    unit.EndAim();
    EXPECT_EQ(unit.GetAim(), dsSTRING());
    EXPECT_EQ(unit.GetAimName(), dsSTRING());
    // An ended aim answers the zero point and no longer the crate's position.
    const m3dV zero = unit.GetSubsystems().aim->GetPosition();
    ExpectNear(zero, {0.0f, 0.0f, 0.0f});
}

// A body whose aim manager knows the channel "HEAD" only; it records the
// looks it is asked for and whether it takes the end of one.
class LOOKING_BODY : public aiBODY {
public:
    using aiBODY::aiBODY;
    bool LookAt(const m3dV& point, dsSTRID channel, bool disableIdling, bool* idlingOff) override
    {
        ++looks;
        looked = point;
        // The answer and idlingOff are separate: a taken look without disableIdling returns true
        // but reports idling as still on.
        const bool taken = channel == dsSTRID("HEAD");
        *idlingOff = taken && disableIdling;
        return taken;
    }
    bool EndLookAt() override
    {
        ++ends;
        return takesEnd;
    }
    int looks = 0, ends = 0;
    m3dV looked{0.0f, 0.0f, 0.0f};
    bool takesEnd = true;
};

TEST_F(AiTarget, InterestMarksIdlingOffOnlyWhenTheBodyTookAHeldLook)
{
    entENTITY* crate = StartEntity("entity", "crate");
    ASSERT_NE(crate, nullptr);
    m3dMATR at;
    at.SetIdentity();
    // Moves the crate to (4, 0, -2), so the point the body receives can be told from a default of
    // zero.
    at.m[3][0] = 4.0f;
    at.m[3][2] = -2.0f;
    entSetWorldMatrix(crate, at, true);
    // {the point, the channel, disableIdling, the bit before, the bit after, looks asked}
    struct CASE {
        const char* point;
        const char* channel;
        bool disableIdling;
        bool before, after;
        int looks;
    } const cases[] = {
        {"crate", "HEAD", true, false, true, 1},
        {"crate", "HEAD", false, false, false, 1},   // the body looks, idling stays on
        {"crate", "ELBOW", true, false, false, 1},   // not taken: nothing changes
        {"crate", "ELBOW", true, true, true, 1},
        {"nothing_of_that_name", "HEAD", true, false, false, 0},
    };
    for (const CASE& c : cases) {
        aiUNIT unit;
        // The test hands the body to the unit and keeps the pointer only to read its counters
        // while the unit lives.
        auto* body = new LOOKING_BODY(&unit);
        unit.SetBody(body);
        // Starting with the bit set shows that a refused look does not clear it, just as the other
        // refused row shows that it does not set it.
        if (c.before)
            unit.GetState().stateWord |= aiSTATE_INTEREST;
        unit.SetInterest(c.point, c.channel, c.disableIdling);
        EXPECT_EQ((unit.GetState().stateWord & aiSTATE_INTEREST) != 0, c.after) << c.point << " " << c.channel;
        // A name that leads to no object is stopped before the body is asked, hence no look; a
        // wrong channel is refused by the body itself and counts as one.
        EXPECT_EQ(body->looks, c.looks) << c.point << " " << c.channel;
        if (c.looks)
            ExpectNear(body->looked, {4.0f, 0.0f, -2.0f});
    }

    // The end clears the bit only when the body took it; a refused unit asks nothing.
    aiUNIT unit;
    auto* body = new LOOKING_BODY(&unit);
    unit.SetBody(body);
    unit.SetInterest("crate", "HEAD", true);
    body->takesEnd = false;
    unit.EndInterest();
    EXPECT_NE(unit.GetState().stateWord & aiSTATE_INTEREST, 0u);
    body->takesEnd = true;
    // A dead unit passes neither the end nor a new look to its body. Both counters therefore stay
    // at 1: the refused end and the first look.
    unit.GetState().conditionFlags |= aiFLAG_DEAD;
    unit.EndInterest();
    unit.SetInterest("crate", "HEAD", true);
    EXPECT_EQ(body->ends, 1);
    EXPECT_EQ(body->looks, 1);
    EXPECT_NE(unit.GetState().stateWord & aiSTATE_INTEREST, 0u);
    // Alive again and with a willing body, the same call finally clears the bit.
    unit.GetState().conditionFlags &= ~aiFLAG_DEAD;
    unit.EndInterest();
    EXPECT_EQ(unit.GetState().stateWord & aiSTATE_INTEREST, 0u);
}

// Counts how often the service really ran; at file scope the lambda reaches it without a capture,
// and the test resets it before use.
int gPrepared = 0;

TEST_F(AiTarget, WeaponsArePreparedOnceUnlessTheSystemSaysNo)
{
    gPrepared = 0;
    aiOBJECT_SERVICES services;
    services.prepareWeapons = [](aiUNIT&) { return ++gPrepared > 0; };
    aiSetObjectServices(services);
    aiUNIT unit;
    EXPECT_TRUE(unit.PrepareWeapons());
    // The second call answers false without reaching the service, so the count stays at 1.
    EXPECT_FALSE(unit.PrepareWeapons());
    EXPECT_EQ(gPrepared, 1);
    aiSYSTEM system;
    aiSetSystem(&system);
    system.flags |= aiSYS_NO_WEAPON_SETUP;
    aiUNIT other;
    // The system's flag keeps the service from being called, yet the unit is still marked as
    // prepared, as the last line checks. The mark therefore does not prove that the service ran.
    EXPECT_FALSE(other.PrepareWeapons());
    EXPECT_EQ(gPrepared, 1);
    EXPECT_NE(other.GetState().flags & aiFLAG2_WEAPONS_PREPARED, 0u);
}

}   // namespace

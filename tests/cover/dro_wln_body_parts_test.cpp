// Wall cover's body part kinds: their registration (once a name, in table
// order), the collision kinds' answers and parameters, the turning of the
// two wall movers, the minizoom offset and the wall ragdoll's extra layer.
#include "game/cover/dro_wln_body_parts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_part_kinds.h"
#include "engine/body/bsm_prop.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physkit/phys_asset.h"
#include "engine/physkit/phys_ragdoll.h"
#include "engine/physkit/phys_system_hk.h"
#include "game/cover/dro_cover_registration.h"
#include "tests/physkit/phys_kit_ragdoll_world.h"
#include "tests/physkit/phys_ragdoll_fixture.h"

namespace wln_body_parts_test {

// The same absolute tolerance serves degrees, offsets, radii and tuning values; exact comparison
// is kept for values that are expected back bit for bit, such as 0.35f.
constexpr float kTol = 1e-3f;

// A test first sets m_desc.bodyParams, then calls Body or Collision, which build a fresh body from
// that description. Parameters set after the build belong to the next body.
class WlnBodyParts : public ::testing::Test {
protected:
    // A body whose one part of the category is of the kind.
    bfsmBODY& Body(const char* category, const char* kind)
    {
        // Emptying the part list leaves the new part as the only one, so index 0 is the kind asked
        // for. The body parameters are left alone, so values a test set earlier survive.
        m_desc.parts = {};
        m_desc.parts.Set(dsSTRID(category), dsSTRID("part_0"), dsSTRID(kind));
        // Assigning the new body destroys the one before it, so a part pointer or body reference
        // from an earlier call must not be used after this.
        m_body = std::make_unique<bfsmBODY>(m_desc, nullptr);
        return *m_body;
    }
    // The part belongs to m_body and lives until the next Body or Collision call. The tests check
    // it for null before they use it.
    cdtCHAR* Collision(const char* kind) { return Body("cdt", kind).GetCollisionPart(0); }

    // Declared before m_body so that it is destroyed after it: the description outlives the body
    // that was built from it.
    propBODY_FSM_DESC m_desc;
    std::unique_ptr<bfsmBODY> m_body;
};

TEST_F(WlnBodyParts, RegisteringTwiceKeepsOneEntryANameInTableOrder)
{
    ASSERT_TRUE(droRegisterWallHideoutSpheres());
    const bfsmPART_KINDS& kinds = bfsmPartKinds();
    // The counts are taken after the first registration and compared with themselves later. The
    // tables are shared by the whole process, so fixed totals would depend on which other kinds
    // are registered.
    const int32_t counts[] = {kinds.collision.Count(), kinds.movement.Count(), kinds.ragdoll.Count()};
    EXPECT_TRUE(droRegisterWallHideoutSpheres());
    // The result is the number of rows, 3 collision + 3 movement + 1 ragdoll = 7, even on a repeat
    // that adds nothing to the tables.
    EXPECT_EQ(droRegisterWlnBodyKinds(), 7);
    EXPECT_EQ(kinds.collision.Count(), counts[0]);
    EXPECT_EQ(kinds.movement.Count(), counts[1]);
    EXPECT_EQ(kinds.ragdoll.Count(), counts[2]);
    std::vector<std::string> rows;
    for (const droWLN_BODY_KIND& row : droWlnBodyKindRows()) {
        EXPECT_TRUE(droHasWlnBodyKind(row)) << row.name;
        rows.push_back(std::string(row.category) + " " + row.name);
    }
    const std::vector<std::string> expected = {
        "collision cdt_sphere_wln",    "collision cdt_sphere_wln_no_bodies",
        "collision cdt_sphere_ho_wln", "movement cs_wln",
        "movement cs_grappler_jump",   "movement cs_wln_ho_minizoom",
        "ragdoll rag_rb_animated_wln",
    };
    // The vectors are compared element by element, so a row moved within the table fails here just
    // as a missing one does.
    EXPECT_EQ(rows, expected);
    // Each kind makes its part in a body.
    EXPECT_NE(dynamic_cast<droCS_WLN_HO_MINIZOOM*>(Body("cs", "cs_wln_ho_minizoom").GetPart(bfsmPART_MOVEMENT, 0)),
              nullptr);
    // No instance was set on this body, so the kind must be able to make its part without a
    // ragdoll to work on.
    EXPECT_NE(dynamic_cast<droRAG_RB_ANIMATED_WLN*>(Body("rag", "rag_rb_animated_wln").GetPart(bfsmPART_RAGDOLL, 0)),
              nullptr);
}

TEST_F(WlnBodyParts, WallCollisionSweepsTheSphereWithoutFloorOrSeparation)
{
    ASSERT_TRUE(droRegisterWallHideoutSpheres());
    struct CASE {
        const char* kind;
        uint32_t step;   // the step flags with every mode bit set
    };
    const CASE cases[] = {
        {"cdt_sphere_wln", cdtCHAR_STEP_SPHERE | cdtCHAR_STEP_BODIES},
        {"cdt_sphere_wln_no_bodies", cdtCHAR_STEP_SPHERE},
        {"cdt_sphere_ho_wln", 0u},
    };
    for (const CASE& c : cases) {
        // Each round's Collision call frees the part of the round before, so nothing from one case
        // is carried into the next.
        cdtCHAR* part = Collision(c.kind);
        ASSERT_NE(part, nullptr) << c.kind;
        // The flags are compared as a whole, not masked, so a floor flag or any other extra bit
        // would fail the case.
        EXPECT_EQ(part->Step({}), c.step) << c.kind;
        EXPECT_FALSE(part->UsesFloor()) << c.kind;
        EXPECT_FALSE(part->KeepsAboveFloor()) << c.kind;
        EXPECT_FALSE(part->TestsWeaponPoint()) << c.kind;
    }
    // The plain sphere keeps the floor and the separation.
    bfsmRegisterPartKinds();
    cdtCHAR* plain = Collision("cdt_sphere");
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->KeepsAboveFloor());
    EXPECT_NE(plain->Step({}) & cdtCHAR_STEP_FLOOR, 0u);
}

TEST_F(WlnBodyParts, TheCoverSphereAnswersRadCdtPointThreeFiveAndFollowsItsRecord)
{
    ASSERT_TRUE(droRegisterWallHideoutSpheres());
    // The two radii differ from each other and from 0.35, so each answer shows where it came from:
    // radCdt is answered as 0.35 and not 2.0, while radCdtAnim comes through as 1.25.
    m_desc.bodyParams.cdt.radCdt = 2.0f;
    m_desc.bodyParams.cdt.radCdtAnim = 1.25f;
    cdtCHAR* part = Collision("cdt_sphere_ho_wln");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetParams().radCdt, 0.35f);
    EXPECT_EQ(part->GetParams().radCdtAnim, 1.25f);
    // Writing to the part's own record shows which fields are fixed: radCdt still answers 0.35
    // after 5.0 is stored, whereas heightCdtAnim gives back the 2.5 just written.
    part->GetOwnParams().radCdt = 5.0f;
    part->GetOwnParams().heightCdtAnim = 2.5f;
    EXPECT_EQ(part->GetParams().radCdt, 0.35f);
    EXPECT_EQ(part->GetParams().heightCdtAnim, 2.5f);
    EXPECT_NEAR(part->GetTuning(0), 0.4f, kTol);
    EXPECT_NEAR(part->GetTuning(1), 0.0f, kTol);
    EXPECT_NEAR(part->GetAngleLimitDeg(), 360.0f, kTol);
    EXPECT_NE(part->GetOptions() & cdtCHAR_OPTION_HO, 0u);
    EXPECT_FALSE(part->UsesSphere());
    EXPECT_FALSE(part->UsesBodies());
    EXPECT_FALSE(part->BreaksGlass());
    EXPECT_FALSE(part->RestoresParamRadius());
}

// A source with a turn speed and the character's axes as world axes.
class SOURCE final : public bfsmMOVER_SOURCE {
public:
    m3dV GetRootTranslation() const override { return {0.0f, 0.0f, 0.0f}; }
    // Points at the public member below, so a test can change the turn speed after the movers have
    // been built on this source.
    const animSEQ_PROPS* GetSequenceProps() const override { return &props; }
    m3dV GetSequenceRootVelocity() const override { return {0.0f, 0.0f, 0.0f}; }
    // With the identity here, directions in the body's frame and in the world are the same, and
    // expected vectors can be written down directly.
    m3dV ToWorld(const m3dV& d) const override { return d; }
    float GetPlayRate() const override { return 1.0f; }
    float GetTime() const override { return 0.0f; }
    float GetSecondMarkTime() const override { return 0.0f; }
    bool AllowsUpAlignment() const override { return false; }
    bool GetPivotPoint(m3dV&) const override { return false; }
    m3dV GetMoveVelocity(const bfsmBODY_DATA&) const override { return {0.0f, 0.0f, 0.0f}; }
    float GetLoopSpeed() const override { return 0.0f; }
    float GetMeanScale() const override { return 1.0f; }
    m3dV GetPosition() const override { return {0.0f, 0.0f, 0.0f}; }

    animSEQ_PROPS props;
};

// Passing the same axis twice gives how far q turns that axis. The result says nothing about the
// side it turned to.
float AngleOf(const m3dQUAT& q, const m3dV& from, const m3dV& to)
{
    m3dV turned;
    q.Rotate(from, turned);
    return m3dV::AngleDeg(turned, to);
}

TEST_F(WlnBodyParts, TurnSpeedZeroTurnsAtOneHundredTwentyDegreesASecond)
{
    SOURCE source;
    bfsmBODY_DATA body;
    body.move.frameTime = 0.1f;
    // Forward (0, 0, 1) toward (1, 0, 0): 90 degrees to go; 12 a frame.
    body.move.targetForward = {1.0f, 0.0f, 0.0f};
    // With the up already on its target there is no roll, so the angle measured is the forward's
    // turn alone.
    body.move.targetUp = body.move.up;
    droCS_WLN wln(source);
    droCS_GRAPPLER_JUMP grappler(source);
    for (bfsmCS_PART* part : {static_cast<bfsmCS_PART*>(&wln), static_cast<bfsmCS_PART*>(&grappler)}) {
        // A fresh quaternion for each mover keeps the first one's turn out of the second one's
        // result. The step is 120 * 0.1 = 12 degrees, well short of the 90 to go, so the target
        // does not cut it off.
        m3dQUAT q{1.0f, 0.0f, 0.0f, 0.0f};
        part->ComputeRotation(body, q);
        EXPECT_NEAR(AngleOf(q, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}), 12.0f, kTol);
    }
    // A turn speed of 300 turns 30 degrees a frame in both.
    source.props.SetFloat(animTPL_FLAGS::Get().turnSpeed, 300.0f);
    EXPECT_NEAR(droWlnTurnRate(source), 300.0f, kTol);
    m3dQUAT q{1.0f, 0.0f, 0.0f, 0.0f};
    grappler.ComputeRotation(body, q);
    EXPECT_NEAR(AngleOf(q, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}), 30.0f, kTol);
    // The up turns about the target forward toward the target up too.
    source.props.SetFloat(animTPL_FLAGS::Get().turnSpeed, 0.0f);
    // The forward now has nowhere to turn, which isolates the roll. The last check confirms that
    // the forward axis stays where it was.
    body.move.targetForward = body.move.forward;
    body.move.targetUp = {1.0f, 0.0f, 0.0f};
    m3dQUAT roll{1.0f, 0.0f, 0.0f, 0.0f};
    wln.ComputeRotation(body, roll);
    EXPECT_NEAR(AngleOf(roll, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}), 12.0f, kTol);
    EXPECT_NEAR(AngleOf(roll, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}), 0.0f, kTol);
}

TEST_F(WlnBodyParts, MinizoomEasesTheOffsetToThreeAndBackToZero)
{
    SOURCE source;
    bfsmBODY_DATA body;
    body.move.frameTime = 0.1f;
    // Both targets equal the body's own axes, so no turn mixes with the sideways movement.
    body.move.targetForward = body.move.forward;
    body.move.targetUp = body.move.up;
    droCS_WLN_HO_MINIZOOM part(source);
    part.Reset();
    EXPECT_EQ(part.GetOffset(), 0.0f);
    // The offset runs against the sign of the input: -1 leads to 3, and -0.5 to 1.5.
    part.minizoom = -1.0f;
    float moved = 0.0f;
    float last = 0.0f;
    // A hundred frames of 0.1 make ten seconds, long enough for the easing to settle within the
    // tolerance.
    for (int frame = 0; frame < 100; ++frame) {
        bfsmMOTION motion;
        part.ComputeMotion(body, motion);
        // The motion is new each frame and holds only that frame's step, so the steps must add up
        // to the offset reached, starting from 0.
        moved += motion.translation.x;
        EXPECT_GE(part.GetOffset(), last);   // never past the target, never back
        EXPECT_LE(part.GetOffset(), 3.0f + kTol);
        last = part.GetOffset();
    }
    EXPECT_NEAR(part.GetOffset(), 3.0f, kTol);
    EXPECT_NEAR(moved, part.GetOffset(), kTol);   // the body moved with it along its side
    part.minizoom = 0.0f;
    for (int frame = 0; frame < 100; ++frame) {
        bfsmMOTION motion;
        part.ComputeMotion(body, motion);
    }
    EXPECT_NEAR(part.GetOffset(), 0.0f, kTol);
    // Half way out eases to 1.5.
    part.minizoom = -0.5f;
    for (int frame = 0; frame < 100; ++frame) {
        bfsmMOTION motion;
        part.ComputeMotion(body, motion);
    }
    EXPECT_NEAR(part.GetOffset(), 1.5f, kTol);
}

// The wall ragdoll over a real ragdoll: a third proxy, the wall layer,
// whose driver (on from Start to Stop) marks the instance left out of
// collision collection before each drive; none of it without a ragdoll.
TEST(WlnRagdoll, TheWallLayerIsAThirdProxyDrivenWhileStarted)
{
    // The inner block ends before the index is set back to -1, so the physics system is also
    // destroyed while this thread still has index 0.
    osSetThreadIndex(0);
    {
        physSYSTEM_HK system;
        ASSERT_TRUE(phystest::StartWorldWithFiveBones(system, "Dummy"));
        objINSTANCE instance;
        physRAGDOLL* ragdoll = system.CreateRagdoll("Dummy", &instance);
        ASSERT_NE(ragdoll, nullptr);

        propBODY_FSM_DESC desc;
        desc.bodyParams.cdt.radCdt = 0.3f;
        desc.bodyParams.proxyTouch = true;
        bfsmBODY body(desc, nullptr);
        // The instance and physicsValue must be set before the part is constructed: the proxies
        // are checked straight after construction and already carry the 7 as ownerValue.
        body.SetInstance(&instance);
        body.physicsValue = 7;
        // The effect of an Update on the instance is checked only after this pass and step have
        // run.
        auto run = [&system] {
            system.RunPendingPass();
            system.PostStep(1.0f / 30.0f);
        };
        const auto excluded = [&instance] { return (instance.GetFlags() & cdtINST_EXCLUDE_CDT) != 0; };
        {
            droRAG_RB_ANIMATED_WLN part(body);
            ASSERT_EQ(part.GetProxyCount(), 3);
            const bfsmRAG_PROXY* wall = part.GetWallProxy();
            ASSERT_EQ(wall, part.GetProxy(2));
            // The radius is twice the radCdt of 0.3 set above.
            EXPECT_NEAR(wall->radius, 0.6f, kTol);
            EXPECT_NEAR(wall->mass, 100000.0f, kTol);
            EXPECT_EQ(wall->kind, 1);
            EXPECT_EQ(wall->active, 1);
            EXPECT_EQ(wall->ownerValue, 7);
            EXPECT_EQ(wall->flags, bfsmPROXY_TOUCHES);
            EXPECT_NEAR(wall->bottom, desc.bodyParams.proxyBottom, kTol);
            EXPECT_NEAR(wall->top, desc.bodyParams.proxyTop, kTol);

            bfsmRAG_REQUEST request;
            part.Update(request);
            run();
            EXPECT_FALSE(excluded()) << "no driver before Start";
            part.Start(0, 0);
            EXPECT_TRUE(part.IsDriverOn());
            part.Update(request);   // places the proxies
            part.Update(request);   // drives them
            run();
            EXPECT_TRUE(excluded());
            EXPECT_NE(part.GetWallProxy()->body, nullptr) << "driven like the others";
            part.Stop();
            // Checked without a run() in between: Stop itself must clear the flag and not leave it
            // to a later physics pass.
            EXPECT_FALSE(excluded()) << "collected again once out of ragdoll";
            // A stopped part may still be updated, and that must not mark the instance again.
            part.Update(request);
            run();
            EXPECT_FALSE(excluded());
            part.Shutdown();
            run();
        }
        // With the instance's ragdoll taken away, the constructor must make no proxies, and Start
        // must leave the driver off.
        physSetRagdoll(&instance, nullptr);
        droRAG_RB_ANIMATED_WLN bare(body);
        EXPECT_EQ(bare.GetProxyCount(), 0);
        EXPECT_EQ(bare.GetWallProxy(), nullptr);
        bare.Start(0, 0);
        EXPECT_FALSE(bare.IsDriverOn());
        physSetRagdoll(&instance, ragdoll);
        // Released first and deleted after, and both inside the block, because the system is gone
        // once the block ends.
        system.ReleaseRagdoll(ragdoll);
        delete ragdoll;   // released ragdolls are their caller's to delete
    }
    osSetThreadIndex(-1);
}

}   // namespace wln_body_parts_test

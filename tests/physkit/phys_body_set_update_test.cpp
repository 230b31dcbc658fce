// The body set's frame: the main body, the bounds and the bodies that fly
// out of them, the life timer against the frames the instance was drawn
// in, swinging and wind gusts.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_anim_side.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"

namespace {

// A body of the given half size whose mirror places it at `at`.
class SET_BOX_BODY : public physBODY {
public:
    // The mirror is filled by hand, so a test gives the mass, the constraint count and the place
    // directly, without a physics world or a step.
    SET_BOX_BODY(objINSTANCE* owner, float half, const m3dV& at, float inverseMass, int constraints = 0)
        : physBODY(owner), m_half(half)
    {
        physMIRROR_STATE state;
        state.inverseMass = inverseMass;
        state.constraintCount = static_cast<uint16_t>(constraints);
        // These bits go with the values written above: one for the inverse mass, one for the state
        // as a whole.
        state.flags = physMIRROR_INV_MASS | physMIRROR_FILLED;
        state.transform.SetTranslation(at.x, at.y, at.z);
        // Both transforms get the same place, so the body reads the same whichever of the two the
        // set looks at.
        state.stepTransform.SetTranslation(at.x, at.y, at.z);
        GetMirror()->Write(state);
    }
    bool GetLocalBox(m3dOBOX* out) const override
    {
        // The box is given by a corner, three axes and its full size. With a half size of 1 it
        // starts at -1 and is 2 long, so it runs from -1 to 1 and has the body's origin at its
        // centre.
        const m3dV size{2.0f * m_half, 2.0f * m_half, 2.0f * m_half};
        out->Set(m3dV{-m_half, -m_half, -m_half}, m3dV{1.0f, 0.0f, 0.0f}, m3dV{0.0f, 1.0f, 0.0f},
                 m3dV{0.0f, 0.0f, 1.0f}, size);
        return true;
    }

private:
    float m_half;
};

// Stands in for the game around the set: the tests set the frame number by hand, and a request to
// remove the owner is only counted. Nothing is destroyed by it, so a test can still read the set
// afterwards.
class HOST : public physBODY_SET_HOST {
public:
    uint32_t GetFrameNumber() override { return frame; }
    double GetGameTime() override { return time; }
    void RemoveOwner(physBODY_SET&) override { ++removed; }

    uint32_t frame = 100;
    double time = 0.0;
    int removed = 0;
};

class PhysBodySetUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host is one global pointer, set before any body set exists and cleared again in
        // TearDown, because m_host goes away with the fixture.
        physSetBodySetHost(&m_host);
        m_instance = m_scene.CreateInstance(nullptr, nullptr);
    }
    void TearDown() override
    {
        // The set is taken off the instance while the host is still in place. The cameras are
        // global too and would otherwise reach into the next test.
        physAttachBodySet(m_instance, nullptr);
        physSetBodySetHost(nullptr);
        gsClearCameras();
    }
    // Attaching puts the new set in the place of the one before, so the looping tests call this on
    // each pass and use only the newest pointer.
    physBODY_SET* Make(const physRB_PARAMS& params)
    {
        auto* set = new physBODY_SET(m_instance, params);
        physAttachBodySet(m_instance, set);
        return set;
    }
    // The body is handed to the set and the tests never delete it; the returned pointer is only
    // for looking at it.
    SET_BOX_BODY* Add(physBODY_SET* set, float half, const m3dV& at, float inverseMass, int constraints = 0)
    {
        auto* body = new SET_BOX_BODY(m_instance, half, at, inverseMass, constraints);
        set->Add(body);
        return body;
    }
    // Each call adds one more camera and leaves the earlier ones where they are.
    static void CameraAt(const m3dV& p) { gsGetCamera(gsAddCamera())->SetPositionV(p); }

    HOST m_host;
    objSCENE m_scene;
    objINSTANCE* m_instance = nullptr;
};

TEST_F(PhysBodySetUpdate, OneBodyGivesItsOwnBounds)
{
    physBODY_SET* set = Make(physRB_PARAMS{});
    Add(set, 1.0f, m3dV{10.0f, 0.0f, 0.0f}, 1.0f);
    m3dBOX box;
    // Asked for without any update before it. On x the body's centre is 10 and its half size 1, so
    // the lower side is 10 - 1 - 0.301 = 8.699.
    set->GetBounds(box);
    // The local box grows by 0.301 on every side.
    EXPECT_NEAR(box.min.x, 8.699f, 1e-4f);
    EXPECT_NEAR(box.max.x, 11.301f, 1e-4f);
    EXPECT_NEAR(box.min.y, -1.301f, 1e-4f);
    EXPECT_NEAR(box.max.z, 1.301f, 1e-4f);
}

TEST_F(PhysBodySetUpdate, TheMainBodyIsTheHeaviestThenTheLargest)
{
    struct CASE {
        const char* what;
        float inverseMass[3];
        float half[3];
        bool leftWorld[3];
        // The index of the expected body in the set, or -1 when no body may be chosen.
        int main;
    };
    // In the fourth case body 1 has the lowest inverse mass, 0.1, but is out of the running, so
    // body 0 with 1 wins over body 2 with 2. In the last one equal values would favour the first
    // body, yet 3e6 is too high for any to be taken.
    const CASE cases[] = {
        {"lowest inverse mass wins", {1.0f, 0.5f, 2.0f}, {1.0f, 1.0f, 1.0f}, {}, 1},
        {"equal inverse mass: the larger", {1.0f, 1.0f, 1.0f}, {1.0f, 3.0f, 2.0f}, {}, 1},
        {"equal mass and size: the first", {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {}, 0},
        {"a body that left the world never competes", {1.0f, 0.1f, 2.0f}, {1.0f, 1.0f, 1.0f}, {false, true, false}, 0},
        {"past the bound: none", {3e6f, 3e6f, 3e6f}, {1.0f, 1.0f, 1.0f}, {}, -1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        physBODY_SET* set = Make(physRB_PARAMS{});
        for (int i = 0; i < 3; ++i) {
            SET_BOX_BODY* body = Add(set, c.half[i], m3dV{0.0f, 0.0f, 0.0f}, c.inverseMass[i]);
            if (c.leftWorld[i])
                physSetBits(body->GetLink().state, physLINK_LEFT_WORLD);
        }
        // The flag is the request to choose; the call answers it and clears it, as the last check
        // of the loop shows.
        set->SetRuntimeFlags(physSET_CHOOSE_MAIN_BODY);
        set->ChooseMainBody();
        EXPECT_EQ(set->GetMainBody(), c.main < 0 ? nullptr : set->At(c.main));
        EXPECT_EQ(set->GetRuntimeFlags() & physSET_CHOOSE_MAIN_BODY, 0u);
    }
}

TEST_F(PhysBodySetUpdate, ANamedMainBodyIsFoundByItsNode)
{
    physRB_PARAMS params;
    params.mainBodyName = "lamp";
    physBODY_SET* set = Make(params);
    // This body is far heavier than the lamp (inverse mass 0.1 against 5) and would win by mass,
    // so the lamp can only be chosen by its name.
    Add(set, 1.0f, m3dV{0.0f, 0.0f, 0.0f}, 0.1f);
    SET_BOX_BODY* lamp = Add(set, 1.0f, m3dV{0.0f, 0.0f, 0.0f}, 5.0f);
    m3dOBJECT* node = m3dOBJECT::Create();
    node->SetName("lamp");
    lamp->GetLink().SetNode(0, node);
    set->SetRuntimeFlags(physSET_CHOOSE_MAIN_BODY);
    set->ChooseMainBody();
    EXPECT_EQ(set->GetMainBody(), lamp);
    // The link is cleared before the node is destroyed, so the body isn't left pointing at freed
    // memory.
    lamp->GetLink().SetNode(0, nullptr);
    m3dOBJECT::Destroy(node);
}

TEST_F(PhysBodySetUpdate, ABodyThrownOutOfTheKeepingBoxLeavesTheSet)
{
    physRB_PARAMS params;
    params.obbAddSize = 2.0f;
    physBODY_SET* set = Make(params);
    SET_BOX_BODY* main = Add(set, 1.0f, m3dV{0.0f, 0.0f, 0.0f}, 0.5f);
    // The main box reaches 1.301; the keeping box 3.301. A body whose box
    // reaches 3.2 stays, one reaching 3.5 is detached.
    SET_BOX_BODY* near = Add(set, 0.5f, m3dV{2.399f, 0.0f, 0.0f}, 1.0f);
    // Its box reaches 2.7 + 0.5 + 0.301 = 3.501, past 3.301; the one before reaches 2.399 + 0.801
    // = 3.2.
    SET_BOX_BODY* thrown = Add(set, 0.5f, m3dV{2.7f, 0.0f, 0.0f}, 1.0f);
    set->SetRuntimeFlags(physSET_CHOOSE_MAIN_BODY);

    // One update does it all in order: it picks the main body, which the keeping box is built
    // around, and then tests the others against that box. The detached body still belongs to the
    // set until a later frame.
    EXPECT_FALSE(set->Update(0.1f));
    EXPECT_EQ(set->GetMainBody(), main);
    EXPECT_EQ(near->GetFlags() & physBODY_DETACHED, 0u);
    EXPECT_NE(thrown->GetFlags() & physBODY_DETACHED, 0u);
    EXPECT_EQ(set->CountDetached(), 1);

    // No camera sees it: the next frame releases it, and the set lets it go.
    EXPECT_FALSE(set->Update(0.1f));
    ASSERT_EQ(set->Count(), 2);
    EXPECT_EQ(set->At(0), main);
    EXPECT_EQ(set->At(1), near);
    EXPECT_EQ(set->CountDetached(), 0);
    EXPECT_EQ(set->GetRuntimeFlags() & physSET_BODY_LISTS, 0u);
    EXPECT_EQ(m_host.removed, 0);
}

TEST_F(PhysBodySetUpdate, ASetWhoseLastBodyIsReleasedRemovesItsOwnerUnlessKept)
{
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        m_host.removed = 0;
        physRB_PARAMS params;
        params.Set(physRB_NO_TERM_EVEN_ZERO_BODIES, keep);
        physBODY_SET* set = Make(params);
        // Release only marks the moment the body is given up; the set drops it in the update that
        // follows.
        Add(set, 1.0f, m3dV{0.0f, 0.0f, 0.0f}, 1.0f)->Release();
        set->Update(0.1f);
        EXPECT_EQ(set->Count(), 0);
        EXPECT_EQ(m_host.removed, keep ? 0 : 1);
    }
}

TEST_F(PhysBodySetUpdate, TheLifeTimerWaitsUntilTheInstanceWasOffScreenTwoFrames)
{
    physRB_PARAMS params;
    params.timeLife = 1.0f;
    physBODY_SET* set = Make(params);
    Add(set, 1.0f, m3dV{0.0f, 0.0f, 0.0f}, 1.0f);
    // The instance counts as last drawn in frame 100, which is also the host's frame at this
    // point.
    m_instance->SetFrameStamp(100);
    set->Update(0.5f);
    EXPECT_NEAR(set->GetLifeTimer(), 0.5f, 1e-6f);
    // Ran out while drawn this frame, then in each of the next two frames.
    for (uint32_t frame : {100u, 101u, 102u}) {
        m_host.frame = frame;
        set->Update(0.5f);
        EXPECT_EQ(m_host.removed, 0) << frame;
        // The time is used up in the first pass (0.5 - 0.5), but the timer is held above zero
        // while the instance was drawn too recently, so each later frame asks again.
        EXPECT_GT(set->GetLifeTimer(), 0.0f);
    }
    // 103 - 100 = 3 frames since it was drawn, the first gap larger than two.
    m_host.frame = 103;
    set->Update(0.5f);
    EXPECT_EQ(m_host.removed, 1);
}

TEST_F(PhysBodySetUpdate, AGustBlowsTwoSecondsInFiveWithHalfSecondRamps)
{
    // T = 2, P = 5, D = 0.5: e = 2 - 5 frac(t / 5) falls from 2 to -3.
    struct CASE {
        float t;
        float factor;
    };
    // The factor is the smaller of e and 2 - e, over 0.5, held to 0..1. At t = 0.25, e = 1.75 and
    // 0.25 / 0.5 = 0.5; at t = 1.75, e = 0.25 gives 0.5 again. For t = -4.75 the fraction is taken
    // downwards, 0.05 and not -0.95, so negative times follow the same cycle.
    const CASE cases[] = {
        {0.0f, 0.0f}, {0.25f, 0.5f}, {0.5f, 1.0f}, {1.0f, 1.0f},  {1.5f, 1.0f}, {1.75f, 0.5f},
        {2.0f, 0.0f}, {2.5f, 0.0f},  {4.9f, 0.0f}, {5.25f, 0.5f}, {6.0f, 1.0f}, {-4.75f, 0.5f},
    };
    for (const CASE& c : cases)
        EXPECT_NEAR(physWindGustFactor(c.t, 2.0f, 5.0f, 0.5f), c.factor, 1e-4f) << c.t;
    // Three seconds in every five are calm.
    int calm = 0;
    // One sample per millisecond over a full period, shifted by half a millisecond to stay off the
    // exact edges of the gust; the tolerance of 2 is for rounding there.
    for (int i = 0; i < 5000; ++i)
        calm += physWindGustFactor(0.0005f + 0.001f * static_cast<float>(i), 2.0f, 5.0f, 0.5f) == 0.0f;
    EXPECT_NEAR(calm, 3000, 2);
    // A period of zero can't be divided by and a time that is not a number has no phase; both must
    // give calm air and not spread a NaN into the forces.
    EXPECT_EQ(physWindGustFactor(1.0f, 2.0f, 0.0f, 0.5f), 0.0f);
    EXPECT_EQ(physWindGustFactor(NAN, 2.0f, 5.0f, 0.5f), 0.0f);
}

TEST_F(PhysBodySetUpdate, SwingWithFullDampingKeepsOnlyTheNewestKick)
{
    physRB_PARAMS params;
    // Distances are given squared: 100 means 10 units, and the camera at 5 is within them.
    params.swingDistanceSq = 100.0f;
    params.swingImpulse = 2.0f;
    params.swingDamping = 1.0f;
    physBODY_SET* set = Make(params);
    Add(set, 1.0f, m3dV{0.0f, 0.0f, 0.0f}, 1.0f, 1);
    CameraAt(m3dV{0.0f, 0.0f, 5.0f});
    for (int frame = 0; frame < 3; ++frame) {
        // A copy of the global generator, taken before the update draws from it, yields the same
        // numbers without advancing the original. The update must draw x first and then z, or the
        // two would be swapped here.
        m3dRAND replay = m3dGlobalRand();
        set->Update(0.1f);
        // A draw of 0.75 becomes (1.5 - 1) * 2 = 1, so kicks lie between -2 and 2. With a damping
        // of 1 nothing of the last frame's swing is left to add to it.
        const float x = (2.0f * replay.NextFloat() - 1.0f) * 2.0f;
        const float z = (2.0f * replay.NextFloat() - 1.0f) * 2.0f;
        EXPECT_FLOAT_EQ(set->GetSwingX(), x);
        EXPECT_FLOAT_EQ(set->GetSwingZ(), z);
    }
    EXPECT_NE(set->GetActivity() & physSET_SWING_ACTIVE, 0);
    // The camera goes away: the swing stops.
    gsClearCameras();
    set->Update(0.1f);
    EXPECT_EQ(set->GetActivity() & physSET_SWING_ACTIVE, 0);
}

TEST_F(PhysBodySetUpdate, WindBlowsOnlyWhileACameraIsNear)
{
    physRB_PARAMS params;
    params.windActiveDistanceSq = 100.0f;
    params.windTime = 2.0f;
    params.windPeriod = 5.0f;
    params.windDelta = 0.5f;
    params.windForce = m3dV{1.0f, 0.0f, 0.0f};
    physBODY_SET* set = Make(params);
    Add(set, 1.0f, m3dV{0.0f, 0.0f, 0.0f}, 1.0f, 1);
    // 50 units away is 2500 squared, beyond the limit of 100.
    CameraAt(m3dV{0.0f, 0.0f, 50.0f});
    set->Update(0.1f);
    EXPECT_EQ(set->GetActivity() & physSET_WIND_ACTIVE, 0);
    // The far camera stays in the list, so this also shows that one near camera is enough: 9
    // squared is 81.
    CameraAt(m3dV{0.0f, 0.0f, 9.0f});
    set->Update(0.1f);
    EXPECT_NE(set->GetActivity() & physSET_WIND_ACTIVE, 0);
}

TEST_F(PhysBodySetUpdate, StatesMovesAndTheBodiesNearAPoint)
{
    physRB_PARAMS params;
    params.Set(physRB_AFFECTED_DYNAMIC, true);
    // Wide enough to keep both bodies: the second one's box reaches 6.301, the keeping box around
    // the first 11.301.
    params.obbAddSize = 10.0f;
    physBODY_SET* set = Make(params);
    EXPECT_TRUE(set->IsEmpty());
    EXPECT_FALSE(set->MainBodyMoved());
    SET_BOX_BODY* crate = Add(set, 1.0f, m3dV{0.0f, 0.0f, 0.0f}, 1.0f);
    SET_BOX_BODY* fixed = Add(set, 1.0f, m3dV{5.0f, 0.0f, 0.0f}, 1.0f);
    fixed->SetFlagBits(physBODY_FIXED);
    EXPECT_FALSE(set->IsEmpty());

    // A fixed body is never made animation-driven; every driven body goes
    // back to its motion.
    set->MakeAnimated();
    EXPECT_EQ(set->GetState(), 1);
    EXPECT_TRUE(crate->IsAnimDriven());
    EXPECT_FALSE(fixed->IsAnimDriven());
    set->MakePhysical();
    EXPECT_EQ(set->GetState(), 0);
    EXPECT_FALSE(crate->IsAnimDriven());

    dsVECTOR<physBODY*> near;
    set->BodiesWithin(2.0f, m3dV{0.0f, 0.0f, 0.0f}, near);
    ASSERT_EQ(near.Count(), 1);
    EXPECT_EQ(near[0], crate);
    // Emptied so that the next count is of the second query alone. From x = 2.5 both bodies are
    // 2.5 away, within 3.
    near.Clear();
    set->BodiesWithin(3.0f, m3dV{2.5f, 0.0f, 0.0f}, near);
    EXPECT_EQ(near.Count(), 2);

    // The moved test: flag 0x8000000 once the bounds' centre is more than
    // 1 unit from the start, and only after the first update.
    set->SetRuntimeFlags(physSET_CHOOSE_MAIN_BODY);
    set->Update(0.1f);
    EXPECT_EQ(set->GetRuntimeFlags() & physSET_MOVED, 0u);
    // The other flags are passed along, so only the request for new bounds is added. The two boxes
    // span -1.301 to 6.301 on x, which puts the centre at 2.5, more than 1 from the start.
    set->SetRuntimeFlags(set->GetRuntimeFlags() | physSET_BOUNDS_DIRTY);
    set->Update(0.1f);
    EXPECT_NE(set->GetRuntimeFlags() & physSET_MOVED, 0u);
    EXPECT_TRUE(set->IsAffected());

    // The main body is the first (equal masses and sizes): it has not
    // moved from the zero point.
    ASSERT_EQ(set->GetMainBody(), crate);
    EXPECT_FALSE(set->MainBodyMoved());

    set->Terminate();
    EXPECT_FALSE(set->Update(0.1f));
}

TEST_F(PhysBodySetUpdate, ANodeAnswersWithTheBodyOfItsNearestBodyNode)
{
    physBODY_SET* set = Make(physRB_PARAMS{});
    m3dOBJECT* root = m3dOBJECT::Create();
    root->SetName("root");
    m3dOBJECT* door = m3dOBJECT::Create();
    door->SetName("door");
    m3dOBJECT* handle = m3dOBJECT::Create();
    handle->SetName("handle");
    root->AddChild(door);
    door->AddChild(handle);
    // The nodes are numbered once the tree is complete and before the instance takes it over.
    m3dOBJECT::Renumber(root, 0);
    m_instance->AdoptTree(root);
    SET_BOX_BODY* frame = Add(set, 1.0f, m3dV{0.0f, 0.0f, 0.0f}, 1.0f);
    SET_BOX_BODY* leaf = Add(set, 1.0f, m3dV{0.0f, 0.0f, 0.0f}, 1.0f);
    frame->GetLink().SetNode(0, root);
    // Linked through slot 2 and not 0, so the search has to look beyond a link's first node.
    leaf->GetLink().SetNode(2, door);

    m3dOBJECT* found = nullptr;
    // The handle has no body of its own, so the search climbs to its parent, the door, and reports
    // that node as the one found.
    EXPECT_EQ(set->FindBodyByPart(handle, &found), leaf);
    EXPECT_EQ(found, door);
    EXPECT_EQ(set->FindBodyByPart(root, &found), frame);
    EXPECT_EQ(found, root);
    EXPECT_EQ(set->FindBodyByName("handle"), leaf);
    EXPECT_EQ(set->FindBodyByName("nothing"), nullptr);
    // The pointer still holds the root from the call above, so this shows that a failed search
    // resets it to null.
    EXPECT_EQ(set->FindBodyByPart(nullptr, &found), nullptr);
    EXPECT_EQ(found, nullptr);
    frame->GetLink().SetNode(0, nullptr);
    leaf->GetLink().SetNode(2, nullptr);
}

TEST_F(PhysBodySetUpdate, ResetToStartTakesTheStateTheAnimationAsksFor)
{
    // Two animated parts are all that makes the instance count as animated in the cases below.
    class PARTS : public objANIM_SIDE {
    public:
        void SetViewDistanceSq(float) override {}
        int32_t GetPartCount() const override { return 2; }
    };
    PARTS parts;
    m3dMATR at;
    at.SetTranslation(4.0f, 0.0f, 0.0f);
    m_instance->SetMatrix(at);
    const struct {
        const char* what;
        bool animated, check, keep;
        int32_t state;
        bool move;
    } cases[] = {
        {"physical, asked to move", false, true, false, 0, true},
        {"physical, kept", false, true, true, 0, false},
        {"animated parts and the check: animated", true, true, false, 1, false},
        {"animated parts without the check: physical", true, false, false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        physBODY_SET* set = Make(physRB_PARAMS{});
        m_instance->SetAnimSide(c.animated ? &parts : nullptr);
        // Each case starts animated, so a result of 0 shows that the reset really changed the
        // state. The move is asked for only when the set ends up physical and is not told to keep
        // its place.
        set->MakeAnimated();
        set->ResetToStart(c.check, c.keep);
        EXPECT_EQ(set->GetState(), c.state);
        EXPECT_EQ((set->GetRuntimeFlags() & physSET_PHYSICAL_MOVE) != 0, c.move);
        EXPECT_FLOAT_EQ(set->GetStartTransform().m[3][0], 4.0f);
    }
    // The parts live on this test's stack while the instance lasts until the fixture goes, so the
    // pointer must be taken back here.
    m_instance->SetAnimSide(nullptr);
}

}   // namespace

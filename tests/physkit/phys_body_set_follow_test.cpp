// The body set's activation pass and placement on a small world: the
// switch to animation while the owner follows one, animation-driven bodies
// going after their parts, motion applied again, MakeDynamicFrom, the
// instance following its main body, the settled check, watched parts, the
// excluded body an actor window frees, and the part operations that go
// with them.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_cmd_body_set.h"
#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_constraints.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_system_hk.h"
#include "tests/physkit/phys_asset_fixture.h"
#include "tests/physkit/phys_crate_template.h"

namespace {

// Stands in for the game around the body sets. Frame number and time stay constant, so what a
// second Update does differently comes from the flags and bodies a test changed.
class FOLLOW_HOST : public physBODY_SET_HOST {
public:
    uint32_t GetFrameNumber() override { return 10; }
    double GetGameTime() override { return 0.0; }
    // A request to remove an owner has no effect here; the instances stay with the scene.
    void RemoveOwner(physBODY_SET&) override {}
    bool OwnerFollowsAnimation(physBODY_SET&) override { return follows; }

    // Tests switch this between two updates to begin or end the owner's animation.
    bool follows = false;
};

class PhysBodySetFollow : public ::testing::Test {
protected:
    void SetUp() override
    {
        osSetThreadIndex(0);
        physSetBodySetHost(&m_host);
        const float bounds[6] = {-100, -100, -100, 100, 100, 100};
        // The kit has to be set up before the world, and both before the shape that the bodies
        // share.
        m_system.InitKit();
        m_system.CreateWorld(bounds);
        m_tpl = m_scene.AllocTemplate();
        // The tree belongs to the fixture, which deletes it in TearDown. Both instances below use
        // it, so their nodes have the same names and offsets.
        m_tpl->root = Tree();
        m_instance = m_scene.CreateInstance(m_tpl, nullptr);
        // A second instance lets tests offer a body or a part that belongs to another set.
        m_other = m_scene.CreateInstance(m_tpl, nullptr);
        m_shape.reset(m_system.CreateSphereShape(0.5f));
    }
    void TearDown() override
    {
        // Detaching drops the sets while the nodes their bodies are linked to still exist. The
        // tree may go only after that, and the host last, since a set may still ask it something.
        physAttachBodySet(m_instance, nullptr);
        physAttachBodySet(m_other, nullptr);
        m3dOBJECT::DeleteTree(m_tpl->root);
        physSetBodySetHost(nullptr);
        osSetThreadIndex(-1);
    }
    // root, with "far" at (5, 0, 0), "near" at (0.5, 0, 0) and "side" at
    // (1, 0, 0) below it.
    static m3dOBJECT* Tree()
    {
        auto* root = new m3dOBJECT();
        root->SetName("root");
        const struct {
            const char* name;
            float x;
        } children[] = {{"far", 5.0f}, {"near", 0.5f}, {"side", 1.0f}};
        for (const auto& c : children) {
            auto* node = new m3dOBJECT();
            node->SetName(c.name);
            // The offset is relative to the root. The root stays at the instance's origin, so a
            // child's place in the world is the instance's position plus this x.
            node->AllocLocalMatrix().SetTranslation(c.x, 0.0f, 0.0f);
            root->AddChild(node);
        }
        // Numbering comes last because it covers the finished tree; a child added later would have
        // no index of its own.
        m3dOBJECT::Renumber(root, 0);
        return root;
    }
    physBODY_SET* Make(objINSTANCE* instance, const physRB_PARAMS& params)
    {
        // Attaching hands the set to the instance. Tests that loop call this again for the same
        // instance, so a set or body pointer from one case must not be used in the next.
        auto* set = new physBODY_SET(instance, params);
        physAttachBodySet(instance, set);
        return set;
    }
    physBODY_SET* Make(const physRB_PARAMS& params) { return Make(m_instance, params); }
    // A dynamic sphere of 20 kg at `at` in the world, owned by the set and
    // bound to the instance's node of that name.
    physRIGID_OBJECT* Body(physBODY_SET* set, const m3dV& at, const char* node, float mass = 20.0f)
    {
        physBODY_DESC desc;
        desc.mass = mass;
        desc.transform.SetTranslation(at.x, at.y, at.z);
        physRIGID_OBJECT* body = m_system.CreateRigidBody(&desc, m_shape.get(), set->GetInstance());
        m_system.AddToWorld(body);
        // The node is looked up in the set's own instance, so the same name gives a body of each
        // set its own part.
        body->GetLink().SetNode(0, set->GetInstance()->FindObject(node));
        set->Add(body);
        return body;
    }
    static m3dV Position(physRIGID_OBJECT* b)
    {
        // Read straight from the Bullet body, so the result does not depend on a mirror or a time
        // in between.
        const btVector3& p = b->GetKitBody()->getWorldTransform().getOrigin();
        return m3dV{float(p.x()), float(p.y()), float(p.z())};
    }
    static void Place(physRIGID_OBJECT* b, const m3dV& at)
    {
        m3dMATR m;
        m.SetTranslation(at.x, at.y, at.z);
        b->SetTransform(m);
    }
    static m3dV InstancePosition(objINSTANCE* instance)
    {
        m3dV p;
        instance->GetPos(p);
        return p;
    }
    static m3dV NodePosition(objINSTANCE* instance, const char* name)
    {
        m3dMATR m;
        instance->FindObject(name)->GetWorldMatrix(instance, &m);
        return m3dV{m.m[3][0], m.m[3][1], m.m[3][2]};
    }

    FOLLOW_HOST m_host;
    physSYSTEM_HK m_system;
    objSCENE m_scene;
    objTEMPLATE* m_tpl = nullptr;
    objINSTANCE* m_instance = nullptr;
    objINSTANCE* m_other = nullptr;
    std::unique_ptr<physSHAPE> m_shape;
};

TEST_F(PhysBodySetFollow, TheSetGoesAnimatedWhileItsOwnerFollowsAnimation)
{
    // Both passes follow the same path and differ only in what is left when the owner stops
    // following.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keepAnimModeOnEndFollow" : "back to physics");
        physRB_PARAMS params;
        params.Set(physRB_KEEP_ANIM_MODE_ON_END_FOLLOW, keep);
        physBODY_SET* set = Make(params);
        physRIGID_OBJECT* body = Body(set, m3dV{0.0f, 0.0f, 0.0f}, "root");
        // Held while the set is updated and changed, and released at the end of each round, before
        // the next one replaces the set.
        physMEQ_LOCK lock;
        m_host.follows = true;
        // State 1 is the animated set and 0 the physical one. The switch happens in the update,
        // not when the host's answer changes.
        set->Update(0.0f);
        EXPECT_EQ(set->GetState(), 1);
        EXPECT_TRUE(body->IsAnimDriven());
        EXPECT_NE(set->GetRuntimeFlags() & physSET_FOLLOWING, 0u);
        // Nothing changes while the owner keeps following.
        set->Update(0.0f);
        EXPECT_EQ(set->GetState(), 1);

        m_host.follows = false;
        set->Update(0.0f);
        // The mark for following goes in both cases. With the parameter on, the set stays in state
        // 1 all the same, so the state alone does not tell whether the owner is still following.
        EXPECT_EQ(set->GetRuntimeFlags() & physSET_FOLLOWING, 0u);
        EXPECT_EQ(set->GetState(), keep ? 1 : 0);
        EXPECT_EQ(body->IsAnimDriven(), keep);
    }
}

TEST_F(PhysBodySetFollow, AnimatedBodiesGoAfterTheirParts)
{
    const struct {
        const char* what;
        const char* part;
        bool hard;
        // The near part is only 0.5 away and its body gets a velocity, so without a world step it
        // is still at 0. The far part at 5 is beyond what is driven, and its body is moved at
        // once.
        float placedX;   // where the body is right after the pass
    } cases[] = {
        {"a part far away: put there", "far", false, 5.0f},
        {"a part near: driven over the next step", "near", false, 0.0f},
        {"a part near with useHardFollow: put there", "near", true, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        physRB_PARAMS params;
        // Set in the third case only, where it turns the drive over 0.5 into an immediate
        // placement.
        params.Set(physRB_NO_COLL_IF_BOTH_CONSTRAINED, c.hard);
        physBODY_SET* set = Make(params);
        physRIGID_OBJECT* body = Body(set, m3dV{0.0f, 0.0f, 0.0f}, c.part);
        physMEQ_LOCK lock;
        // Animated from the start: the instance does not follow the body.
        set->MakeAnimated();
        // Without a physical move asked for, a body at rest stays.
        set->Update(0.0f);
        EXPECT_NEAR(Position(body).x, 0.0f, 1e-5f);
        // The flag marks a body that is settled, and such a body is passed over until a physical
        // move is asked for.
        EXPECT_NE(body->GetFlags() & physBODY_CONSTRUCTED, 0u);

        // The request holds for one pass: the update clears the flag again, so each new move has
        // to set it anew.
        set->SetRuntimeFlags(set->GetRuntimeFlags() | physSET_PHYSICAL_MOVE);
        set->Update(0.0f);
        EXPECT_EQ(set->GetRuntimeFlags() & physSET_PHYSICAL_MOVE, 0u);
        ASSERT_NE(body->GetTargetTransform(), nullptr);
        // The target is the part's place in every case, whether the body was put there or is only
        // driven towards it. The first letter tells "far" at 5 from "near" at 0.5.
        EXPECT_NEAR(body->GetTargetTransform()->m[3][0], c.part[0] == 'f' ? 5.0f : 0.5f, 1e-5f);
        EXPECT_NEAR(Position(body).x, c.placedX, 1e-5f);
        EXPECT_EQ(body->GetFlags() & physBODY_CONSTRUCTED, 0u);
        EXPECT_NE(body->GetFlags() & physBODY_MOVED_BY_SET, 0u);
        // A body that got there settles: flag 0x100 again, and then it is
        // left alone.
        set->Update(0.0f);
        // The two bodies that were placed are at their parts and settle. The driven one has not
        // moved, since no world step ran, so its flag stays clear. That is why a placedX other
        // than 0 stands for having arrived.
        EXPECT_EQ((body->GetFlags() & physBODY_CONSTRUCTED) != 0, c.placedX != 0.0f);
    }
}

TEST_F(PhysBodySetFollow, ABodyWithAFollowValueIsLeftToItsTarget)
{
    physBODY_SET* set = Make(physRB_PARAMS{});
    physRIGID_OBJECT* body = Body(set, m3dV{0.0f, 0.0f, 0.0f}, "far");
    physMEQ_LOCK lock;
    // The second call names a node the instance does not have and must pass without effect. The
    // value 4 would show up in the link if it had reached the body by mistake.
    physCmdPartFollow(set, "far", 3);
    physCmdPartFollow(set, "no_such_node", 4);
    EXPECT_EQ(body->GetLink().followTarget, 3);
    EXPECT_TRUE(physTestBits(body->GetLink().flags, physLINK_HIT_BY_ACTOR));
    set->MakeAnimated();
    set->SetRuntimeFlags(set->GetRuntimeFlags() | physSET_PHYSICAL_MOVE);
    // The setup is that of the far case above, where the body lands at 5. Here the follow value
    // keeps the pass away from it, so it neither moves nor gets a target transform.
    set->Update(0.0f);
    EXPECT_NEAR(Position(body).x, 0.0f, 1e-5f);
    EXPECT_EQ(body->GetTargetTransform(), nullptr);
}

// A target that stands at x = `x` while `alive`.
class X_TARGET : public physBODY_TARGET {
public:
    // The flag is read through the pointer at every call, so a test can end the target after
    // handing it to the set. The flag has to live as long as the target is asked.
    X_TARGET(float x, const bool* alive) : m_x(x), m_alive(alive) {}
    bool GetMatrix(m3dMATR& out) override
    {
        // The result false means that there is no matrix now, and the output is left untouched.
        if (!*m_alive)
            return false;
        out.SetTranslation(m_x, 0.0f, 0.0f);
        return true;
    }

private:
    float m_x;
    const bool* m_alive;
};

TEST_F(PhysBodySetFollow, BodiesWithATargetTakeItsMatrixWhileTheSetFollowsTargets)
{
    physBODY_SET* set = Make(physRB_PARAMS{});
    physRIGID_OBJECT* body = Body(set, m3dV{0.0f, 0.0f, 0.0f}, "far");
    // This body has no target, so it shows that targets affect their own body and not the whole
    // set.
    physRIGID_OBJECT* other = Body(set, m3dV{0.0f, 0.0f, 3.0f}, "root");
    physMEQ_LOCK lock;
    bool alive = true;
    // Only the set's own bodies take one; a second replaces the first.
    physBODY_SET* foreign = Make(m_other, physRB_PARAMS{});
    physRIGID_OBJECT* stranger = Body(foreign, m3dV{0.0f, 0.0f, 0.0f}, "root");
    // A body of another set and a null body are both turned away. The target passed in is not
    // kept, which the count of 0 confirms.
    set->SetTarget(stranger, std::make_unique<X_TARGET>(1.0f, &alive));
    set->SetTarget(nullptr, std::make_unique<X_TARGET>(1.0f, &alive));
    EXPECT_EQ(set->CountTargets(), 0);
    set->SetTarget(body, std::make_unique<X_TARGET>(2.0f, &alive));
    // There is one target per body. The position checked below is 7, from this second target, and
    // not 2 from the first.
    set->SetTarget(body, std::make_unique<X_TARGET>(7.0f, &alive));
    EXPECT_EQ(set->CountTargets(), 1);

    // Not followed without runtime flag 0x40000.
    set->Update(0.0f);
    EXPECT_NEAR(Position(body).x, 0.0f, 1e-5f);
    set->SetRuntimeFlags(set->GetRuntimeFlags() | physSET_FOLLOWS_TARGETS);
    set->Update(0.0f);
    // The body is bound to "far" at 5 but goes to 7, so it was the target's matrix that placed it
    // and not its part.
    EXPECT_NEAR(Position(body).x, 7.0f, 1e-5f);
    EXPECT_NEAR(Position(other).x, 0.0f, 1e-5f);

    // An animated set's follow pass leaves it to its target; a target that
    // is gone leaves the body where it is.
    Place(body, m3dV{0.0f, 0.0f, 0.0f});
    // From here GetMatrix returns false while the set still holds the target. The body must not
    // fall back to its part: it would then be put at 5.
    alive = false;
    set->MakeAnimated();
    set->SetRuntimeFlags(set->GetRuntimeFlags() | physSET_PHYSICAL_MOVE);
    set->Update(0.0f);
    EXPECT_NEAR(Position(body).x, 0.0f, 1e-5f);
    EXPECT_EQ(body->GetTargetTransform(), nullptr);
    // The other body got a target transform, which proves that the follow pass did run and left
    // out just the body with a target.
    EXPECT_NE(other->GetTargetTransform(), nullptr);

    // Null takes it away; a body that leaves the set loses its target.
    set->SetTarget(body, nullptr);
    EXPECT_EQ(set->CountTargets(), 0);
    set->SetTarget(other, std::make_unique<X_TARGET>(2.0f, &alive));
    ASSERT_EQ(set->CountTargets(), 1);
    // Bodies are numbered in the order they were added, so 1 is the second one, the body that just
    // received the target.
    set->Remove(1);
    EXPECT_EQ(set->CountTargets(), 0);
}

TEST_F(PhysBodySetFollow, MotionAppliedAgainWithAutoAnimSwitch)
{
    for (const bool autoSwitch : {false, true}) {
        SCOPED_TRACE(autoSwitch ? "autoAnimSwitch" : "without autoAnimSwitch");
        physRB_PARAMS params;
        params.Set(physRB_AUTO_ANIM_SWITCH, autoSwitch);
        physBODY_SET* set = Make(params);
        physRIGID_OBJECT* fixed = Body(set, m3dV{0.0f, 0.0f, 0.0f}, "root");
        physRIGID_OBJECT* refusing = Body(set, m3dV{3.0f, 0.0f, 0.0f}, "far");
        physRIGID_OBJECT* animated = Body(set, m3dV{-3.0f, 0.0f, 0.0f}, "side");
        physMEQ_LOCK lock;
        // The three bodies stand for the three outcomes: one that may become dynamic again, one
        // that is held back by flag 0x800, and one that was animation-driven on its own account.
        fixed->MakeFixedForFreeze();
        refusing->MakeFixedForFreeze();
        refusing->SetFlagBits(0x800);
        animated->MakeAnimDriven();
        set->MakeAnimated();
        // The request is used up by the next update in both cases. Only with the parameter on does
        // it also take the set from state 1 to 0 and free the first body.
        set->SetRuntimeFlags(set->GetRuntimeFlags() | physSET_MOTION_AGAIN);
        set->Update(0.0f);
        EXPECT_EQ(set->GetRuntimeFlags() & physSET_MOTION_AGAIN, 0u);
        EXPECT_EQ(set->GetState(), autoSwitch ? 0 : 1);
        EXPECT_EQ(fixed->IsFixed(), !autoSwitch);
        // Neither of these depends on the parameter: the flagged body stays fixed and the animated
        // one stays animated, even when the set goes back to physics.
        EXPECT_TRUE(refusing->IsFixed());
        EXPECT_TRUE(animated->IsAnimDriven());
    }
}

TEST_F(PhysBodySetFollow, MakeDynamicFromFreesTheBodyAndThoseJoinedToIt)
{
    physBODY_SET* set = Make(physRB_PARAMS{});
    physRIGID_OBJECT* a = Body(set, m3dV{0.0f, 0.0f, 0.0f}, "root");
    physRIGID_OBJECT* b = Body(set, m3dV{1.0f, 0.0f, 0.0f}, "side");
    physRIGID_OBJECT* alone = Body(set, m3dV{5.0f, 0.0f, 0.0f}, "far");
    physCONSTRAINT_DESC desc;
    desc.kind = physCONSTRAINT_BALL;
    // The pivot lies halfway between the bodies at 0 and 1. The third body at 5 gets no joint, so
    // nothing leads to it.
    desc.pivot = m3dV{0.5f, 0.0f, 0.0f};
    physRIGID_OBJECT* pair[2] = {a, b};
    std::unique_ptr<physCONSTRAINT> joint(m_system.CreateConstraint(&desc, pair, nullptr));
    ASSERT_NE(joint, nullptr);
    {
        physMEQ_LOCK lock;
        set->MakeAnimated();
        // Without a body to start from, nothing is freed.
        set->MakeDynamicFrom(nullptr);
        EXPECT_TRUE(a->IsAnimDriven());

        // Started at the second body, the change reaches the first through the joint, so the order
        // of the pair does not matter. The set stays in state 1 as long as one body is still
        // animation-driven.
        set->MakeDynamicFrom(b);
        EXPECT_FALSE(a->IsAnimDriven());
        EXPECT_FALSE(b->IsAnimDriven());
        EXPECT_TRUE(alone->IsAnimDriven());
        EXPECT_EQ(set->GetState(), 1);

        // The last animation-driven body, through the queued operation: the
        // set is physical again. A dead body does nothing.
        physCmdDynamicFrom(set, alone);
        EXPECT_FALSE(alone->IsAnimDriven());
        EXPECT_EQ(set->GetState(), 0);
    }
    // The system lets go of the joint first, outside the lock. The unique_ptr still owns the
    // object and deletes it at the end of the test.
    m_system.DestroyConstraint(joint.get());
}

TEST_F(PhysBodySetFollow, TheInstanceFollowsItsMainBody)
{
    const struct {
        const char* what;
        const char* node;
        bool animated;
        // The instance goes where its main body's node would lie on the body: for the root 4 - 0 =
        // 4, for "side" with its offset of 1, 4 - 1 = 3.
        float instanceX;
    } cases[] = {
        {"the root's body", "root", false, 4.0f},
        {"a child's body: the instance keeps the child's offset", "side", false, 3.0f},
        {"an animated set keeps its instance", "side", true, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m3dMATR start;
        start.SetIdentity();
        // The cases share one instance, and the first leaves it at 4. Without the reset the next
        // would start from there.
        m_instance->SetMatrix(start, 0);
        physBODY_SET* set = Make(physRB_PARAMS{});
        // This body is both the first and by far the heaviest, 50 kg against 1 kg, so it is
        // clearly the main one.
        physRIGID_OBJECT* main = Body(set, m3dV{1.0f, 0.0f, 0.0f}, c.node, 50.0f);
        physRIGID_OBJECT* light = Body(set, m3dV{0.0f, 0.0f, 2.0f}, "far", 1.0f);
        physMEQ_LOCK lock;
        // In the two "side" cases the body starts at 1, exactly at its node, so this pass gives
        // the instance no reason to leave 0. The animated case can then be checked against 0.
        set->Update(0.0f);
        if (c.animated)
            set->MakeAnimated();
        Place(main, m3dV{4.0f, 0.0f, 0.0f});
        Place(light, m3dV{4.0f, 0.0f, 1.0f});
        // Moving the bodies directly does not tell the set. The flag makes the next update bring
        // the instance and the nodes in line with them.
        set->SetRuntimeFlags(set->GetRuntimeFlags() | physSET_BODIES_CHANGED);
        set->Update(0.0f);
        EXPECT_EQ(set->GetMainBody(), main);
        EXPECT_NEAR(InstancePosition(m_instance).x, c.instanceX, 1e-5f);
        if (!c.animated) {
            // Every body's node is at its body after the instance moved.
            EXPECT_NEAR(NodePosition(m_instance, c.node).x, 4.0f, 1e-5f);
            // The light body was placed at z = 1. Had its node merely been carried along with the
            // instance, which moves in x only, it would still be at z = 0.
            EXPECT_NEAR(NodePosition(m_instance, "far").z, 1.0f, 1e-5f);
        }
    }
}

TEST_F(PhysBodySetFollow, BodiesThatCameToRestEndTheChangedMark)
{
    const struct {
        const char* what;
        bool asleep;
        bool bodyAwake;
        bool changedAfter;
    } cases[] = {
        {"asleep, no body awake: cleared", true, false, false},
        {"a body still awake: kept", true, true, true},
        {"the set not asleep: kept", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        physBODY_SET* set = Make(physRB_PARAMS{});
        physRIGID_OBJECT* body = Body(set, m3dV{0.0f, 0.0f, 0.0f}, "root");
        physMEQ_LOCK lock;
        // The first update runs before the flags are prepared, so that whatever a new set does at
        // its start cannot disturb them.
        set->Update(0.0f);
        if (c.bodyAwake)
            body->SetFlagBits(physBODY_AWAKE);
        else
            body->ClearFlagBits(physBODY_AWAKE);
        // The mark goes only when both conditions hold: the set is marked asleep and none of its
        // bodies is awake. Each of the other two cases breaks one of them.
        set->SetRuntimeFlags(set->GetRuntimeFlags() | physSET_BODIES_CHANGED | (c.asleep ? physSET_ASLEEP : 0u));
        set->Update(0.0f);
        EXPECT_EQ((set->GetRuntimeFlags() & physSET_BODIES_CHANGED) != 0, c.changedAfter);
    }
}

TEST_F(PhysBodySetFollow, WatchedPartsStayWhileTheyOverlapAndHaveABody)
{
    for (const bool personal : {false, true}) {
        SCOPED_TRACE(personal ? "watchOBBPersonalLogic" : "the instance's box");
        physRB_PARAMS params;
        // The parameter changes which box is used for the overlap. The outcome has to be the same
        // here with either.
        params.Set(physRB_WATCH_OBB_PERSONAL_LOGIC, personal);
        physBODY_SET* set = Make(params);
        physRIGID_OBJECT* body = Body(set, m3dV{0.5f, 0.0f, 0.0f}, "near");
        physMEQ_LOCK lock;
        m3dOBJECT* near = m_instance->FindObject("near");
        set->AddWatchedPart(near);
        set->AddWatchedPart(near);
        set->AddWatchedPart(m_instance->FindObject("far"));   // no body answers for it
        set->AddWatchedPart(m_other->FindObject("near"));     // another instance's
        set->AddWatchedPart(nullptr);
        // Counted are "near", once in spite of the second call, and "far". A missing body is found
        // out in the update and not when a part is added, while a foreign or null part is refused
        // at once.
        EXPECT_EQ(set->CountWatchedParts(), 2);
        set->Update(0.0f);
        ASSERT_EQ(set->CountWatchedParts(), 1);
        EXPECT_EQ(set->GetWatchedPart(0), near);
        // An index past the end gives null.
        EXPECT_EQ(set->GetWatchedPart(1), nullptr);

        // Animated, the part stays where it is while its body goes far
        // away: it is dropped.
        set->MakeAnimated();
        Place(body, m3dV{50.0f, 0.0f, 0.0f});
        // The boxes have to be worked out again after the move, and this flag asks for it.
        set->SetRuntimeFlags(set->GetRuntimeFlags() | physSET_BOUNDS_DIRTY);
        set->Update(0.0f);
        EXPECT_EQ(set->CountWatchedParts(), 0);
    }
}

// A watched part is held by its node index: once the instance no longer
// has the part, the set neither reaches it nor keeps it.
TEST_F(PhysBodySetFollow, AWatchedPartTheInstanceLostIsDropped)
{
    physBODY_SET* set = Make(physRB_PARAMS{});
    // The root's body also answers for the nodes below it, so "side" has a body. What drops it
    // later is the lost node and not a missing body.
    Body(set, m3dV{0.0f, 0.0f, 0.0f}, "root");
    physMEQ_LOCK lock;
    m3dOBJECT* side = m_instance->FindObject("side");
    set->AddWatchedPart(side);
    ASSERT_EQ(set->CountWatchedParts(), 1);
    m_instance->RemoveObject(side);
    // The entry is still counted until the next update, but asking for it already gives null. Code
    // that goes through the watched parts therefore has to check each result.
    EXPECT_EQ(set->GetWatchedPart(0), nullptr);
    set->AddWatchedPart(side);   // no longer in the node table
    EXPECT_EQ(set->CountWatchedParts(), 1);
    set->Update(0.0f);
    EXPECT_EQ(set->CountWatchedParts(), 0);
}

TEST_F(PhysBodySetFollow, AnActorWindowFreesAnExcludedBody)
{
    physBODY_SET* set = Make(physRB_PARAMS{});
    physRIGID_OBJECT* excluded = Body(set, m3dV{0.0f, 0.0f, 0.0f}, "root");
    // Both bits are set because the window has to clear both, which the check at the end tests
    // together.
    physSetBits(excluded->GetLink().flags, physLINK_EXCLUDED | physLINK_HELD);
    {
        // Queued for the set, and dropped with it when the set goes first.
        physBODY_SET* gone = Make(m_other, physRB_PARAMS{});
        physRIGID_OBJECT* dropped = Body(gone, m3dV{3.0f, 0.0f, 0.0f}, "root");
        physSetBits(dropped->GetLink().flags, physLINK_EXCLUDED);
        gone->OpenActorWindow(dropped);
        physAttachBodySet(m_other, nullptr);
        // The operation is still in the queue while its set and body are gone. The pass has to
        // skip it without reaching for either.
        m_system.GetOperations().PostStepPass();
    }
    // Opening the window only queues the work. The body stays excluded until the pass after the
    // step runs, and code that needs it free has to wait for that.
    set->OpenActorWindow(excluded);
    EXPECT_TRUE(physTestBits(excluded->GetLink().flags, physLINK_EXCLUDED));
    m_system.GetOperations().PostStepPass();
    EXPECT_FALSE(physTestBits(excluded->GetLink().flags, physLINK_EXCLUDED | physLINK_HELD));
    // A body that takes part again has to be awake, or it would hang where it was until something
    // touched it.
    EXPECT_TRUE(excluded->GetKitBody()->isActive());
}

TEST_F(PhysBodySetFollow, PartRemoveReleasesAPlainBody)
{
    physBODY_SET* set = Make(physRB_PARAMS{});
    physRIGID_OBJECT* body = Body(set, m3dV{0.0f, 0.0f, 0.0f}, "root");
    physMEQ_LOCK lock;
    // An unknown name must not fall back to some other body of the set.
    physCmdPartRemove(set, "no_such_node");
    EXPECT_EQ(body->GetFlags() & physBODY_RELEASED, 0u);
    // A node below the body's answers for it.
    physCmdPartRemove(set, "side");
    EXPECT_NE(body->GetFlags() & physBODY_RELEASED, 0u);
}

TEST_F(PhysBodySetFollow, PartRemoveBreaksABreakableBodyThatCanStillBreak)
{
    // The asset's crate of three leaves, its body "rb_crate" bound to the
    // node "crate", each leaf to a node "piece_i".
    std::vector<uint8_t> bytes;
    physWriteAsset(phystest::CrateAsset(3), bytes);
    objTEMPLATE* tpl = m_scene.AllocTemplate();
    // The template is filled from the written bytes, so the crate takes the same way as one loaded
    // from an asset.
    phystest::FillCrateTemplate(*tpl, 3, bytes);
    objINSTANCE* instance = m_scene.CreateInstance(tpl, nullptr);
    instance->SetTemplateName("follow_crate.tpl");
    physDESTRUCTIBLE* crate = m_system.CreateBreakableFrom(instance, physBREAKABLE_DESC());
    ASSERT_NE(crate, nullptr);
    physBODY* whole = crate->FindBodyByName("crate");
    ASSERT_NE(whole, nullptr);
    // This is the condition that makes the removal below break the body instead of releasing it as
    // in the test before.
    ASSERT_TRUE(whole->IsBreakableHeld());
    {
        // The inner block ends the lock before the step, which does the breaking.
        physMEQ_LOCK lock;
        physCmdPartRemove(crate, "crate");
    }
    // Not released: broken into its leaves at the next step.
    EXPECT_EQ(whole->GetFlags() & physBODY_RELEASED, 0u);
    // The command only marks the break. Until the step the crate is one whole piece, and
    // afterwards it is its three leaves.
    EXPECT_EQ(crate->CountPieces(), 1);
    m_system.Step(physNOMINAL_SUBSTEP);
    EXPECT_EQ(crate->CountPieces(), 3);
    // This instance and its tree are not the fixture's, so the test clears them itself, in the
    // same order: the set first, then the nodes.
    physAttachBodySet(instance, nullptr);
    m3dOBJECT::DeleteTree(tpl->root);
}

TEST_F(PhysBodySetFollow, ATeleportTakesTheBodiesAlong)
{
    physBODY_SET* set = Make(physRB_PARAMS{});
    physRIGID_OBJECT* body = Body(set, m3dV{1.0f, 0.0f, 0.0f}, "side");
    physMEQ_LOCK lock;
    m3dMATR to;
    to.SetTranslation(0.0f, 10.0f, 0.0f);
    // The instance moves from 0 to y = 10, and the body keeps its offset of 1 from it, which gives
    // (1, 10, 0).
    ASSERT_TRUE(physTeleport(m_instance, to));
    EXPECT_NEAR(Position(body).x, 1.0f, 1e-5f);
    EXPECT_NEAR(Position(body).y, 10.0f, 1e-5f);
    // The instance following its main body stays where it was put.
    set->SetRuntimeFlags(set->GetRuntimeFlags() | physSET_BODIES_CHANGED);
    // This pass puts the instance where its main body says: 1 - 1 = 0 in x and 10 in y. Had the
    // body stayed behind at y = 0, it would pull the instance back and undo the teleport.
    set->Update(0.0f);
    EXPECT_NEAR(InstancePosition(m_instance).y, 10.0f, 1e-5f);
    EXPECT_NEAR(InstancePosition(m_instance).x, 0.0f, 1e-5f);
}

}   // namespace

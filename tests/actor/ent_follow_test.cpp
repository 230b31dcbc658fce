// Entity follow links: follower lists, follow depth and update order,
// re-prioritising, the end of a followed entity, offsets and refused cycles.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/actor/ent_follow.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

using entity_test::EntityTest;

// An entity that counts the times it was told that its target ended.
struct FOLLOWER : entENTITY {
    void OnFollowTerm() override
    {
        ++told;
        entENTITY::OnFollowTerm();
    }
    int told = 0;
};

m3dMATR Translation(float x, float y, float z)
{
    m3dMATR m;
    m.SetTranslation(x, y, z);
    return m;
}

m3dV Position(objINSTANCE* instance)
{
    m3dMATR m;
    instance->GetMatrix(m);
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

void ExpectAt(objINSTANCE* instance, float x, float y, float z)
{
    const m3dV p = Position(instance);
    EXPECT_NEAR(p.x, x, 1e-4f);
    EXPECT_NEAR(p.y, y, 1e-4f);
    EXPECT_NEAR(p.z, z, 1e-4f);
}

class FollowTest : public EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        StartLevel();
    }
    void TearDown() override
    {
        EntityTest::TearDown();
        for (m3dOBJECT* tree : m_trees)
            m3dOBJECT::DeleteTree(tree);
    }

    // A started counting entity on a new instance at (x, 0, 0).
    FOLLOWER* Start(const char* name, float x = 0.0f)
    {
        auto* entity = new FOLLOWER();
        entity->SetInstance(NewInstance(name));
        entity->SetName(dsSTRING(name));
        entity->GetInstance()->SetMatrix(Translation(x, 0.0f, 0.0f));
        EXPECT_TRUE(iaMANAGER::Get().StartObject(entity, 0)) << name;
        return entity;
    }

    // A started entity whose instance has a root named as the instance and
    // a node "hand" one unit above it.
    FOLLOWER* StartWithHand(const char* name)
    {
        m3dOBJECT* root = new m3dOBJECT();
        root->SetName(name);
        m3dOBJECT* hand = new m3dOBJECT();
        hand->SetName("hand");
        hand->AllocLocalMatrix().SetTranslation(0.0f, 1.0f, 0.0f);
        root->AddChild(hand);
        m3dOBJECT::Renumber(root, 0);
        m_trees.push_back(root);
        objTEMPLATE* tpl = m_scene->AllocTemplate();
        tpl->SetName(name);
        tpl->root = root;
        objINSTANCE* instance = m_scene->CreateInstance(tpl, nullptr);
        instance->SetName(name);
        instance->Show();
        auto* entity = new FOLLOWER();
        entity->SetInstance(instance);
        entity->SetName(dsSTRING(name));
        EXPECT_TRUE(iaMANAGER::Get().StartObject(entity, 0)) << name;
        return entity;
    }

    // The entities in update order among those given.
    static std::string UpdateOrder(const std::vector<entENTITY*>& entities)
    {
        std::string order;
        iaPOSITION at;
        for (iaMANAGER::Get().First(at); at.object; iaMANAGER::Get().Next(at))
            for (entENTITY* e : entities)
                if (at.object == e)
                    order += e->GetName().CStr();
        return order;
    }

    std::vector<m3dOBJECT*> m_trees;
};

TEST_F(FollowTest, DepthOrdersFollowersAfterWhatTheyFollow)
{
    // Placed C, B, A: equal keys would update A first.
    FOLLOWER* c = Start("C");
    FOLLOWER* b = Start("B");
    FOLLOWER* a = Start("A");
    RunFrame();
    EXPECT_EQ(UpdateOrder({a, b, c}), "ABC");

    a->GetFollowLink().FollowEntity(b, nullptr, false);
    b->GetFollowLink().FollowEntity(c, nullptr, false);
    EXPECT_EQ(a->GetSubPriority(), 2);
    EXPECT_EQ(b->GetSubPriority(), 1);
    EXPECT_EQ(c->GetSubPriority(), 0);
    RunFrame();
    EXPECT_EQ(UpdateOrder({a, b, c}), "CBA");
    EXPECT_EQ(a->GetSortKey(), iaSortKey(entUPDATE_PRIORITY, 2));
    EXPECT_NE(std::string(a->Dump().CStr()).find("Follow: B\r\n"), std::string::npos);
}

TEST_F(FollowTest, StaticPropIsUpdatedOnceItFollows)
{
    FOLLOWER* target = Start("T", 5.0f);
    FOLLOWER* prop = Start("P", 8.0f);
    prop->SetFlags(0xC00);
    RunFrame();

    prop->GetFollowLink().FollowEntity(target, nullptr, true);
    EXPECT_EQ(prop->GetFlags() & 0xC00, 0u);
    for (int frame = 1; frame <= 3; ++frame) {
        target->GetInstance()->SetMatrix(Translation(5.0f + frame, 0.0f, 0.0f));
        RunFrame();
        ExpectAt(prop->GetInstance(), 8.0f + frame, 0.0f, 0.0f);
    }
}

TEST_F(FollowTest, FollowerListsAndReprioritising)
{
    FOLLOWER* c = Start("C");
    FOLLOWER* b = Start("B");
    FOLLOWER* a1 = Start("A1");
    FOLLOWER* a2 = Start("A2");
    FOLLOWER* leaf = Start("L");
    b->GetFollowLink().FollowEntity(c, nullptr, false);
    a1->GetFollowLink().FollowEntity(b, nullptr, false);
    a2->GetFollowLink().FollowEntity(b, nullptr, false);
    leaf->GetFollowLink().FollowEntity(a1, nullptr, false);
    // Newest first.
    const entFOLLOW_LINK& list = b->GetFollowLink();
    EXPECT_EQ(list.GetFirstFollower(), a2);
    EXPECT_EQ(a2->GetFollowLink().GetNextFollower(), a1);
    EXPECT_EQ(a1->GetFollowLink().GetPrevFollower(), a2);
    EXPECT_EQ(a1->GetFollowLink().GetNextFollower(), nullptr);
    EXPECT_EQ(c->GetFollowLink().GetFirstFollower(), b);
    RunFrame();
    EXPECT_EQ(a1->GetSortKey(), iaSortKey(entUPDATE_PRIORITY, 2));
    EXPECT_EQ(leaf->GetSortKey(), iaSortKey(entUPDATE_PRIORITY, 3));

    // B stops following: its followers and theirs move up one step.
    b->GetFollowLink().Clear();
    EXPECT_EQ(c->GetFollowLink().GetFirstFollower(), nullptr);
    RunFrame();
    EXPECT_EQ(b->GetSortKey(), iaSortKey(entUPDATE_PRIORITY, 0));
    EXPECT_EQ(a1->GetSortKey(), iaSortKey(entUPDATE_PRIORITY, 1));
    EXPECT_EQ(a2->GetSortKey(), iaSortKey(entUPDATE_PRIORITY, 1));
    EXPECT_EQ(leaf->GetSortKey(), iaSortKey(entUPDATE_PRIORITY, 2));

    // A1 leaves the middle of nothing and the head of B's list stays A2.
    a1->GetFollowLink().Clear();
    EXPECT_EQ(list.GetFirstFollower(), a2);
    EXPECT_EQ(a2->GetFollowLink().GetNextFollower(), nullptr);
    a2->GetFollowLink().Clear();
    EXPECT_EQ(list.GetFirstFollower(), nullptr);
}

TEST_F(FollowTest, EndOfTargetReleasesFollowersWhereTheyAre)
{
    FOLLOWER* b = Start("B", 1.0f);
    FOLLOWER* a1 = Start("A1", 3.0f);
    FOLLOWER* a2 = Start("A2", 4.0f);
    a1->GetFollowLink().FollowEntity(b, nullptr, true);
    a2->GetFollowLink().FollowEntity(b, nullptr, true);
    b->GetInstance()->SetMatrix(Translation(2.0f, 0.0f, 0.0f));
    RunFrame();
    ExpectAt(a1->GetInstance(), 4.0f, 0.0f, 0.0f);
    ExpectAt(a2->GetInstance(), 5.0f, 0.0f, 0.0f);

    // B's instance moves once more, then B ends before the followers are
    // refreshed: they stay at their last placement.
    b->GetInstance()->SetMatrix(Translation(7.0f, 0.0f, 0.0f));
    iaMANAGER::Get().RemoveObject(b, nullptr);
    for (FOLLOWER* f : {a1, a2}) {
        EXPECT_FALSE(f->GetFollowLink().IsSet());
        EXPECT_EQ(f->GetFollowLink().GetLinkedEntity(), nullptr);
        EXPECT_EQ(f->told, 1);
        EXPECT_EQ(f->GetSubPriority(), 0);
    }
    RunFrame();
    RunFrame();
    ExpectAt(a1->GetInstance(), 4.0f, 0.0f, 0.0f);
    ExpectAt(a2->GetInstance(), 5.0f, 0.0f, 0.0f);
    EXPECT_EQ(a1->told, 1);
}

TEST_F(FollowTest, SetFollowTwiceKeepsAttachmentAndOffset)
{
    FOLLOWER* target = StartWithHand("T");
    FOLLOWER* other = Start("O");
    FOLLOWER* f = Start("F", 3.0f);
    entFOLLOW_LINK& link = f->GetFollowLink();

    link.FollowPath("T/hand", false);
    ASSERT_EQ(link.GetAttach().GetKind(), objATTACH::KIND_OBJECT);
    EXPECT_EQ(link.GetFollowedEntity(), target);
    m3dMATR world = Translation(3.0f, 0.0f, 0.0f);
    link.SetOffsetFromMatrix(world);
    const m3dMATR* offset = link.GetAttach().GetExtraMatrix();
    ASSERT_NE(offset, nullptr);
    const m3dMATR kept = *offset;

    // clang-format off
    const struct { const char* track; bool positionOnly; } same[] = {
        {"T/hand", false}, {"T\\hand", false}, {"T/hand", true},
    };
    // clang-format on
    for (const auto& c : same) {
        link.FollowPath(c.track, c.positionOnly);
        EXPECT_EQ(link.GetAttach().GetKind(), objATTACH::KIND_OBJECT) << c.track;
        ASSERT_NE(link.GetAttach().GetExtraMatrix(), nullptr) << c.track;
        EXPECT_EQ(std::memcmp(link.GetAttach().GetExtraMatrix(), &kept, sizeof(kept)), 0) << c.track;
    }
    RunFrame();
    ExpectAt(f->GetInstance(), 3.0f, 0.0f, 0.0f);

    // Another target starts afresh; position-only gives the up-axis kinds.
    link.FollowPath("O", true);
    EXPECT_EQ(link.GetAttach().GetKind(), objATTACH::KIND_INSTANCE_UP);
    EXPECT_EQ(link.GetAttach().GetExtraMatrix(), nullptr);
    EXPECT_EQ(link.GetFollowedEntity(), other);
    EXPECT_EQ(target->GetFollowLink().GetFirstFollower(), nullptr);
    EXPECT_EQ(other->GetFollowLink().GetFirstFollower(), f);

    // A track naming nothing leaves the link clear.
    link.FollowPath("nowhere", false);
    EXPECT_FALSE(link.IsSet());
    EXPECT_EQ(other->GetFollowLink().GetFirstFollower(), nullptr);
}

TEST_F(FollowTest, KeepOffsetStaysAboveTheNode)
{
    FOLLOWER* target = StartWithHand("T");
    FOLLOWER* f = Start("F");
    // Two units above the hand (at 0, 1, 0).
    f->GetInstance()->SetMatrix(Translation(0.0f, 3.0f, 0.0f));
    m3dOBJECT* hand = target->GetInstance()->FindObject("hand");
    ASSERT_NE(hand, nullptr);
    EXPECT_TRUE(f->GetFollowLink().FollowEntity(target, hand, true));
    ExpectAt(f->GetInstance(), 0.0f, 3.0f, 0.0f);

    m3dMATR turned;
    turned.SetRotationZDeg(90.0f);
    turned.Translate(10.0f, 0.0f, -4.0f, 2);
    target->GetInstance()->SetMatrix(turned);
    RunFrame();
    // The hand's frame turned with the target: "above" is now its y axis.
    m3dMATR handWorld;
    hand->GetWorldMatrix(target->GetInstance(), &handWorld);
    const m3dV expected = {handWorld.m[3][0] + 2.0f * handWorld.m[1][0], handWorld.m[3][1] + 2.0f * handWorld.m[1][1],
                           handWorld.m[3][2] + 2.0f * handWorld.m[1][2]};
    ExpectAt(f->GetInstance(), expected.x, expected.y, expected.z);

    // Following the same node again with keep-offset takes the offset anew.
    f->GetFollowLink().FollowEntity(target, hand, true);
    RunFrame();
    ExpectAt(f->GetInstance(), expected.x, expected.y, expected.z);
}

TEST_F(FollowTest, FollowMatrixFollowsNoEntity)
{
    FOLLOWER* b = Start("B");
    FOLLOWER* a = Start("A");
    a->GetFollowLink().FollowEntity(b, nullptr, false);
    a->SetFlags(0xC00);
    a->GetFollowLink().FollowMatrix(Translation(0.0f, 0.0f, 6.0f));
    EXPECT_EQ(a->GetSubPriority(), 0);
    EXPECT_EQ(a->GetFollowLink().GetFollowedEntity(), nullptr);
    EXPECT_EQ(b->GetFollowLink().GetFirstFollower(), nullptr);
    EXPECT_EQ(a->GetFlags() & 0xC00, 0xC00u);
    EXPECT_TRUE(a->GetFollowLink().RefreshIfFollowing());
    ExpectAt(a->GetInstance(), 0.0f, 0.0f, 6.0f);
    // A null entity only clears.
    a->GetFollowLink().FollowEntity(nullptr, nullptr, false);
    EXPECT_FALSE(a->GetFollowLink().IsSet());
    EXPECT_FALSE(a->GetFollowLink().RefreshIfFollowing());
}

TEST_F(FollowTest, FollowThatClosesACycleIsRefused)
{
    FOLLOWER* a = Start("A");
    FOLLOWER* b = Start("B");
    FOLLOWER* c = Start("C");
    a->GetFollowLink().FollowEntity(b, nullptr, false);
    b->GetFollowLink().FollowEntity(c, nullptr, false);

    // Each would close a loop: C onto A (through B), B onto A, A onto itself.
    c->GetFollowLink().FollowEntity(a, nullptr, false);
    b->GetFollowLink().FollowEntityNode(a, "");
    a->GetFollowLink().FollowPath("A", false);
    EXPECT_FALSE(c->GetFollowLink().IsSet());
    EXPECT_FALSE(b->GetFollowLink().IsSet());
    EXPECT_FALSE(a->GetFollowLink().IsSet());
    EXPECT_EQ(a->GetFollowLink().GetFirstFollower(), nullptr);
    RunFrame();
    for (FOLLOWER* e : {a, b, c})
        EXPECT_EQ(e->GetSubPriority(), 0) << e->GetName().CStr();

    // A refused follow also ended the link held before (A's on B): the
    // same follows in the other direction are accepted now.
    c->GetFollowLink().FollowEntity(a, nullptr, false);
    b->GetFollowLink().FollowEntity(c, nullptr, false);
    EXPECT_EQ(b->GetSubPriority(), 2);
}

TEST_F(FollowTest, ConstraintActorIsFollowedFromLevelStart)
{
    Derive("hooked", "entity", "ANIM_PROP {\n constraintActor = \"T\"\n constraintObj = \"hand\"\n}");
    Derive("loose", "entity", "ANIM_PROP {\n constraintActor = \"nobody\"\n}");
    FOLLOWER* target = StartWithHand("T");
    // Started while the level runs: the level messages reach them at once.
    entENTITY* hooked = Make("hooked", "H");
    entENTITY* loose = Make("loose", "L");
    ASSERT_NE(hooked, nullptr);
    ASSERT_NE(loose, nullptr);
    hooked->GetInstance()->SetMatrix(Translation(0.0f, 4.0f, 0.0f));
    ASSERT_TRUE(iaMANAGER::Get().StartObject(hooked, 0));
    ASSERT_TRUE(iaMANAGER::Get().StartObject(loose, 0));

    // A node named: the offset of now is kept.
    EXPECT_EQ(hooked->GetFollowLink().GetFollowedEntity(), target);
    EXPECT_EQ(hooked->GetFollowLink().GetAttach().GetObject(), target->GetInstance()->FindObject("hand"));
    EXPECT_FALSE(loose->GetFollowLink().IsSet());
    target->GetInstance()->SetMatrix(Translation(3.0f, 0.0f, 0.0f));
    RunFrame();
    ExpectAt(hooked->GetInstance(), 3.0f, 4.0f, 0.0f);
}

}   // namespace

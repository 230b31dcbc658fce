// A character taking cover behind an entity's crate and leaving it: the
// crate's "ho_owner" property counts the characters in cover, and the body
// sphere's filter, refined by the movement target, refuses the crate's
// collision object and instance while in cover (the capsule leans against
// the edge) and meets them again once the character has left, while it
// keeps asking the body's own filter about everything else.
#include <gtest/gtest.h>

#include <memory>

#include "engine/actor/prop_container.h"
#include "engine/cover/ho_collision_refine.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_hideout_sys.h"
#include "engine/cover/ho_occupancy.h"
#include "engine/cover/ho_owner_prop.h"
#include "engine/cover/ho_point_interaction.h"
#include "engine/obj/m3d_object.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// The collision types of the objects below: the body filter meets kMet.
constexpr uint32_t kMet = 0x2;
constexpr uint32_t kOther = 0x4;

m3dOBJECT* ObjectOfType(uint32_t type)
{
    m3dOBJECT* object = m3dOBJECT::Create();
    object->flags64[0] = type;
    return object;
}

class CollisionRefine : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(hoRegisterOwnerProp());
        m_crate = StartEntity("entity", "crate");
        ASSERT_NE(m_crate, nullptr);
        BRAND_ENTRY* entry = propGetBrand()->FindDesc(hoOWNER_PROP_CLASS);
        ASSERT_NE(entry, nullptr);
        propGetBrand()->ParseDescTree(entry);
        m_owner = dynamic_cast<hoOWNER_PROP*>(propCreateObject(entry));
        ASSERT_NE(m_owner, nullptr);
        m_owner->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        m_owner->Attach(m_crate, propCREATE_CONTEXT{});
        m_crate->GetContainer()->AppendPlain(m_owner);
        ASSERT_EQ(hoFindOwnerProp(m_crate), m_owner);

        m_object = ObjectOfType(kMet);
        m_record.Attach(m_crate, m_object, false);
        m_edge = new hoEDGE(0, 1, 0);
        m_edge->PlaceStraight({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 6.0f);
        m_edge->owner = &m_record;
        m_record.edges.Push(m_edge);
    }
    void TearDown() override
    {
        hoOCCUPANCY_LIST::Get().Clear();
        EntityTest::TearDown();   // the crate goes with the actors
        m3dOBJECT::Destroy(m_object);
    }
    dsSHARED_PTR<hoMOVER> At(float distance)
    {
        auto* hideout = new hoEDGE_HIDEOUT(hoPARAMS{}, hoKIND_NORMAL);
        hideout->position.Set(m_edge, distance);
        hideout->UpdatePlacement();
        return dsSHARED_PTR<hoMOVER>(new hoMOVER(hideout));
    }

    entENTITY* m_crate = nullptr;
    hoOWNER_PROP* m_owner = nullptr;
    m3dOBJECT* m_object = nullptr;
    hoGEOM_REC m_record;
    hoEDGE* m_edge = nullptr;
};

TEST_F(CollisionRefine, TheCapsuleLeansAgainstItsCoverWhileInItAndMeetsItAgainOnLeaving)
{
    cdtFILTER body(0, ~0u, kMet);
    m3dOBJECT* wall = ObjectOfType(kMet);
    m3dOBJECT* other = ObjectOfType(kOther);
    objINSTANCE* crateInstance = m_crate->GetInstance();
    ASSERT_NE(crateInstance, nullptr);
    crateInstance->SetGroups(0x1);

    hoPOINT_INTERACTION cover(At(3.0f));
    // Held but not yet started: the body's own answers.
    cdtFILTER* sphere = cover.RefineSphereFilter(&body);
    ASSERT_NE(sphere, &body);
    EXPECT_TRUE(sphere->AcceptObject(m_object));
    EXPECT_TRUE(sphere->AcceptInstance(crateInstance));

    cover.Start();   // the character takes the cover
    EXPECT_EQ(m_owner->Users(), 1);
    sphere = cover.RefineSphereFilter(&body);
    EXPECT_FALSE(sphere->AcceptObject(m_object));
    EXPECT_FALSE(sphere->AcceptInstance(crateInstance));
    EXPECT_TRUE(sphere->AcceptObject(wall));
    EXPECT_FALSE(sphere->AcceptObject(other));   // refused by the body's filter
    // What a query sets on the filter it was handed reaches the body's
    // tests: a type mask widened to kOther meets that object.
    sphere->typeMask |= kOther;
    EXPECT_TRUE(sphere->AcceptObject(other));
    cover.Stop();

    // Left: the crate is met again, its owner counts nobody.
    EXPECT_EQ(m_owner->Users(), 0);
    sphere = cover.RefineSphereFilter(&body);
    EXPECT_TRUE(sphere->AcceptObject(m_object));
    EXPECT_TRUE(sphere->AcceptInstance(crateInstance));

    m3dOBJECT::Destroy(wall);
    m3dOBJECT::Destroy(other);
}

TEST_F(CollisionRefine, TheOwnerCountsEachCharacterOnceAndLosesOneWhoseTargetEnds)
{
    dsSHARED_PTR<hoMOVER> first = At(1.0f);
    dsSHARED_PTR<hoMOVER> second = At(4.0f);
    first->EnableOwner(true);
    first->EnableOwner(true);   // the same character: no second count
    second->EnableOwner(true);
    EXPECT_EQ(m_owner->Users(), 2);
    EXPECT_TRUE(m_owner->IsEnabled());
    second->EnableOwner(false);
    second->EnableOwner(false);
    EXPECT_EQ(m_owner->Users(), 1);
    // A target that ends with its character still in cover takes it off.
    first.Release();
    EXPECT_EQ(m_owner->Users(), 0);
    EXPECT_FALSE(m_owner->IsEnabled());

    // The level's own cover has no owner: the switch only refines.
    hoGEOM_REC level;
    level.Attach(nullptr, m_object, false);
    m_edge->owner = &level;
    dsSHARED_PTR<hoMOVER> third = At(2.0f);
    cdtFILTER body(0, ~0u, kMet);
    third->EnableOwner(true);
    EXPECT_FALSE(third->GetRefineFilter(&body).AcceptObject(m_object));
    EXPECT_EQ(m_owner->Users(), 0);
    third->EnableOwner(false);
    EXPECT_TRUE(third->GetRefineFilter(&body).AcceptObject(m_object));
    m_edge->owner = &m_record;
}

}   // namespace

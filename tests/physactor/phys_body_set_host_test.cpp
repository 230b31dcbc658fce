// The actors' host of the body sets: a set goes animated while its
// entity follows something, and physical again when the follow ends.
#include <gtest/gtest.h>

#include "engine/actor/ent_entity.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physactor/phys_body_set_host.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class PhysBodySetHost : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        m_before = physGetBodySetHost();
        physInstallBodySetHost();
    }
    void TearDown() override
    {
        physSetBodySetHost(m_before);
        EntityTest::TearDown();
    }

    physBODY_SET_HOST* m_before = nullptr;
};

TEST_F(PhysBodySetHost, ASetIsAnimatedWhileItsEntityFollows)
{
    entENTITY entity;
    objINSTANCE instance;
    entity.SetInstance(&instance);
    entity.GetFollowLink().SetOwner(&entity);
    {
        physBODY_SET set(&instance, physRB_PARAMS());
        physBODY_SET_HOST* host = physGetBodySetHost();
        EXPECT_FALSE(host->OwnerFollowsAnimation(set));

        m3dMATR held;
        held.SetTranslation(1.0f, 2.0f, 3.0f);
        entity.GetFollowLink().FollowMatrix(held);
        EXPECT_TRUE(host->OwnerFollowsAnimation(set));
        set.Update(0.0f);
        EXPECT_EQ(set.GetState(), 1);

        entity.GetFollowLink().Clear();
        set.Update(0.0f);
        EXPECT_EQ(set.GetState(), 0);

        // A set whose instance has no entity follows nothing.
        objINSTANCE bare;
        physBODY_SET other(&bare, physRB_PARAMS());
        EXPECT_FALSE(host->OwnerFollowsAnimation(other));
    }
    entity.SetInstance(nullptr);
}

}   // namespace

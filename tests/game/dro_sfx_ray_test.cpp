// The ray effect "sfx_ray": its registration, and its end, which follows
// the node it was aimed at, moves by world offsets, and stays where it was
// last seen once its entity is gone.
#include <gtest/gtest.h>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "game/fx/dro_fx_registration.h"
#include "game/fx/dro_sfx_ray.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class droSfxRay : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(droRegisterSfxRay());
        m_ray = dynamic_cast<droSFX_RAY*>(StartEntity(droSFX_RAY_CLASS, "ray"));
        ASSERT_NE(m_ray, nullptr);
        m_target = StartEntity("entity", "crate");
        ASSERT_NE(m_target, nullptr);
        m_target->GetInstance()->SetPosition(m3dV{0.0f, 0.0f, 10.0f});
    }
    static float Off(const m3dV& a, const m3dV& b) { return (a - b).Length(); }

    droSFX_RAY* m_ray = nullptr;
    entENTITY* m_target = nullptr;
};

TEST_F(droSfxRay, ItIsRegisteredOnceUnderTheEntity)
{
    BRAND_ENTRY* entry = iaGetActorBrand()->FindDesc(droSFX_RAY_CLASS);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(droRegisterSfxRay());
    EXPECT_EQ(iaGetActorBrand()->FindDesc(droSFX_RAY_CLASS), entry);
    EXPECT_NE(iaGetActorBrand()->FindDesc("entity"), nullptr);
}

TEST_F(droSfxRay, ItsEndFollowsTheNodeAndMovesByOffsets)
{
    objINSTANCE* instance = m_target->GetInstance();
    instance->AdoptTree(new m3dOBJECT());
    m3dOBJECT* node = instance->GetRootObject();
    ASSERT_NE(node, nullptr);
    entHIT_INFO hit;
    hit.Set(m3dV{0.5f, 0.0f, 10.0f}, instance, node);
    m_ray->SetTarget(nullptr, hit, node);
    EXPECT_EQ(m_ray->GetTargetNode(), node);
    EXPECT_LT(Off(m_ray->GetTargetPoint(), m3dV{0.5f, 0.0f, 10.0f}), 1e-5f);
    instance->SetPosition(m3dV{0.0f, 3.0f, 10.0f});
    EXPECT_LT(Off(m_ray->GetTargetPoint(), m3dV{0.5f, 3.0f, 10.0f}), 1e-5f);
    m_ray->MoveTarget(m3dV{-0.5f, 0.0f, 0.0f});
    EXPECT_LT(Off(m_ray->GetTargetPoint(), m3dV{0.0f, 3.0f, 10.0f}), 1e-5f);
    // The offset stays in the node's frame.
    instance->SetPosition(m3dV{0.0f, 0.0f, 10.0f});
    EXPECT_LT(Off(m_ray->GetTargetPoint(), m3dV{0.0f, 0.0f, 10.0f}), 1e-5f);

    // Its entity gone: no node, the end where it was last seen, still movable.
    iaMANAGER::Get().RemoveObject(m_target, nullptr);
    RunFrame();
    m_target = nullptr;
    EXPECT_EQ(m_ray->GetTargetNode(), nullptr);
    EXPECT_LT(Off(m_ray->GetTargetPoint(), m3dV{0.0f, 0.0f, 10.0f}), 1e-5f);
    m_ray->MoveTarget(m3dV{0.0f, 1.0f, 0.0f});
    EXPECT_LT(Off(m_ray->GetTargetPoint(), m3dV{0.0f, 1.0f, 10.0f}), 1e-5f);
}

TEST_F(droSfxRay, WithoutANodeItsEndStaysInTheWorld)
{
    entHIT_INFO hit;
    hit.Set(m3dV{0.5f, 0.0f, 10.0f}, m_target->GetInstance(), nullptr);
    m_ray->SetTarget(nullptr, hit, nullptr);
    EXPECT_EQ(m_ray->GetTargetNode(), nullptr);
    m_target->GetInstance()->SetPosition(m3dV{0.0f, 3.0f, 10.0f});
    EXPECT_LT(Off(m_ray->GetTargetPoint(), m3dV{0.5f, 0.0f, 10.0f}), 1e-5f);
    m_ray->MoveTarget(m3dV{0.0f, 0.0f, 1.0f});
    EXPECT_LT(Off(m_ray->GetTargetPoint(), m3dV{0.5f, 0.0f, 11.0f}), 1e-5f);
}

}   // namespace

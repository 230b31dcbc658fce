// The hit bone of a damage and of its compact copy: the hit's sub-part index
// counts the hit instance's collision capsules, whose order need not follow
// the node order.
#include <gtest/gtest.h>

#include "engine/actor/ent_entity.h"
#include "engine/damage/dmg_damage.h"
#include "engine/damage/dmg_simple_damage.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "tests/support/bone_model.h"

namespace {

TEST(DmgHitBone, TheSubPartIndexNamesACapsuleAndItsNode)
{
    dmgREGISTRY::Get().Clear();
    dmgREGISTRY::Get().AddType("default");
    // The model: spine (node 0) > neck (1) > jaw (2); capsules on the jaw
    // (0), the spine (1) and the neck (2).
    bonetest::BONE_MODEL model({"jaw", "spine", "neck"});
    ASSERT_NE(model.instance, nullptr);
    ASSERT_EQ(model.instance->GetObject(2), model.jaw);
    m3dOBJECT* const on[3] = {model.jaw, model.spine, model.neck};
    entENTITY entity;
    entity.SetInstance(model.instance);
    for (int32_t capsule = 0; capsule < 3; ++capsule) {
        const dmgDAMAGE damage = model.Hit(capsule);
        EXPECT_EQ(damage.GetHitBoneNode(), on[capsule]) << capsule;
        EXPECT_STREQ(damage.GetBone().CStr(), on[capsule]->GetName()) << capsule;
        dmgSIMPLE_DAMAGE simple(damage);
        simple.hitEntity.Set(&entity);
        EXPECT_EQ(simple.boneId, capsule);
        EXPECT_EQ(simple.GetHitBone(), on[capsule]) << capsule;
    }
    // A capsule past the table's end, or a model without a skeleton: no bone.
    EXPECT_EQ(model.Hit(3).GetHitBoneNode(), nullptr);
    EXPECT_STREQ(model.Hit(3).GetBone().CStr(), "");
    model.instance->SetSkeleton(nullptr);
    EXPECT_STREQ(model.Hit(0).GetBone().CStr(), "");

    entity.SetInstance(nullptr);
    dmgREGISTRY::Get().Clear();
}

}   // namespace

// The hit bone of a damage and of its compact copy: the hit's sub-part index
// counts the hit instance's collision capsules, whose order need not follow
// the node order.
#include <gtest/gtest.h>

#include "engine/actor/ent_entity.h"
#include "engine/col/cdt_result.h"
#include "engine/damage/dmg_damage.h"
#include "engine/damage/dmg_simple_damage.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_prim_list.h"
#include "engine/obj/obj_scene.h"

namespace {

TEST(DmgHitBone, TheSubPartIndexNamesACapsuleAndItsNode)
{
    dmgREGISTRY::Get().Clear();
    dmgREGISTRY::Get().AddType("default");
    // The model: spine (node 0) > neck (1) > jaw (2); capsules on the jaw
    // (0), the spine (1) and the neck (2).
    objSCENE scene;
    objINSTANCE* instance = scene.CreateInstance(scene.AllocTemplate(), nullptr);
    ASSERT_NE(instance, nullptr);
    m3dOBJECT* spine = m3dOBJECT::Create();
    spine->SetName("spine");
    m3dOBJECT* neck = m3dOBJECT::Create();
    neck->SetName("neck");
    m3dOBJECT* jaw = m3dOBJECT::Create();
    jaw->SetName("jaw");
    spine->AddChild(neck);
    neck->AddChild(jaw);
    instance->root = spine;
    m3dOBJECT::Renumber(spine, 0);
    instance->BuildObjectTable(false);
    ASSERT_EQ(instance->GetObject(2), jaw);
    objPRIM prims[3];
    m3dOBJECT* const on[3] = {jaw, spine, neck};
    auto* capsules = new objPRIM_LIST;
    for (int i = 0; i < 3; ++i) {
        prims[i].node = int16_t(on[i]->nodeIndex);
        capsules->Add(&prims[i]);
    }
    instance->SetPrimList(capsules);
    const objSKELETON skeleton{};
    instance->SetSkeleton(&skeleton);
    entENTITY entity;
    entity.SetInstance(instance);

    const auto boneHit = [&](int32_t capsule) {
        cdtRESULT result;
        result.Set(instance, capsule, 1.0f, m3dV{0, 0, 0}, 0, cdtHIT | cdtKIND_PRIMITIVE);
        dmgDAMAGE damage;
        damage.params.SetFromResult(result);
        return damage;
    };
    for (int32_t capsule = 0; capsule < 3; ++capsule) {
        const dmgDAMAGE damage = boneHit(capsule);
        EXPECT_EQ(damage.GetHitBoneNode(), on[capsule]) << capsule;
        EXPECT_STREQ(damage.GetBone().CStr(), on[capsule]->GetName()) << capsule;
        dmgSIMPLE_DAMAGE simple(damage);
        simple.hitEntity.Set(&entity);
        EXPECT_EQ(simple.boneId, capsule);
        EXPECT_EQ(simple.GetHitBone(), on[capsule]) << capsule;
    }
    // A capsule past the table's end, or a model without a skeleton: no bone.
    EXPECT_EQ(boneHit(3).GetHitBoneNode(), nullptr);
    EXPECT_STREQ(boneHit(3).GetBone().CStr(), "");
    instance->SetSkeleton(nullptr);
    EXPECT_STREQ(boneHit(0).GetBone().CStr(), "");

    entity.SetInstance(nullptr);
    instance->SetPrimList(nullptr);
    instance->root = nullptr;
    m3dOBJECT::DeleteTree(spine);
    dmgREGISTRY::Get().Clear();
}

}   // namespace

#include "engine/anim/anm_body_set.h"

#include <gtest/gtest.h>

#include <new>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_lod.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"

namespace {

// An instance destroyed and another made in its storage, as a pool hands
// memory out again: the second starts without the first one's set, and
// the first's set is deleted with it.
TEST(AnmBodySetLifetime, TheSetGoesWithItsInstanceNotToTheNextAtItsAddress)
{
    alignas(objINSTANCE) unsigned char storage[sizeof(objINSTANCE)];
    objINSTANCE* first = new (storage) objINSTANCE();
    auto* set = new objBODY_SET(first);
    const uint32_t id = set->GetId();
    anmAttachBodySet(first, set);
    ASSERT_EQ(anmGetBodySet(first), set);
    first->~objINSTANCE();

    objINSTANCE* second = new (storage) objINSTANCE();
    EXPECT_EQ(anmGetBodySet(second), nullptr);
    EXPECT_EQ(second->GetAnimSide(), nullptr);
    // The id of the deleted set finds nothing to detach.
    anmDetachBodySet(id);
    auto* own = new objBODY_SET(second);
    anmAttachBodySet(second, own);
    anmDetachBodySet(id);
    EXPECT_EQ(anmGetBodySet(second), own);
    anmDetachBodySet(own->GetId());
    EXPECT_EQ(anmGetBodySet(second), nullptr);
    EXPECT_EQ(second->GetAnimSide(), nullptr);
    second->~objINSTANCE();
}

// The set attached to an instance is its animation side: the level of
// detail's frame update tells it the squared distance, -1 while unseen;
// detaching leaves the instance without one.
TEST(AnmBodySetViewDistance, AttachedSetHearsTheLevelOfDetail)
{
    objSCENE scene;
    m3dOBJECT* root = m3dOBJECT::Create();
    root->CreateGeometry();
    objTEMPLATE* tpl = scene.AllocTemplate();
    tpl->root = root;
    objINSTANCE* instance = scene.CreateInstance(tpl, nullptr);
    ASSERT_NE(instance, nullptr);
    instance->InitLod();

    auto* set = new objBODY_SET();
    EXPECT_EQ(set->GetViewDistanceSq(), -1.0f);
    anmAttachBodySet(instance, set);
    EXPECT_EQ(instance->GetAnimSide(), set);

    instance->UpdateLod(true, 3.0f);
    EXPECT_EQ(set->GetViewDistanceSq(), 9.0f);
    instance->UpdateLod(false, 3.0f);
    EXPECT_EQ(set->GetViewDistanceSq(), -1.0f);

    anmAttachBodySet(instance, nullptr);
    EXPECT_EQ(instance->GetAnimSide(), nullptr);
    instance->UpdateLod(true, 2.0f);   // nobody to tell

    scene.RemoveInstance(instance);
    tpl->root = nullptr;
    m3dOBJECT::Destroy(root);
}

}   // namespace

// An instance's body set goes with the instance: one made later at the
// same address, as a pool hands memory out again, has no bodies.
#include <gtest/gtest.h>

#include <new>

#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"

namespace {

TEST(PhysBodySetLifetime, TheSetGoesWithItsInstanceNotToTheNextAtItsAddress)
{
    alignas(objINSTANCE) unsigned char storage[sizeof(objINSTANCE)];
    objINSTANCE* first = new (storage) objINSTANCE();
    auto* set = new physBODY_SET(first, physRB_PARAMS{});
    set->Add(new physBODY(first));
    physAttachBodySet(first, set);
    ASSERT_TRUE(physHasBody(first));
    first->~objINSTANCE();

    objINSTANCE* second = new (storage) objINSTANCE();
    EXPECT_EQ(physGetBodySet(second), nullptr);
    EXPECT_FALSE(physHasBody(second));
    second->~objINSTANCE();
}

}   // namespace

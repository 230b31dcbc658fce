// The rigid-body entity class: registered once with one class bit of its
// own under "entity", its factories making its own description and entity.
#include "engine/physactor/phys_rb.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class PhysRb : public entity_test::EntityTest {};

TEST_F(PhysRb, RegistersOnceWithOneClassBitUnderEntity)
{
    BRAND_KIND* brand = iaGetActorBrand();
    ASSERT_NE(brand, nullptr);
    ASSERT_TRUE(physRegisterRigidBody());
    const dsCLASS_MASK mask = physRB_DESC::s_classMask;
    const int32_t kinds = brand->GetKindCount();
    ASSERT_TRUE(physRegisterRigidBody());
    EXPECT_EQ(brand->GetKindCount(), kinds);
    EXPECT_EQ(dsCLASS_MASK::Compare(physRB_DESC::s_classMask, mask), 0);
    EXPECT_FALSE(mask.IsEmpty());
    // Its mask is the entity's plus a bit of its own.
    EXPECT_TRUE(mask.Includes(entity::ClassMask()));
    EXPECT_NE(dsCLASS_MASK::Compare(mask, entity::ClassMask()), 0);

    auto* entry = dynamic_cast<BRAND_KIND_ENTRY*>(brand->FindDesc("phys_rb"));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->objectCreateFunc, nullptr);
    std::unique_ptr<physRB> object(static_cast<physRB*>(entry->objectCreateFunc()));
    EXPECT_NE(object, nullptr);
    physRB_DESC desc;
    dsCLASS_MASK asked;
    desc.GetClassMask(asked);
    EXPECT_EQ(dsCLASS_MASK::Compare(asked, mask), 0);
}

}   // namespace

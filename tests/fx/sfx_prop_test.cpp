// The effect property class "prop_sfx" as the property registry holds it.
#include <gtest/gtest.h>

#include <memory>

#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_container.h"
#include "engine/fx/sfx_prop.h"

namespace {

TEST(SfxProp, TheEffectCodeSuppliesTheDescriptionAndTheProperty)
{
    sfxInstallPropClass();
    ASSERT_TRUE(iaRegisterActorClasses());
    BRAND_KIND* brand = propGetBrand();
    ASSERT_NE(brand, nullptr);
    BRAND_ENTRY* entry = brand->FindDesc("prop_sfx");
    ASSERT_NE(entry, nullptr);
    brand->ParseDescTree(entry);
    sfxPROP_DESC* proto = dynamic_cast<sfxPROP_DESC*>(entry->prototype.Get());
    ASSERT_NE(proto, nullptr);
    EXPECT_TRUE(proto->GetClassMask().Includes(propENT_DESC::s_classMask));
    EXPECT_FALSE(proto->GetClassMask().Includes(propCONTAINER_DESC::s_classMask));

    // The copy carries the twelve effect words with the description.
    for (int i = 0; i < 12; ++i)
        proto->effectParams[i] = uint32_t(i * 7 + 1);
    proto->SetName(dsSTRID("flash"));
    dsREF_PTR<dscDESC> made = brand->InitDescByName("prop_sfx", psSECTION(), "", nullptr);
    const sfxPROP_DESC* copy = dynamic_cast<const sfxPROP_DESC*>(made.Get());
    ASSERT_NE(copy, nullptr);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(copy->effectParams[i], uint32_t(i * 7 + 1));
    EXPECT_STREQ(copy->GetName().GetStr(), "flash");

    std::unique_ptr<propBASE> property(propCreateObject(entry));
    ASSERT_NE(dynamic_cast<sfxPROP*>(property.get()), nullptr);
    property->SetDesc(proto);
    EXPECT_TRUE(property->Init());
    EXPECT_TRUE(property->GetClassMask().Includes(propENT_DESC::s_classMask));
    BRAND_LIST::Destroy();
}

}   // namespace

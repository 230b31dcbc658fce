#include "game/gravity/dro_gravity_registration.h"

#include "engine/actor/brand.h"
#include "engine/os/os_stand_in.h"
#include "game/gravity/dro_phys_category.h"

namespace {

// The game's copy of a category: the whole record from a game category, the
// base part from a plain one (the registry's root "base").
void CopyCategory(dscDESC* destination, const dscDESC* source)
{
    auto* to = dynamic_cast<droPHYS_CATEGORY*>(destination);
    if (!to || to == source)
        return;
    if (const auto* from = dynamic_cast<const droPHYS_CATEGORY*>(source))
        *to = *from;
    else if (const auto* base = dynamic_cast<const propPHYS_CATEGORY*>(source))
        static_cast<propPHYS_CATEGORY&>(*to) = *base;
}

}   // namespace

TVX_STAND_IN("droRegisterGravity", "registers the gravity manager droGRAVITY and its script functions");
bool droRegisterGravity() { return true; }

TVX_STAND_IN("droRegisterGravityDomain", "registers the gravity domain and its vector-change action");
bool droRegisterGravityDomain() { return true; }

bool droRegisterPhysicsCategories()
{
    BRAND_FACTORY* brand = propCreatePhysCategoryBrand();
    if (!brand)
        return false;
    // Registered once: a second call would list the class file twice.
    if (brand->FindDesc("dro_base"))
        return true;
    BrandRegisterClass(brand, "dro_base", "base", &BrandCreateDesc<droPHYS_CATEGORY>, &CopyCategory);
    BrandRegisterClass(brand, "default", "base", &BrandCreateDesc<droPHYS_CATEGORY>, &CopyCategory);
    brand->AddListFile(droPHYS_CATEGORY_FILE);
    return true;
}

/*
 * Connects the "phys_rb" entity class to the actor brand: registration passes the static mask that
 * GetClassMask later copies out.
 */
#include "engine/physactor/phys_rb.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"

dsCLASS_MASK physRB_DESC::s_classMask;

physRB_DESC::~physRB_DESC() = default;

void physRB_DESC::GetClassMask(dsCLASS_MASK& out) const { out = s_classMask; }

physRB::~physRB() = default;

bool physRegisterRigidBody()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("entity"))
        return false;
    if (!brand->FindDesc("phys_rb"))
        BrandRegisterKindClass(brand, "phys_rb", "entity", &BrandCreateDesc<physRB_DESC>, &BrandCopyDesc<physRB_DESC>,
                               &iaCreateActorObject<physRB>, physRB_DESC::s_classMask, &entity::ClassMask());
    // Looked up again so that the answer is the registration's outcome.
    return brand->FindDesc("phys_rb") != nullptr;
}

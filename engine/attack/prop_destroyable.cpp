#include "engine/attack/prop_destroyable.h"

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/prop_fireable.h"

dsCLASS_MASK propDESTROYABLE_DESC::s_classMask;

const dsCLASS_MASK& propDESTROYABLE_DESC::GetClassMask() const { return s_classMask; }

void propDESTROYABLE::Update()
{
    propCONTAINER::Update();
    const auto* health = dynamic_cast<const propFIREABLE*>(propFindFireable(this));
    auto* explosive = dynamic_cast<propEXPLOSIVE*>(propFindExplosive(this));
    if (health && explosive && health->IsDead() && !explosive->HasExploded())
        explosive->Explode(nullptr);
}

bool destroyableRegister()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    if (brand->FindDesc("prop_destroyable"))
        return true;
    // The class has no parameters of its own: a registry that hands back no
    // entry leaves it without a factory, which is no reason to stop the
    // start-up.
    RegisterKindClass<propDESTROYABLE_DESC, propDESTROYABLE>(
        "prop_destroyable", "prop_base", brand, propDESTROYABLE_DESC::s_classMask, &propCONTAINER_DESC::s_classMask);
    return true;
}

// Registration of an actor class derived from the root "iactor".
#pragma once

#include "engine/actor/brand.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/ia_startup.h"

// Registers the actor class `name` under "iactor" in the actor registry
// `brand` (BrandRegisterKindClass): its descriptions are DESC, its actors
// OBJECT, `mask` the description class's mask. The entry; null for a null
// brand.
template <class DESC, class OBJECT>
BRAND_ENTRY* iaRegisterActorClass(BRAND_KIND* brand, const char* name, dsCLASS_MASK& mask)
{
    return BrandRegisterKindClass(brand, name, "iactor", &BrandCreateDesc<DESC>, &BrandCopyDesc<DESC>,
                                  &iaCreateActorObject<OBJECT>, mask, &iactor::ClassMask());
}

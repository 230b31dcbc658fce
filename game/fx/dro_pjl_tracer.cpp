/*
 * Gives the tracer bullet a launch that also ignores its shooter's shield, and registers that
 * class in the actor brand.
 */
#include "game/fx/dro_pjl_tracer.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "game/fx/dro_pjl_shield.h"

droPJL_TRACER::~droPJL_TRACER() = default;

bool droPJL_TRACER::Init(intptr_t data)
{
    if (!wsPJL_TRACER::Init(data))
        return false;
    // The launch record travels as an integer; a data of 0 becomes a null launch, which the helper
    // turns away.
    droIgnoreLauncherShield(*this, reinterpret_cast<const pjlLAUNCH*>(data));
    return true;
}

bool droRegisterPjlTracer()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("pjl_base"))
        return true;
    if (!wsRegisterPjlTracer())
        return false;
    // A repeated call finds the class here and goes straight to the answer.
    if (!brand->FindDesc(droPJL_TRACER_CLASS))
        BrandRegisterKindClass(brand, droPJL_TRACER_CLASS, "ws_pjl_tracer", &BrandCreateDesc<wsPJL_TRACER_DESC>,
                               &BrandCopyDesc<wsPJL_TRACER_DESC>, &iaCreateActorObject<droPJL_TRACER>,
                               wsPJL_TRACER_DESC::s_classMask, &pjlBASE_DESC::s_classMask);
    return brand->FindDesc(droPJL_TRACER_CLASS) != nullptr;
}

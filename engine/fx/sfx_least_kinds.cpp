#include "engine/fx/sfx_least_kinds.h"

#include "engine/fx/sfx_color.h"
#include "engine/fx/sfx_flare.h"
#include "engine/fx/sfx_light.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/fx/sfx_tex_anim.h"
#include "engine/fx/sfx_trail.h"
#include "engine/fx/sfx_triangle_trail.h"
#include "engine/os/os_stand_in.h"

bool sfxRegisterTrails() { return sfxRegisterTriangleTrail(); }

bool sfxRegisterLightFlareColorTexAnim()
{
    return sfxRegisterLight() && sfxRegisterFlare() && sfxRegisterColor() && sfxRegisterTexAnim();
}

dsCLASS_MASK sfxEMITTER_PROP_DESC::s_classMask;

TVX_STAND_IN("sfxEMITTER_PROP", "the emitter property \"obj_emitter\": reads its keys and emits; nothing");
bool sfxRegisterEmitterProp()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand || !brand->FindDesc("prop_ent"))
        return true;
    if (!brand->FindDesc("obj_emitter"))
        RegisterKindClass<sfxEMITTER_PROP_DESC, sfxEMITTER_PROP>(
            "obj_emitter", "prop_ent", brand, sfxEMITTER_PROP_DESC::s_classMask, &propENT_DESC::s_classMask);
    return brand->FindDesc("obj_emitter") != nullptr;
}

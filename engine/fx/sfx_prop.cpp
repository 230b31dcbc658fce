#include "engine/fx/sfx_prop.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("sfxPROP_DESC",
             "the effect property \"prop_sfx\": the description keeps its twelve effect words; nothing reads them");
const dsCLASS_MASK& sfxPROP_DESC::GetClassMask() const { return propGetSfxClassMask(); }

TVX_STAND_IN("sfxPROP::Init", "the effect property \"prop_sfx\": starts its effects");
bool sfxPROP::Init() { return true; }

void sfxInstallPropClass()
{
    propCLASS_FUNCS funcs;
    funcs.create = &BrandCreateDesc<sfxPROP_DESC>;
    funcs.copy = &BrandCopyDesc<sfxPROP_DESC>;
    funcs.objectCreate = &BrandCreateObject<sfxPROP>;
    propSetEffectClassFuncs(funcs);
}

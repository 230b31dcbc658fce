#include "engine/fx/sfx_prop.h"

const dsCLASS_MASK& sfxPROP_DESC::GetClassMask() const { return propGetSfxClassMask(); }

bool sfxPROP::Init() { return true; }

void sfxInstallPropClass()
{
    propCLASS_FUNCS funcs;
    funcs.create = &BrandCreateDesc<sfxPROP_DESC>;
    funcs.copy = &BrandCopyDesc<sfxPROP_DESC>;
    funcs.objectCreate = &BrandCreateObject<sfxPROP>;
    propSetEffectClassFuncs(funcs);
}

#include "engine/damage/dmg_simple_damage.h"

#include "engine/actor/ent_entity.h"
#include "engine/obj/m3d_object.h"

dmgSIMPLE_DAMAGE::dmgSIMPLE_DAMAGE() : type(dmgREGISTRY::Get().DefaultType()) {}

dmgSIMPLE_DAMAGE::dmgSIMPLE_DAMAGE(const dmgDAMAGE& damage) : type(nullptr) { FromDamage(damage); }

void dmgSIMPLE_DAMAGE::FromDamage(const dmgDAMAGE& damage)
{
    const dspPARAMS& params = damage.params;
    amount = damage.amount;
    type = damage.type;
    // A usable hit record names its entity; a dead or ended one names none.
    entENTITY* hit = params.GetEntity();
    if (hit)
        hitEntity.Set(hit);
    else
        hitEntity.Release();
    sender.Set(params.sender.Get());
    shooter.Set(params.shooter.Get());
    typeGun = params.typeGun;
    boneId = params.GetSubPartIndex();
    partIndex = -1;
    isDirectHit = params.isDirectHit;
    if (const m3dOBJECT* object = params.GetObject())
        partIndex = object->nodeIndex;
}

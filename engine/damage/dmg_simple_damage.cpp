#include "engine/damage/dmg_simple_damage.h"

dmgSIMPLE_DAMAGE::dmgSIMPLE_DAMAGE() : type(dmgREGISTRY::Get().DefaultType()) {}

dmgSIMPLE_DAMAGE::dmgSIMPLE_DAMAGE(const dmgDAMAGE& damage) : type(nullptr) { FromDamage(damage); }

void dmgSIMPLE_DAMAGE::FromDamage(const dmgDAMAGE& damage)
{
    amount = damage.amount;
    type = damage.type;
    // No usable hit record: no hit entity, no bone, no part.
    hitEntity.Release();
    sender = damage.sender;
    shooter = damage.shooter;
    typeGun = dsSTRID();
    boneId = -1;
    partIndex = -1;
    isDirectHit = damage.isDirectHit != 0;
}

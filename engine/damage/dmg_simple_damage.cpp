#include "engine/damage/dmg_simple_damage.h"

#include <mutex>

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

namespace {
using SIMPLE_DAMAGE_HANDLE = ds_data::REF_TYPE<dmgSIMPLE_DAMAGE>;
using SIMPLE_DAMAGE_TYPE = ds_data::dsDATA_TYPE_IMPL<SIMPLE_DAMAGE_HANDLE>;
}   // namespace

const dsDATA_TYPE& dmgSimpleDamageType()
{
    static std::once_flag once;
    std::call_once(once, [] { SIMPLE_DAMAGE_TYPE::Register(); });
    return SIMPLE_DAMAGE_TYPE::Instance();
}

dsDATA dmgSimpleDamageValue(const dmgSIMPLE_DAMAGE& record)
{
    SIMPLE_DAMAGE_HANDLE handle = SIMPLE_DAMAGE_HANDLE::Wrap(new dmgSIMPLE_DAMAGE(record), dsREF_OWNED);
    dsDATA value;
    value.AssignTyped(&dmgSimpleDamageType(), &handle);
    return value;
}

const dmgSIMPLE_DAMAGE* dmgSimpleDamageOf(dsDATA& value)
{
    if (value.GetType() != &dmgSimpleDamageType())
        return nullptr;
    const auto* handle = static_cast<const SIMPLE_DAMAGE_HANDLE*>(value.GetData());
    return handle ? handle->Get() : nullptr;
}

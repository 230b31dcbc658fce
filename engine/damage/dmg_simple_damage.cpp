#include "engine/damage/dmg_simple_damage.h"

#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/damage/dmg_hurt_message.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_prim_list.h"

namespace {

// The record's fields with its wire copies, as a hit record holds them.
HURT_MESSAGE WireOf(const dmgSIMPLE_DAMAGE& damage)
{
    HURT_MESSAGE wire;
    wire.amount = damage.amount;
    wire.dmgTypeName = damage.dmgTypeName;
    wire.typeGun = damage.typeGun;
    wire.senderId = damage.senderId;
    wire.shooterId = damage.shooterId;
    wire.boneId = damage.boneId;
    wire.partIndex = damage.partIndex;
    wire.isDirectHit = damage.isDirectHit;
    return wire;
}

// The reference names `object` (null: none), set only when it names
// another.
void Refer(dsWEAK_REF<iaIACTOR>& reference, iaIACTOR* object)
{
    if (!object)
        reference.Release();
    else if (reference.Get() != object)
        reference.Set(object);
}

}   // namespace

dmgSIMPLE_DAMAGE::dmgSIMPLE_DAMAGE() : type(dmgREGISTRY::Get().DefaultType()) {}

dmgSIMPLE_DAMAGE::dmgSIMPLE_DAMAGE(const dmgDAMAGE& damage)
    : amount(damage.amount), type(damage.type), typeGun(damage.params.typeGun), isDirectHit(damage.params.isDirectHit)
{
    // FromDamage on a fresh record: every reference starts empty, so only
    // the ones the hit names are set, and the hit record's liveness is
    // asked once (each hit builds one of these).
    const dspPARAMS& params = damage.params;
    if (entENTITY* from = params.sender.Get())
        sender.Set(from);
    if (entENTITY* from = params.shooter.Get())
        shooter.Set(from);
    if (!params.IsValid()) {
        boneId = -1;
        return;
    }
    if (entENTITY* hit = params.GetEntity())
        hitEntity.Set(hit);
    boneId = params.IsSubPartHit() ? params.GetIndex1() : -1;
    if (const m3dOBJECT* object = params.GetObject())
        partIndex = object->nodeIndex;
}

void dmgSIMPLE_DAMAGE::FromDamage(const dmgDAMAGE& damage)
{
    const dspPARAMS& params = damage.params;
    amount = damage.amount;
    type = damage.type;
    typeGun = params.typeGun;
    isDirectHit = params.isDirectHit;
    // Null references are released rather than set: most hits have no
    // sender or shooter. A reference that names the object already is kept
    // (a receiver's hits mostly come from the same shooter).
    Refer(sender, params.sender.Get());
    Refer(shooter, params.shooter.Get());
    // A live hit record names its entity, bone and object; a dead or ended
    // one (or none) names nothing.
    partIndex = -1;
    // The record's flag first, inline: a hit from a script has none.
    if (!(params.GetFlags() & entHIT_VALID) || !params.IsValid()) {
        hitEntity.Release();
        boneId = -1;
        return;
    }
    Refer(hitEntity, params.GetEntity());
    boneId = params.IsSubPartHit() ? params.GetIndex1() : -1;
    if (const m3dOBJECT* object = params.GetObject())
        partIndex = object->nodeIndex;
}

void dmgSIMPLE_DAMAGE::SetTypeByName(dsSTRID name)
{
    const dmgREGISTRY& registry = dmgREGISTRY::Get();
    const dmgTYPE* found = registry.FindType(name.IsValid() ? name.GetStr() : nullptr);
    if (!found)
        found = registry.DefaultType();
    if (found)
        type = found;
}

bool dmgSIMPLE_DAMAGE::IsDerivedFrom(dsSTRID name) const { return type && type->IsDerivedFrom(name); }

dsSTRID dmgSIMPLE_DAMAGE::GetBoneName() const
{
    if (boneId < 0)
        return dsSTRID();
    const auto* entity = dynamic_cast<const entENTITY*>(hitEntity.Get());
    if (!entity || (entity->GetFlags() & iaFLAG_DEAD))
        return dsSTRID();
    const objINSTANCE* instance = entity->GetInstance();
    const objPRIM_LIST* table = instance ? instance->GetPrimList() : nullptr;
    const objPRIM* entry = table ? table->GetPrim(boneId) : nullptr;
    return entry ? entry->zoneName : dsSTRID();
}

m3dOBJECT* dmgSIMPLE_DAMAGE::GetHitBone() const
{
    if (boneId < 0)
        return nullptr;
    const auto* entity = dynamic_cast<const entENTITY*>(hitEntity.Get());
    if (!entity || (entity->GetFlags() & iaFLAG_DEAD))
        return nullptr;
    const objINSTANCE* instance = entity->GetInstance();
    const objPRIM_LIST* table = instance ? instance->GetPrimList() : nullptr;
    const objPRIM* entry = table ? table->GetPrim(boneId) : nullptr;
    return entry ? entry->GetNode(*instance) : nullptr;
}

bool dmgSIMPLE_DAMAGE::GetSourceDirection(objINSTANCE* receiver, m3dV& direction, float* distance) const
{
    const iaIACTOR* source = sender.Get();
    if (type && type->phys.isExplosive && shooter.Get())
        source = shooter.Get();
    objINSTANCE* from = entInstanceOf(source);
    if (!from || !receiver)
        return false;
    m3dV at;
    m3dV to;
    from->GetPos(at);
    receiver->GetPos(to);
    const m3dV d = to - at;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(length > 1e-6f))
        return false;
    direction = d * (1.0f / length);
    if (distance)
        *distance = length;
    return true;
}

void dmgSIMPLE_DAMAGE::PrepareWire()
{
    const HURT_MESSAGE wire = HURT_MESSAGE::FromSimpleDamage(*this);
    dmgTypeName = wire.dmgTypeName;
    senderId = wire.senderId;
    shooterId = wire.shooterId;
}

void dmgSIMPLE_DAMAGE::ResolveWire() { HURT_MESSAGE::ToSimpleDamage(WireOf(*this), *this); }

void dmgSIMPLE_DAMAGE::Write(ds::BIT_STREAM& stream) const { WireOf(*this).WriteAs(stream, "dmgSIMPLE_DAMAGE"); }

bool dmgSIMPLE_DAMAGE::Read(ds::BIT_STREAM& stream)
{
    HURT_MESSAGE wire;
    if (!wire.ReadAs(stream, "dmgSIMPLE_DAMAGE"))
        return false;
    amount = wire.amount;
    dmgTypeName = wire.dmgTypeName;
    typeGun = wire.typeGun;
    senderId = wire.senderId;
    shooterId = wire.shooterId;
    boneId = wire.boneId;
    partIndex = wire.partIndex;
    isDirectHit = wire.isDirectHit;
    return true;
}

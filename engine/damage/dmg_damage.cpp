#include "engine/damage/dmg_damage.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_health_link.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_prim_list.h"

namespace {

bool Finite(const m3dV& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The receiver side of a property or an entity, a cross-cast that area
// damage asks for every receiver it reaches. Where the receiver lies within
// the whole object is the same for every object of one class, so the
// dynamic_cast runs once per class and its answer is kept as an offset from
// the object's start (a few slots, per thread; a slot another class takes
// over is found again).
template <class FROM>
dmgRECEIVER* DamageReceiverOf(FROM* from)
{
    if (!from)
        return nullptr;
    struct SLOT {
        const std::type_info* type = nullptr;
        std::ptrdiff_t offset = 0;   // of the receiver from the object's start
        bool isReceiver = false;
    };
    thread_local SLOT slots[16];
    const std::type_info& type = typeid(*from);
    SLOT& slot = slots[(reinterpret_cast<uintptr_t>(&type) >> 4) & 15];
    char* start = static_cast<char*>(dynamic_cast<void*>(from));
    if (slot.type != &type) {
        dmgRECEIVER* receiver = dynamic_cast<dmgRECEIVER*>(from);
        slot.type = &type;
        slot.isReceiver = receiver != nullptr;
        slot.offset = receiver ? reinterpret_cast<char*>(receiver) - start : 0;
        return receiver;
    }
    return slot.isReceiver ? reinterpret_cast<dmgRECEIVER*>(start + slot.offset) : nullptr;
}

class HEALTH_LINK : public iaHEALTH_LINK {
public:
    bool IsDown(entENTITY* entity) const override
    {
        const auto* health = dynamic_cast<const dmgRECEIVER*>(propFindFireable(entity->GetContainer()));
        return health && (health->GetHealthState() & (dmgHEALTH_DYING | dmgHEALTH_DEAD)) != 0;
    }

    void Deal(entENTITY* entity, const char* typeName, float amount, const m3dV& direction) override
    {
        dmgRECEIVER* health = dmgFindReceiver(entity);
        if (!health)
            return;
        dmgDAMAGE damage(dmgREGISTRY::Get().FindType(typeName), amount);
        damage.params.direction = direction;
        health->TakeDamage(damage);
    }
};

}   // namespace

dmgDAMAGE::dmgDAMAGE(const dmgTYPE* damageType, float damageAmount)
    : type(damageType ? damageType : dmgREGISTRY::Get().DefaultType()), amount(damageAmount)
{
}

dmgDAMAGE::dmgDAMAGE(const dmgTYPE* damageType, float damageAmount, const dspPARAMS& damageParams)
    : params(damageParams), type(damageType ? damageType : dmgREGISTRY::Get().DefaultType()), amount(damageAmount)
{
}

bool dmgDAMAGE::IsValid() const
{
    return type && std::isfinite(impulse) && std::isfinite(type->phys.impUpAngle) &&
           std::isfinite(type->phys.angImpulseCoef) && Finite(params.direction) && Finite(params.origin);
}

const m3dOBJECT* dmgDAMAGE::GetHitBoneNode() const
{
    // The sub-part index counts collision capsules, not nodes: the capsule
    // names the node it is bound to.
    const int32_t bone = params.GetSubPartIndex();
    const objINSTANCE* instance = params.GetInstance();
    if (bone < 0 || !instance || !instance->GetSkeleton())
        return nullptr;
    const objPRIM_LIST* table = instance->GetPrimList();
    const objPRIM* entry = table ? table->GetPrim(bone) : nullptr;
    return entry ? entry->GetNode(*instance) : nullptr;
}

dsSTRING dmgDAMAGE::GetBone() const
{
    const m3dOBJECT* node = GetHitBoneNode();
    return node ? dsSTRING(node->GetName()) : dsSTRING();
}

dsSTRING dmgDAMAGE::GetGunType() const
{
    return params.typeGun.IsValid() ? dsSTRING(params.typeGun.GetStr()) : dsSTRING();
}

bool dmgDAMAGE::IsDerivedFrom(const char* name) const { return type && type->IsDerivedFrom(name); }

int32_t dmgRECEIVER::CollectHitTargets(dmgCANDIDATE*, int32_t) { return 0; }

bool dmgRECEIVER::AcceptsHitObject(const dmgTYPE*, bool, const entHIT_INFO&) const
{
    return (GetHealthState() & (dmgHEALTH_DYING | dmgHEALTH_DEAD)) == 0;
}

void dmgRECEIVER::OnTryHitDamage(const dmgDAMAGE&) {}

float dmgRECEIVER::ScaleDamage(const dmgDAMAGE&, float value, uint32_t) const { return value; }

float dmgRECEIVER::ScaleImpulse(const dmgDAMAGE&, float value, uint32_t) const { return value; }

dmgRECEIVER* dmgFindReceiver(entENTITY* entity)
{
    if (!entity)
        return nullptr;
    if (dmgRECEIVER* health = DamageReceiverOf(propFindFireable(entity->GetContainer())))
        return health;
    return DamageReceiverOf(entity);
}

bool dmgHasReceiver(entENTITY* entity)
{
    if (!entity)
        return false;
    return propFindFireable(entity->GetContainer()) || DamageReceiverOf(entity);
}

void dmgInstallHealthLink()
{
    static HEALTH_LINK link;
    iaSetHealthLink(&link);
}

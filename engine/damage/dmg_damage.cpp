#include "engine/damage/dmg_damage.h"

#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_health_link.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

bool Finite(const m3dV& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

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

bool dmgDAMAGE::IsValid() const
{
    return type && std::isfinite(impulse) && std::isfinite(type->phys.impUpAngle) &&
           std::isfinite(type->phys.angImpulseCoef) && Finite(params.direction) && Finite(params.origin);
}

dsSTRING dmgDAMAGE::GetBone() const
{
    const int32_t bone = params.GetSubPartIndex();
    const objINSTANCE* instance = params.GetInstance();
    const m3dOBJECT* node = bone >= 0 && instance ? instance->GetObject(bone) : nullptr;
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
    if (auto* health = dynamic_cast<dmgRECEIVER*>(propFindFireable(entity->GetContainer())))
        return health;
    return dynamic_cast<dmgRECEIVER*>(entity);
}

bool dmgHasReceiver(entENTITY* entity)
{
    if (!entity)
        return false;
    return propFindFireable(entity->GetContainer()) || dynamic_cast<dmgRECEIVER*>(entity);
}

void dmgInstallHealthLink()
{
    static HEALTH_LINK link;
    iaSetHealthLink(&link);
}

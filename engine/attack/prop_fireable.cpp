#include "engine/attack/prop_fireable.h"

#include <strings.h>

#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_data.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

const char* const kOnHitSignature = "OnHit(sender : object, dmgType : string, dmgAmount : float, objName : string, "
                                    "health : float, distance : float, capsuleID : string)";
const char* const kOnRevitalizeSignature = "OnRevitalize()";

// The member of the object's class named `name`; -1 without object or
// member.
int FireableEvent(const sslOBJ_REF& object, const char* name)
{
    return object ? object.GetClass().FindMember(dsSTRID(name)) : -1;
}

}   // namespace

float dmgHIT_STRENGTH::Evaluate(const dmgTYPE* type, bool directHit, float scale) const
{
    float strength = defaultStrength;
    for (const ENTRY& entry : entries) {
        if (type && strcasecmp(entry.type.CStr(), type->GetName().CStr()) == 0) {
            strength = entry.strength;
            break;
        }
    }
    return strength * (directHit ? directHitFactor : 1.0f) * scale;
}

void dmgHIT_STRENGTH::Set(const char* type, float strength)
{
    if (!type)
        return;
    for (ENTRY& entry : entries) {
        if (strcasecmp(entry.type.CStr(), type) == 0) {
            entry.strength = strength;
            return;
        }
    }
    ENTRY& added = entries.PushDefault();
    added.type = dsSTRING(type);
    added.strength = strength;
}

const dsCLASS_MASK& propFIREABLE_DESC::GetClassMask() const { return propGetKindMask(propKIND_FIREABLE); }

void propFIREABLE_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propDESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    maxHealth = section.GetFloatDef("hp", maxHealth);
    const bool invulnerable = section.GetBoolDef("isInvulnerable", (flags & propFIREABLE_INVULNERABLE) != 0) != 0;
    flags = invulnerable ? (flags | propFIREABLE_INVULNERABLE) : (flags & ~propFIREABLE_INVULNERABLE);
    psARRAY names;
    if (section.ReadArray("dmg_obj", names) && !names.IsNull()) {
        damageObjects.Clear();
        for (int i = 0; i < names.Count(); ++i)
            damageObjects.Push(names.GetString(i, dsSTRING("")));
    }
}

bool propFIREABLE_DESC::BuildClass(bool argument, bool force)
{
    const bool built = propDESC::BuildClass(argument, force);
    const sslCLASS_REF cls = GetClass();
    if (!cls.IsNull()) {
        cls.AddEventIfMissing(kOnHitSignature, 0, "main", nullptr);
        cls.AddEventIfMissing(kOnRevitalizeSignature, 0, "main", nullptr);
    }
    return built;
}

dsCLASS_MASK propRB_DESC::s_classMask;

const dsCLASS_MASK& propRB_DESC::GetClassMask() const { return s_classMask; }

const propFIREABLE_DESC* propFIREABLE::FireableDesc() const
{
    return dynamic_cast<const propFIREABLE_DESC*>(GetDesc());
}

bool propFIREABLE::Init()
{
    if (const propFIREABLE_DESC* desc = FireableDesc()) {
        m_maxHealth = desc->maxHealth;
        m_flags = desc->flags;
    }
    m_health = m_maxHealth;
    m_state = 0;
    return propBASE::Init();
}

void propFIREABLE::TakeDamage(const dmgDAMAGE& damage) { ReceiveHit(damage); }

void propFIREABLE::RedeliverHit(const dmgDAMAGE& damage) { ApplyHit(damage); }

void propFIREABLE::ListReceivers(dsVECTOR<propFIREABLE_RECEIVER>& out)
{
    const auto* entity = dynamic_cast<const entENTITY*>(GetOwner());
    propFIREABLE_RECEIVER& added = out.PushDefault();
    added.wholeEntity = false;
    added.object = entity ? entity->GetRootObject() : nullptr;
    added.entity.Set(GetOwner());
}

bool propFIREABLE::CanBeHit(const dmgDAMAGE& damage) const
{
    return (m_state & (dmgHEALTH_DYING | dmgHEALTH_DEAD)) == 0 && DamageStrength(damage, 1.0f) > 0.0f &&
           IsDamageObject(damage.hitObject);
}

bool propFIREABLE::IsDamageObject(const m3dOBJECT* object) const
{
    const propFIREABLE_DESC* desc = FireableDesc();
    if (!desc || desc->damageObjects.IsEmpty())
        return true;
    if (!object)
        return false;
    for (const dsSTRING& name : desc->damageObjects)
        if (std::strcmp(name.CStr(), object->GetName()) == 0)
            return true;
    return false;
}

const char* propFIREABLE::GetDamageProfileName() const { return "Damage_base"; }

float propFIREABLE::DamageStrength(const dmgDAMAGE& damage, float scale) const
{
    const propFIREABLE_DESC* desc = FireableDesc();
    return desc ? desc->damageStrength.Evaluate(damage.type, damage.isDirectHit != 0, scale) : scale;
}

float propFIREABLE::ImpulseStrength(const dmgDAMAGE& damage, float scale) const
{
    const propFIREABLE_DESC* desc = FireableDesc();
    return desc ? desc->impulseStrength.Evaluate(damage.type, damage.isDirectHit != 0, scale) : scale;
}

bool propFIREABLE::Rejects(const dmgDAMAGE& damage) const
{
    return IsInvulnerable() || !(DamageStrength(damage, 1.0f) > 0.0f);
}

void propFIREABLE::ApplyHit(const dmgDAMAGE& damage)
{
    const float amount = damage.amount * DamageStrength(damage, 1.0f);
    m_health -= amount;
    if (m_health <= 0.0f) {
        m_health = 0.0f;
        m_state |= dmgHEALTH_DYING;
    }
    const sslOBJ_REF object = GetSslObj();
    const int index = m_reportsHits ? FireableEvent(object, "OnHit") : -1;
    if (index < 0)
        return;
    const iaIACTOR* from = damage.sender.Get();
    dsDATA sender;
    dsDataFromObjectRef(sender, from ? from->GetSslObj() : sslOBJ_REF());
    // How far the hit landed from the sender's instance.
    float distance = 0.0f;
    const auto* sending = dynamic_cast<const entENTITY*>(from);
    if (objINSTANCE* instance = sending ? sending->GetInstance() : nullptr) {
        m3dV position;
        instance->GetPos(position);
        distance = (damage.hitPoint - position).Length();
    }
    dsDATA arguments[7] = {
        sender,
        dsDATA::FromString(damage.type ? damage.type->GetName() : dsSTRING("")),
        dsDATA::FromFloat(amount),
        dsDATA::FromString(dsSTRING(damage.hitObject ? damage.hitObject->GetName() : "")),
        dsDATA::FromFloat(m_health),
        dsDATA::FromFloat(distance),
        dsDATA::FromString(dsSTRING("")),
    };
    object.HandleEvent(index, 7, arguments);
}

void propFIREABLE::ReceiveHit(const dmgDAMAGE& damage)
{
    if (CanBeHit(damage) && !Rejects(damage))
        ApplyHit(damage);
}

void propFIREABLE::Revitalize()
{
    m_health = m_maxHealth;
    m_state = 0;
    const sslOBJ_REF object = GetSslObj();
    const int index = FireableEvent(object, "OnRevitalize");
    if (index >= 0)
        object.HandleEvent(index, 0, nullptr);
}

void propRB_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propFIREABLE_DESC::ReadParams(section, context);
    if (!section.IsNull())
        impMaxImpact = section.GetFloatDef("impMaxImpact", impMaxImpact);
}

void propRB::ApplyHit(const dmgDAMAGE&) {}

bool atkRegisterFireableSubclass(const char* name, void (*registerClass)(BRAND_KIND* brand))
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    if (!brand->FindDesc("main"))
        RegisterKindClass<propFIREABLE_DESC, propFIREABLE>("main", "prop_base", brand,
                                                           propGetKindMask(propKIND_FIREABLE), &propDESC::s_classMask);
    if (brand->FindDesc(name)) {
        osLogOutput("the property class %s is registered already; the second registration is refused", name);
        return false;
    }
    registerClass(brand);
    return brand->FindDesc(name) != nullptr;
}

bool atkRegisterRbProperty()
{
    return atkRegisterFireableSubclass("main_rb", [](BRAND_KIND* brand) {
        RegisterKindClass<propRB_DESC, propRB>("main_rb", "main", brand, propRB_DESC::s_classMask,
                                               &propGetKindMask(propKIND_FIREABLE));
    });
}

#include "engine/attack/prop_fireable.h"

#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/dmg_damage_ref.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/ds/ds_data.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

const char* const kOnHitSignature = "OnHit(sender : object, dmgType : string, dmgAmount: float, objName : string, "
                                    "health : float, distance : float, capsuleID : string, dmg : dmgSIMPLE_DAMAGE)";
const char* const kOnRevitalizeSignature = "OnRevitalize()";

// The events' names, interned once.
dsSTRID OnHitEventName()
{
    static const dsSTRID name("OnHit");
    return name;
}

dsSTRID OnRevitalizeEventName()
{
    static const dsSTRID name("OnRevitalize");
    return name;
}

}   // namespace

const dsCLASS_MASK& propFIREABLE_DESC::GetClassMask() const { return propGetKindMask(propKIND_FIREABLE); }

void propFIREABLE_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propDESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    maxHealth = section.GetFloatDef("hp", maxHealth);
    const bool invulnerable = section.GetBoolDef("isInvulnerable", (flags & propFIREABLE_INVULNERABLE) != 0) != 0;
    flags = invulnerable ? (flags | propFIREABLE_INVULNERABLE) : (flags & ~propFIREABLE_INVULNERABLE);
    damageStrength.Read(section);
    impulseStrength.Read(section);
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
    // The event's last argument names the compact damage's script type.
    atkRegisterDamageScriptTypes();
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
    return (m_state & (dmgHEALTH_DYING | dmgHEALTH_DEAD)) == 0 && HasStrength(damage) &&
           IsDamageObject(damage.GetHitObject());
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

float propFIREABLE::DamageStrength(const dmgDAMAGE& damage, float scale, const m3dOBJECT* object) const
{
    const propFIREABLE_DESC* desc = FireableDesc();
    return desc ? desc->damageStrength.Evaluate(damage, scale, object) : scale;
}

float propFIREABLE::ImpulseStrength(const dmgDAMAGE& damage, float scale, const m3dOBJECT* object) const
{
    const propFIREABLE_DESC* desc = FireableDesc();
    return desc ? desc->impulseStrength.Evaluate(damage, scale, object) : scale;
}

bool propFIREABLE::HasStrength(const dmgDAMAGE& damage) const
{
    const propFIREABLE_DESC* desc = FireableDesc();
    return !desc || desc->damageStrength.IsSensitive(damage);
}

bool propFIREABLE::Rejects(const dmgDAMAGE& damage) const { return IsInvulnerable() || !HasStrength(damage); }

void propFIREABLE::ApplyHit(const dmgDAMAGE& damage) { TakeHit(damage, true); }

void propFIREABLE::TakeHit(const dmgDAMAGE& damage, bool report)
{
    const float amount = DamageStrength(damage, damage.amount);
    m_health -= amount;
    if (m_health <= 0.0f) {
        m_health = 0.0f;
        m_state |= dmgHEALTH_DYING;
    }
    if (!report)
        return;
    // How far the hit landed from the sender's instance.
    float distance = 0.0f;
    if (m3dV at; SenderPosition(damage, at))
        distance = (damage.GetHitPoint() - at).Length();
    RaiseOnHit(damage, damage.type ? damage.type->GetName() : dsSTRING(""), amount,
               damage.GetHitObject() ? damage.GetHitObject()->GetName() : "", m_health, distance);
}

int propFIREABLE::FindEvent(const sslOBJ_REF& object, dsSTRID name)
{
    return object ? object.GetClass().FindMember(name) : -1;
}

bool propFIREABLE::SenderPosition(const dmgDAMAGE& damage, m3dV& out)
{
    const auto* entity = dynamic_cast<const entENTITY*>(damage.params.sender.Get());
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    if (!instance)
        return false;
    instance->GetPos(out);
    return true;
}

void propFIREABLE::RaiseOnHit(const dmgDAMAGE& damage, const dsSTRING& typeText, float amount, const char* objectName,
                              float health, float distance)
{
    const sslOBJ_REF object = GetSslObj();
    const int index = FindEvent(object, OnHitEventName());
    if (index < 0)
        return;
    const iaIACTOR* from = damage.params.sender.Get();
    dsDATA sender;
    dsDataFromObjectRef(sender, from ? from->GetSslObj() : sslOBJ_REF());
    dsDATA arguments[8] = {
        sender,
        dsDATA::FromString(typeText),
        dsDATA::FromFloat(amount),
        dsDATA::FromString(dsSTRING(objectName ? objectName : "")),
        dsDATA::FromFloat(health),
        dsDATA::FromFloat(distance),
        dsDATA::FromString(dsSTRING("")),
        dmgMakeSimpleDamageValue(dmgSIMPLE_DAMAGE(damage)),
    };
    object.HandleEvent(index, 8, arguments);
}

void propFIREABLE::ReceiveHit(const dmgDAMAGE& damage)
{
    // CanBeHit holds the strength test Rejects would repeat.
    if (CanBeHit(damage) && !IsInvulnerable())
        ApplyHit(damage);
}

void propFIREABLE::Revitalize()
{
    m_health = m_maxHealth;
    m_state = 0;
    const sslOBJ_REF object = GetSslObj();
    const int index = FindEvent(object, OnRevitalizeEventName());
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
    atkRegisterDamageScriptTypes();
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

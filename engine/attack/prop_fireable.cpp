#include "engine/attack/prop_fireable.h"

#include <strings.h>

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_data.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

const char* const kOnHitSignature = "OnHit(sender : object, dmgType : string, dmgAmount : float, objName : string, "
                                    "health : float, distance : float, capsuleID : string)";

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

bool propFIREABLE_DESC::BuildClass(bool argument, bool force)
{
    const bool built = propDESC::BuildClass(argument, force);
    const sslCLASS_REF cls = GetClass();
    if (!cls.IsNull())
        cls.AddEventIfMissing(kOnHitSignature, 0, "main", nullptr);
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

int32_t propFIREABLE::ListReceivers(propFIREABLE**, int32_t) { return 0; }

bool propFIREABLE::CanBeHit(const dmgDAMAGE&) const
{
    return !IsInvulnerable() && (m_state & (dmgHEALTH_DYING | dmgHEALTH_DEAD)) == 0;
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
    if (!object || !m_reportsHits)
        return;
    const int index = object.GetClass().FindMember(dsSTRID("OnHit"));
    if (index < 0)
        return;
    // The sender of a damage record is not known here: a null reference.
    dsDATA sender;
    dsDataFromObjectRef(sender, sslOBJ_REF());
    dsDATA arguments[7] = {
        sender,
        dsDATA::FromString(damage.type ? damage.type->GetName() : dsSTRING("")),
        dsDATA::FromFloat(amount),
        dsDATA::FromString(dsSTRING("")),
        dsDATA::FromFloat(m_health),
        dsDATA::FromFloat(0.0f),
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

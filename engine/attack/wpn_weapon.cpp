#include "engine/attack/wpn_weapon.h"

#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ps/ps_section.h"

dsSTRID wpnGetIdleInstEventId()
{
    static const dsSTRID id("wpn__idle_inst");
    return id;
}

dsSTRID wpnGetSetUserId()
{
    static const dsSTRID id("set_user");
    return id;
}

dsSTRID wpnGetClearUserId()
{
    static const dsSTRID id("clear_user");
    return id;
}

const dsCLASS_MASK& wpnWEAPON_DESC::GetClassMask() const { return propGetKindMask(propKIND_WEAPON); }

void wpnWEAPON_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propFSM_DESC::ReadParams(section, context);
    wpnType = section.GetStrIdDef("wpnType", wpnType);
    wpnToolType = section.GetStrIdDef("wpnToolType", wpnToolType);
    uiWpnType = section.GetStrIdDef("uiWpnType", uiWpnType);
    itemClass = section.GetStringDef("itemClass", itemClass);
    mpClassName = section.GetStringDef("mpClassName", mpClassName);
    priority = section.GetIntDef("priority", priority);
    wpnlistType = section.GetStrIdDef("wpnlistType", wpnlistType);
    throwProbability = section.GetFloatDef("throwProbability", throwProbability);
}

wpnWEAPON::wpnWEAPON()
{
    Subscribe(wpnGetSetUserId(), &wpnWEAPON::OnSetUser, this);
    Subscribe(wpnGetClearUserId(), &wpnWEAPON::OnClearUser, this);
}

void wpnWEAPON::OnSetUser(void* self, void* data)
{
    static_cast<wpnWEAPON*>(self)->SetHolder(static_cast<iaIACTOR*>(data));
}

void wpnWEAPON::OnClearUser(void* self, void* /*data*/) { static_cast<wpnWEAPON*>(self)->SetHolder(nullptr); }

const wpnWEAPON_DESC* wpnWEAPON::GetWeaponDesc() const { return dynamic_cast<const wpnWEAPON_DESC*>(GetDesc()); }

dsSTRID wpnWEAPON::GetTypeName() const
{
    const wpnWEAPON_DESC* desc = GetWeaponDesc();
    if (!desc)
        return dsSTRID();
    return desc->wpnType.IsEmpty() ? desc->GetName() : desc->wpnType;
}

dsSTRID wpnWEAPON::GetToolType() const
{
    const wpnWEAPON_DESC* desc = GetWeaponDesc();
    return desc && !desc->wpnToolType.IsEmpty() ? desc->wpnToolType : GetTypeName();
}

bool wpnRegisterWeapon()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand || !brand->FindDesc("fsm"))
        return true;
    if (!brand->FindDesc("weapon"))
        RegisterKindClass<wpnWEAPON_DESC, wpnWEAPON>("weapon", "fsm", brand, propGetKindMask(propKIND_WEAPON),
                                                     &propGetKindMask(propKIND_FSM));
    return brand->FindDesc("weapon") != nullptr;
}

void wpnWEAPON::SendCommand(dsSTRID command, wpnCMD_DATA& data) { wpnSendCommand(*this, command, data); }

void wpnWEAPON::SendWpnCmd(const char* command, int32_t attack)
{
    wpnCMD_DATA data;
    data.attack = attack;
    SendCommand(dsSTRID(command ? command : ""), data);
}

dsSTRID wpnCamCorrectionRequestId()
{
    static const dsSTRID id("weapon__request_cam_corr");
    return id;
}

void wpnWEAPON::SetCameraCorrection(const wpnCAM_CORRECTION& correction)
{
    m_cameraCorrection = correction;
    if (m_answersCamera)
        return;
    Subscribe(wpnCamCorrectionRequestId(), &wpnWEAPON::OnCameraCorrection, this);
    m_answersCamera = true;
}

void wpnWEAPON::OnCameraCorrection(void* self, void* data)
{
    if (data)
        *static_cast<wpnCAM_CORRECTION*>(data) = static_cast<wpnWEAPON*>(self)->m_cameraCorrection;
}

dsSTRID wpnTargetRequestId()
{
    static const dsSTRID id("weapon__request_tgt");
    return id;
}

dsSTRID wpnOriginRequestId()
{
    static const dsSTRID id("weapon__request_orgtip");
    return id;
}

dsSTRID wpnSpreadRequestId()
{
    static const dsSTRID id("weapon__request_sprd");
    return id;
}

dsSTRID wpnShootEventId()
{
    static const dsSTRID id("weapon__shoot");
    return id;
}

// --- attacks ----------------------------------------------------------------------------

wpnATTACK* wpnATTACK_LIST::GetAttack(int32_t index)
{
    return index >= 0 && index < Count() ? &m_attacks[size_t(index)] : nullptr;
}

const wpnATTACK* wpnATTACK_LIST::GetAttack(int32_t index) const
{
    return index >= 0 && index < Count() ? &m_attacks[size_t(index)] : nullptr;
}

bool wpnATTACK_LIST::SetAttack(int32_t index, const wpnATTACK& attack)
{
    if (index < 0 || index >= MAX_ATTACKS)
        return false;
    if (index >= Count())
        m_attacks.resize(size_t(index) + 1);
    m_attacks[size_t(index)] = attack;
    return true;
}

wpnCLIP* wpnWEAPON::GetClip(int32_t attack)
{
    wpnATTACK* entry = m_attacks.GetAttack(attack);
    return entry ? &entry->clip : nullptr;
}

// --- requests ---------------------------------------------------------------------------

void wpnWEAPON::RequestTarget(wpnTARGET_REQUEST& request)
{
    Notify(wpnTargetRequestId(), &request);
    if (request.hit.IsValid()) {
        m_lastTarget = *request.hit.GetPoint();
        UpdateShotDirection();
    }
}

void wpnWEAPON::RequestOrigin(m3dV& origin)
{
    Notify(wpnOriginRequestId(), &origin);
    m_shotOrigin = origin;
    UpdateShotDirection();
}

float wpnWEAPON::RequestSpread()
{
    float spread = 0.0f;
    Notify(wpnSpreadRequestId(), &spread);
    return spread;
}

void wpnWEAPON::ReportShot(const wpnSHOT_REPORT& report)
{
    wpnSHOT_REPORT data = report;
    Notify(wpnShootEventId(), &data);
}

void wpnWEAPON::UpdateShotDirection()
{
    m3dV direction = m_lastTarget - m_shotOrigin;
    const float length = std::sqrt(m3dV::Dot(direction, direction));
    m_shotDirection = length > 1e-6f ? direction * (1.0f / length) : m3dV{0.0f, 0.0f, 0.0f};
}

namespace {

wpnWEAPON* FindWeaponIn(propBASE* property, int depth)
{
    if (auto* weapon = dynamic_cast<wpnWEAPON*>(property))
        return weapon;
    // Trees are shallow; a bound keeps a broken one from running away.
    if (!property || !property->IsContainer() || depth > 64)
        return nullptr;
    const auto* container = static_cast<const propCONTAINER*>(property);
    for (const dsVECTOR<propBASE*>* list : {&container->GetPlainProperties(), &container->GetNamedProperties()}) {
        for (int i = 0; i < list->Count(); ++i) {
            if (wpnWEAPON* found = FindWeaponIn((*list)[i], depth + 1))
                return found;
        }
    }
    return nullptr;
}

}   // namespace

wpnWEAPON* wpnFindWeapon(iaIACTOR* entity)
{
    if (!entity)
        return nullptr;
    if (wpnWEAPON* weapon = FindWeaponIn(entity->GetContainer(), 0))
        return weapon;
    return dynamic_cast<wpnWEAPON*>(entity);
}

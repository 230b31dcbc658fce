#include "engine/attack/wpn_weapon.h"

#include "engine/actor/brand.h"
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
    uiWpnType = section.GetStrIdDef("uiWpnType", uiWpnType);
    itemClass = section.GetStringDef("itemClass", itemClass);
    mpClassName = section.GetStringDef("mpClassName", mpClassName);
    priority = section.GetIntDef("priority", priority);
}

const wpnWEAPON_DESC* wpnWEAPON::GetWeaponDesc() const { return dynamic_cast<const wpnWEAPON_DESC*>(GetDesc()); }

dsSTRID wpnWEAPON::GetTypeName() const
{
    const wpnWEAPON_DESC* desc = GetWeaponDesc();
    if (!desc)
        return dsSTRID();
    return desc->wpnType.IsEmpty() ? desc->GetName() : desc->wpnType;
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

#include "engine/body/bsm_prop.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/prop_find.h"
#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/ps/ps_section.h"

dsCLASS_MASK propBODY_SYNC_DESC::s_classMask;
dsCLASS_MASK propBODY_SYNC_SERVER_DESC::s_classMask;

namespace {

// Masks are compared whole: equal when each includes the other.
bool SameMask(const dsCLASS_MASK& a, const dsCLASS_MASK& b) { return a.Includes(b) && b.Includes(a); }

void ReadBool(const psSECTION& section, const char* key, bool& value) { value = section.GetBoolDef(key, value) != 0; }

}   // namespace

// --- body_fsm ------------------------------------------------------------------------

const dsCLASS_MASK& propBODY_FSM_DESC::GetClassMask() const { return propGetKindMask(propKIND_BODY_FSM); }

void propBODY_FSM_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propFSM_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    psSECTION body;
    if (section.ReadSection("body", body)) {
        bodyParams.Read(body);
        parts.Read(body);
    }
    ReadBool(section, "isDirectUpdate", isDirectUpdate);
    ReadBool(section, "enableBlinking", enableBlinking);
    ReadBool(section, "isDisableCdtOnRag", isDisableCdtOnRag);
}

void propBODY_FSM_DESC::OnCompiled()
{
    propFSM_DESC::OnCompiled();
    m_bodyNativesBound = true;
}

void propBODY_FSM_DESC::OnReplaced(const dsCLASS_MASK& common)
{
    const dsCLASS_MASK& body = propGetKindMask(propKIND_BODY_FSM);
    const dsCLASS_MASK& fsm = propGetKindMask(propKIND_FSM);
    if (!body.IsEmpty() && SameMask(common, body)) {
        propFSM_DESC::OnReplaced(fsm);
        m_bodyNativesBound = true;
    } else if (!fsm.IsEmpty() && SameMask(common, fsm)) {
        propFSM_DESC::OnReplaced(fsm);
    }
}

int32_t propBODY_FSM_DESC::ProcAnimRotBit()
{
    if (m_procAnimRotBit == -1) {
        if (auto* owner = dynamic_cast<iactor*>(GetOwnerDesc()))
            m_procAnimRotBit = owner->AddStateName("PROC_ANIM_ROT");
    }
    return m_procAnimRotBit;
}

// --- the body property ----------------------------------------------------------------

propBODY_FSM::propBODY_FSM()
{
    Bind(bsmGetBfsmGetHoEnterParamEventId(), this, &propBODY_FSM::OnGetHoEnterParam);
    Bind(bsmGetBfsmGetHoInfoEventId(), this, &propBODY_FSM::OnGetHoInfo);
    Bind(bsmGetBfsmSetPosDirEventId(), this, &propBODY_FSM::OnSetPosDir);
    Bind(bsmGetBfsmRevitalizeBodyEventId(), this, &propBODY_FSM::OnRevitalizeBody);
    Bind(bsmGetBfsmGetCurLinSpeedEventId(), this, &propBODY_FSM::OnGetCurLinSpeed);
    Bind(bsmGetBfsmDbgGetInfoSysEventId(), this, &propBODY_FSM::OnDbgGetInfoSys);
    Bind(bsmGetBfsmDisableHitsEventId(), this, &propBODY_FSM::OnDisableHits);
    Bind(bsmGetBfsmEnableCdtEventId(), this, &propBODY_FSM::OnEnableCdt);
    Bind(bsmGetBfsmSwitchCdtToPhysEventId(), this, &propBODY_FSM::OnSwitchCdtToPhys);
    Bind(fsmGetAttachSubFsmEventId(), this, &propBODY_FSM::OnAttachSubFsm);
    Bind(fsmGetResetEventId(), this, &propBODY_FSM::OnReset);
    Bind(bsmGetBfsmGetCurAimingEventId(), this, &propBODY_FSM::GetCurAiming);
    Bind(bsmGetAimingSetEventId(), this, &propBODY_FSM::OnAimingSet);
}

bool propBODY_FSM::GetCurAiming(m3dV* out)
{
    const auto* part = m_body && out ? dynamic_cast<const bfsmANIM_PART*>(m_body->GetMover().anim.Get()) : nullptr;
    if (!part)
        return false;
    part->GetAimDirection(*out);
    return true;
}

// --- the synchronisation descriptions ---------------------------------------------------

const dsCLASS_MASK& propBODY_SYNC_DESC::GetClassMask() const { return s_classMask; }

void propBODY_SYNC_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propSYNCABLE_DESC::ReadParams(section, context);
    if (!section.IsNull())
        nameClientClass = section.GetStringDef("nameClientClass", nameClientClass);
}

void propBODY_SYNC_DESC::OnCompiled() { m_nativesBound = true; }

void propBODY_SYNC_DESC::OnReplaced(const dsCLASS_MASK& common)
{
    if (!s_classMask.IsEmpty() && SameMask(common, s_classMask))
        m_nativesBound = true;
}

const dsCLASS_MASK& propBODY_SYNC_SERVER_DESC::GetClassMask() const { return s_classMask; }

// --- registration -----------------------------------------------------------------------

bool bsmRegisterPropertyClasses()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand || !brand->FindDesc("fsm") || !brand->FindDesc("prop_syncable") || brand->FindDesc("body_fsm"))
        return true;
    const dsCLASS_MASK* syncable = &propGetKindMask(propKIND_SYNCABLE);
    // A description class's mask is assigned by its first registration;
    // the later ones keep it, whatever parent they name.
    RegisterKindClass<propBODY_FSM_DESC, propBODY_FSM>("body_fsm", "fsm", brand, propGetKindMask(propKIND_BODY_FSM),
                                                       &propGetKindMask(propKIND_FSM));
    RegisterKindClass<propBODY_SYNC_DESC, propBODY_SYNC>("prop_sync_base", "prop_syncable", brand,
                                                         propBODY_SYNC_DESC::s_classMask, syncable);
    RegisterKindClass<propBODY_SYNC_SERVER_DESC, propBODY_SYNC_SERVER>("prop_sync_server", "prop_sync_base", brand,
                                                                       propBODY_SYNC_SERVER_DESC::s_classMask,
                                                                       &propBODY_SYNC_DESC::s_classMask);
    RegisterKindClass<propBODY_SYNC_SERVER_DESC, propBODY_MP_SERVER>("prop_mp_server", "prop_sync_server", brand,
                                                                     propBODY_SYNC_SERVER_DESC::s_classMask,
                                                                     &propBODY_SYNC_DESC::s_classMask);
    RegisterKindClass<propBODY_SYNC_DESC, propBODY_MP_CLIENT>("prop_mp_client", "prop_syncable", brand,
                                                              propBODY_SYNC_DESC::s_classMask, syncable);
    RegisterKindClass<propBODY_SYNC_DESC, propBODY_MP_SPLIT_SCREEN>("prop_mp_split_screen", "prop_base", brand,
                                                                    propBODY_SYNC_DESC::s_classMask, syncable);
    return true;
}

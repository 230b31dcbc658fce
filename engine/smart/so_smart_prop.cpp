#include "engine/smart/so_smart_prop.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/smart/smt_desc.h"
#include "engine/ssl/ssl_obj_ref.h"

const dsCLASS_MASK& propSMT_DESC::GetClassMask() const { return propGetKindMask(propKIND_SMT); }

void propSMT_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propENT_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    smtReadFlag(section, "isUseActorLock", smtUSE_ACTOR_LOCK, flags);
    smtReadFlag(section, "isUseOwnerEnt", smtUSE_OWNER_ENT, flags);
    smtReadFlag(section, "isAllowUserPlayer", smtALLOW_PLAYER, flags);
    smtReadFlag(section, "isAllowUserAi", smtALLOW_AI, flags);
    smtName = section.GetStringDef("smtName", smtName);
    const psSECTION own = section.GetSectionDef("smt");
    if (!own.IsNull())
        smt = own;
}

bool propSMT::Init()
{
    if (!propENT::Init())
        return false;
    const auto* desc = dynamic_cast<const propSMT_DESC*>(GetDesc());
    iaIACTOR* owner = GetOwner();
    if (!desc || !owner)
        return true;
    smtDESC_REF smtDesc = desc->smtName.IsEmpty() ? smtDESC_REF() : smtLoadDesc(desc->smtName.CStr());
    if (!desc->smt.IsNull())
        smtDesc = smtCreateDesc(desc->smt, smtDesc);
    // Without a description the entity is simply no smart object: a
    // refused Init would refuse the entity's start.
    m_smt = smtDesc ? smtDesc->CreateSmt(smtDesc) : dsSHARED_PTR<smtOBJ>();
    if (!m_smt)
        return true;
    dsSTRING name = owner->GetName();
    name += "_smt";
    m_smt->Init(owner, nullptr, dsSTRID(name.CStr()), -1);
    return true;
}

void propSMT::Update()
{
    propENT::Update();
    if (m_smt)
        m_smt->Update(gsFRAME_STATE::GetFrameTime());
}

void propSMT::Term()
{
    if (m_smt)
        m_smt->Terminate();
    m_smt = dsSHARED_PTR<smtOBJ>();
    propENT::Term();
}

uint8_t propSMT::GetFlags() const
{
    const auto* desc = dynamic_cast<const propSMT_DESC*>(GetDesc());
    return desc ? desc->flags : uint8_t(smtFLAGS_DEFAULT);
}

bool propRegisterSmt()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand || !brand->FindDesc("prop_ent"))
        return !brand;
    if (brand->FindDesc("prop_smt"))
        return true;
    return RegisterKindClass<propSMT_DESC, propSMT>("prop_smt", "prop_ent", brand, propGetKindMask(propKIND_SMT),
                                                    &propENT_DESC::s_classMask) != nullptr;
}

dsSHARED_PTR<smtOBJ> smtFromActor(const iaIACTOR* actor)
{
    propCONTAINER* container = actor ? actor->GetContainer() : nullptr;
    const auto* prop = container ? dynamic_cast<const propSMT*>(propFindSmt(container)) : nullptr;
    return prop ? prop->GetSmt() : dsSHARED_PTR<smtOBJ>();
}

bool smtFromInstance(const objINSTANCE* instance, dsSHARED_PTR<smtOBJ>& out, dsVECTOR<smtENTRY>* entries)
{
    out = smtFromActor(instance ? instance->GetEntity() : nullptr);
    if (!out || !out->IsValid())
        return false;
    if (entries)
        out->CollectEntries(*entries, false, nullptr);
    return true;
}

bool smtFromScriptObject(const sslOBJ_REF& object, dsSHARED_PTR<smtOBJ>& out)
{
    out = smtFromActor(object.IsNull() ? nullptr : static_cast<const iaIACTOR*>(object.GetNative()));
    return out && out->IsValid();
}

bool smtDeathResolve(const iaIACTOR* object, dsSHARED_PTR<smtOBJ>& out)
{
    out = smtFromActor(object);
    return out && out->IsValid();
}

dsSHARED_PTR<smtMINIGAME_HOST> smtMinigameHostOf(const sslOBJ_REF& object)
{
    dsSHARED_PTR<smtOBJ> found;
    if (!smtFromScriptObject(object, found))
        return {};
    return found;
}

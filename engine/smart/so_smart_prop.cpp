#include "engine/smart/so_smart_prop.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// Sets or clears the bit when the section has the key.
void SmtPropReadFlag(const psSECTION& section, const char* key, uint8_t bit, uint8_t& flags)
{
    if (!section.HasKey(key))
        return;
    flags = section.GetBoolDef(key, 0) ? flags | bit : flags & ~bit;
}

void SmtPropReadFlags(const psSECTION& section, uint8_t& flags)
{
    SmtPropReadFlag(section, "isUseActorLock", smtUSE_ACTOR_LOCK, flags);
    SmtPropReadFlag(section, "isUseOwnerEnt", smtUSE_OWNER_ENT, flags);
    SmtPropReadFlag(section, "isAllowUserPlayer", smtALLOW_PLAYER, flags);
    SmtPropReadFlag(section, "isAllowUserAi", smtALLOW_AI, flags);
}

// An action's "invite" section replaces its invitation: the slot names in
// order (empty names skipped) and the team.
void SmtPropReadInvitation(const psSECTION& invite, smtINVITATION& invitation)
{
    if (invite.IsNull())
        return;
    invitation = smtINVITATION{};
    const psARRAY slots = invite.GetArray("slots");
    for (int i = 0; i < slots.Count(); ++i) {
        const dsSTRING slot = slots.GetString(i, dsSTRING());
        if (!slot.IsEmpty())
            invitation.slots.Push(smtENTRY_ID{dsSTRID(), dsSTRID(slot.CStr())});
    }
    const dsSTRING team = invite.GetStringDef("team", dsSTRING());
    if (!team.IsEmpty())
        invitation.team = dsSTRID(team.CStr());
}

void SmtPropReadActions(const psSECTION& smt, dsVECTOR<smtACTION>& actions)
{
    const psSECTION list = smt.GetSectionDef("action_list");
    if (list.IsNull())
        return;
    if (smt.GetBoolDef("clearActionList", 0))
        actions.Clear();
    const psARRAY enter = list.GetArray("enter");
    for (int i = 0; i < enter.Count(); ++i) {
        const psSECTION section = enter.GetSection(i);
        const dsSTRING name = section.GetStringDef("name", dsSTRING());
        if (section.IsNull() || name.IsEmpty())
            continue;
        const dsSTRID id(name.CStr());
        smtACTION* action = nullptr;
        for (smtACTION& listed : actions)
            if (listed.name == id && !action)
                action = &listed;
        if (!action) {
            actions.Push(smtACTION{});
            action = &actions.Last();
            action->name = id;
        }
        SmtPropReadFlags(section, action->flags);
        SmtPropReadInvitation(section.GetSectionDef("invite"), action->invitation);
        const psSECTION place = section.GetSectionDef("placeChecker");
        if (!place.IsNull()) {
            action->offset = place.GetVectorDef("pos", action->offset);
            const m3dV forward = place.GetVectorDef("dir", action->forward);
            if (forward.LengthSq() > 1e-12f)
                action->forward = forward;
            action->reach.Read(place);
        }
    }
}

}   // namespace

const dsCLASS_MASK& propSMT_DESC::GetClassMask() const { return propGetKindMask(propKIND_SMT); }

void propSMT_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propENT_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    SmtPropReadFlags(section, flags);
    const psSECTION smt = section.GetSectionDef("smt");
    if (!smt.IsNull()) {
        SmtPropReadFlags(smt, flags);
        SmtPropReadActions(smt, actions);
    }
}

bool propSMT::Init()
{
    if (!propENT::Init())
        return false;
    const auto* desc = dynamic_cast<const propSMT_DESC*>(GetDesc());
    iaIACTOR* owner = GetOwner();
    // Without entries the entity is simply no smart object: a refused Init
    // would refuse the entity's start.
    if (!desc || !owner || desc->actions.IsEmpty())
        return true;
    dsSTRING name = owner->GetName();
    name += "_smt";
    m_smt = dsSHARED_PTR<smtOBJ>(new smtOBJ(owner, dsSTRID(name.CStr()), desc->flags, desc->actions));
    return true;
}

void propSMT::Term()
{
    m_smt = dsSHARED_PTR<smtOBJ>();
    propENT::Term();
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

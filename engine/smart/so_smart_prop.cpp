/*
 * Makes a smart object part of an entity: the description collects flags and sources, Init builds
 * the object and binds it to the owner, and Term lets go of it. In between, the property passes
 * suspension, owner changes and ownership-unit events on to the object. The lookup functions at
 * the end go the other way, from an actor, instance or script object to the smart object, all
 * through smtFromActor. The object is shared, so it can outlive the property that made it.
 */
#include "engine/smart/so_smart_prop.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/smart/smt_desc.h"
#include "engine/smart/smt_mng.h"
#include "engine/ssl/ssl_obj_ref.h"

const dsCLASS_MASK& propSMT_DESC::GetClassMask() const { return propGetKindMask(propKIND_SMT); }

const dsCLASS_MASK& propSMT_DESC::GetOwnerMask() const { return iaGetEntityClassMask(); }

void propSMT_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propOWNERSHIP_MNG_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    smtReadFlag(section, "isUseActorLock", smtUSE_ACTOR_LOCK, flags);
    smtReadFlag(section, "isUseOwnerEnt", smtUSE_OWNER_ENT, flags);
    smtReadFlag(section, "isAllowUserPlayer", smtALLOW_PLAYER, flags);
    smtReadFlag(section, "isAllowUserAi", smtALLOW_AI, flags);
    smtReadFlag(section, "isForceOwnership", smtFORCE_OWNERSHIP, flags);
    // The current value serves as the default, so a missing key keeps the earlier name. The "smt"
    // section is likewise replaced only when present, which lets one read overlay another.
    smtName = section.GetStringDef("smtName", smtName);
    const psSECTION own = section.GetSectionDef("smt");
    if (!own.IsNull())
        smt = own;
}

bool propSMT_DESC::CompileScripts(const char* context)
{
    if (!propOWNERSHIP_MNG_DESC::CompileScripts(context))
        return false;
    // Natives are bound once per class. This method does not set m_nativesBound itself; OnCompiled
    // and OnReplaced do.
    if (m_nativesBound || skipNatives)
        return true;
    BuildClass(false, false);
    return smtBindPropertyNatives(*this) != 0;
}

void propSMT_DESC::OnCompiled() { m_nativesBound = true; }

void propSMT_DESC::OnReplaced(const dsCLASS_MASK& common)
{
    const dsCLASS_MASK& mine = propGetKindMask(propKIND_SMT);
    // Inclusion both ways means the two masks are equal; only then are the natives taken as bound,
    // and CompileScripts skips them.
    if (common.Includes(mine) && mine.Includes(common))
        m_nativesBound = true;
}

// The property joins the live list before Init has made m_smt, so code that walks the list must
// expect a property without an object.
propSMT::propSMT() { smtMNG::AddToLive(this); }

// Its manager's entry dies with the weak references the property base cuts.
propSMT::~propSMT()
{
    m_owner.Set(nullptr);
    m_smt = dsSHARED_PTR<smtOBJ>();
}

bool propSMT::Init()
{
    // A smart object works on one machine without a network identity: its
    // units then take the local policy.
    if (!InitOwnership(false))
        return false;
    const auto* desc = dynamic_cast<const propSMT_DESC*>(GetDesc());
    m_flags = desc ? desc->flags : uint8_t(smtFLAGS_DEFAULT);
    // The variable's index is looked up once and kept.
    static const dsVAR_INDEX isMp("IsMP", false);
    const int32_t mpIndex = isMp.Get();
    // Must follow the assignment of m_flags, which would wipe the bit. A negative index means the
    // variable was not found, and the game then counts as not multiplayer.
    SetFlag(smtMP_GAME, mpIndex >= 0 && dsEVENT_MGR::GetVar(mpIndex).AsBool());
    iaIACTOR* owner = GetOwner();
    if (!desc || !owner)
        return false;
    // There are two sources: a description loaded by name and an inline section, which is created
    // with the loaded one passed in. Either alone is enough; with neither the reference stays null
    // and Init fails.
    smtDESC_REF smtDesc = desc->smtName.IsEmpty() ? smtDESC_REF() : smtLoadDesc(desc->smtName.CStr());
    if (!desc->smt.IsNull())
        smtDesc = smtCreateDesc(desc->smt, smtDesc);
    m_smt = smtDesc ? smtDesc->CreateSmt(smtDesc) : dsSHARED_PTR<smtOBJ>();
    if (!m_smt)
        return false;
    // An entity named "bench" gets the object "bench_smt". The null parent and index -1 mark an
    // object outside any group.
    dsSTRING name = owner->GetName();
    name += "_smt";
    m_smt->Init(owner, nullptr, dsSTRID(name.CStr()), -1);
    return true;
}

void propSMT::Term()
{
    // Terminate is called explicitly because dropping the reference may not destroy the object: a
    // behaviour can still hold it.
    if (m_smt)
        m_smt->Terminate();
    m_smt = dsSHARED_PTR<smtOBJ>();
    propOWNERSHIP_MNG::Term();
}

void propSMT::OnSuspendChanged(bool suspended)
{
    propOWNERSHIP_MNG::OnSuspendChanged(suspended);
    if (m_smt)
        m_smt->SetScriptFlag(suspended);
}

bool propSMT::IsIdle()
{
    // In a multiplayer game the property never reports idle, whatever its object says.
    if (m_flags & smtMP_GAME)
        return false;
    return !m_smt || m_smt->IsIdle();
}

// The casts are needed because the bit operations yield int. Clearing 0x04 in 0x0D gives 0x09.
void propSMT::SetFlag(uint8_t bit, bool isOn) { m_flags = isOn ? uint8_t(m_flags | bit) : uint8_t(m_flags & ~bit); }

void propSMT::SetSmtOwner(iaIACTOR* owner)
{
    m_owner.Set(owner);
    if (m_smt)
        m_smt->SetOwner(owner);
}

// The smart object hears of its units too, by the unit's name.
void propSMT::OnUnitGranted(int32_t index)
{
    propOWNERSHIP_MNG::OnUnitGranted(index);
    // The smart object knows units by name, so the index is translated first; an index without a
    // unit is not passed on. The three handlers below work the same way.
    if (const mpOWNERSHIP_UNITS::UNIT* unit = GetOwnership().GetUnit(index); unit && m_smt)
        m_smt->NotifyOwnershipGranted(unit->name);
}

void propSMT::OnUnitDenied(int32_t index)
{
    propOWNERSHIP_MNG::OnUnitDenied(index);
    if (const mpOWNERSHIP_UNITS::UNIT* unit = GetOwnership().GetUnit(index); unit && m_smt)
        m_smt->NotifyOwnershipDenied(unit->name);
}

void propSMT::OnUnitRequested(int32_t index)
{
    propOWNERSHIP_MNG::OnUnitRequested(index);
    if (const mpOWNERSHIP_UNITS::UNIT* unit = GetOwnership().GetUnit(index); unit && m_smt)
        m_smt->NotifyOwnershipRequest(unit->name);
}

void propSMT::OnUnitReleased(int32_t index)
{
    propOWNERSHIP_MNG::OnUnitReleased(index);
    if (const mpOWNERSHIP_UNITS::UNIT* unit = GetOwnership().GetUnit(index); unit && m_smt)
        m_smt->NotifyOwnershipReleased(unit->name);
}

bool propRegisterSmt()
{
    BRAND_KIND* brand = propGetBrand();
    // Having no brand to register with counts as success, as does a class that is already
    // registered.
    if (!brand)
        return true;
    if (brand->FindDesc("prop_smt"))
        return true;
    // The parent class must be registered first, since the registration below refers to it by
    // name.
    if (!propRegisterOwnershipMng() || !brand->FindDesc("prop_ownership_mng"))
        return false;
    return RegisterKindClass<propSMT_DESC, propSMT>("prop_smt", "prop_ownership_mng", brand,
                                                    propGetKindMask(propKIND_SMT),
                                                    &propOWNERSHIP_MNG_DESC::s_classMask) != nullptr;
}

dsSHARED_PTR<smtOBJ> smtFromActor(const iaIACTOR* actor)
{
    propCONTAINER* container = actor ? actor->GetContainer() : nullptr;
    const auto* prop = container ? dynamic_cast<const propSMT*>(propFindSmt(container)) : nullptr;
    return prop ? prop->GetSmt() : dsSHARED_PTR<smtOBJ>();
}

bool smtFromInstance(const objINSTANCE* instance, dsSHARED_PTR<smtOBJ>& out, dsVECTOR<smtENTRY>* entries)
{
    // The out parameter is overwritten even on failure and may then hold an object whose entity is
    // gone, so callers must go by the return value.
    out = smtFromActor(instance ? instance->GetEntity() : nullptr);
    if (!out || !out->IsValid())
        return false;
    if (entries)
        out->CollectEntries(*entries, false, nullptr);
    return true;
}

bool smtFromScriptObject(const sslOBJ_REF& object, dsSHARED_PTR<smtOBJ>& out)
{
    // The cast is unchecked: the script object passed in must have an iaIACTOR as its native side.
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
    // An object whose entity is gone may still be in found, so an empty pointer is returned
    // instead of it.
    if (!smtFromScriptObject(object, found))
        return {};
    return found;
}

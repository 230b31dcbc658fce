/*
 * Lets an entity's usable serve one smart object: level start finds and binds the object, Evaluate
 * filters users against it, and SetUser, Reset and Term keep the object, the user's processor and
 * the program-wide list in step. The processor is handed a pointer to a record inside the usable,
 * so that pointer has to be withdrawn before the usable goes away. Most methods run the base
 * class's version as well, and whether it comes first or last matters.
 */
#include "engine/smart/use_usable_smt.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_usable_system.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_section.h"
#include "engine/smart/so_smart_prop.h"

dsCLASS_MASK propUSABLE_SMT_DESC::s_classMask;

namespace {

// Below this a squared distMax sets no limit.
constexpr float kNoDistanceLimit = 0.000001f;

// The origin for a null actor or one that is no entity, since the cast then gives null.
m3dV PositionOf(iaIACTOR* actor)
{
    m3dV position = {0.0f, 0.0f, 0.0f};
    m3dV direction;
    if (auto* entity = dynamic_cast<entENTITY*>(actor))
        entity->GetPosDir(position, direction);
    return position;
}

// The user's state-machine property: the first "fsm" of its tree.
propFSM* FsmOf(iaIACTOR* user)
{
    propCONTAINER* container = user ? user->GetContainer() : nullptr;
    return container ? dynamic_cast<propFSM*>(propFindFsm(container)) : nullptr;
}

}   // namespace

// --- the description ----------------------------------------------------------------------

const dsCLASS_MASK& propUSABLE_SMT_DESC::GetClassMask() const { return s_classMask; }

void propUSABLE_SMT_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propUSABLE_DESC::ReadParams(section, context);
    // The base has read its keys by now; a null section leaves this class's two values as they
    // were.
    if (section.IsNull())
        return;
    m_nameSubSmt = section.GetStrIdDef("nameSubSmt", m_nameSubSmt);
    // Without the key the value already held stays, while an explicit 0 overwrites it and so lifts
    // the limit.
    if (section.HasKey("distMax")) {
        const float distMax = section.GetFloatDef("distMax", 0.0f);
        // Squared once here so that Evaluate needs no square root: 2.5 is kept as 6.25.
        m_distMaxSq = distMax * distMax;
    }
}

// --- the property -------------------------------------------------------------------------

const propUSABLE_SMT_DESC* propUSABLE_SMT::SmtDesc() const
{
    return dynamic_cast<const propUSABLE_SMT_DESC*>(GetDesc());
}

propUSABLE_SMT::~propUSABLE_SMT()
{
    usePROCESSOR* processor = useFindProcessor(GetUser());
    // Another usable's record may be current by now, so only a pointer to this one's own record is
    // withdrawn.
    if (processor && processor->GetCurSmtRecord() == &m_record)
        processor->SetCurSmtObj(nullptr);
}

void propUSABLE_SMT::OnLevelStart()
{
    propUSABLE::OnLevelStart();
    // A usable that is already bound keeps its object through a further level start.
    if (m_smt)
        return;
    iaIACTOR* owner = GetOwner();
    auto* property = owner ? dynamic_cast<propSMT*>(propFindSmt(owner->GetContainer())) : nullptr;
    if (!property || !property->GetSmt())
        return;
    const propUSABLE_SMT_DESC* desc = SmtDesc();
    smtOBJ* found = property->GetSmt()->FindSub(desc ? desc->GetNameSubSmt() : dsSTRID());
    if (!found)
        return;
    m_root = property->GetSmt();
    m_smt = found;
    m_record.object = found;
    m_record.scriptObject = found->GetScriptObject();
    found->SetUsable(this);
}

void propUSABLE_SMT::Term()
{
    // Must come first: it clears the user through SetUser, which makes the processor drop its
    // pointer to the record while the record is still filled.
    propUSABLE::Term();
    // The object may have been bound to another usable since; that binding is left alone.
    if (m_smt && m_smt->GetUsable() == this)
        m_smt->SetUsable(nullptr);
    // Cleared before the root is released, because a sub-object is reached by a plain pointer that
    // the root keeps valid.
    m_smt = nullptr;
    m_root.Release();
    m_record = smtOBJECT_REC();
}

bool propUSABLE_SMT::Evaluate()
{
    if (!propUSABLE::Evaluate() || !m_smt)
        return false;
    const auto* user = static_cast<const useUSER*>(m_context.Lookup(gCtrlKeyUser));
    if (!user || !user->owner)
        return false;
    propFSM* userFsm = user->fsm ? user->fsm : FsmOf(user->owner);
    // The first call asks about any user, the second about this one. The distance test hangs on
    // the else, so a user already in the object is not cut off by moving away.
    if (m_smt->IsOccupied(dsSTRID(), nullptr)) {
        if (!m_smt->IsOccupied(dsSTRID(), userFsm))
            return false;
    } else if (const propUSABLE_SMT_DESC* desc = SmtDesc(); desc && desc->GetDistMaxSq() > kNoDistanceLimit) {
        const m3dV from = PositionOf(GetOwner());
        const m3dV to = PositionOf(user->owner);
        const m3dV d = {to.x - from.x, to.y - from.y, to.z - from.z};
        // With a limit of 6.25, an offset of (1.5, 0, 2) gives 2.25 + 4 = 6.25 and still passes;
        // only a greater sum fails.
        if (d.x * d.x + d.y * d.y + d.z * d.z > desc->GetDistMaxSq())
            return false;
    }
    if (m_smt->GetIndex() != -1) {
        const smtPOSE_HINT hint = {user->direction, user->centre};
        if (!m_smt->CheckPlaceAny(userFsm, &hint, false))
            return false;
    }
    return m_smt->CheckEnter(userFsm);
}

void propUSABLE_SMT::SetUser(iaIACTOR* user)
{
    iaIACTOR* old = GetUser();
    // GetUser is null once the old user has ended, so clearing the user then stops here.
    if (user == old)
        return;
    if (old && !user) {
        EnterList();
        if (usePROCESSOR* processor = useFindProcessor(old))
            processor->SetCurSmtObj(nullptr);
    } else if (!old && user) {
        LeaveList();
        if (usePROCESSOR* processor = useFindProcessor(user))
            processor->SetCurSmtObj(m_smt ? &m_record : nullptr);
    }
    if (sysIsLocalPlayer(user) || (old && sysIsLocalPlayer(old)))
        propUSABLE::SetUser(user);
    else
        StoreUser(user);
}

void propUSABLE_SMT::Reset(bool force)
{
    // Aborting the user may come back here through the smart object's
    // detach, which clears the user.
    if (m_resetting)
        return;
    iaIACTOR* user = GetUser();
    if (((m_flags & 1) || force) && user && m_smt) {
        m_resetting = true;
        m_smt->AbortUser(FsmOf(user), false, false);
        m_resetting = false;
    }
    propUSABLE::Reset(force);
}

// --- registration ---------------------------------------------------------------------------

bool propRegisterUsableSmt()
{
    BRAND_KIND* brand = propGetBrand();
    // True here too: an absent parent or a class already registered counts as nothing to do, not
    // as a failure.
    if (!brand || !brand->FindDesc(propUSABLE_CLASS) || brand->FindDesc(propUSABLE_SMT_CLASS))
        return true;
    RegisterKindClass<propUSABLE_SMT_DESC, propUSABLE_SMT>(
        propUSABLE_SMT_CLASS, propUSABLE_CLASS, brand, propUSABLE_SMT_DESC::s_classMask, &propUSABLE_DESC::s_classMask);
    return true;
}

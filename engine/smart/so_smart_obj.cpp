/*
 * Keeps one usable place: which entity it belongs to, who may use its entries, who is attached and
 * who has reserved what. Init has to run first, since placement, reach and occupancy queries all
 * refuse while no entity is set. Permission questions end in smtPermissionTest and occupancy
 * questions in IsOccupied; Reserve consults the second, AttachNow both, before they change state.
 * Script checks use member indices cached at the end of Init and come after the native tests, so a
 * script can narrow an answer but not widen it.
 */
#include "engine/smart/so_smart_obj.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/online/gs_player_list.h"
#include "engine/smart/smt_desc.h"
#include "engine/smart/so_smart_prop.h"
#include "engine/ssl/ssl_system.h"

// A use processor's answer is final even when it is false; the players' list is searched only
// without one. Index 0 is a valid hit there, hence the test against zero.
bool smtIsPlayerUser(iaIACTOR* user)
{
    if (!user)
        return false;
    if (const usePROCESSOR* processor = useFindProcessor(user))
        return processor->IsPlayer();
    return gsGetPlayerList().FindPlayer(user) >= 0;
}

bool smtPermissionTest(const iaIACTOR* entity, const iaIACTOR* owner, uint8_t propFlags, uint8_t flags,
                       const iaIACTOR* user, bool userIsPlayer)
{
    if (!entity || !user)
        return false;
    // Restrictions are joined with OR, so one side can impose them; allowances with AND, so one
    // side can withhold them. With propFlags 0x0D and flags 0x06, either is 0x0F and both is 0x04:
    // lock and owner are checked, a player passes and an AI unit does not.
    const uint8_t either = propFlags | flags;
    const uint8_t both = propFlags & flags;
    if ((either & smtUSE_ACTOR_LOCK) && entity->IsLocked())
        return false;
    if ((either & smtUSE_OWNER_ENT) && owner && owner != user)
        return false;
    return (both & (userIsPlayer ? smtALLOW_PLAYER : smtALLOW_AI)) != 0;
}

smtOBJ::smtOBJ(const dsSHARED_PTR<smtDESC>& desc) : m_desc(desc)
{
    // The cast gives null for a null description or one of another kind; m_actions then stays
    // empty and FindEntry finds nothing. The list is a copy because ResolveReach writes
    // entity-specific points into it, which must not end up in the shared description.
    const auto* single = dynamic_cast<const smtDESC_SINGLE*>(desc.Get());
    if (single && !single->GetActionLists().IsEmpty())
        m_actions = single->GetActionLists()[smtACTIONS_ENTER];
}

smtOBJ::~smtOBJ()
{
    if (m_script)
        if (sslSystem* system = sslGetSystem())
            system->RemoveObject(m_script);
}

void smtOBJ::Init(iaIACTOR* entity, smtOBJ* parent, dsSTRID name, int32_t index)
{
    m_index = index;
    // The entity must be set before ResolveReach, which reads it through GetPlacement and would
    // otherwise leave the start points unset.
    m_entity.Set(entity);
    propCONTAINER* container = entity ? entity->GetContainer() : nullptr;
    m_property = container ? dynamic_cast<propSMT*>(propFindSmt(container)) : nullptr;
    m_parent = parent;
    m_name = name;
    ResolveReach();

    const sslCLASS_REF cls = m_desc ? m_desc->GetScriptClass() : sslCLASS_REF();
    sslSystem* system = cls ? sslGetSystem() : nullptr;
    if (system)
        m_script = system->CreateObject(cls, name.GetStr(), this);
    if (!m_script)
        return;
    if (entity) {
        dsDATA owner;
        dsDataFromObjectRef(owner, entity->GetSslObj());
        SetScriptMember("owner", owner);
        SetScriptMember("dbgName", dsDATA(dsSTRING(name.GetStr())));
    }
    // The handler can already read "owner" and "dbgName". The member indices are looked up only
    // afterwards, so on a first Init a check made from inside OnInit still sees -1 and skips the
    // script.
    RaiseScript("OnInit", 0, nullptr);
    m_memberCheckSlotEnter = cls.FindMember(dsSTRID("CheckSlotEnter"));
    m_memberIsAvailable = cls.FindMember(dsSTRID("IsAvailable"));
    m_memberCheckEnter = cls.FindMember(dsSTRID("CheckEnter"));
    m_memberRequestReplication = cls.FindMember(dsSTRID("OnRequestReplicationInfo"));
    m_memberApplyReplication = cls.FindMember(dsSTRID("OnApplyReplicationInfo"));
}

uint8_t smtOBJ::GetFlags() const { return m_desc ? m_desc->GetUserFlags() : uint8_t(smtFLAGS_DEFAULT); }

uint8_t smtOBJ::GetPropertyFlags() const { return m_property ? m_property->GetFlags() : uint8_t(smtFLAGS_DEFAULT); }

void smtOBJ::SetScriptFlag(bool isOn) { m_script.SetHoldDelayed(isOn); }

void smtOBJ::RaiseScript(const char* name, int count, dsDATA* arguments) const
{
    if (!m_script)
        return;
    const dsSTRID id = dsSTRID_TABLE::Get().Find(name);
    if (id.IsValid() && m_script.GetClass().FindMember(id) >= 0)
        m_script.HandleEventByName(id, count, arguments);
}

bool smtOBJ::AskScript(int32_t member, int count, dsDATA* arguments) const
{
    if (!m_script || member < 0)
        return true;
    dsDATA result;
    if (!m_script.CallFuncByIdx(member, arguments, count, &result).IsOk())
        return false;
    // Both GetBool's own result and the value it stores must be true, so an answer that can't be
    // read as a bool is a refusal.
    bool answer = false;
    return result.GetBool(answer, 0) && answer;
}

void smtOBJ::SetScriptMember(const char* name, const dsDATA& value) const
{
    const dsSTRID id = dsSTRID_TABLE::Get().Find(name);
    if (m_script && id.IsValid() && m_script.GetClass().FindMember(id) >= 0)
        m_script.SetVarByName(id, value);
}

dsDATA smtOBJ::UserValue(const propFSM* user)
{
    dsDATA value;
    const iaIACTOR* entity = user ? user->GetOwner() : nullptr;
    dsDataFromObjectRef(value, entity ? entity->GetSslObj() : sslOBJ_REF());
    return value;
}

void smtOBJ::SetAttachedUser(iaIACTOR* user, const smtACTION_ID& entry)
{
    // The entry is reset together with the user. If the user entity dies instead, the weak
    // reference empties but m_userEntry keeps the old id, so it means something only while GetUser
    // is not null.
    m_user.Set(user);
    m_userEntry = user ? entry : smtACTION_ID{};
}

void smtOBJ::DenyEnter(propFSM* user, const smtACTION_ID& action)
{
    if (!m_script)
        return;
    dsDATA arguments[2] = {UserValue(user), dsDATA(dsSTRING(action.name.IsValid() ? action.name.GetStr() : ""))};
    RaiseScript("OnDenyEnterSmt", 2, arguments);
}

bool smtOBJ::CheckEnter(propFSM* user)
{
    const iaIACTOR* entity = m_entity.Get();
    iaIACTOR* userEntity = user ? user->GetOwner() : nullptr;
    // A null user is rejected here, so the script is asked only about a user who has passed the
    // native test.
    if (!entity || !smtPermissionTest(entity, m_owner.Get(), GetPropertyFlags(), GetFlags(), userEntity,
                                      smtIsPlayerUser(userEntity)))
        return false;
    dsDATA argument = UserValue(user);
    return AskScript(m_memberCheckEnter, 1, &argument);
}

bool smtOBJ::IsAvailable()
{
    const iaIACTOR* entity = m_entity.Get();
    if (((GetPropertyFlags() | GetFlags()) & smtUSE_ACTOR_LOCK) && entity && entity->IsLocked())
        return false;
    return AskScript(m_memberIsAvailable, 0, nullptr);
}

void smtOBJ::CallScript(const char* name, const dsVECTOR_PARAM_LIST& params)
{
    if (!m_script || !name)
        return;
    const dsSTRID id = dsSTRID_TABLE::Get().Find(name);
    if (!id.IsValid())
        return;
    dsDATA result;
    m_script.CallFuncByNameParams(id, params, &result);
}

void smtOBJ::ResolveReach()
{
    auto* entity = dynamic_cast<entENTITY*>(m_entity.Get());
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    for (int32_t i = 0; i < m_actions.Count(); ++i) {
        smtREACH_PARAMS& reach = m_actions[i].reach;
        // The order matters: the record is resolved first, then an entry without a named start
        // point gets its own placement as the start. The id has a null group because FindEntry
        // rejects any other.
        reach.ResolveOnEntity(nullptr, nullptr, nullptr, instance);
        if (reach.nameStartPoint.IsEmpty())
            GetPlacement(smtACTION_ID{dsSTRID(), m_actions[i].name}, reach.startPoint);
    }
}

bool smtOBJ::CanReach(const smtACTION_ID& id, objINSTANCE* user, const smtPOSE_HINT* hint, uint32_t mode)
{
    const int32_t index = FindEntry(id);
    if (index < 0 || !IsValid())
        return false;
    return smtReachTestIfPlaced(nullptr, nullptr, m_actions[index].reach, user, hint, mode);
}

bool smtOBJ::MayEnter(const iaIACTOR* user, uint8_t actionFlags, bool userIsPlayer) const
{
    // Folds description and action into one byte by the same OR and AND rule, ready to be combined
    // with the property's. Description 0x0D and action 0x0A give 0x03 for the restrictions and
    // 0x08 for the allowances, so 0x0B; against a property of 0x0D only the AI bit survives.
    const uint8_t desc = GetFlags();
    const uint8_t flags = ((desc | actionFlags) & (smtUSE_ACTOR_LOCK | smtUSE_OWNER_ENT)) |
                          (desc & actionFlags & (smtALLOW_PLAYER | smtALLOW_AI));
    return smtPermissionTest(m_entity.Get(), m_owner.Get(), GetPropertyFlags(), flags, user, userIsPlayer);
}

bool smtOBJ::TakesUsers() const
{
    const iaIACTOR* entity = m_entity.Get();
    // The owner bit and the actions' own lock bits are not looked at, so true does not promise
    // that a particular user passes MayEnter.
    const uint8_t flags = GetPropertyFlags() & GetFlags();
    if (!entity || (((GetPropertyFlags() | GetFlags()) & smtUSE_ACTOR_LOCK) && entity->IsLocked()))
        return false;
    for (const smtACTION& action : m_actions)
        if (flags & action.flags & smtALLOW_AI)
            return true;
    return false;
}

int32_t smtOBJ::FindEntry(const smtACTION_ID& id) const
{
    if (id.group.IsValid())   // a single object has no groups
        return -1;
    // With duplicate names the first entry wins; a later one can't be reached by id.
    for (int32_t i = 0; i < m_actions.Count(); ++i)
        if (m_actions[i].name == id.name)
            return i;
    return -1;
}

const smtINVITATION* smtOBJ::GetInvitation(const smtACTION_ID& id) const
{
    const int32_t index = FindEntry(id);
    // The pointer leads into m_actions, so it must not be kept longer than this object.
    return index >= 0 && m_actions[index].invitation.IsSet() ? &m_actions[index].invitation : nullptr;
}

void smtOBJ::CollectEntries(dsVECTOR<smtENTRY>& out, bool forUsers, const iaIACTOR* user) const
{
    if (!IsValid())
        return;
    for (const smtACTION& action : m_actions) {
        smtENTRY entry;
        entry.id.name = action.name;
        // With forUsers set, a null user gets an empty list, because the permission test rejects
        // it.
        if (forUsers && (!MayEnter(user, action.flags, false) || IsOccupied(entry.id, user)))
            continue;
        GetPlacement(entry.id, entry.placement);
        out.Push(entry);
    }
}

bool smtOBJ::GetPlacement(const smtACTION_ID& id, gsOBJ_PATH& out) const
{
    const int32_t index = FindEntry(id);
    if (index < 0 || !IsValid())
        return false;
    const smtACTION& action = m_actions[index];
    m3dMATR offset;
    offset.SetHeadingDir(action.offset, action.forward);
    auto* entity = dynamic_cast<entENTITY*>(m_entity.Get());
    if (objINSTANCE* instance = entity ? entity->GetInstance() : nullptr)
        return out.SetObjectOffset(instance, offset);
    return out.SetMatrix(offset);
}

const smtOBJ::RESERVATION* smtOBJ::FindReservation(const smtACTION_ID& id) const
{
    // The first live match is enough: Reserve refuses a second user, so all live reservations of
    // an entry have the same holder. Dead holders are passed over here and erased later by Reserve
    // or Unreserve.
    for (const RESERVATION& reservation : m_reservations)
        if (reservation.id == id && reservation.user.Get())
            return &reservation;
    return nullptr;
}

bool smtOBJ::Reserve(const smtACTION_ID& id, iaIACTOR* user)
{
    if (!user || FindEntry(id) < 0 || IsOccupied(id, user))
        return false;
    // Runs backwards so that erasing an element does not disturb the indices still to be visited.
    for (int32_t i = m_reservations.Count() - 1; i >= 0; --i)
        if (!m_reservations[i].user.Get())
            m_reservations.Erase(i);
    m_reservations.Push(RESERVATION{id, dsWEAK_REF<iaIACTOR>(user)});
    return true;
}

void smtOBJ::Unreserve(const smtACTION_ID& id, const iaIACTOR* user)
{
    // Limits the call to one reservation while the loop goes on to clear out dead holders. After
    // two Reserve calls, one Unreserve leaves the entry still reserved for the user.
    bool dropped = false;
    for (int32_t i = m_reservations.Count() - 1; i >= 0; --i) {
        const iaIACTOR* holder = m_reservations[i].user.Get();
        if (!holder) {
            m_reservations.Erase(i);
        } else if (!dropped && holder == user && m_reservations[i].id == id) {
            m_reservations.Erase(i);
            dropped = true;
        }
    }
}

bool smtOBJ::IsReservedFor(const smtACTION_ID& id, const iaIACTOR* user) const
{
    const RESERVATION* reservation = FindReservation(id);
    return user && reservation && reservation->user.Get() == user;
}

bool smtOBJ::IsOccupied(const smtACTION_ID& id, const iaIACTOR* user) const
{
    if (!IsValid() || FindEntry(id) < 0)
        return true;
    // An attached user blocks every entry, not just its own. For that user itself the reservations
    // still count.
    if (const iaIACTOR* attached = m_user.Get(); attached && attached != user)
        return true;
    const RESERVATION* reservation = FindReservation(id);
    return reservation && reservation->user.Get() != user;
}

bool smtOBJ::AttachNow(iaIACTOR* user, const smtACTION_ID& id)
{
    const int32_t index = FindEntry(id);
    // The index test has to precede m_actions[index]. A user already attached passes the occupancy
    // test, so a second call can move it to another entry.
    if (!user || index < 0 || IsOccupied(id, user) || !MayEnter(user, m_actions[index].flags, smtIsPlayerUser(user)))
        return false;
    SetAttachedUser(user, id);
    return true;
}

bool smtOBJ::Detach(const iaIACTOR* user)
{
    // Without the null test, detaching null from an object with no user would match and report
    // success.
    if (!user || m_user.Get() != user)
        return false;
    SetAttachedUser(nullptr, smtACTION_ID{});
    return true;
}

void smtOBJ::KeepActive(float seconds)
{
    // The longer time wins and times are not added: with 5 seconds left, a request for 3 changes
    // nothing, and one for 8 makes it 8.
    if (seconds > m_activeTime)
        m_activeTime = seconds;
}

void smtOBJ::Update(float dt) { m_activeTime = m_activeTime > dt ? m_activeTime - dt : 0.0f; }

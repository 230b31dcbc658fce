#include "engine/smart/so_smart_obj.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/online/gs_player_list.h"

bool smtIsPlayerUser(iaIACTOR* user)
{
    if (!user)
        return false;
    if (const usePROCESSOR* processor = useFindProcessor(user))
        return processor->IsPlayer();
    return gsGetPlayerList().FindPlayer(user) >= 0;
}

smtOBJ::smtOBJ(iaIACTOR* entity, dsSTRID name, uint8_t flags, const dsVECTOR<smtACTION>& actions)
    : m_entity(entity), m_name(name), m_flags(flags), m_actions(actions)
{
    ResolveReach();
}

void smtOBJ::ResolveReach()
{
    auto* entity = dynamic_cast<entENTITY*>(m_entity.Get());
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    for (int32_t i = 0; i < m_actions.Count(); ++i) {
        smtREACH_PARAMS& reach = m_actions[i].reach;
        reach.ResolveOnEntity(nullptr, nullptr, nullptr, instance);
        if (reach.nameStartPoint.IsEmpty())
            GetPlacement(smtENTRY_ID{dsSTRID(), m_actions[i].name}, reach.startPoint);
    }
}

bool smtOBJ::CanReach(const smtENTRY_ID& id, objINSTANCE* user, const smtPOSE_HINT* hint, uint32_t mode)
{
    const int32_t index = FindEntry(id);
    if (index < 0 || !IsValid())
        return false;
    return smtReachTestIfPlaced(nullptr, nullptr, m_actions[index].reach, user, hint, mode);
}

bool smtOBJ::MayEnter(const iaIACTOR* user, uint8_t actionFlags, bool userIsPlayer) const
{
    const iaIACTOR* entity = m_entity.Get();
    if (!entity || !user)
        return false;
    const uint8_t either = m_flags | actionFlags;
    const uint8_t both = m_flags & actionFlags;
    if ((either & smtUSE_ACTOR_LOCK) && entity->IsLocked())
        return false;
    if ((either & smtUSE_OWNER_ENT) && m_owner.Get() && m_owner.Get() != user)
        return false;
    return (both & (userIsPlayer ? smtALLOW_PLAYER : smtALLOW_AI)) != 0;
}

bool smtOBJ::TakesUsers() const
{
    const iaIACTOR* entity = m_entity.Get();
    if (!entity || ((m_flags & smtUSE_ACTOR_LOCK) && entity->IsLocked()))
        return false;
    for (const smtACTION& action : m_actions)
        if (m_flags & action.flags & smtALLOW_AI)
            return true;
    return false;
}

int32_t smtOBJ::FindEntry(const smtENTRY_ID& id) const
{
    if (id.group.IsValid())   // a single object has no groups
        return -1;
    for (int32_t i = 0; i < m_actions.Count(); ++i)
        if (m_actions[i].name == id.name)
            return i;
    return -1;
}

const smtINVITATION* smtOBJ::GetInvitation(const smtENTRY_ID& id) const
{
    const int32_t index = FindEntry(id);
    return index >= 0 && m_actions[index].invitation.IsSet() ? &m_actions[index].invitation : nullptr;
}

void smtOBJ::CollectEntries(dsVECTOR<smtENTRY>& out, bool forUsers, const iaIACTOR* user) const
{
    if (!IsValid())
        return;
    for (const smtACTION& action : m_actions) {
        smtENTRY entry;
        entry.id.name = action.name;
        if (forUsers && (!MayEnter(user, action.flags, false) || IsOccupied(entry.id, user)))
            continue;
        GetPlacement(entry.id, entry.placement);
        out.Push(entry);
    }
}

bool smtOBJ::GetPlacement(const smtENTRY_ID& id, gsOBJ_PATH& out) const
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

const smtOBJ::RESERVATION* smtOBJ::FindReservation(const smtENTRY_ID& id) const
{
    for (const RESERVATION& reservation : m_reservations)
        if (reservation.id == id && reservation.user.Get())
            return &reservation;
    return nullptr;
}

bool smtOBJ::Reserve(const smtENTRY_ID& id, iaIACTOR* user)
{
    if (!user || FindEntry(id) < 0 || IsOccupied(id, user))
        return false;
    for (int32_t i = m_reservations.Count() - 1; i >= 0; --i)
        if (!m_reservations[i].user.Get())
            m_reservations.Erase(i);
    m_reservations.Push(RESERVATION{id, dsWEAK_REF<iaIACTOR>(user)});
    return true;
}

void smtOBJ::Unreserve(const smtENTRY_ID& id, const iaIACTOR* user)
{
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

bool smtOBJ::IsReservedFor(const smtENTRY_ID& id, const iaIACTOR* user) const
{
    const RESERVATION* reservation = FindReservation(id);
    return user && reservation && reservation->user.Get() == user;
}

bool smtOBJ::IsOccupied(const smtENTRY_ID& id, const iaIACTOR* user) const
{
    if (!IsValid() || FindEntry(id) < 0)
        return true;
    if (const iaIACTOR* attached = m_user.Get(); attached && attached != user)
        return true;
    const RESERVATION* reservation = FindReservation(id);
    return reservation && reservation->user.Get() != user;
}

bool smtOBJ::AttachNow(iaIACTOR* user, const smtENTRY_ID& id)
{
    const int32_t index = FindEntry(id);
    if (!user || index < 0 || IsOccupied(id, user) || !MayEnter(user, m_actions[index].flags, smtIsPlayerUser(user)))
        return false;
    m_user.Set(user);
    m_userEntry = id;
    return true;
}

bool smtOBJ::Detach(const iaIACTOR* user)
{
    if (!user || m_user.Get() != user)
        return false;
    m_user.Set(nullptr);
    m_userEntry = smtENTRY_ID{};
    return true;
}

void smtOBJ::KeepActive(float seconds)
{
    if (seconds > m_activeTime)
        m_activeTime = seconds;
}

void smtOBJ::Update(float dt) { m_activeTime = m_activeTime > dt ? m_activeTime - dt : 0.0f; }

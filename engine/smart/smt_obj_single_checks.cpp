// The action checks of the single smart object: may the user take an
// action, does it stand where the action is taken, which actions are open.
#include "engine/actor/ent_entity.h"
#include "engine/col/cdt_filter.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/mpactor/prop_ownership_mng.h"
#include "engine/smart/smt_obj_single.h"
#include "engine/smart/so_smart_prop.h"

namespace {

// A null actor and an actor that is no entENTITY both give null, since dynamic_cast yields null
// for either.
objINSTANCE* InstanceOf(const iaIACTOR* actor)
{
    const auto* entity = dynamic_cast<const entENTITY*>(actor);
    return entity ? entity->GetInstance() : nullptr;
}

// The obstacle query of a place check: the smart object's own instance is
// ignored, and so is the user's.
class PLACE_FILTER : public cdtFILTER {
public:
    PLACE_FILTER(objINSTANCE* object, objINSTANCE* user) : cdtFILTER(2, 0xFFFF9777u, 1, object), m_user(user) {}
    bool AcceptInstance(objINSTANCE* instance) override
    {
        return instance != m_user && cdtFILTER::AcceptInstance(instance);
    }

private:
    objINSTANCE* m_user;
};

}   // namespace

// The records change places in the call: smtReachTest takes second before first. PlaceTest fills
// them by index, caches[0] for the obstacle test toward the user and caches[1] for the one between
// the points, so reordering one side alone would mix them up. Either may be null.
bool smtCheckPlace(smtPLACE_CHECK_PARAMS& params, objINSTANCE* user, const smtPOSE_HINT* hint, uint32_t mode,
                   smtREACH_CACHE* first, smtREACH_CACHE* second)
{
    // The first record serves the obstacle test toward the user, the second
    // the one between the two points.
    return smtReachTest(second, first, params, user, hint, mode);
}

bool smtOBJ_SINGLE::IsPlaceConfigured(const smtACTION& action) const
{
    const gsOBJ_PATH& start = action.reach.startPoint;
    // A start point with a weak owner counts only while that instance is alive; one without a weak
    // owner counts as soon as its kind is set.
    return start.GetKind() != gsOBJ_PATH::KIND_NONE && (!start.HasWeakOwner() || start.IsInstanceAlive());
}

// Looks up in two steps, first the user's record, then the entry of the action index, and creates
// whichever is absent. Entries are keyed by the position in m_actions, so they mean something only
// while that list keeps its order. The reference points into a container that a later call may
// extend, so use it at once.
smtOBJ_SINGLE::PLACE_ENTRY& smtOBJ_SINGLE::PlaceEntry(iaIACTOR* user, int32_t index)
{
    PLACE_USER* record = nullptr;
    for (PLACE_USER& listed : m_placeCache)
        if (listed.user.Get() == user) {
            record = &listed;
            break;
        }
    if (!record) {
        m_placeCache.emplace_back();
        record = &m_placeCache.back();
        record->user.Set(user);
    }
    for (PLACE_ENTRY& entry : record->entries)
        if (entry.action == index)
            return entry;
    record->entries.emplace_back();
    record->entries.back().action = index;
    return record->entries.back();
}

bool smtOBJ_SINGLE::PlaceTest(int32_t index, propFSM* user, const smtPOSE_HINT* hint, uint32_t mode)
{
    iaIACTOR* userEntity = user ? user->GetOwner() : nullptr;
    objINSTANCE* userInstance = InstanceOf(userEntity);
    smtACTION& action = m_actions[index];
    smtREACH_CACHE* caches[2] = {nullptr, nullptr};
    const uint8_t kinds[2] = {smtREACH_OBSTACLE_TO_USER, smtREACH_OBSTACLE_TO_POINT};
    for (int kind = 0; kind < 2; ++kind) {
        if (!(action.reach.flags & kinds[kind]))
            continue;
        std::unique_ptr<PLACE_QUERY>& query = PlaceEntry(userEntity, index).queries[kind];
        // The query is built at its first use and kept for later tests of the same user, action
        // and kind. It lies behind a unique_ptr, so the cache pointer taken below stays put when
        // the entry lists grow, and it owns the filter that its cache points to.
        if (!query) {
            query = std::make_unique<PLACE_QUERY>();
            query->filter = std::make_unique<PLACE_FILTER>(InstanceOf(GetEntity()), userInstance);
            query->cache.filter = query->filter.get();
        }
        caches[kind] = &query->cache;
    }
    return smtCheckPlace(action.reach, userInstance, hint, mode, caches[0], caches[1]);
}

bool smtOBJ_SINGLE::CheckSlotEnter(dsSTRID action, propFSM* user)
{
    const iaIACTOR* entity = GetEntity();
    const smtACTION* found = FindAction(smtACTION_ID{dsSTRID(), action});
    iaIACTOR* userEntity = user ? user->GetOwner() : nullptr;
    // MayEnter decides before the script is asked, so a user it turns down never reaches the
    // script. A null user is not refused here by itself; it goes to MayEnter as a null entity.
    if (!entity || !found || !MayEnter(userEntity, found->flags, smtIsPlayerUser(userEntity)))
        return false;
    dsDATA arguments[2] = {dsDATA(dsSTRING(action.GetStr())), UserValue(user)};
    return AskScript(m_memberCheckSlotEnter, 2, arguments);
}

bool smtOBJ_SINGLE::CheckPlaceAny(propFSM* user, const smtPOSE_HINT* hint, bool isStrict)
{
    if (!user)
        return false;
    if (user == m_userFsm.Get())
        return true;
    for (int32_t i = 0; i < m_actions.Count(); ++i) {
        if (m_actions[i].reach.flags & smtREACH_ALWAYS)
            return true;
        if (IsPlaceConfigured(m_actions[i]) && PlaceTest(i, user, hint, isStrict ? 15 : 7))
            return true;
    }
    return false;
}

bool smtOBJ_SINGLE::CheckPlaceAction(const smtACTION_ID& action, propFSM* user, const smtPOSE_HINT* hint, bool isStrict)
{
    const int32_t index = user ? FindEntry(smtACTION_ID{dsSTRID(), action.name}) : -1;
    if (index < 0)
        return false;
    if (m_actions[index].reach.flags & smtREACH_ALWAYS)
        return true;
    // An action without a usable place admits only the current user here, whereas CheckPlaceAny
    // skips such an action and CollectActions takes it as placed.
    if (!IsPlaceConfigured(m_actions[index]))
        return user == m_userFsm.Get();
    return PlaceTest(index, user, hint, isStrict ? 15 : 7);
}

bool smtOBJ_SINGLE::CheckPlace(const smtACTION_ID& action, propFSM* user, const smtPOSE_HINT* hint, uint32_t mode)
{
    const int32_t index = FindEntry(smtACTION_ID{dsSTRID(), action.name});
    propSMT* property = GetProperty();
    if (index < 0 || (property && property->GetOwnership().GetState(m_globalUnit) == OS_OCCUPIED))
        return false;
    if (m_userFsm.Get() && m_userFsm.Get() != user)
        return false;
    // The short circuits set the order: smtREACH_ALWAYS spares the place test, and the script is
    // asked only once the place holds.
    const bool placed = (m_actions[index].reach.flags & smtREACH_ALWAYS) || PlaceTest(index, user, hint, mode);
    return placed && CheckSlotEnter(action.name, user);
}

bool smtOBJ_SINGLE::IsOccupied(dsSTRID /*subName*/, const propFSM* user) const
{
    // Given a user, the answer is whether that very user holds the object, not whether it is
    // taken: with A as the user, asking for B gives false while asking with null gives true.
    if (user)
        return user == m_userFsm.Get();
    return m_userFsm.Get() || GetUser();
}

void smtOBJ_SINGLE::CollectActions(dsVECTOR<smtACTION_ITEM>& list, bool isOnlyFree, propFSM* user)
{
    if (isOnlyFree && (IsOccupied(dsSTRID(), nullptr) || (m_flags & BUSY)))
        return;
    for (int32_t i = 0; i < m_actions.Count(); ++i) {
        smtACTION& action = m_actions[i];
        if (user) {
            const bool placed =
                (action.reach.flags & smtREACH_ALWAYS) || !IsPlaceConfigured(action) || PlaceTest(i, user, nullptr, 7);
            if (!placed || !CheckSlotEnter(action.name, user))
                continue;
        }
        // The item points at the reach data inside m_actions, so it must not be used after that
        // list has changed. Items are appended; what the list held before stays.
        list.Push(smtACTION_ITEM{&action.reach, smtACTION_ID{dsSTRID(), action.name}});
    }
}

const smtACTION* smtOBJ_SINGLE::FindAction(const smtACTION_ID& action) const
{
    const int32_t index = FindEntry(smtACTION_ID{dsSTRID(), action.name});
    return index >= 0 ? &m_actions[index] : nullptr;
}

/*
 * Presents several smart objects as one, holding them in a fixed list and passing each call on.
 * Calls that name a sub-object are routed by a lookup of the member name; the others loop over the
 * list and combine the answers. The list is filled in the constructor and emptied in the
 * destructor, so positions and entry pointers stay valid in between. Init must follow
 * construction, as it gives each sub-object its entity, its full name and its position. The
 * barrier shares the group's lifetime and reports back through the two sync callbacks at the end.
 */
#include "engine/smart/smt_obj_group.h"

#include <cstring>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"

smtOBJ_GROUP::smtOBJ_GROUP(const smtDESC_REF& desc) : smtOBJ(desc), m_barrier(this)
{
    const auto* group = dynamic_cast<const smtDESC_GROUP*>(desc.Get());
    if (!group)
        return;
    // Skipped members leave no gap: with members A, B (abstract) and C, C gets position 1. That
    // position is also the place index used in the network messages, so all machines must build
    // the group from equal descriptions.
    for (const smtGROUP_MEMBER& member : group->GetMembers()) {
        if (!member.desc || member.desc->IsAbstract())
            continue;
        const smtDESC_REF memberDesc(member.desc);
        dsSHARED_PTR<smtOBJ> object = memberDesc->CreateSmt(memberDesc);
        if (object)
            m_subs.Push(SUB{member.name, object});
    }
}

smtOBJ_GROUP::~smtOBJ_GROUP()
{
    // The units live in the sub-objects: the list goes with them.
    m_subs.Clear();
    m_barrier.ClearUnits();
}

void smtOBJ_GROUP::Init(iaIACTOR* entity, smtOBJ* parent, dsSTRID name, int32_t /*index*/)
{
    smtOBJ::Init(entity, parent, name, -1);
    // With the group name "BENCH" and the member "left", the sub-object is called "BENCH_left",
    // while its entry keeps the plain "left". Lookups go by the plain name. Passing i makes the
    // sub-object's index agree with GetSub.
    for (int32_t i = 0; i < m_subs.Count(); ++i) {
        dsSTRING subName(name.GetStr());
        subName += "_";
        subName += m_subs[i].name.GetStr();
        m_subs[i].object->Init(entity, this, dsSTRID(subName.CStr()), i);
    }
}

smtOBJ* smtOBJ_GROUP::GetSub(int32_t index) const
{
    // The bounds matter because the index may come straight out of a received message.
    return index >= 0 && index < m_subs.Count() ? m_subs[index].object.Get() : nullptr;
}

const smtOBJ_GROUP::SUB* smtOBJ_GROUP::FindSubEntry(dsSTRID name) const
{
    // With duplicate names the first entry wins; a later one is reached only by its position or by
    // the calls that loop over the list.
    for (const SUB& sub : m_subs)
        if (sub.name == name)
            return &sub;
    return nullptr;
}

smtOBJ* smtOBJ_GROUP::FindSub(dsSTRID name)
{
    const SUB* sub = FindSubEntry(name);
    return sub ? sub->object.Get() : nullptr;
}

void smtOBJ_GROUP::Terminate()
{
    for (const SUB& sub : m_subs)
        sub.object->Terminate();
}

bool smtOBJ_GROUP::IsIdle() const
{
    for (const SUB& sub : m_subs)
        if (!sub.object->IsIdle())
            return false;
    return true;
}

void smtOBJ_GROUP::SetScriptFlag(bool isOn)
{
    smtOBJ::SetScriptFlag(isOn);
    for (const SUB& sub : m_subs)
        sub.object->SetScriptFlag(isOn);
}

bool smtOBJ_GROUP::IsAwaitingAuth(const smtACTION_ID& action, const propFSM* user) const
{
    // The action goes on unchanged, group name included, so the sub-object receives the same id
    // the caller used.
    const SUB* sub = FindSubEntry(action.group);
    return sub && sub->object->IsAwaitingAuth(action, user);
}

void smtOBJ_GROUP::SetAuthAnswer(const smtACTION_ID& action, const propFSM* user, bool isGranted)
{
    if (const SUB* sub = FindSubEntry(action.group))
        sub->object->SetAuthAnswer(action, user, isGranted);
}

void smtOBJ_GROUP::Update(float dt)
{
    smtOBJ::Update(dt);
    // What the barrier changes in this update is already in place when the sub-objects run theirs
    // in the same frame.
    m_barrier.Update(dt);
    for (const SUB& sub : m_subs)
        sub.object->Update(dt);
}

void smtOBJ_GROUP::RequestAttach(propFSM* user, const smtACTION_ID& action, bool isWaitStreaming, bool isWaitAnswer)
{
    // An action whose group is unknown ends here; it does not fall through to the search for a
    // free place.
    if (action.IsSet()) {
        if (const SUB* sub = FindSubEntry(action.group))
            sub->object->RequestAttach(user, action, isWaitStreaming, isWaitAnswer);
        return;
    }
    // The empty name asks about the sub-object as a whole. With the first one taken and the second
    // and third free, the second gets the request. When all are taken nothing happens, and the
    // caller gets no sign of it.
    for (const SUB& sub : m_subs) {
        if (!sub.object->IsOccupied(dsSTRID(), nullptr)) {
            sub.object->RequestAttach(user, smtACTION_ID{}, isWaitStreaming, isWaitAnswer);
            return;
        }
    }
}

// The group does not record which sub-object holds the user, so the call goes to all of them.
void smtOBJ_GROUP::AbortUser(propFSM* user, bool isForced, bool isFinal)
{
    for (const SUB& sub : m_subs)
        sub.object->AbortUser(user, isForced, isFinal);
}

void smtOBJ_GROUP::SetBusy(bool isOn, dsSTRID subName)
{
    if (subName.IsValid()) {
        if (const SUB* sub = FindSubEntry(subName))
            sub->object->SetBusy(isOn, subName);
        return;
    }
    for (const SUB& sub : m_subs)
        sub.object->SetBusy(isOn, subName);
}

// An unknown name counts as busy, so a caller looking for a free place does not choose one that
// does not exist. Without a name a single free sub-object is enough for false.
bool smtOBJ_GROUP::IsBusy(dsSTRID subName) const
{
    if (subName.IsValid()) {
        const SUB* sub = FindSubEntry(subName);
        return !sub || sub->object->IsBusy(subName);
    }
    for (const SUB& sub : m_subs)
        if (!sub.object->IsBusy(subName))
            return false;
    return true;
}

bool smtOBJ_GROUP::IsOccupied(dsSTRID subName, const propFSM* user) const
{
    // As in IsBusy, a missing sub-object counts as taken.
    if (subName.IsValid()) {
        const SUB* sub = FindSubEntry(subName);
        return !sub || sub->object->IsOccupied(subName, user);
    }
    for (const SUB& sub : m_subs)
        if (!sub.object->IsOccupied(subName, user))
            return false;
    return true;
}

bool smtOBJ_GROUP::CheckEnter(propFSM* user)
{
    // The group's own check comes first and can refuse for all places. After that the first
    // sub-object to agree ends the loop, so later ones are not asked.
    if (!smtOBJ::CheckEnter(user))
        return false;
    for (const SUB& sub : m_subs)
        if (sub.object->CheckEnter(user))
            return true;
    return false;
}

bool smtOBJ_GROUP::CheckEnterAction(propFSM* user, const smtACTION_ID& action)
{
    // The base check is called by its qualified name. This class's own CheckEnter would also
    // demand that some sub-object accepts the user in general, while here only the named one has
    // to agree.
    if (!smtOBJ::CheckEnter(user))
        return false;
    const SUB* sub = FindSubEntry(action.group);
    return sub && sub->object->CheckEnterAction(user, action);
}

bool smtOBJ_GROUP::IsAvailable()
{
    if (!smtOBJ::IsAvailable())
        return false;
    // Every sub-object is asked (a script's answer may count its calls).
    bool any = false;
    // The call must stand to the left of the ||. With any on the left, the first true would
    // short-circuit and the remaining sub-objects would not be called.
    for (const SUB& sub : m_subs)
        any = sub.object->IsAvailable() || any;
    return any;
}

bool smtOBJ_GROUP::CheckPlace(const smtACTION_ID& action, propFSM* user, const smtPOSE_HINT* hint, uint32_t mode)
{
    const SUB* sub = FindSubEntry(action.group);
    return sub && sub->object->CheckPlace(action, user, hint, mode);
}

bool smtOBJ_GROUP::CheckPlaceAny(propFSM* user, const smtPOSE_HINT* hint, bool isStrict)
{
    for (const SUB& sub : m_subs)
        if (sub.object->CheckPlaceAny(user, hint, isStrict))
            return true;
    return false;
}

bool smtOBJ_GROUP::CheckPlaceAction(const smtACTION_ID& action, propFSM* user, const smtPOSE_HINT* hint, bool isStrict)
{
    const SUB* sub = FindSubEntry(action.group);
    return sub && sub->object->CheckPlaceAction(action, user, hint, isStrict);
}

void smtOBJ_GROUP::CollectActions(dsVECTOR<smtACTION_ITEM>& list, bool isOnlyFree, propFSM* user)
{
    // Each sub-object fills a scratch list, so that only its own items get its name; items already
    // in the caller's list stay as they are. The name makes the id usable with FindAction,
    // RequestAttach and the other routed calls.
    dsVECTOR<smtACTION_ITEM> own;
    for (const SUB& sub : m_subs) {
        own.Clear();
        sub.object->CollectActions(own, isOnlyFree, user);
        for (smtACTION_ITEM item : own) {
            item.id.group = sub.name;
            list.Push(item);
        }
    }
}

const smtACTION* smtOBJ_GROUP::FindAction(const smtACTION_ID& action) const
{
    const SUB* sub = FindSubEntry(action.group);
    return sub ? sub->object->FindAction(action) : nullptr;
}

void smtOBJ_GROUP::CallScript(const char* name, const dsVECTOR_PARAM_LIST& params)
{
    if (!name)
        return;
    // Only the first dot splits the name. For "left.Open" it is at offset 4, which gives the
    // sub-object "left" and passes on "Open". Without a dot the group's own script is called; an
    // unknown sub-object name drops the call.
    const char* dot = std::strchr(name, '.');
    if (!dot) {
        smtOBJ::CallScript(name, params);
        return;
    }
    const dsSTRING first(name, int32_t(dot - name));
    if (const SUB* sub = FindSubEntry(dsSTRID(first.CStr())))
        sub->object->CallScript(dot + 1, params);
}

// Called through the listener interface the barrier received at construction. The state reaches
// the group's own script as a single integer argument, and the sub-objects are not called from
// here.
void smtOBJ_GROUP::OnSyncStart(int32_t stateSync)
{
    dsDATA argument{int(stateSync)};
    RaiseScript("OnLogicSyncStart", 1, &argument);
}

void smtOBJ_GROUP::OnSyncStop(int32_t stateSync)
{
    dsDATA argument{int(stateSync)};
    RaiseScript("OnLogicSyncStop", 1, &argument);
}

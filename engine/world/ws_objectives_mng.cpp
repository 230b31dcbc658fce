/*
 * Keeps the level's objectives in one flat list that script functions and received messages change
 * and that scripts read back through a cursor walk. A local change enters at SetObjective, which
 * applies it and, on the host, sends it; a received one enters at ApplyObjective and goes no
 * further. Both the start-up code and the sync interface depend on gManager: the interface looks
 * it up for each message, so one that arrives without a manager is dropped. The class has to be
 * registered before the actor is started.
 */
#include "engine/world/ws_objectives_mng.h"

#include <algorithm>

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/ia_startup.h"
#include "engine/ds/ds_event.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/ssl/ssl_system.h"

namespace {

wsOBJECTIVES_MNG* gManager = nullptr;

// --- the sync interface ------------------------------------------------------------

bool IsOwnMessage(int32_t sender) { return sender == mpENTITY_MAP::Get().GetLocalClientId(); }

// "MP_OBJECTIVE": the change applied here; a record cut short or a machine
// without a manager drops it. Receiving never sends.
class OBJECTIVE_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        // FindTarget passes gManager through void*, so this cast must name the same class,
        // wsOBJECTIVES_MNG, and not a base of it.
        auto* manager = static_cast<wsOBJECTIVES_MNG*>(iface.FindTarget(payload));
        ds::BIT_STREAM stream(payload.record.Data(), uint32_t(payload.record.Count()));
        MP_OBJECTIVE_REC record;
        if (manager && record.Read(stream))
            manager->ApplyObjective(record.id, record.idParent, record.status, record.isRev);
    }
};

// One target per machine: the manager.
class OBJECTIVES_INTERFACE final : public mpSTATIC_SYNC_INTERFACE {
public:
    OBJECTIVES_INTERFACE() : mpSTATIC_SYNC_INTERFACE("wsOBJECTIVES_MNG") {}

    uint64_t GetActiveClientMask() override { return mpENTITY_MAP::Get().GetJoinedClientMask(); }
    // This machine's own messages count also without a session.
    bool IsClientActive(int32_t client) override
    {
        // The own id is compared first: while this machine has no client index its id is -1, and
        // client -1 then counts as active without a bit being formed for it.
        return IsOwnMessage(client) || (GetActiveClientMask() & mpClientBit(client)) != 0;
    }
    void* FindTarget(const mpPAYLOAD&) override { return gManager; }
    void RegisterMessages() override { RegisterMessage(wsOBJECTIVES_MSG_OBJECTIVE, 2, &m_handler, 1, "MP_OBJECTIVE"); }

private:
    OBJECTIVE_HANDLER m_handler;
};

// Whether this machine speaks for the game: "IsHost", true when unset.
bool IsHost()
{
    if (!dsEVENT_MGR::IsCreated())
        return true;
    // Reached only once the event manager exists, so the one-time registration cannot run ahead of
    // it.
    static const int32_t var = dsEVENT_MGR::RegisterVarByText("IsHost", false);
    bool host = true;
    dsEVENT_MGR::GetVar(var).GetBool(host, 1);
    return host;
}

void Send(const MP_OBJECTIVE_REC& record)
{
    mpSYNC_INTERFACE& iface = wsObjectivesInterface();
    // A negative id means the interface is not registered yet. The id is part of the message
    // target below, so registration has to come first.
    if (iface.GetId() < 0)
        mpDISPATCHER::Instance().RegisterAllInterfaces();
    ds::BIT_STREAM stream(256);
    record.Write(stream);
    // A record that did not fit is dropped whole instead of being sent cut short; the local change
    // has already been made and stays.
    if (stream.IsOverflow())
        return;
    // A machine without a client index yet speaks for client 0 alone.
    const uint64_t mask = mpENTITY_MAP::Get().GetLocalClientId() == -1 ? mpClientBit(0) : ~uint64_t(0);
    mpSendInterfaceRecord(mask, mpTARGET{iface.GetId(), nullptr}, wsOBJECTIVES_MSG_OBJECTIVE, stream.GetData(),
                          stream.GetByteSize());
}

// Builds the one shape that both the change event and the query results use, so a script reads the
// same three keys from either.
dsVECTOR_PARAM_LIST::REF ObjectiveParams(const dsSTRING& id, const dsSTRING& idParent, int32_t status)
{
    static const dsSTRID kId("id");
    static const dsSTRID kIdParent("idParent");
    static const dsSTRID kStatus("status");
    dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Create();
    list->Add(kId, dsDATA::FromString(id));
    list->Add(kIdParent, dsDATA::FromString(idParent));
    list->AddInt(kStatus, status);
    return list;
}

// The change travels as a parameter list nested in the event's single parameter "objective".
// Without an event manager the change goes on silently.
void FireChanged(const dsSTRING& id, const dsSTRING& idParent, int32_t status)
{
    if (!dsEVENT_MGR::IsCreated())
        return;
    dsDATA objective;
    dsVECTOR_PARAM_LIST::REF list = ObjectiveParams(id, idParent, status);
    objective.AssignTyped(&dsGetRefParamListType(), &list);
    dsFIXED_PARAM_LIST<1> params;
    params.Add(dsSTRID("objective"), objective);
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("OnObjectivesChanged"), &params);
}

// --- the script functions ----------------------------------------------------------

wsOBJECTIVES_MNG* ManagerOf(void* owner) { return dynamic_cast<wsOBJECTIVES_MNG*>(static_cast<iaIACTOR*>(owner)); }

void NativeAdd(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    if (wsOBJECTIVES_MNG* manager = ManagerOf(owner))
        manager->SetObjective(iaArgString(count, arguments, 0), iaArgString(count, arguments, 1), wsOBJECTIVE_ACTIVE,
                              iaArgBool(count, arguments, 2, true));
}

// The status is a template argument because a binding holds only a function pointer. The parent is
// passed empty, so these calls never append a parent, and their event carries an empty idParent
// even when the listed objective has one.
template <int32_t STATUS>
void NativeSetStatus(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    if (wsOBJECTIVES_MNG* manager = ManagerOf(owner))
        manager->SetObjective(iaArgString(count, arguments, 0), dsSTRING(), STATUS, true);
}

void NativeQueryStart(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    if (wsOBJECTIVES_MNG* manager = ManagerOf(owner))
        manager->QueryStart();
}

void NativeQueryNext(void* owner, int, dsDATA*, dsDATA* result, sslOBJ_REF)
{
    wsOBJECTIVES_MNG* manager = ManagerOf(owner);
    // Tested before QueryNext runs, so a call without a result slot does not advance the walk.
    if (!result)
        return;
    // Without a manager the script gets the same empty entry that marks the end of a walk, so its
    // loop needs no extra case.
    dsVECTOR_PARAM_LIST::REF list =
        manager ? manager->QueryNext() : ObjectiveParams(dsSTRING(), dsSTRING(), wsOBJECTIVE_ACTIVE);
    result->AssignTyped(&dsGetRefParamListType(), &list);
}

struct BINDING {
    const char* signature;
    sslCB_FUNC_MEMBER function;
};

// The parameter order here must match the indexes the native functions read: isRev is third and
// NativeAdd takes it from index 2, with the same default, true.
const BINDING kBindings[] = {
    {"ObjectiveAdd(id : string, parentId : string = \"\", isRev : bool = true)", &NativeAdd},
    {"ObjectiveComplete(id : string)", &NativeSetStatus<wsOBJECTIVE_COMPLETED>},
    {"ObjectiveFailed(id : string)", &NativeSetStatus<wsOBJECTIVE_FAILED>},
    {"ObjectiveRemove(id : string)", &NativeSetStatus<wsOBJECTIVE_REMOVE>},
    {"ObjectiveQueryStart()", &NativeQueryStart},
    {"ObjectiveQueryNext() : params", &NativeQueryNext},
};

}   // namespace

// --- the description ---------------------------------------------------------------

bool wsOBJECTIVES_DESC::RegisterScriptMethods()
{
    if (!iactor::RegisterScriptMethods())
        return false;
    // Later calls stop here, after the base class's step, so the six functions are added at most
    // once for this description.
    if (m_registered)
        return true;
    m_registered = 1;
    // A class of its own: the actor's class is shared by every actor kind.
    BuildClass(false, true);
    const sslCLASS_REF cls = GetClass();
    if (cls.IsNull())
        return false;
    for (const BINDING& binding : kBindings) {
        int index = -1;
        if (!cls.AddCbFunc(binding.signature, binding.function, wsOBJECTIVES_CLASS, &index).IsOk())
            return false;
    }
    return true;
}

// --- the manager -------------------------------------------------------------------

wsOBJECTIVES_MNG::~wsOBJECTIVES_MNG()
{
    if (gManager == this)
        gManager = nullptr;
}

// Sends the arguments as they were asked, not the resulting list entry; each receiver works out
// the effect against its own list.
void wsOBJECTIVES_MNG::SetObjective(const dsSTRING& id, const dsSTRING& parentId, int32_t status, bool isRev)
{
    ApplyObjective(id, parentId, status, isRev);
    if (IsHost())
        Send(MP_OBJECTIVE_REC{id, parentId, status, isRev});
}

void wsOBJECTIVES_MNG::ApplyObjective(const dsSTRING& id, const dsSTRING& parentId, int32_t status, bool isRev)
{
    // Fired before the list is touched, so a listener that runs inside this call still finds the
    // old list.
    FireChanged(id, parentId, status);
    if (!parentId.IsEmpty() && FindObjective(parentId) < 0)
        m_objectives.push_back(wsOBJECTIVE{parentId, dsSTRING(), wsOBJECTIVE_ACTIVE, isRev});
    // Looked up after the parent was appended, which keeps the index valid and the parent ahead of
    // its child. If id equals parentId, the entry just appended is found here and not added twice.
    const int32_t at = FindObjective(id);
    switch (status) {
    case wsOBJECTIVE_ACTIVE:
        if (at >= 0)
            m_objectives[size_t(at)].status = wsOBJECTIVE_ACTIVE;
        else
            m_objectives.push_back(wsOBJECTIVE{id, parentId, wsOBJECTIVE_ACTIVE, isRev});
        break;
    case wsOBJECTIVE_REMOVE:
        // This also stops the empty id, for which FindObjective gives -1. Without the test, an
        // empty id would match the idParent of every top-level objective and erase them all.
        if (at >= 0) {
            // Direct children first, then the objective; the rest keep their order.
            const dsSTRING removed = id;
            // Compares with the copy because id may refer to a string inside m_objectives, whose
            // elements move during the erase. With A, B under A and C under B, removing A erases A
            // and B; C stays and still names B.
            std::erase_if(m_objectives, [&](const wsOBJECTIVE& objective) {
                return objective.idParent == removed.CStr() || objective.id == removed.CStr();
            });
        }
        break;
    case wsOBJECTIVE_FAILED:
    case wsOBJECTIVE_COMPLETED:
        if (at >= 0)
            m_objectives[size_t(at)].status = status;
        break;
    // Statuses 4 to 6 fit the wire but end here: the event has fired and a missing parent may have
    // been added, nothing else.
    default: break;
    }
}

int32_t wsOBJECTIVES_MNG::FindObjective(const dsSTRING& id) const
{
    if (id.IsEmpty())
        return -1;
    for (size_t i = 0; i < m_objectives.size(); ++i)
        if (m_objectives[i].id == id.CStr())
            return int32_t(i);
    return -1;
}

// Records positions, not copies of the objectives: a status changed during the walk is seen, while
// an objective appended later is not visited. Three objectives give positions 0, 1, 2 and cursor
// 0.
void wsOBJECTIVES_MNG::QueryStart()
{
    m_query.positions.resize(m_objectives.size());
    for (size_t i = 0; i < m_objectives.size(); ++i)
        m_query.positions[i] = int32_t(i);
    m_query.cursor = m_objectives.empty() ? -1 : 0;
}

dsVECTOR_PARAM_LIST::REF wsOBJECTIVES_MNG::QueryNext()
{
    const wsOBJECTIVE* objective = nullptr;
    // The sign is tested before the cast, since -1 as size_t would be a huge index.
    if (m_query.cursor >= 0 && size_t(m_query.cursor) < m_query.positions.size()) {
        const int32_t at = m_query.positions[size_t(m_query.cursor)];
        // The position is held against today's list: removals and a level
        // end may have shortened it since the walk began.
        if (at >= 0 && size_t(at) < m_objectives.size())
            objective = &m_objectives[size_t(at)];
    }
    dsVECTOR_PARAM_LIST::REF result = objective ? ObjectiveParams(objective->id, objective->idParent, objective->status)
                                                : ObjectiveParams(dsSTRING(), dsSTRING(), wsOBJECTIVE_ACTIVE);
    // Past the end the cursor rests at -1; the call after that begins again.
    ++m_query.cursor;
    // With two positions the cursor goes 0, 1, -1. The third call returns the empty entry and
    // moves it to 0, so the fourth returns the first position again, still from the last
    // QueryStart. With no positions it falls back to -1 on every call.
    if (size_t(m_query.cursor) >= m_query.positions.size())
        m_query.cursor = -1;
    return result;
}

// Fires no event and sends nothing. The walk's positions are left as they are; QueryNext's check
// against the list size makes them yield empty entries.
void wsOBJECTIVES_MNG::OnLevelEnded()
{
    m_objectives.clear();
    iaIACTOR::OnLevelEnded();
}

// --- the registration --------------------------------------------------------------

mpSYNC_INTERFACE& wsObjectivesInterface()
{
    // Constructed on first use, so the start-up reference below and any earlier caller get a
    // finished object.
    static OBJECTIVES_INTERFACE iface;
    return iface;
}

namespace {
// Makes the interface known to the ring at start-up.
[[maybe_unused]] const mpSYNC_INTERFACE& gObjectivesInterfaceAtStart = wsObjectivesInterface();
}   // namespace

bool wsRegisterObjectives()
{
    // The actor registry comes with the actor classes; until a run has made
    // it there is nothing to register in, which is no failure of this step.
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || brand->FindDesc(wsOBJECTIVES_CLASS))
        return true;
    static dsCLASS_MASK mask;
    return iaRegisterActorClass<wsOBJECTIVES_DESC, wsOBJECTIVES_MNG>(brand, wsOBJECTIVES_CLASS, mask) != nullptr;
}

bool wsStartObjectivesMng()
{
    // True here does not promise a manager: without the actor registry none is started, and
    // wsGetObjectivesMng still returns null.
    if (!iaGetActorBrand() || gManager)
        return true;
    if (!wsRegisterObjectives())
        return false;
    // The only place that sets gManager; the constructor does not, so a manager created any other
    // way receives no messages.
    gManager = iaStartActorOfClass<wsOBJECTIVES_MNG>(wsOBJECTIVES_CLASS, wsOBJECTIVES_CLASS, wsOBJECTIVES_PRIORITY);
    return gManager != nullptr;
}

void wsReleaseObjectivesMng()
{
    if (!gManager)
        return;
    iaMANAGER::Get().RemoveObject(gManager, nullptr);
    // The destructor clears the global only when it runs; this covers an actor that is destroyed
    // later than its removal.
    gManager = nullptr;
}

wsOBJECTIVES_MNG* wsGetObjectivesMng() { return gManager; }

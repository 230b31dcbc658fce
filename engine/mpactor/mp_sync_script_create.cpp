// The script sync object's remote creation: pending creations, the
// "evtCreateEntity" request, and the creation every machine carries out when
// the event executes (mp_sync_script.h).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/mp_sync_script.h"
#include "engine/obj/obj_scene.h"

namespace {

// The longest class and instance names a creation request may carry.
constexpr int32_t kSyncCreateNameMax = 127;

struct SYNC_CREATE_NAMES {
    dsSTRID evtCreateEntity{"evtCreateEntity"};
    dsSTRID nameClass{"nameClass"};
    dsSTRID nameTrk{"nameTrk"};
    dsSTRID nameEnt{"nameEnt"};
    dsSTRID nameTpl{"nameTpl"};
    dsSTRID idxCreation{"idxCreation"};
    dsSTRID onManagedCreate{"onManagedCreate"};
    dsSTRID clientId{"clientId"};
};

const SYNC_CREATE_NAMES& SyncCreateNames()
{
    static const SYNC_CREATE_NAMES names;
    return names;
}

// Generated instance names count per process, apart from the script
// function's counter.
int32_t gSyncCreateCounter = 0;
// Receive scopes open now (creations nest when an entity makes others).
int32_t gSyncCreateDepth = 0;
// The creation indices of requests made outside a session.
int32_t gSyncCreateAloneIndex = -1;

dsSTRING SyncCreateText(const dsVECTOR_PARAM_LIST& list, dsSTRID key)
{
    dsSTRING text;
    if (const dsPARAM* entry = list.FindEntry(key))
        entry->value.GetString(text, 0);
    return text;
}

// A template name that would leave the template library's folders.
bool SyncCreateUnsafeTemplate(const dsSTRING& name)
{
    const char* text = name.CStr();
    if (!text || !*text)
        return false;
    if (text[0] == '/' || text[0] == '\\' || (text[0] != 0 && text[1] == ':'))
        return true;
    return std::strstr(text, "..") != nullptr;
}

void SyncCreateDrop(const char* why)
{
    std::fprintf(stderr, "mp: evtCreateEntity dropped: %s\n", why);
    mpENTITY_MAP::Get().CountWorldDrop();
}

// The receive scope: the world's host-state bit (the creation is one every
// machine carries out, not a new request) and the event manager's hold, so
// events fired meanwhile wait until the creation is whole.
class SYNC_CREATE_SCOPE {
public:
    SYNC_CREATE_SCOPE() : m_bit(!apTestState(APP_APPLYING_HOST_STATE)), m_held(dsEVENT_MGR::HoldDispatch())
    {
        if (m_bit)
            apSetState(APP_APPLYING_HOST_STATE);
        ++gSyncCreateDepth;
    }
    ~SYNC_CREATE_SCOPE()
    {
        --gSyncCreateDepth;
        if (m_bit)
            apClearState(APP_APPLYING_HOST_STATE);
        if (m_held)
            dsEVENT_MGR::ResumeDispatch();
    }
    SYNC_CREATE_SCOPE(const SYNC_CREATE_SCOPE&) = delete;
    SYNC_CREATE_SCOPE& operator=(const SYNC_CREATE_SCOPE&) = delete;

private:
    bool m_bit;
    bool m_held;
};

std::shared_ptr<mpSYNC_SCRIPT> SyncCreateMakeSession(mpENTITY_MAP& world)
{
    auto object = std::make_shared<mpSYNC_SCRIPT>();
    object->Attach(sslOBJ_REF(), &world);
    return object;
}

bool SyncCreateRequest(mpENTITY_MAP& world, const dsVECTOR_PARAM_LIST& params)
{
    const SYNC_CREATE_NAMES& names = SyncCreateNames();
    return mpSYNC_SCRIPT::RequestRemoteCreation(
        world.GetSessionSyncScript(), SyncCreateText(params, names.nameClass), SyncCreateText(params, names.nameTrk),
        SyncCreateText(params, names.nameEnt), SyncCreateText(params, names.nameTpl), -1);
}

// The entity of a creation list, made as every machine makes it; its
// script's "onManagedCreate" hears `sender`. Null for a bad list (dropped
// and counted) or a class that cannot be made.
entENTITY* SyncCreateFromList(int32_t sender, const dsVECTOR_PARAM_LIST& list)
{
    const SYNC_CREATE_NAMES& names = SyncCreateNames();
    const dsSTRING nameClass = SyncCreateText(list, names.nameClass);
    const dsSTRING nameTpl = SyncCreateText(list, names.nameTpl);
    if (nameClass.IsEmpty()) {
        SyncCreateDrop("no class");
        return nullptr;
    }
    if (nameClass.Length() > kSyncCreateNameMax) {
        SyncCreateDrop("its class name is too long");
        return nullptr;
    }
    if (SyncCreateUnsafeTemplate(nameTpl)) {
        SyncCreateDrop("its template leaves the template folders");
        return nullptr;
    }

    // Its own counter: every machine runs the same creations in the same
    // order, so the generated names agree whatever else a machine made.
    entINST_PARAMS params = entScriptInstanceParams(SyncCreateText(list, names.nameEnt),
                                                    SyncCreateText(list, names.nameTrk), gSyncCreateCounter);
    entCREATE_PARAMS record(nameClass.CStr(), nameTpl.IsEmpty() ? nullptr : nameTpl.CStr(), &params, 0);
    entENTITY* entity = nullptr;
    {
        SYNC_CREATE_SCOPE scope;
        entity = entCreateFromParams(objGetScene(), record, nullptr);
    }
    if (!entity)
        return nullptr;
    const sslOBJ_REF& script = entity->GetSslObj();
    if (!script.IsNull() && script.HasFunc(names.onManagedCreate)) {
        dsVECTOR_PARAM_LIST args;
        args.AddInt(names.clientId, sender);
        dsDATA result;
        script.CallFuncByNameParams(names.onManagedCreate, args, &result);
    }
    return entity;
}

}   // namespace

void mpSYNC_SCRIPT::InstallSessionHooks()
{
    mpSESSION_SCRIPT_HOOKS hooks;
    hooks.make = &SyncCreateMakeSession;
    hooks.requestCreation = &SyncCreateRequest;
    mpENTITY_MAP::SetSessionScriptHooks(hooks);
}

int32_t mpSYNC_SCRIPT::AddPendingCreation(mpSYNC_SCRIPT* object, int32_t requester)
{
    if (!object || requester == mpENTITY_ID_NONE)
        return -1;
    const int32_t index = ++object->m_lastCreation;
    object->m_pending.push_back({index, requester});
    return index;
}

void mpSYNC_SCRIPT::DropPendingCreation(mpSYNC_SCRIPT* object, int32_t index)
{
    if (!object)
        return;
    std::erase_if(object->m_pending, [index](const PENDING_CREATION& entry) { return entry.index == index; });
}

bool mpSYNC_SCRIPT::HasPendingCreation(int32_t index) const
{
    return std::any_of(m_pending.begin(), m_pending.end(),
                       [index](const PENDING_CREATION& entry) { return entry.index == index; });
}

bool mpSYNC_SCRIPT::RequestRemoteCreation(mpSYNC_SCRIPT* object, const dsSTRING& nameClass, const dsSTRING& nameTrk,
                                          const dsSTRING& nameEnt, const dsSTRING& nameTpl, int32_t creationIndex)
{
    const SYNC_CREATE_NAMES& names = SyncCreateNames();
    mpSYNC_SCRIPT* session = mpENTITY_MAP::Get().GetSessionSyncScript();
    if (!session || !session->Domain())
        return false;
    // A domain that cannot carry the request (not started, or stopped)
    // would drop it: the caller hears it was not issued.
    if (!session->Domain()->TakesRequests()) {
        std::fprintf(stderr, "mp: evtCreateEntity not sent: the event domain is not started\n");
        return false;
    }
    dsVECTOR_PARAM_LIST list;
    list.SetString(names.nameClass, nameClass);
    list.SetString(names.nameTrk, nameTrk);
    list.SetString(names.nameEnt, nameEnt);
    list.SetString(names.nameTpl, nameTpl);
    if (creationIndex >= 0 && object && object->HasPendingCreation(creationIndex))
        list.AddInt(names.idxCreation, creationIndex);
    dsDATA data;
    data.AssignTyped(&dsGetParamListType(), &list);
    session->IssueEvent(names.evtCreateEntity, &data);
    return true;
}

bool mpSYNC_SCRIPT::IsCreatingOnReceipt() { return gSyncCreateDepth > 0; }

int32_t mpSYNC_SCRIPT::RequestCreationFor(entENTITY* requester, const dsSTRING& nameClass, const dsSTRING& nameTrk,
                                          const dsSTRING& nameEnt, const dsSTRING& nameTpl)
{
    if (!requester)
        return -1;
    mpENTITY_MAP& world = mpENTITY_MAP::Get();
    mpSYNC_SCRIPT* session = world.GetSessionSyncScript();
    if (!session && !world.IsSessionRunning()) {
        // A machine alone: the creation every machine would carry out, made
        // here at once as client 0, and the requester told.
        const SYNC_CREATE_NAMES& names = SyncCreateNames();
        dsVECTOR_PARAM_LIST list;
        list.SetString(names.nameClass, nameClass);
        list.SetString(names.nameTrk, nameTrk);
        list.SetString(names.nameEnt, nameEnt);
        list.SetString(names.nameTpl, nameTpl);
        const int32_t index = ++gSyncCreateAloneIndex;
        // The requester's handle: its script may end it while the new
        // entity's script runs.
        const dsWEAK_REF<iaIACTOR> keep(requester);
        entENTITY* entity = SyncCreateFromList(0, list);
        if (auto* alive = dynamic_cast<entENTITY*>(keep.Get()))
            if (propCONTAINER* container = alive->GetContainer())
                container->OnNetEntityCreated(index, entity);
        return index;
    }
    // The requester is found again by its id when the entity arrives.
    const int32_t id = mpGetEntityNetId(requester);
    if (!session || id == mpENTITY_ID_NONE)
        return -1;
    return IssueCreationFor(session, id, nameClass, nameTrk, nameEnt, nameTpl);
}

int32_t mpSYNC_SCRIPT::IssueCreationFor(mpSYNC_SCRIPT* object, int32_t requester, const dsSTRING& nameClass,
                                        const dsSTRING& nameTrk, const dsSTRING& nameEnt, const dsSTRING& nameTpl)
{
    const int32_t index = AddPendingCreation(object, requester);
    if (index < 0)
        return -1;
    if (RequestRemoteCreation(object, nameClass, nameTrk, nameEnt, nameTpl, index))
        return index;
    // Not issued: nothing waits on the pending index.
    DropPendingCreation(object, index);
    return -1;
}

void mpSYNC_SCRIPT::GetCreatedEntities(std::vector<entENTITY*>& out) const
{
    for (const dsWEAK_REF<iaIACTOR>& ref : m_created)
        if (auto* entity = dynamic_cast<entENTITY*>(ref.Get()))
            out.push_back(entity);
}

void mpSYNC_SCRIPT::NotifyRequester(int32_t requester, int32_t index, entENTITY* entity)
{
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(requester);
    propCONTAINER* container = record && record->entity ? record->entity->GetContainer() : nullptr;
    if (container)
        container->OnNetEntityCreated(index, entity);
}

entENTITY* mpSYNC_SCRIPT::CreateFromList(int32_t sender, const dsVECTOR_PARAM_LIST& list)
{
    entENTITY* entity = SyncCreateFromList(sender, list);
    if (entity)
        m_created.emplace_back(entity);
    return entity;
}

void mpSYNC_SCRIPT::CreateOnReceipt(int32_t sender, const dsDATA* data)
{
    const SYNC_CREATE_NAMES& names = SyncCreateNames();
    dsVECTOR_PARAM_LIST list;
    if (!ReadParams(data, list)) {
        SyncCreateDrop("it carries no parameter list");
        return;
    }
    const dsPARAM* index = list.FindEntry(names.idxCreation);
    if (index && index->value.GetType() != &dsGetIntType()) {
        SyncCreateDrop("its creation index is not an int");
        return;
    }
    entENTITY* entity = CreateFromList(sender, list);
    // Only the requester's machine ends the pending creation.
    if (!index || sender != GetLocalClientId())
        return;
    const int32_t value = index->value.AsInt();
    auto it = std::find_if(m_pending.begin(), m_pending.end(),
                           [value](const PENDING_CREATION& entry) { return entry.index == value; });
    if (it == m_pending.end())
        return;
    const int32_t requester = it->requester;
    m_pending.erase(it);
    NotifyRequester(requester, value, entity);
}

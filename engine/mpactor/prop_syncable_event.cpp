// The synchronised script events of entities: propSYNCABLE_ENTITY::
// IssueScriptEvent and the interface "prop_syncable_entity" that carries
// them (prop_syncable.h).
#include <cstdio>
#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_vector.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_typed_value.h"
#include "engine/mpactor/mp_ssl_sync_object.h"
#include "engine/mpactor/prop_syncable.h"

namespace {

// Local index of the interface's one message.
constexpr int32_t kEntEventMsgScriptEvent = 0;

// The record: the name's length byte and characters, then the arguments as
// a parameter list (entries named by their position) when there are any.
// False for a name or arguments that do not travel.
bool EntEventWriteRecord(const char* name, const dsREF_VECTOR* arguments, dsVECTOR<uint8_t>& out)
{
    const size_t length = name ? std::strlen(name) : 0;
    if (length == 0 || length > propSCRIPT_EVENT_NAME_MAX)
        return false;
    out.Push(static_cast<uint8_t>(length));
    for (size_t i = 0; i < length; ++i)
        out.Push(static_cast<uint8_t>(name[i]));
    if (!arguments || arguments->GetCount() == 0)
        return true;
    dsVECTOR_PARAM_LIST list;
    for (int32_t i = 0; i < arguments->GetCount(); ++i) {
        char key[16];
        std::snprintf(key, sizeof(key), "%d", int(i));
        list.Add(dsSTRID(key), *arguments->GetItem(i));
    }
    if (!dsWriteParamListBytes(list, out))
        return false;
    return out.Count() <= int32_t(mpPAYLOAD_MAX_RECORD);
}

// Reads a record written by EntEventWriteRecord: the name and the argument
// values in order. False when it does not read back whole.
bool EntEventReadRecord(const dsVECTOR<uint8_t>& record, dsSTRID& name, dsVECTOR_PARAM_LIST& arguments)
{
    if (record.IsEmpty())
        return false;
    const int32_t length = record[0];
    if (length == 0 || uint32_t(length) > propSCRIPT_EVENT_NAME_MAX || 1 + length > record.Count())
        return false;
    for (int32_t i = 1; i <= length; ++i)
        if (record[i] == 0)
            return false;
    const dsSTRING text(reinterpret_cast<const char*>(record.Data() + 1), length);
    name = dsSTRID(text.CStr());
    const int32_t rest = record.Count() - 1 - length;
    if (rest == 0)
        return true;
    return dsReadParamListBytes(record.Data() + 1 + length, uint32_t(rest), arguments);
}

// The entity registered under the payload's id on this machine.
iaIACTOR* EntEventTarget(const mpPAYLOAD& payload)
{
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(payload.netId);
    return record ? record->entity : nullptr;
}

class ENT_EVENT_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        auto* entity = static_cast<iaIACTOR*>(iface.FindTarget(payload));
        dsSTRID name;
        dsVECTOR_PARAM_LIST arguments;
        if (!entity || !EntEventReadRecord(payload.record, name, arguments))
            return;
        dsVECTOR<dsDATA> values;
        for (const dsPARAM& entry : arguments)
            values.Push(entry.value);
        mpRunEntityScriptEvent(*entity, name, values.Data(), values.Count());
    }
};

class ENT_EVENT_INTERFACE final : public mpSYNC_INTERFACE {
public:
    ENT_EVENT_INTERFACE() : mpSYNC_INTERFACE("prop_syncable_entity") {}

    uint64_t GetActiveClientMask() override { return mpENTITY_MAP::Get().GetJoinedClientMask(); }
    // The clients that joined, and this machine's own events.
    bool IsClientActive(int32_t client) override
    {
        const mpENTITY_MAP& network = mpENTITY_MAP::Get();
        return (client >= 0 && client == network.GetLocalClientId()) || network.IsClientJoined(client);
    }
    // The object is the entity; the payload is its network id.
    int PreparePayload(void* object, mpPAYLOAD& payload) override
    {
        payload.contextType = mpCONTEXT_TYPE::UID;
        payload.netId = mpGetEntityNetId(dynamic_cast<const entENTITY*>(static_cast<iaIACTOR*>(object)));
        return 0;
    }
    void* FindTarget(const mpPAYLOAD& payload) override { return EntEventTarget(payload); }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::UID; }
    void RegisterMessages() override
    {
        static ENT_EVENT_HANDLER handler;
        RegisterMessage(kEntEventMsgScriptEvent, 2, &handler, 1, "MP_SCRIPT_EVENT");
    }
};

int32_t EntEventSyncContextVar()
{
    return dsEVENT_MGR::IsCreated() ? dsEVENT_MGR::RegisterVar(dsSTRID("SyncContext"), true) : -1;
}

}   // namespace

mpSYNC_INTERFACE& mpSyncableEntityEventInterface()
{
    static ENT_EVENT_INTERFACE iface;
    return iface;
}

void mpRunEntityScriptEvent(const iaIACTOR& entity, dsSTRID name, dsDATA* arguments, int count)
{
    const sslOBJ_REF object = entity.GetSslObj();
    if (object.IsNull() || !name.IsValid())
        return;
    const int32_t var = EntEventSyncContextVar();
    dsDATA previous;
    const bool hadValue = var >= 0 && dsEVENT_MGR::GetVarCopy(var, previous) && !previous.IsEmpty();
    if (var >= 0) {
        dsDATA sync;
        sync.AssignStrId(dsSTRID("sync"));
        dsEVENT_MGR::SetVar(var, sync);
    }
    dsDATA result;
    object.CallFuncByName(name, arguments, count, &result);
    if (var >= 0) {
        if (hadValue)
            dsEVENT_MGR::SetVar(var, previous);
        else
            dsEVENT_MGR::ClearVarSlot(var);
    }
}

bool propSYNCABLE_ENTITY::IssueScriptEvent(int32_t target, const char* name, const dsREF_VECTOR::REF& arguments)
{
    iaIACTOR* owner = GetOwner();
    dsVECTOR<uint8_t> record;
    if (!owner || !EntEventWriteRecord(name, arguments.Get(), record))
        return false;
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    const int32_t netId = mpGetEntityNetId(dynamic_cast<const entENTITY*>(owner));
    if (!network.IsSessionRunning() || netId == mpENTITY_ID_NONE) {
        // Nobody else can find the entity: only this machine runs it.
        if (target == propSCRIPT_EVENT_OTHERS || (target >= 0 && target != network.GetLocalClientId()))
            return false;
        dsVECTOR<dsDATA> values;
        if (const dsREF_VECTOR* list = arguments.Get())
            for (int32_t i = 0; i < list->GetCount(); ++i)
                values.Push(*list->GetItem(i));
        mpRunEntityScriptEvent(*owner, dsSTRID(name), values.Data(), values.Count());
        return true;
    }
    mpSYNC_INTERFACE& iface = mpSyncableEntityEventInterface();
    const int32_t id = iface.GetId();
    if (id < 0 || mpDISPATCHER::Instance().GetInterface(id) != &iface)
        return false;
    const int32_t maskTarget = target == propSCRIPT_EVENT_ALL      ? mpSSL_TARGET_ALL
                               : target == propSCRIPT_EVENT_OTHERS ? mpSSL_TARGET_OTHERS
                                                                   : target;
    const uint64_t mask = mpScriptEventMask(maskTarget);
    if (mask == 0)
        return false;
    mpSendInterfaceRecord(mask, mpTARGET{id, owner}, kEntEventMsgScriptEvent, record.Data(), uint32_t(record.Count()));
    return true;
}

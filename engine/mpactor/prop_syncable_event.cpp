// The synchronised script events of entities: propSYNCABLE_ENTITY::
// IssueScriptEvent and the interface "prop_syncable_entity" that carries
// them (prop_syncable.h).
#include <cstring>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_vector.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/mp_ssl_sync_object.h"
#include "engine/mpactor/prop_syncable.h"

namespace {

// Local indices of the interface's messages: a named list, a value list.
constexpr int32_t kEntEventMsgNamedEvent = 0;
constexpr int32_t kEntEventMsgValuesEvent = 1;

// The entity registered under the payload's id on this machine.
iaIACTOR* EntEventTarget(const mpPAYLOAD& payload)
{
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(payload.netId);
    return record ? record->entity : nullptr;
}

class ENT_VALUES_EVENT_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        auto* entity = static_cast<iaIACTOR*>(iface.FindTarget(payload));
        dsSTRID name;
        dsREF_VECTOR values;
        if (!entity || !mpReadSslEventValuesRecord(payload.record, name, values))
            return;
        mpRaiseSyncedScriptEventValues(name, values, entity->GetSslObj());
    }
};

class ENT_NAMED_EVENT_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        auto* entity = static_cast<iaIACTOR*>(iface.FindTarget(payload));
        dsSTRID name;
        dsVECTOR_PARAM_LIST params;
        if (!entity || !mpReadSslEventRecord(payload.record, name, params))
            return;
        mpRaiseSyncedScriptEvent(name, params, entity->GetSslObj());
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
        static ENT_NAMED_EVENT_HANDLER named;
        static ENT_VALUES_EVENT_HANDLER values;
        RegisterMessage(kEntEventMsgNamedEvent, 2, &named, 1, "MP_SSL_EVENT");
        RegisterMessage(kEntEventMsgValuesEvent, 2, &values, 1, "MP_SSL_EVENT2");
    }
};

// Sends a written record of message `message` about the owner to the
// target's machines, or runs it here alone when no other machine can find
// the entity (`runHere`). False when nothing could go out.
template <typename RUN_HERE>
bool EntEventDispatch(iaIACTOR& owner, int32_t target, int32_t message, const dsVECTOR<uint8_t>& record,
                      RUN_HERE runHere)
{
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    const int32_t netId = mpGetEntityNetId(dynamic_cast<const entENTITY*>(&owner));
    if (!network.IsSessionRunning() || netId == mpENTITY_ID_NONE) {
        // Nobody else can find the entity: only this machine runs it (client
        // 0 outside a session).
        const int32_t local = network.IsSessionRunning() ? network.GetLocalClientId() : 0;
        if (target == propSCRIPT_EVENT_OTHERS || (target >= 0 && target != local))
            return false;
        runHere();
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
    mpSendInterfaceRecord(mask, mpTARGET{id, &owner}, message, record.Data(), uint32_t(record.Count()));
    return true;
}

}   // namespace

mpSYNC_INTERFACE& mpSyncableEntityEventInterface()
{
    static ENT_EVENT_INTERFACE iface;
    return iface;
}

bool propSYNCABLE_ENTITY::IssueScriptEvent(int32_t target, const char* name, const dsREF_VECTOR::REF& arguments)
{
    iaIACTOR* owner = GetOwner();
    // The value-list record of "MP_SSL_EVENT2": entity references travel by
    // their network id and arrive as the receiver's copy.
    const dsREF_VECTOR none;
    const dsREF_VECTOR* list = arguments.Get();
    if (!owner || !name || !*name || std::strlen(name) > propSCRIPT_EVENT_NAME_MAX)
        return false;
    // The record carries names known to the string table: the method's
    // name is the caller's own, so it is interned here.
    const dsSTRID method(name);
    dsVECTOR<uint8_t> record;
    if (!mpWriteSslEventValuesRecord(method.GetStr(), list ? *list : none, record))
        return false;
    return EntEventDispatch(*owner, target, kEntEventMsgValuesEvent, record,
                            [&] { mpRaiseSyncedScriptEventValues(method, list ? *list : none, owner->GetSslObj()); });
}

bool propSYNCABLE_ENTITY::SendScriptEvent(int32_t target, const char* name, const dsPARAM_LIST_VIEW& params)
{
    iaIACTOR* owner = GetOwner();
    dsVECTOR<uint8_t> record;
    if (!owner || !name || !*name || !mpWriteSslEventRecord(name, params, record))
        return false;
    return EntEventDispatch(*owner, target, kEntEventMsgNamedEvent, record, [&] {
        mpRaiseSyncedScriptEvent(dsSTRID(name), dsVECTOR_PARAM_LIST(params), owner->GetSslObj());
    });
}

bool propSYNCABLE_ENTITY::RemoveOwner()
{
    iaIACTOR* owner = GetOwner();
    if (!owner)
        return false;
    iaMANAGER::Get().QueueMessage(owner, iaMSG_TERM, owner);
    return true;
}

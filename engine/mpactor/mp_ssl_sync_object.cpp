#include "engine/mpactor/mp_ssl_sync_object.h"

#include <cstring>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_vector.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_sync_state.h"
#include "engine/mp/mp_typed_value.h"

namespace {

// Local index of the interface's one message.
constexpr int32_t kMsgSslEvent = 0;

// The script event target of the replicated state registered under the
// payload's id on this machine; null when none.
mpSCRIPT_EVENT_TARGET* SslEventTarget(const mpPAYLOAD& payload)
{
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(payload.netId);
    return record ? dynamic_cast<mpSCRIPT_EVENT_TARGET*>(record->state) : nullptr;
}

// The record: the name's length byte and characters, then the list's
// typed-value payload when it has entries. False for a name or list that
// does not travel.
bool WriteSslEventRecord(const char* name, const dsVECTOR_PARAM_LIST& params, dsVECTOR<uint8_t>& out)
{
    const size_t length = name ? std::strlen(name) : 0;
    if (length == 0 || length > mpSSL_EVENT_NAME_MAX)
        return false;
    out.Push(static_cast<uint8_t>(length));
    for (size_t i = 0; i < length; ++i)
        out.Push(static_cast<uint8_t>(name[i]));
    if (params.Count() == 0)
        return true;
    if (!dsWriteParamListBytes(params, out))
        return false;
    return out.Count() <= int32_t(mpPAYLOAD_MAX_RECORD);
}

// Reads a record written by WriteSslEventRecord; false when it does not read back
// whole.
bool ReadSslEventRecord(const dsVECTOR<uint8_t>& record, dsSTRID& name, dsVECTOR_PARAM_LIST& params)
{
    if (record.IsEmpty())
        return false;
    const int32_t length = record[0];
    if (length == 0 || uint32_t(length) > mpSSL_EVENT_NAME_MAX || 1 + length > record.Count())
        return false;
    const dsSTRING text(reinterpret_cast<const char*>(record.Data() + 1), length);
    name = dsSTRID(text.CStr());
    const int32_t rest = record.Count() - 1 - length;
    if (rest == 0)
        return true;
    return dsReadParamListBytes(record.Data() + 1 + length, uint32_t(rest), params);
}

class SSL_EVENT_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        auto* target = static_cast<mpSCRIPT_EVENT_TARGET*>(iface.FindTarget(payload));
        if (!target)
            return;
        dsSTRID name;
        dsVECTOR_PARAM_LIST params;
        if (!ReadSslEventRecord(payload.record, name, params))
            return;
        mpRaiseSyncedScriptEvent(name, params, target->GetScriptObject());
    }
};

class SSL_SYNC_OBJECT_INTERFACE final : public mpSYNC_INTERFACE {
public:
    SSL_SYNC_OBJECT_INTERFACE() : mpSYNC_INTERFACE("SSL_SYNC_OBJECT") {}

    // Events go to the clients that have joined.
    uint64_t GetActiveClientMask() override { return mpENTITY_MAP::Get().GetJoinedClientMask(); }
    bool IsClientActive(int32_t client) override
    {
        return (mpENTITY_MAP::Get().GetJoinedClientMask() & mpClientBit(client)) != 0;
    }
    // The object is the replicated state; the payload is its network id.
    int PreparePayload(void* object, mpPAYLOAD& payload) override
    {
        const auto* state = static_cast<const mpSYNC_STATE*>(object);
        payload.contextType = mpCONTEXT_TYPE::UID;
        payload.netId = state ? state->GetNetId() : mpENTITY_ID_NONE;
        return 0;
    }
    void* FindTarget(const mpPAYLOAD& payload) override { return SslEventTarget(payload); }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::UID; }
    void RegisterMessages() override
    {
        static SSL_EVENT_HANDLER handler;
        RegisterMessage(kMsgSslEvent, 2, &handler, 1, "MP_SSL_EVENT");
    }
};

int32_t SslSyncContextVar()
{
    return dsEVENT_MGR::IsCreated() ? dsEVENT_MGR::RegisterVar(dsSTRID("SyncContext"), true) : -1;
}

}   // namespace

mpSYNC_INTERFACE& mpSslSyncObjectInterface()
{
    static SSL_SYNC_OBJECT_INTERFACE iface;
    return iface;
}

uint64_t mpScriptEventMask(int32_t target)
{
    if (target >= 0)
        return mpClientBit(target);
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    const int32_t local = network.IsSessionRunning() ? network.GetLocalClientId() : 0;
    if (local < 0)
        return target == mpSSL_TARGET_ALL ? mpClientBit(0) : 0;
    return target == mpSSL_TARGET_ALL ? ~uint64_t(0) : ~mpClientBit(local);
}

bool mpSendObjectScriptEvent(mpSYNC_STATE& state, int32_t target, const char* name, const dsDATA* params)
{
    const int32_t id = mpSslSyncObjectInterface().GetId();
    if (id < 0 || state.GetNetId() == mpENTITY_ID_NONE ||
        mpDISPATCHER::Instance().GetInterface(id) != &mpSslSyncObjectInterface())
        return false;
    // A "params" value shares its list; a plain list is taken as it is.
    dsVECTOR_PARAM_LIST list;
    if (params && params->GetType() == &dsGetParamListType()) {
        list = *static_cast<const dsVECTOR_PARAM_LIST*>(params->GetConstData());
    } else if (params) {
        const dsVECTOR_PARAM_LIST::REF ref = dsDataToParams(*params);
        if (ref.Get())
            list = *ref.Get();
    }
    dsVECTOR<uint8_t> record;
    if (!WriteSslEventRecord(name, list, record))
        return false;
    mpSendInterfaceRecord(mpScriptEventMask(target), mpTARGET{id, &state}, kMsgSslEvent, record.Data(),
                          uint32_t(record.Count()));
    return true;
}

void mpRaiseSyncedScriptEvent(dsSTRID name, const dsVECTOR_PARAM_LIST& params, const sslOBJ_REF& object)
{
    if (object.IsNull())
        return;
    const int32_t var = SslSyncContextVar();
    if (var >= 0) {
        dsDATA sync;
        sync.AssignStrId(dsSTRID("sync"));
        dsEVENT_MGR::SetVar(var, sync);
    }
    dsDATA result;
    object.CallFuncByNameParams(name, params, &result);
    if (var >= 0)
        dsEVENT_MGR::ClearVarSlot(var);
}

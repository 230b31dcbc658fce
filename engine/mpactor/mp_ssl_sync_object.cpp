/*
 * Turns a script event into a byte record, hands it to the dispatcher, and on the receiving
 * machine turns it back into a call on the matching script object. Sending runs from
 * mpReplicateScriptCall or an mpSendObject function through a record writer to SslSendRecord;
 * receiving runs from a handler through FindTarget and a record reader to an mpRaiseSynced
 * function. The event variable "SyncContext" ties the two directions together: it is "sync" while
 * a received event runs, and mpReplicateScriptCall then declines to send, so a replayed call does
 * not go out again.
 */
#include "engine/mpactor/mp_ssl_sync_object.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/ds/ds_event.h"
#include "engine/mp/gs_mp_paramsync.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_sync_state.h"

namespace {

// The script event target of the replicated state registered under the
// payload's id on this machine; null when none.
mpSCRIPT_EVENT_TARGET* SslEventTarget(const mpPAYLOAD& payload)
{
    // The cast also gives null for a record without a state or with a state of another kind, so
    // one null test in the handlers covers every case.
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(payload.netId);
    return record ? dynamic_cast<mpSCRIPT_EVENT_TARGET*>(record->state) : nullptr;
}

// The name part of a record: its length byte and characters. The name is
// looked up, not interned: one never interned here goes as the empty text.
bool SslEventWriteName(const char* name, dsVECTOR<uint8_t>& out)
{
    const size_t length = name ? std::strlen(name) : 0;
    // Tested on the caller's text before the lookup, so an over-long name fails even when it was
    // never interned and would have gone as length 0.
    if (length > mpSSL_EVENT_NAME_MAX)
        return false;
    const dsSTRID id = length ? dsSTRID_TABLE::Get().Find(name) : dsSTRID();
    const char* text = id.IsValid() ? id.GetStr() : "";
    // The length byte must describe the text actually written, not the argument. "Open", once
    // interned, gives the byte 4 and four characters, 5 bytes in all; the same name never interned
    // gives the single byte 0.
    const size_t sent = std::strlen(text);
    out.Clear();
    out.Push(static_cast<uint8_t>(sent));
    for (size_t i = 0; i < sent; ++i)
        out.Push(static_cast<uint8_t>(text[i]));
    return true;
}

// Appends the packed list bytes; false when the record grows too long.
bool SslEventAppend(const std::vector<uint8_t>& bytes, dsVECTOR<uint8_t>& out)
{
    for (uint8_t byte : bytes)
        out.Push(byte);
    // The bytes are appended before the total is tested, so after false the record is over-long
    // and must not be sent.
    return out.Count() <= int32_t(mpPAYLOAD_MAX_RECORD);
}

// Reads the name part; answers the offset of the list, 0 for a name that
// is longer than the record or holds a zero byte.
int32_t SslEventReadName(const dsVECTOR<uint8_t>& record, dsSTRID& name)
{
    // 0 can stand for failure because a name that reads back takes at least its length byte, which
    // makes the smallest good offset 1.
    if (record.IsEmpty())
        return 0;
    const int32_t length = record[0];
    // The length comes from another machine and is checked before any character is read. In a
    // record of 5 bytes a length of 4 fits (1 + 4 = 5) and the list starts at offset 5, the end; a
    // length of 5 would need 6 bytes and fails.
    if (uint32_t(length) > mpSSL_EVENT_NAME_MAX || 1 + length > record.Count())
        return 0;
    // The id is made from a C string, which a zero byte would cut short, giving the id of a
    // different, shorter name.
    for (int32_t i = 1; i <= length; ++i)
        if (record[i] == 0)
            return 0;
    const dsSTRING text(reinterpret_cast<const char*>(record.Data() + 1), length);
    name = length ? dsSTRID(text.CStr()) : dsSTRID();
    return 1 + length;
}

// Handles the named-parameter message. The target is found first and the record read second; when
// either fails the message is dropped without touching any script state.
class SSL_EVENT_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        // The static cast is right only because SslEventTarget made the void pointer from an
        // mpSCRIPT_EVENT_TARGET pointer. A FindTarget that returned the address of the state
        // itself would break it, as the two bases can lie at different addresses.
        auto* target = static_cast<mpSCRIPT_EVENT_TARGET*>(iface.FindTarget(payload));
        dsSTRID name;
        dsVECTOR_PARAM_LIST params;
        if (target && mpReadSslEventRecord(payload.record, name, params))
            mpRaiseSyncedScriptEvent(name, params, target->GetScriptObject());
    }
};

// The counterpart for a plain value list, whose arguments are passed by position instead of by
// name.
class SSL_EVENT2_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        auto* target = static_cast<mpSCRIPT_EVENT_TARGET*>(iface.FindTarget(payload));
        dsSTRID name;
        dsREF_VECTOR values;
        if (target && mpReadSslEventValuesRecord(payload.record, name, values))
            mpRaiseSyncedScriptEventValues(name, values, target->GetScriptObject());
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
        // The object must have become a void pointer as an mpSYNC_STATE pointer, as the
        // mpSendObject functions do with &state; the address of another base of the same object
        // would be misread here.
        const auto* state = static_cast<const mpSYNC_STATE*>(object);
        payload.contextType = mpCONTEXT_TYPE::UID;
        payload.netId = state ? state->GetNetId() : mpENTITY_ID_NONE;
        return 0;
    }
    void* ResolveLocal(void* object) override { return object; }
    void* FindTarget(const mpPAYLOAD& payload) override { return SslEventTarget(payload); }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::UID; }
    void RegisterMessages() override
    {
        // Static, because the dispatcher side is given their addresses and uses them long after
        // this function has returned.
        static SSL_EVENT_HANDLER handler;
        static SSL_EVENT2_HANDLER values;
        RegisterMessage(mpSSL_MSG_EVENT, 2, &handler, 1, "MP_SSL_EVENT");
        RegisterMessage(mpSSL_MSG_EVENT2, 2, &values, 1, "MP_SSL_EVENT2");
    }
};

int32_t SslSyncContextVar()
{
    // Without an event manager the index is -1, and every user of it tests for a negative index
    // before touching the variable.
    return dsEVENT_MGR::IsCreated() ? dsEVENT_MGR::RegisterVar(dsSTRID("SyncContext"), true) : -1;
}

bool SslSendRecord(int32_t target, const mpTARGET& to, int32_t message, const dsVECTOR<uint8_t>& record)
{
    const uint64_t mask = mpScriptEventMask(target);
    if (mask == 0 || to.interfaceId < 0 || !mpDISPATCHER::Instance().GetInterface(to.interfaceId))
        return false;
    mpSendInterfaceRecord(mask, to, message, record.Data(), uint32_t(record.Count()));
    return true;
}

// A "params" value shares its list; another value is converted.
dsVECTOR_PARAM_LIST SslParamsOf(const dsDATA* params)
{
    dsVECTOR_PARAM_LIST list;
    if (params && params->GetType() == &dsGetParamListType()) {
        list = *static_cast<const dsVECTOR_PARAM_LIST*>(params->GetConstData());
    } else if (params) {
        // The reference keeps the converted list alive until it has been copied out.
        const dsVECTOR_PARAM_LIST::REF ref = dsDataToParams(*params);
        if (ref.Get())
            list = *ref.Get();
    }
    return list;
}

// "SyncContext" as a string id; the null id when unset.
dsSTRID SslSyncContextValue()
{
    const int32_t var = SslSyncContextVar();
    dsDATA value;
    if (var < 0 || !dsEVENT_MGR::GetVarCopy(var, value) || value.IsEmpty())
        return dsSTRID();
    dsSTRING text;
    value.GetString(text, 0);
    return text.IsEmpty() ? dsSTRID() : dsSTRID(text.CStr());
}

}   // namespace

mpSYNC_INTERFACE& mpSslSyncObjectInterface()
{
    // One instance serves the whole process. Its address matters: the mpSendObject functions
    // compare it with what the current dispatcher holds under its id.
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
    // With local index 2, mpSSL_TARGET_OTHERS gives all 64 bits except bit 2. Bits of clients that
    // are not there may be set; the interface's active mask names those that have joined.
    return target == mpSSL_TARGET_ALL ? ~uint64_t(0) : ~mpClientBit(local);
}

bool mpWriteSslEventRecord(const char* name, const dsPARAM_LIST_VIEW& params, dsVECTOR<uint8_t>& out)
{
    if (!SslEventWriteName(name, out))
        return false;
    // An empty list adds no bytes at all, and the readers take a record that ends after its name
    // as one with an empty list.
    if (params.Count() == 0)
        return true;
    std::vector<uint8_t> bytes;
    // The list gets the room the name has left: after "Open", which took 5 bytes,
    // mpPAYLOAD_MAX_RECORD - 5.
    return mpPackParamsForSend(params, bytes, mpPAYLOAD_MAX_RECORD - uint32_t(out.Count())) &&
           SslEventAppend(bytes, out);
}

bool mpWriteSslEventValuesRecord(const char* name, const dsREF_VECTOR& values, dsVECTOR<uint8_t>& out)
{
    if (!SslEventWriteName(name, out))
        return false;
    if (values.GetCount() == 0)
        return true;
    std::vector<uint8_t> bytes;
    return mpPackValuesForSend(values, bytes, mpPAYLOAD_MAX_RECORD - uint32_t(out.Count())) &&
           SslEventAppend(bytes, out);
}

bool mpReadSslEventRecord(const dsVECTOR<uint8_t>& record, dsSTRID& name, dsVECTOR_PARAM_LIST& params)
{
    const int32_t offset = SslEventReadName(record, name);
    if (offset == 0)
        return false;
    const int32_t rest = record.Count() - offset;
    // With nothing after the name, params stays as the caller passed it, so pass a fresh list, as
    // SSL_EVENT_HANDLER does. The name is already set when the list fails to read, so on false
    // neither output may be used.
    return rest == 0 || mpUnpackReceivedParams(record.Data() + offset, uint32_t(rest), params);
}

bool mpReadSslEventValuesRecord(const dsVECTOR<uint8_t>& record, dsSTRID& name, dsREF_VECTOR& values)
{
    const int32_t offset = SslEventReadName(record, name);
    if (offset == 0)
        return false;
    const int32_t rest = record.Count() - offset;
    return rest == 0 || mpUnpackReceivedValues(record.Data() + offset, uint32_t(rest), values);
}

bool mpBroadcastScriptEvent(int32_t target, const char* name, const dsPARAM_LIST_VIEW& params, const mpTARGET& to,
                            int32_t message)
{
    dsVECTOR<uint8_t> record;
    // The record is complete before the target is looked at, so a list that does not pack sends
    // nothing to anybody.
    return mpWriteSslEventRecord(name, params, record) && SslSendRecord(target, to, message, record);
}

bool mpBroadcastScriptEventValues(int32_t target, const char* name, const dsREF_VECTOR& values, const mpTARGET& to,
                                  int32_t message)
{
    dsVECTOR<uint8_t> record;
    return mpWriteSslEventValuesRecord(name, values, record) && SslSendRecord(target, to, message, record);
}

bool mpSendObjectScriptEvent(mpSYNC_STATE& state, int32_t target, const char* name, const dsDATA* params)
{
    mpSYNC_INTERFACE& iface = mpSslSyncObjectInterface();
    // A valid id is not enough: the current machine's dispatcher may hold nothing, or another
    // interface, under it, so the registered address is compared as well.
    if (!name || !*name || state.GetNetId() == mpENTITY_ID_NONE || iface.GetId() < 0 ||
        mpDISPATCHER::Instance().GetInterface(iface.GetId()) != &iface)
        return false;
    // The temporary list lives until the whole call has returned, which keeps the view that the
    // writer reads valid.
    return mpBroadcastScriptEvent(target, name, SslParamsOf(params), mpTARGET{iface.GetId(), &state}, mpSSL_MSG_EVENT);
}

bool mpSendObjectScriptEventValues(mpSYNC_STATE& state, int32_t target, const char* name, const dsREF_VECTOR& values)
{
    mpSYNC_INTERFACE& iface = mpSslSyncObjectInterface();
    if (!name || !*name || state.GetNetId() == mpENTITY_ID_NONE || iface.GetId() < 0 ||
        mpDISPATCHER::Instance().GetInterface(iface.GetId()) != &iface)
        return false;
    return mpBroadcastScriptEventValues(target, name, values, mpTARGET{iface.GetId(), &state}, mpSSL_MSG_EVENT2);
}

bool mpReplicateScriptCall(mpSYNC_STATE* state, const char* name, int count, const dsDATA* arguments)
{
    if (!dsIsVarTrue("IsCoop") || dsIsVarTrue("IsSplitScreen") || !dsIsVarTrue("IsHost"))
        return false;
    const dsSTRID context = SslSyncContextValue();
    if (context == dsSTRID("sync") || context == dsSTRID("local"))
        return false;
    if (!state)
        return false;
    dsREF_VECTOR values;
    // A null argument array gives an empty list whatever count says.
    for (int i = 0; arguments && i < count; ++i)
        values.Append(arguments[i]);
    return mpSendObjectScriptEventValues(*state, mpSSL_TARGET_OTHERS, name, values);
}

mpSYNC_CONTEXT_SCOPE::mpSYNC_CONTEXT_SCOPE() : m_var(SslSyncContextVar())
{
    if (m_var < 0)
        return;
    // The earlier value is copied before it is overwritten. Scopes can nest: an inner one saves
    // "sync" and puts "sync" back, and the outer one then restores what was there before both. An
    // empty value counts as none.
    m_hadValue = dsEVENT_MGR::GetVarCopy(m_var, m_previous) && !m_previous.IsEmpty();
    dsDATA sync;
    sync.AssignStrId(dsSTRID("sync"));
    dsEVENT_MGR::SetVar(m_var, sync);
}

mpSYNC_CONTEXT_SCOPE::~mpSYNC_CONTEXT_SCOPE()
{
    if (m_var < 0)
        return;
    if (m_hadValue)
        dsEVENT_MGR::SetVar(m_var, m_previous);
    else
        dsEVENT_MGR::ClearVarSlot(m_var);
}

void mpRaiseSyncedScriptEvent(dsSTRID name, const dsVECTOR_PARAM_LIST& params, const sslOBJ_REF& object)
{
    // A record with a length-0 name reads back well but ends here, as its id is null;
    // "SyncContext" is not touched.
    if (object.IsNull() || !name.IsValid())
        return;
    mpSYNC_CONTEXT_SCOPE scope;
    dsDATA result;
    object.CallFuncByNameParams(name, params, &result);
}

void mpRaiseSyncedScriptEventValues(dsSTRID name, const dsREF_VECTOR& values, const sslOBJ_REF& object)
{
    if (object.IsNull() || !name.IsValid())
        return;
    // The call takes one contiguous array, so the values are copied out of the reference vector
    // first, in order.
    dsVECTOR<dsDATA> arguments;
    for (int32_t i = 0; i < values.GetCount(); ++i)
        arguments.Push(*values.GetItem(i));
    mpSYNC_CONTEXT_SCOPE scope;
    dsDATA result;
    object.CallFuncByName(name, arguments.Data(), arguments.Count(), &result);
}

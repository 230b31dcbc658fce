/*
 * Carries script calls into the session's event domain and turns the domain's notifications back
 * into script calls. Attach makes the object a listener, the senders reach the domain through
 * Domain(), which checks that this still holds, and Detach ends it. A parameter list leaves as a
 * byte record made by SyncScriptPack and comes back through ReadParams. Incoming calls meet in
 * CallScript, where "SyncContext" is set to "sync" just for messages that the domain delivers
 * while it executes events.
 */
#include "engine/mpactor/mp_sync_script.h"

#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_vector.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_sync_domain.h"
#include "engine/mp/mp_typed_value.h"
#include "engine/mp/mp_world_sync.h"
#include "engine/mpactor/mp_ssl_sync_object.h"
#include "engine/ssl/ssl_class.h"

namespace {

// The list of a "params" value (owned or shared); null for another value.
const dsVECTOR_PARAM_LIST* SyncScriptListOf(const dsDATA& data, dsVECTOR_PARAM_LIST::REF& keep)
{
    if (data.GetType() == &dsGetParamListType())
        return static_cast<const dsVECTOR_PARAM_LIST*>(data.GetConstData());
    if (data.GetType() == &dsGetRefParamListType()) {
        // The pointer returned leads into the list that keep holds, so it is valid only while the
        // caller's keep lives.
        keep = dsDataToParams(data);
        return keep.Get();
    }
    return nullptr;
}

// The value as it travels: a parameter list as its bytes, any other value
// as it is. False for a list that has no typed-value form.
bool SyncScriptPack(const dsDATA* data, dsDATA& out)
{
    // Null data succeeds and leaves out empty; the senders turn an empty value into a null pointer
    // for the domain.
    if (!data)
        return true;
    dsVECTOR_PARAM_LIST::REF keep;
    const dsVECTOR_PARAM_LIST* list = SyncScriptListOf(*data, keep);
    if (!list) {
        out = *data;
        return true;
    }
    dsVECTOR<uint8_t> bytes;
    // Both a value in the list that cannot be written and a list too large for one payload refuse
    // the whole send; nothing is shortened.
    if (!dsWriteParamListBytes(*list, bytes) || uint32_t(bytes.Count()) > mpPAYLOAD_MAX_RECORD)
        return false;
    mpSYNC_SCRIPT_PARAMS record;
    record.bytes.assign(bytes.Data(), bytes.Data() + bytes.Count());
    out.AssignTyped(&mpRecordType<mpSYNC_SCRIPT_PARAMS>(), &record);
    return true;
}

// The domain as client 0 of a session of its own, which it hosts. The
// world's start later resets it with the session's clients.
void SyncScriptRunAlone(mpMANAGED_EVENT_DOMAIN& domain)
{
    auto* sync = dynamic_cast<mpSYNC_DOMAIN*>(&domain);
    if (!sync)
        return;
    sync->Reset(0);
    // The mask has bit 0 alone set: client 0 is the host and the one client joined. The reset
    // comes first, so that the start applies to a domain whose local client is already 0.
    const uint64_t alone = 1;
    domain.OnStart(0, &alone);
    domain.Start();
}

// A valid id can still stand for the empty text, which names no script function, so both tests are
// needed.
bool SyncScriptNamed(dsSTRID id) { return id.IsValid() && !id.IsEmpty(); }

}   // namespace

bool mpSYNC_SCRIPT::ReadParams(const dsDATA* data, dsVECTOR_PARAM_LIST& list)
{
    // Cleared first, so every false return leaves an empty list and not the caller's old contents.
    list = dsVECTOR_PARAM_LIST();
    if (!data || data->IsEmpty())
        return false;
    if (const auto* record = ds_data::dsDATA_TYPE_IMPL<mpRECORD<mpSYNC_SCRIPT_PARAMS>>::RecordOf(*data)) {
        // A record of no bytes is a good, empty list and answers true without going to the reader.
        if (record->bytes.empty())
            return true;
        if (dsReadParamListBytes(record->bytes.data(), uint32_t(record->bytes.size()), list))
            return true;
        // The reader may have filled in part of the list before it failed; that part is thrown
        // away.
        list = dsVECTOR_PARAM_LIST();
        return false;
    }
    dsVECTOR_PARAM_LIST::REF keep;
    const dsVECTOR_PARAM_LIST* plain = SyncScriptListOf(*data, keep);
    if (plain)
        list = *plain;
    return plain != nullptr;
}

mpSYNC_SCRIPT::~mpSYNC_SCRIPT() { Detach(); }

void mpSYNC_SCRIPT::Init(const psSECTION& section, const dsSTRING& name, const dsVECTOR_PARAM_LIST* params)
{
    sslOBJ_INSTANCE::Init(section, name, params);
    // The order matters: the base Init comes before GetScriptObject is asked, and Attach stores
    // the object in m_script, which AttachMembers then reads.
    Attach(GetScriptObject());
    AttachMembers();
}

void mpSYNC_SCRIPT::AttachMembers()
{
    // Values the object holds in its variables that want to know their
    // holder (a type with "AttachToSslObject") are told its name and the
    // object, in declaration order.
    static const dsSTRID attach("AttachToSslObject");
    if (m_script.IsNull())
        return;
    const sslCLASS_REF cls = m_script.GetClass();
    for (int i = 0; i < cls.GetMemberCount(); ++i) {
        // Members of other kinds hold no stored value to notify. Unset variables, and types
        // without the function, are passed over in the same way below.
        if (cls.GetMemberKind(i) != MK_STORED_MEMBER)
            continue;
        dsDATA value;
        if (m_script.GetVar(i, value).code != sslST_OK || value.IsEmpty())
            continue;
        const dsDATA_TYPE* type = value.GetType();
        if (!type || !type->HasMember(attach, value.Word()))
            continue;
        dsDATA arguments[2];
        arguments[0].AssignStrId(cls->GetMemberName(i));
        dsDataFromObjectRef(arguments[1], m_script);
        dsDATA result;
        type->CallFunction(attach, value.Word(), arguments, 2, &result);
    }
}

void mpSYNC_SCRIPT::Attach(const sslOBJ_REF& script, mpENTITY_MAP* network)
{
    m_script = script;
    // A second call replaces the script object but keeps the domain and listener id of the first,
    // even when it names another network.
    if (m_domain)
        return;
    mpENTITY_MAP& world = network ? *network : mpENTITY_MAP::Get();
    m_domain = &world.GetEventDomain();
    // Outside a session the domain runs with this machine alone, as its
    // host: events still run through it, in its order.
    if (m_domain->GetState() == mpEVENT_DOMAIN::STATE_NONE && !world.IsSyncActive() && !world.IsSessionRunning())
        SyncScriptRunAlone(*m_domain);
    m_listenerId = m_domain->AddListener(this);
}

void mpSYNC_SCRIPT::Detach()
{
    if (!m_domain)
        return;
    // The listener is removed only while the id still leads to this object, so a different
    // listener now holding that id is not thrown out.
    if (m_listenerId >= 0 && m_domain->GetListener(m_listenerId) == this)
        m_domain->RemoveListener(m_listenerId);
    // The null domain makes a second Detach return at once and lets a later Attach register anew.
    m_domain = nullptr;
    m_listenerId = -1;
}

mpMANAGED_EVENT_DOMAIN* mpSYNC_SCRIPT::Domain() const
{
    // Null as soon as the domain no longer lists this object under its id, even if Detach was
    // never called; the senders then do nothing instead of sending under an id that is not theirs.
    return m_domain && m_listenerId >= 0 && m_domain->GetListener(m_listenerId) == this ? m_domain : nullptr;
}

void mpSYNC_SCRIPT::IssueEvent(dsSTRID id, const dsDATA* data)
{
    mpMANAGED_EVENT_DOMAIN* domain = Domain();
    dsDATA packed;
    // Everything is checked and packed before the domain is touched, so a refused id or list
    // leaves no half-issued event.
    if (!domain || !SyncScriptNamed(id) || !SyncScriptPack(data, packed))
        return;
    domain->IssueEvent(m_listenerId, id, packed.IsEmpty() ? nullptr : &packed);
    // The host runs what it published at once, as the world's events do.
    mpRunWorldDomain(mpENTITY_MAP::Get());
}

void mpSYNC_SCRIPT::SendToHost(dsSTRID id, const dsDATA* data)
{
    mpMANAGED_EVENT_DOMAIN* domain = Domain();
    dsDATA packed;
    if (domain && SyncScriptNamed(id) && SyncScriptPack(data, packed))
        domain->SendToHost(m_listenerId, id, packed.IsEmpty() ? nullptr : &packed);
}

void mpSYNC_SCRIPT::SendMessage(int32_t client, dsSTRID id, const dsDATA* data)
{
    if (client < 0 || client >= kDomainClients)
        return;
    mpMANAGED_EVENT_DOMAIN* domain = Domain();
    dsDATA packed;
    if (domain && SyncScriptNamed(id) && SyncScriptPack(data, packed))
        domain->SendToClient(client, m_listenerId, id, packed.IsEmpty() ? nullptr : &packed);
}

void mpSYNC_SCRIPT::SendMessageAll(dsSTRID id, const dsDATA* data)
{
    mpMANAGED_EVENT_DOMAIN* domain = Domain();
    dsDATA packed;
    if (!domain || !SyncScriptNamed(id) || !SyncScriptPack(data, packed))
        return;
    uint64_t joined = 0;
    domain->GetJoinedMask(&joined);
    // This machine's bit is added in case it is missing from the joined mask. With clients 1 and 2
    // joined and local index 0, 6 | 1 gives 7. The final mask keeps clients 0-31.
    const uint64_t own = mpClientBit(GetLocalClientId());
    domain->SendToMask((joined | own) & 0xFFFFFFFFu, m_listenerId, id, packed.IsEmpty() ? nullptr : &packed);
}

int32_t mpSYNC_SCRIPT::GetLocalClientId() const { return mpENTITY_MAP::Get().GetLocalClientId(); }

bool mpSYNC_SCRIPT::IsManagedHost() const
{
    const mpMANAGED_EVENT_DOMAIN* domain = Domain();
    // A detached object answers false even on the machine that hosts the domain.
    return domain && domain->GetState() == mpEVENT_DOMAIN::STATE_HOST;
}

bool mpSYNC_SCRIPT::IsClientJoined(int32_t client) const { return mpENTITY_MAP::Get().IsClientJoined(client); }

int32_t mpSYNC_SCRIPT::GetClientMask() const
{
    // Client 31 takes the sign bit: clients 0 and 31 together give 0x80000001, which is
    // -2147483647 as an int. Test single bits, never whether the value is above zero.
    return int32_t(uint32_t(mpENTITY_MAP::Get().GetJoinedClientMask() & 0xFFFFFFFFu));
}

int32_t mpSYNC_SCRIPT::GetNextJoinedClient(int32_t client) const
{
    // The bounds keep the shift below within 0 to 63: -1 shifts by 0 and 62 by 63, while 63 would
    // shift by 64, which is undefined.
    if (client < -1 || client >= 63)
        return -1;
    // With clients 0, 1 and 3 joined (binary 1011) and client 1 given, the shift by 2 clears bits
    // 0 and 1 and leaves bit 3, so the answer is 3. The zero test comes first because counting the
    // trailing zeros of 0 is undefined.
    const uint64_t above = mpENTITY_MAP::Get().GetJoinedClientMask() & (~uint64_t(0) << (client + 1));
    return above ? int32_t(__builtin_ctzll(above)) : -1;
}

void mpSYNC_SCRIPT::CallScript(dsSTRID name, const dsVECTOR_PARAM_LIST& params, bool synced)
{
    if (m_script.IsNull())
        return;
    // The synced way goes through the "sync" scope, so script natives that replicate their calls
    // do not send this one again. The other way leaves "SyncContext" as it is.
    if (synced) {
        mpRaiseSyncedScriptEvent(name, params, m_script);
        return;
    }
    dsDATA result;
    m_script.CallFuncByNameParams(name, params, &result);
}

void mpSYNC_SCRIPT::CallWithClient(const char* name, int32_t client)
{
    dsVECTOR_PARAM_LIST params;
    params.AddInt(dsSTRID("clientId"), client);
    CallScript(dsSTRID(name), params, false);
}

void mpSYNC_SCRIPT::OnStart(int32_t hostClient, const uint64_t* joinedMask)
{
    dsVECTOR_PARAM_LIST params;
    params.AddInt(dsSTRID("clientId"), hostClient);
    // A null mask becomes an empty one. With clients 0 and 2 joined, clientList is 5.
    params.AddInt(dsSTRID("clientList"), int(uint32_t((joinedMask ? *joinedMask : 0) & 0xFFFFFFFFu)));
    CallScript(dsSTRID("OnStartSync"), params, false);
}

void mpSYNC_SCRIPT::OnStop() { CallScript(dsSTRID("OnStopSync"), dsVECTOR_PARAM_LIST(), false); }
void mpSYNC_SCRIPT::OnClientJoined(int32_t client) { CallWithClient("onManagedClientJoined", client); }
void mpSYNC_SCRIPT::OnClientLeft(int32_t client) { CallWithClient("onManagedClientLeft", client); }
void mpSYNC_SCRIPT::OnHostChanged(int32_t client) { CallWithClient("onManagedHostChanged", client); }
void mpSYNC_SCRIPT::OnManagedStartHost() { CallScript(dsSTRID("onManagedStartHost"), dsVECTOR_PARAM_LIST(), false); }
void mpSYNC_SCRIPT::OnManagedSyncStart() { CallScript(dsSTRID("onManagedSyncStart"), dsVECTOR_PARAM_LIST(), false); }
void mpSYNC_SCRIPT::OnManagedSyncEnd() { CallScript(dsSTRID("onManagedSyncEnd"), dsVECTOR_PARAM_LIST(), false); }
void mpSYNC_SCRIPT::OnManagedSyncClient(int32_t client) { CallWithClient("onManagedSyncClient", client); }

void mpSYNC_SCRIPT::OnMessage(int32_t sender, dsSTRID id, const dsDATA* data)
{
    if (!SyncScriptNamed(id))
        return;
    static const dsSTRID evtCreateEntity("evtCreateEntity");
    // The entity is created before the script call, and the message goes on: a script function
    // named "evtCreateEntity" is still called afterwards.
    if (id == evtCreateEntity)
        CreateOnReceipt(sender, data);
    // Anything but a list that reads back reaches the script as an empty one.
    dsVECTOR_PARAM_LIST params;
    ReadParams(data, params);
    // Appended, never set: a list that names a "clientId" of its own keeps
    // it first, so the function's parameter matched by name is the script's.
    params.AddInt(dsSTRID("clientId"), sender);
    const mpMANAGED_EVENT_DOMAIN* domain = Domain();
    // True for an event the domain is running in its common order; a direct message delivered
    // outside that runs unsynced, so calls it makes may replicate.
    CallScript(id, params, domain && domain->IsExecuting());
}

// The entity-reference manager's messages: the interface "propENT_REF_MNG",
// its three records, the dispatcher messages 7-13 that carry the host's
// decisions to the other machines, and the named messages that the event
// channel runs on every machine for network-managed owners.
//
// Dispatcher messages are registered with both context variants, so an
// owner under an owner reference (variant 1, its referenced entity's id and
// slot) is heard as well as one with an identity of its own (variant 0).
#include <cstdio>
#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_net_event.h"
#include "engine/mp/mp_pack_keyed.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mpactor/mp_owner_interface.h"
#include "engine/mpactor/prop_ent_ref_mng.h"
#include "engine/mpactor/prop_ent_ref_mng_records.h"

namespace {

uint64_t gEntRefDrops = 0;

struct ENT_REF_NAMES {
    dsSTRID requestSync{"MP_MSG_ID_ENT_REF_MNG_M_REQUEST_SYNC"};
    dsSTRID requestCreate{"MP_MSG_ID_ENT_REF_MNG_M_REQUEST_CREATE"};
    dsSTRID requestCreateDesc{"MP_MSG_ID_ENT_REF_MNG_M_REQUEST_CREATE_DESC"};
    dsSTRID set{"MP_MSG_ID_ENT_REF_MNG_M_SET"};
    dsSTRID clear{"MP_MSG_ID_ENT_REF_MNG_M_CLEAR"};
    dsSTRID term{"MP_MSG_ID_ENT_REF_MNG_M_TERM"};
    dsSTRID termAll{"MP_MSG_ID_ENT_REF_MNG_M_TERM_ALL"};
};

const ENT_REF_NAMES& EntRefNames()
{
    static const ENT_REF_NAMES names;
    return names;
}

uint32_t EntRefDrop()
{
    ++gEntRefDrops;
    return 0;
}

// The manager a received context names; null when none.
propENT_REF_MNG* EntRefTarget(mpSYNC_INTERFACE& iface, const mpPAYLOAD& payload)
{
    return static_cast<propENT_REF_MNG*>(iface.FindTarget(payload));
}

propENT_REF_MNG* EntRefTargetOfId(int32_t netId)
{
    mpPAYLOAD payload;
    payload.contextType = mpCONTEXT_TYPE::UID;
    payload.netId = netId;
    return EntRefTarget(propEntRefMngInterface(), payload);
}

// A record index that names a record of the manager.
bool EntRefIndexOk(const propENT_REF_MNG& manager, int32_t index)
{
    return index >= 0 && index < manager.GetRecordCount();
}

// The client whose word settles the manager's records: the session's host
// for a network-managed owner, the owner's host otherwise; -1 without an
// identity (then no record from elsewhere counts).
int32_t EntRefDecider(const propENT_REF_MNG& manager)
{
    const propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(manager.GetOwner());
    if (!identity)
        return -1;
    return identity->IsMPManaged() ? mpENTITY_MAP::Get().GetHostClientId() : identity->GetHostClient();
}

template <class RECORD>
bool EntRefRead(const uint8_t* bytes, uint32_t size, RECORD& out)
{
    ds::BIT_STREAM stream(bytes, size);
    return out.Read(stream) && !stream.IsOverflow();
}

// The entity an id names here; null for -1 or an id not registered.
entENTITY* EntRefEntityOfId(int32_t netId)
{
    if (netId < 0)
        return nullptr;
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(netId);
    return record ? record->entity : nullptr;
}

// A dispatcher message: the manager its context names carries it out.
class ENT_REF_MSG_HANDLER final : public mpMSG_HANDLER {
public:
    explicit ENT_REF_MSG_HANDLER(int32_t message) : m_message(message) {}
    void Handle(mpSYNC_INTERFACE& iface, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        propENT_REF_MNG* manager = EntRefTarget(iface, payload);
        if (!manager)
            return (void)EntRefDrop();
        propEntRefMngReceive(*manager, m_message, sender, payload.record.Data(), uint32_t(payload.record.Count()));
    }

private:
    int32_t m_message;
};

// A named message: the manager of the entity it is about carries it out.
class ENT_REF_NAMED_HANDLER final : public mpNET_EVENT_HANDLER {
public:
    explicit ENT_REF_NAMED_HANDLER(int32_t message) : m_message(message) {}
    void Handle(int32_t sender, int32_t netId, const uint8_t* bytes, uint32_t size) override
    {
        propENT_REF_MNG* manager = EntRefTargetOfId(netId);
        if (!manager)
            return (void)EntRefDrop();
        propEntRefMngReceive(*manager, m_message, sender, bytes, size);
    }

private:
    int32_t m_message;
};

class ENT_REF_INTERFACE final : public mpOWNER_INTERFACE<propENT_REF_MNG> {
public:
    ENT_REF_INTERFACE() : mpOWNER_INTERFACE("propENT_REF_MNG", propENT_REF_MNG_DESC::s_classMask) {}

    // Messages of an owner that left the world are not sent.
    bool SkipSend(void* object) override
    {
        auto* manager = static_cast<propENT_REF_MNG*>(object);
        const propSYNCABLE_ENTITY* identity = mpFindIdentity(manager->GetOwner());
        return manager->IsMpSendHeld() || (identity && identity->IsRemoved());
    }

    void RegisterMessages() override
    {
        mpEntRefMngRegisterRecordTypes();
        static ENT_REF_MSG_HANDLER handlers[] = {
            ENT_REF_MSG_HANDLER(propENT_REF_MSG_REQUEST_SYNC), ENT_REF_MSG_HANDLER(propENT_REF_MSG_ACCEPT),
            ENT_REF_MSG_HANDLER(propENT_REF_MSG_ACCEPT_DESC),  ENT_REF_MSG_HANDLER(propENT_REF_MSG_SET),
            ENT_REF_MSG_HANDLER(propENT_REF_MSG_CLEAR),        ENT_REF_MSG_HANDLER(propENT_REF_MSG_TERM),
            ENT_REF_MSG_HANDLER(propENT_REF_MSG_TERM_ALL),
        };
        static const char* const names[] = {
            "MP_MSG_ID_ENT_REF_MNG_NM_REQUEST_SYNC",
            "MP_MSG_ID_ENT_REF_MNG_NM_CREATE_ACCEPT_SYNC",
            "MP_MSG_ID_ENT_REF_MNG_NM_CREATE_ACCEPT_SYNC_DESC",
            "MP_MSG_ID_ENT_REF_MNG_NM_SET",
            "MP_MSG_ID_ENT_REF_MNG_NM_CLEAR",
            "MP_MSG_ID_ENT_REF_MNG_NM_TERM",
            "MP_MSG_ID_ENT_REF_MNG_NM_TERM_ALL",
        };
        // Both context variants: owners under an owner reference speak
        // through variant 1.
        for (int32_t i = 0; i < 7; ++i)
            RegisterMessage(propENT_REF_MSG_REQUEST_SYNC + i, 2, &handlers[i], 2, names[i]);

        static ENT_REF_NAMED_HANDLER named[] = {
            ENT_REF_NAMED_HANDLER(propENT_REF_NM_REQUEST_SYNC),
            ENT_REF_NAMED_HANDLER(propENT_REF_NM_REQUEST_CREATE),
            ENT_REF_NAMED_HANDLER(propENT_REF_NM_REQUEST_CREATE_DESC),
            ENT_REF_NAMED_HANDLER(propENT_REF_NM_SET),
            ENT_REF_NAMED_HANDLER(propENT_REF_NM_CLEAR),
            ENT_REF_NAMED_HANDLER(propENT_REF_NM_TERM),
            ENT_REF_NAMED_HANDLER(propENT_REF_NM_TERM_ALL),
        };
        const ENT_REF_NAMES& text = EntRefNames();
        const dsSTRID namedIds[] = {text.requestSync, text.requestCreate, text.requestCreateDesc, text.set, text.clear,
                                    text.term,        text.termAll};
        for (int32_t i = 0; i < 7; ++i)
            mpRegisterNetEventHandler(namedIds[i], GetId(), &named[i]);
    }
};

// The interface's id on the current machine's dispatcher; -1 when it did
// not register there.
int32_t EntRefInterfaceId()
{
    mpSYNC_INTERFACE& iface = propEntRefMngInterface();
    const int32_t id = iface.GetId();
    return id >= 0 && mpDISPATCHER::Instance().GetInterface(id) == &iface ? id : -1;
}

// Every client but this machine's own; 0 (nothing) while this machine has
// no client index in a running session.
uint64_t EntRefOthersMask()
{
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    int32_t own = network.GetLocalClientId();
    if (!network.IsSessionRunning())
        own = 0;
    if (own < 0)
        return 0;
    return ~mpClientBit(own);
}

// The owner's network id for the event channel; -1 without one.
int32_t EntRefOwnerNetId(const propENT_REF_MNG& manager)
{
    const propSYNCABLE_ENTITY* identity = mpFindIdentity(manager.GetOwner());
    return identity ? identity->GetUniqueId() : -1;
}

}   // namespace

mpSYNC_INTERFACE& propEntRefMngInterface()
{
    // The event channel's interface comes first, so every dispatcher has
    // registered it by the time a manager sends its named messages.
    mpNetEventInterface();
    static ENT_REF_INTERFACE iface;
    return iface;
}

uint64_t propEntRefMngDropCount() { return gEntRefDrops; }

mpSYNC_INTERFACE* propENT_REF_MNG::GetSyncInterface() const { return &propEntRefMngInterface(); }

bool propENT_REF_MNG::IsMpSendHeld()
{
    iaIACTOR* owner = GetOwner();
    if (!mpFindOwnerRef(owner) && !mpFindSyncableEntity(owner)) {
        if (!m_missingIdentityReported)
            mpReportMissingIdentity(owner);
        m_missingIdentityReported = true;
        return true;
    }
    return mpIsSendHeld(owner);
}

// --- sending ---------------------------------------------------------------------

void propENT_REF_MNG::SendToOthers(int32_t message, int32_t index, int32_t netId, const ENT_REF_CREATION* params)
{
    const uint64_t mask = EntRefOthersMask();
    const int32_t id = EntRefInterfaceId();
    if (!mask || id < 0)
        return;
    ds::BIT_STREAM stream(1024);
    if (message == propENT_REF_MSG_ACCEPT_DESC && params) {
        MP_DATA_ENT_REF_MNG_CREATION_REC record;
        record.idxEntRec = index;
        record.netId = netId;
        record.creation = *params;
        record.Write(stream);
    } else if (message == propENT_REF_MSG_ACCEPT || message == propENT_REF_MSG_SET) {
        MP_DATA_ENT_REF_MNG_ENT_REC record;
        record.idxEntRec = index;
        record.netId = netId;
        record.Write(stream);
    } else {
        MP_DATA_ENT_REF_MNG_REC_BASE record;
        record.idxEntRec = index;
        record.Write(stream);
    }
    if (stream.IsOverflow())
        return;
    mpSendInterfaceRecord(mask, mpTARGET{id, this}, message, stream.GetData(), stream.GetByteSize());
}

void propENT_REF_MNG::SendToClient(int32_t client, int32_t message, int32_t index, int32_t netId)
{
    const int32_t id = EntRefInterfaceId();
    const uint64_t mask = mpClientBit(client);
    if (!mask || id < 0)
        return;
    ds::BIT_STREAM stream(64);
    MP_DATA_ENT_REF_MNG_ENT_REC record;
    record.idxEntRec = index;
    record.netId = netId;
    record.Write(stream);
    if (!stream.IsOverflow())
        mpSendInterfaceRecord(mask, mpTARGET{id, this}, message, stream.GetData(), stream.GetByteSize());
}

void propENT_REF_MNG::SendRequestSync()
{
    const int32_t id = EntRefInterfaceId();
    if (id < 0)
        return;
    if (IsManaged()) {
        MP_DATA_ENT_REF_MNG_REC_BASE record;
        record.client = mpENTITY_MAP::Get().GetLocalClientId();
        ds::BIT_STREAM stream(16);
        record.Write(stream);
        const int32_t netId = EntRefOwnerNetId(*this);
        if (netId >= 0 && !stream.IsOverflow())
            mpSendNetEvent(id, netId, EntRefNames().requestSync, stream.GetData(), stream.GetByteSize());
        return;
    }
    const propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(GetOwner());
    const uint64_t mask = identity ? mpClientBit(identity->GetOwnerClientId()) : 0;
    if (mask)
        mpSendInterfaceMessage(mask, mpTARGET{id, this}, propENT_REF_MSG_REQUEST_SYNC);
}

void propENT_REF_MNG::SendManagedCreate(int32_t index, const ENT_REF_CREATION* params)
{
    const int32_t id = EntRefInterfaceId();
    const int32_t netId = EntRefOwnerNetId(*this);
    if (id < 0 || netId < 0)
        return;
    ds::BIT_STREAM stream(1024);
    const int32_t client = mpENTITY_MAP::Get().GetLocalClientId();
    if (params) {
        MP_DATA_ENT_REF_MNG_CREATION_REC record;
        record.client = client;
        record.idxEntRec = index;
        record.creation = *params;
        record.Write(stream);
    } else {
        MP_DATA_ENT_REF_MNG_REC_BASE record;
        record.client = client;
        record.idxEntRec = index;
        record.Write(stream);
    }
    if (!stream.IsOverflow())
        mpSendNetEvent(id, netId, params ? EntRefNames().requestCreateDesc : EntRefNames().requestCreate,
                       stream.GetData(), stream.GetByteSize());
}

// --- receiving ---------------------------------------------------------------------

bool propEntRefMngReceive(propENT_REF_MNG& manager, int32_t message, int32_t sender, const uint8_t* bytes,
                          uint32_t size)
{
    auto drop = [] { return EntRefDrop() != 0; };
    // Accepts, sets, clears and terminations change the records on every
    // machine: only the deciding client may send them (checked after the
    // record reads, so a bad record is counted as such).
    auto fromElsewhere = [&] { return sender < 0 || sender != EntRefDecider(manager); };
    switch (message) {
    case propENT_REF_MSG_REQUEST_SYNC: manager.AnswerSyncRequest(sender); return true;
    case propENT_REF_NM_REQUEST_SYNC: {
        MP_DATA_ENT_REF_MNG_REC_BASE record;
        if (!EntRefRead(bytes, size, record))
            return drop();
        // Every machine hears it; the host of the owner answers.
        if (manager.IsHost() && sender != mpENTITY_MAP::Get().GetLocalClientId())
            manager.AnswerSyncRequest(sender);
        return true;
    }
    case propENT_REF_MSG_ACCEPT:
    case propENT_REF_MSG_SET: {
        MP_DATA_ENT_REF_MNG_ENT_REC record;
        // An id that names no entity here would leave the record lost for
        // good: such a record changes nothing.
        if (!EntRefRead(bytes, size, record) || !EntRefIndexOk(manager, record.idxEntRec) ||
            !EntRefEntityOfId(record.netId) || fromElsewhere())
            return drop();
        if (message == propENT_REF_MSG_ACCEPT)
            manager.AcceptCreation(record.idxEntRec, record.netId, nullptr);
        else
            manager.ReceiveSet(record.idxEntRec, record.netId);
        return true;
    }
    case propENT_REF_MSG_ACCEPT_DESC: {
        MP_DATA_ENT_REF_MNG_CREATION_REC record;
        if (!EntRefRead(bytes, size, record) || !EntRefIndexOk(manager, record.idxEntRec) ||
            !EntRefEntityOfId(record.netId) || fromElsewhere())
            return drop();
        manager.AcceptCreation(record.idxEntRec, record.netId, &record.creation);
        return true;
    }
    case propENT_REF_MSG_CLEAR:
    case propENT_REF_MSG_TERM:
    case propENT_REF_MSG_TERM_ALL: {
        MP_DATA_ENT_REF_MNG_REC_BASE record;
        if (!EntRefRead(bytes, size, record) || fromElsewhere())
            return drop();
        if (message == propENT_REF_MSG_TERM_ALL) {
            manager.TermAll();
            return true;
        }
        if (!EntRefIndexOk(manager, record.idxEntRec))
            return drop();
        if (message == propENT_REF_MSG_CLEAR)
            manager.ReceiveClear(record.idxEntRec);
        else
            manager.ReceiveTerm(record.idxEntRec);
        return true;
    }
    case propENT_REF_NM_REQUEST_CREATE: {
        MP_DATA_ENT_REF_MNG_REC_BASE record;
        // A request speaks for its sender only.
        if (!EntRefRead(bytes, size, record) || !EntRefIndexOk(manager, record.idxEntRec) || record.client != sender)
            return drop();
        manager.ReceiveManagedCreate(record.client, record.idxEntRec, nullptr);
        return true;
    }
    case propENT_REF_NM_REQUEST_CREATE_DESC: {
        MP_DATA_ENT_REF_MNG_CREATION_REC record;
        if (!EntRefRead(bytes, size, record) || !EntRefIndexOk(manager, record.idxEntRec) || record.client != sender)
            return drop();
        manager.ReceiveManagedCreate(record.client, record.idxEntRec, &record.creation);
        return true;
    }
    case propENT_REF_NM_SET:
    case propENT_REF_NM_CLEAR:
    case propENT_REF_NM_TERM:
    case propENT_REF_NM_TERM_ALL:
        // Never sent: whoever sends them changes nothing.
        return true;
    default: return drop();
    }
}

void propENT_REF_MNG::AnswerSyncRequest(int32_t client)
{
    // Asked before this machine started, or before a record had its
    // entity: the record is sent when it does (AnnounceToAskers).
    m_syncAskers |= mpClientBit(client);
    if (!HasSyncable())
        return;
    for (int32_t i = 0; i < GetRecordCount(); ++i) {
        const int32_t state = GetState(i);
        const ENT_REF_REC* rec = GetRecord(i);
        if (!(rec->flags & propENT_REF_SYNC_REC))
            continue;
        if (state == ERS_CREATED)
            SendToClient(client, propENT_REF_MSG_ACCEPT, i, rec->netId);
        else if (state == ERS_SET)
            SendToClient(client, propENT_REF_MSG_SET, i, rec->netId);
    }
}

void propENT_REF_MNG::AnnounceToAskers(int32_t index)
{
    const ENT_REF_REC* rec = GetRecord(index);
    if (!rec || !IsHost() || !HasSyncable() || !(rec->flags & propENT_REF_SYNC_REC) || GetState(index) != ERS_CREATED)
        return;
    // Only askers still in the session: one that left is not sent to, and
    // a new client in its slot asks for itself.
    const mpENTITY_MAP& world = mpENTITY_MAP::Get();
    const uint64_t askers = m_syncAskers & world.GetJoinedClientMask() & ~mpClientBit(world.GetLocalClientId());
    for (int32_t client = 0; client < 64; ++client)
        if (askers & mpClientBit(client))
            SendToClient(client, propENT_REF_MSG_ACCEPT, index, rec->netId);
}

void propENT_REF_MNG::AcceptCreation(int32_t index, int32_t netId, const ENT_REF_CREATION* params)
{
    entENTITY* entity = EntRefEntityOfId(netId);
    const int32_t state = GetState(index);
    if (!GetRecord(index))
        return;
    if (state == ERS_REQUESTED || state == ERS_REQUEST_QUEUED)
        CancelRequest(index);
    else if ((state == ERS_CREATED || state == ERS_SET) && GetRecord(index)->entity.Get() == entity)
        return;
    m_records[size_t(index)].state = ERS_REQUESTED;
    SetEntity(index, entity);
    if (GetState(index) == ERS_CREATED) {
        AttachTracking(index, params);
        ++m_records[size_t(index)].creationCount;
        OnCreated(index, entity);
    }
}

void propENT_REF_MNG::ReceiveSet(int32_t index, int32_t netId)
{
    entENTITY* entity = EntRefEntityOfId(netId);
    const int32_t state = GetState(index);
    if (!GetRecord(index))
        return;
    if (state == ERS_CREATED || state == ERS_SET) {
        if (GetRecord(index)->entity.Get() == entity)
            return;
        ClearRecord(index, false);
        OnCleared(index);
    }
    if (!GetRecord(index))
        return;
    SetEntity(index, entity);
    OnSet(index, entity);
}

void propENT_REF_MNG::ReceiveClear(int32_t index)
{
    const int32_t state = GetState(index);
    if (state == ERS_CREATED || state == ERS_SET) {
        ClearRecord(index, false);
        OnCleared(index);
    }
}

void propENT_REF_MNG::ReceiveTerm(int32_t index)
{
    const int32_t state = GetState(index);
    if (state == ERS_CREATED || state == ERS_SET) {
        ClearRecord(index, true);
        OnCleared(index);
    }
}

void propENT_REF_MNG::ReceiveManagedCreate(int32_t client, int32_t index, const ENT_REF_CREATION* params)
{
    const propENT_REF_MNG_DESC* desc = GetRefDesc();
    if (!GetRecord(index) || !desc)
        return;
    const ENT_REF_CREATION& use = params ? *params : desc->GetCreation(index);
    entENTITY* made = CreateLocalEntity(index, use);
    // The new entity's start-up may run script that ended every record.
    const ENT_REF_REC* rec = GetRecord(index);
    if (!rec || (!(rec->flags & propENT_REF_SYNC_REC) && client != mpENTITY_MAP::Get().GetLocalClientId()))
        return;
    m_records[size_t(index)].state = ERS_REQUESTED;
    SetEntity(index, made);
    if (GetState(index) == ERS_CREATED) {
        AttachTracking(index, &use);
        OnCreated(index, made);
    } else {
        OnFailed(index);
    }
}

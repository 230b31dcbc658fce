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

// The local indices of the dispatcher messages.
enum : int32_t {
    kEntRefMsgRequestSync = 7,
    kEntRefMsgAccept = 8,
    kEntRefMsgAcceptDesc = 9,
    kEntRefMsgSet = 10,
    kEntRefMsgClear = 11,
    kEntRefMsgTerm = 12,
    kEntRefMsgTermAll = 13,
};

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

class ENT_REF_REQUEST_SYNC_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        propENT_REF_MNG* manager = EntRefTarget(iface, payload);
        if (!manager)
            return (void)EntRefDrop();
        manager->AnswerSyncRequest(sender);
    }
};

class ENT_REF_ENT_HANDLER final : public mpMSG_HANDLER {
public:
    explicit ENT_REF_ENT_HANDLER(int32_t message) : m_message(message) {}
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        propENT_REF_MNG* manager = EntRefTarget(iface, payload);
        MP_DATA_ENT_REF_MNG_ENT_REC record;
        if (!manager || !EntRefRead(payload.record.Data(), uint32_t(payload.record.Count()), record) ||
            !EntRefIndexOk(*manager, record.idxEntRec) || !EntRefEntityOfId(record.netId))
            return (void)EntRefDrop();
        if (m_message == kEntRefMsgAccept)
            manager->AcceptCreation(record.idxEntRec, record.netId, nullptr);
        else
            manager->ReceiveSet(record.idxEntRec, record.netId);
    }

private:
    int32_t m_message;
};

class ENT_REF_ACCEPT_DESC_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        propENT_REF_MNG* manager = EntRefTarget(iface, payload);
        MP_DATA_ENT_REF_MNG_CREATION_REC record;
        if (!manager || !EntRefRead(payload.record.Data(), uint32_t(payload.record.Count()), record) ||
            !EntRefIndexOk(*manager, record.idxEntRec) || !EntRefEntityOfId(record.netId))
            return (void)EntRefDrop();
        manager->AcceptCreation(record.idxEntRec, record.netId, &record.creation);
    }
};

class ENT_REF_BASE_HANDLER final : public mpMSG_HANDLER {
public:
    explicit ENT_REF_BASE_HANDLER(int32_t message) : m_message(message) {}
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        propENT_REF_MNG* manager = EntRefTarget(iface, payload);
        MP_DATA_ENT_REF_MNG_REC_BASE record;
        if (!manager || !EntRefRead(payload.record.Data(), uint32_t(payload.record.Count()), record))
            return (void)EntRefDrop();
        if (m_message == kEntRefMsgTermAll)
            return manager->TermAll();
        if (!EntRefIndexOk(*manager, record.idxEntRec))
            return (void)EntRefDrop();
        if (m_message == kEntRefMsgClear)
            manager->ReceiveClear(record.idxEntRec);
        else
            manager->ReceiveTerm(record.idxEntRec);
    }

private:
    int32_t m_message;
};

// The named request for the synchronised records: every machine hears it,
// the host of the owner answers.
class ENT_REF_NAMED_SYNC_HANDLER final : public mpNET_EVENT_HANDLER {
public:
    void Handle(int32_t sender, int32_t netId, const uint8_t* bytes, uint32_t size) override
    {
        propENT_REF_MNG* manager = EntRefTargetOfId(netId);
        MP_DATA_ENT_REF_MNG_REC_BASE record;
        if (!manager || !EntRefRead(bytes, size, record))
            return (void)EntRefDrop();
        if (manager->IsHost() && sender != mpENTITY_MAP::Get().GetLocalClientId())
            manager->AnswerSyncRequest(sender);
    }
};

// The named creation of a managed owner, carried out on every machine.
class ENT_REF_NAMED_CREATE_HANDLER final : public mpNET_EVENT_HANDLER {
public:
    explicit ENT_REF_NAMED_CREATE_HANDLER(bool desc) : m_desc(desc) {}
    void Handle(int32_t, int32_t netId, const uint8_t* bytes, uint32_t size) override
    {
        propENT_REF_MNG* manager = EntRefTargetOfId(netId);
        if (!manager)
            return (void)EntRefDrop();
        if (m_desc) {
            MP_DATA_ENT_REF_MNG_CREATION_REC record;
            if (!EntRefRead(bytes, size, record) || !EntRefIndexOk(*manager, record.idxEntRec))
                return (void)EntRefDrop();
            manager->ReceiveManagedCreate(record.client, record.idxEntRec, &record.creation);
            return;
        }
        MP_DATA_ENT_REF_MNG_REC_BASE record;
        if (!EntRefRead(bytes, size, record) || !EntRefIndexOk(*manager, record.idxEntRec))
            return (void)EntRefDrop();
        manager->ReceiveManagedCreate(record.client, record.idxEntRec, nullptr);
    }

private:
    bool m_desc;
};

// The named set, clear and terminations are never sent; whoever sends them
// changes nothing.
class ENT_REF_NAMED_IGNORED_HANDLER final : public mpNET_EVENT_HANDLER {
public:
    void Handle(int32_t, int32_t, const uint8_t*, uint32_t) override {}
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
        static ENT_REF_REQUEST_SYNC_HANDLER requestSync;
        static ENT_REF_ENT_HANDLER accept(kEntRefMsgAccept);
        static ENT_REF_ACCEPT_DESC_HANDLER acceptDesc;
        static ENT_REF_ENT_HANDLER set(kEntRefMsgSet);
        static ENT_REF_BASE_HANDLER clear(kEntRefMsgClear);
        static ENT_REF_BASE_HANDLER term(kEntRefMsgTerm);
        static ENT_REF_BASE_HANDLER termAll(kEntRefMsgTermAll);
        RegisterMessage(kEntRefMsgRequestSync, 2, &requestSync, 2, "MP_MSG_ID_ENT_REF_MNG_NM_REQUEST_SYNC");
        RegisterMessage(kEntRefMsgAccept, 2, &accept, 2, "MP_MSG_ID_ENT_REF_MNG_NM_CREATE_ACCEPT_SYNC");
        RegisterMessage(kEntRefMsgAcceptDesc, 2, &acceptDesc, 2, "MP_MSG_ID_ENT_REF_MNG_NM_CREATE_ACCEPT_SYNC_DESC");
        RegisterMessage(kEntRefMsgSet, 2, &set, 2, "MP_MSG_ID_ENT_REF_MNG_NM_SET");
        RegisterMessage(kEntRefMsgClear, 2, &clear, 2, "MP_MSG_ID_ENT_REF_MNG_NM_CLEAR");
        RegisterMessage(kEntRefMsgTerm, 2, &term, 2, "MP_MSG_ID_ENT_REF_MNG_NM_TERM");
        RegisterMessage(kEntRefMsgTermAll, 2, &termAll, 2, "MP_MSG_ID_ENT_REF_MNG_NM_TERM_ALL");

        static ENT_REF_NAMED_SYNC_HANDLER namedSync;
        static ENT_REF_NAMED_CREATE_HANDLER namedCreate(false);
        static ENT_REF_NAMED_CREATE_HANDLER namedCreateDesc(true);
        static ENT_REF_NAMED_IGNORED_HANDLER ignored;
        const ENT_REF_NAMES& names = EntRefNames();
        mpRegisterNetEventHandler(names.requestSync, GetId(), &namedSync);
        mpRegisterNetEventHandler(names.requestCreate, GetId(), &namedCreate);
        mpRegisterNetEventHandler(names.requestCreateDesc, GetId(), &namedCreateDesc);
        for (dsSTRID name : {names.set, names.clear, names.term, names.termAll})
            mpRegisterNetEventHandler(name, GetId(), &ignored);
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
    if (message == kEntRefMsgAcceptDesc && params) {
        MP_DATA_ENT_REF_MNG_CREATION_REC record;
        record.idxEntRec = index;
        record.netId = netId;
        record.creation = *params;
        record.Write(stream);
    } else if (message == kEntRefMsgAccept || message == kEntRefMsgSet) {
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
        mpSendInterfaceMessage(mask, mpTARGET{id, this}, kEntRefMsgRequestSync);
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

void propENT_REF_MNG::AnswerSyncRequest(int32_t client)
{
    if (!HasSyncable())
        return;
    for (int32_t i = 0; i < GetRecordCount(); ++i) {
        const int32_t state = GetState(i);
        const ENT_REF_REC* rec = GetRecord(i);
        if (!(rec->flags & propENT_REF_SYNC_REC))
            continue;
        if (state == ERS_CREATED)
            SendToClient(client, kEntRefMsgAccept, i, rec->netId);
        else if (state == ERS_SET)
            SendToClient(client, kEntRefMsgSet, i, rec->netId);
    }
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
    if (!(GetRecord(index)->flags & propENT_REF_SYNC_REC) && client != mpENTITY_MAP::Get().GetLocalClientId())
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

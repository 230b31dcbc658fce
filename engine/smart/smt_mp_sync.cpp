/*
 * Carries what happens at one smart object place to the other machines and applies what arrives
 * from them. On the way out, a sender fills a record from the place's present state, and Send
 * checks the session, writes the bits and picks the receiving clients. On the way in, a handler
 * rebuilds the record, finds the local place through the target property and the index, and calls
 * the place directly. A message whose record or place cannot be resolved is dropped without
 * effect. Both directions share one interface object, created at its first use.
 */
#include "engine/smart/smt_mp_sync.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/mp_owner_interface.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/smart/smt_mp_records.h"
#include "engine/smart/smt_obj_group.h"
#include "engine/smart/smt_obj_single.h"
#include "engine/smart/so_smart_prop.h"

namespace {

// The place of the property the index names: the object itself for -1, a
// group's place for its index; null when there is none.
smtOBJ* PlaceOf(propSMT* property, int32_t index)
{
    // A negative index returns the top object, even when that is a group. An index of 0 or more
    // needs a group: 0 on a single object gives null, as does a position past the group's last
    // place.
    smtOBJ* smt = property ? property->GetSmt().Get() : nullptr;
    if (!smt || index < 0)
        return smt;
    auto* group = dynamic_cast<smtOBJ_GROUP*>(smt);
    return group ? group->GetSub(index) : nullptr;
}

// Null also when the index names a group and not a single place, so the messages that need a user,
// a preload count or a logic unit have no effect on a group as such.
smtOBJ_SINGLE* SingleOf(propSMT* property, int32_t index)
{
    return dynamic_cast<smtOBJ_SINGLE*>(PlaceOf(property, index));
}

// The record's base for the place: this machine's client and the place's
// index in its group.
void FillBase(const smtOBJ& place, MP_DATA_SMT_BASE& base)
{
    // The index must match what PlaceOf looks up on the other side: an object without a parent is
    // named by -1, a group's place by its position.
    base.clientId = mpENTITY_MAP::Get().GetLocalClientId();
    base.idxSubSmt = place.GetParent() ? place.GetIndex() : -1;
}

// Sends the record about the place to the client (-1: every other machine
// of the session); false when nothing went out.
template <class RECORD>
bool Send(const smtOBJ& place, int32_t index, const RECORD& record, int32_t clientId = -1)
{
    // Without a property there is no target to address, and without a session no one to send to.
    // Both are tested before any bits are written.
    propSMT* property = place.GetProperty();
    if (!property || !mpENTITY_MAP::Get().IsSessionRunning())
        return false;
    ds::BIT_STREAM stream(64);
    record.Write(stream);
    // An overflowed stream holds a truncated record, and one above the payload limit must not be
    // handed on; neither is sent in part.
    if (stream.IsOverflow() || stream.GetByteSize() > mpPAYLOAD_MAX_RECORD)
        return false;
    const int32_t local = mpENTITY_MAP::Get().GetLocalClientId();
    // The local client is removed from the mask in both cases, so a machine does not send to
    // itself. Naming the local client as the receiver leaves the mask empty, and the call answers
    // false.
    const uint64_t mask = clientId < 0 ? ~mpClientBit(local) : mpClientBit(clientId) & ~mpClientBit(local);
    if (!mask)
        return false;
    // The dispatcher reports through this flag that it did not send the record, which becomes the
    // false answer here.
    bool skipped = false;
    mpSendInterfaceRecord(mask, mpTARGET{smtSyncInterface().GetId(), property}, index, stream.GetData(),
                          stream.GetByteSize(), &skipped);
    return !skipped;
}

// The record of a received message, read whole; false for one cut short or
// lying about its lists.
template <class RECORD>
bool ReadRecord(const mpPAYLOAD& payload, RECORD& record)
{
    // The stream is laid over the payload's own bytes and bounded by their count. The overflow
    // flag is checked as well as Read's answer.
    ds::BIT_STREAM stream(payload.record.Data(), uint32_t(payload.record.Count()));
    return record.Read(stream) && !stream.IsOverflow();
}

// The cast checks nothing at run time, so these handlers may be registered only with an interface
// whose targets are propSMT.
propSMT* Target(mpSYNC_INTERFACE& iface, const mpPAYLOAD& payload)
{
    return static_cast<propSMT*>(iface.FindTarget(payload));
}

// One class serves both messages, told apart by the flag given at construction. The place is
// looked up only after the whole record was read, since idxSubSmt means nothing in a failed one.
class USER_HANDLER final : public mpMSG_HANDLER {
public:
    explicit USER_HANDLER(bool attach) : m_attach(attach) {}
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        MP_DATA_SMT_USER record;
        smtOBJ_SINGLE* place =
            ReadRecord(payload, record) ? SingleOf(Target(iface, payload), record.idxSubSmt) : nullptr;
        if (!place)
            return;
        // Detaching needs only the place and the abort flag. It is handled before the user is
        // looked up, so a user id unknown on this machine does not hold it back.
        if (!m_attach) {
            place->ExitIfAttached(record.isAbort);
            return;
        }
        // Each link may be missing here: the network record, its entity, the property container or
        // the state machine. The attach is then dropped and not tried again by this handler. The
        // group part of the action id stays empty because the index has already chosen the place.
        const mpSYNC_RECORD* user = mpENTITY_MAP::Get().FindByUid(record.user);
        propCONTAINER* tree = user && user->entity ? user->entity->GetContainer() : nullptr;
        if (auto* fsm = tree ? dynamic_cast<propFSM*>(propFindFsm(tree)) : nullptr)
            place->AttachNow(fsm, smtACTION_ID{dsSTRID(), record.nameActionEnter});
    }

private:
    bool m_attach;
};

class PRELOAD_HANDLER final : public mpMSG_HANDLER {
public:
    explicit PRELOAD_HANDLER(bool on) : m_on(on) {}
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        MP_DATA_SMT_BASE record;
        if (!ReadRecord(payload, record))
            return;
        // The message is a step and not a total: on, on, off leaves the count one higher than
        // before. A lost or doubled message would therefore shift the count for good.
        if (smtOBJ_SINGLE* place = SingleOf(Target(iface, payload), record.idxSubSmt))
            place->AddStreamingPreload(m_on ? 1 : -1);
    }

private:
    bool m_on;
};

class LOGIC_SYNC_HANDLER final : public mpMSG_HANDLER {
public:
    explicit LOGIC_SYNC_HANDLER(bool set) : m_set(set) {}
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        MP_DATA_SMT_LOGIC_SYNC record;
        smtOBJ_SINGLE* place =
            ReadRecord(payload, record) ? SingleOf(Target(iface, payload), record.idxSubSmt) : nullptr;
        if (!place)
            return;
        // A reset message carries a stateSync as well, because both use one record type, but only
        // the set branch reads it.
        if (m_set)
            place->GetSyncUnit().SetSyncState(record.stateSync, false, 0.0f);
        else
            place->GetSyncUnit().ResetSyncState(false);
    }

private:
    bool m_set;
};

class EVENT_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        MP_DATA_SMT_SSL_EVENT record;
        // PlaceOf is used here and not SingleOf, so a group can receive an event too; it then
        // resolves a dotted name itself in CallScript.
        smtOBJ* place = ReadRecord(payload, record) ? PlaceOf(Target(iface, payload), record.idxSubSmt) : nullptr;
        if (place && record.name.IsValid())
            place->CallScript(record.name.GetStr(), record.params);
    }
};

class SMT_INTERFACE final : public mpOWNER_INTERFACE<propSMT> {
public:
    SMT_INTERFACE() : mpOWNER_INTERFACE<propSMT>("propSMT", propGetKindMask(propKIND_SMT)) {}

    void RegisterMessages() override
    {
        // The handlers are static because the registration receives their addresses, which must
        // stay valid after this method returns.
        static USER_HANDLER attach(true);
        static USER_HANDLER detach(false);
        static PRELOAD_HANDLER preloadOn(true);
        static PRELOAD_HANDLER preloadOff(false);
        static LOGIC_SYNC_HANDLER syncSet(true);
        static LOGIC_SYNC_HANDLER syncReset(false);
        static EVENT_HANDLER event;
        RegisterMessage(MP_MSG_ID_SMT_USER_ATTACH, 2, &attach, 2, "MP_MSG_ID_SMT_USER_ATTACH");
        RegisterMessage(MP_MSG_ID_SMT_USER_DETACH, 2, &detach, 2, "MP_MSG_ID_SMT_USER_DETACH");
        RegisterMessage(MP_MSG_ID_SMT_ANIM_PRELOAD_TURN_ON, 2, &preloadOn, 2, "MP_MSG_ID_SMT_ANIM_PRELOAD_TURN_ON");
        RegisterMessage(MP_MSG_ID_SMT_ANIM_PRELOAD_TURN_OFF, 2, &preloadOff, 2, "MP_MSG_ID_SMT_ANIM_PRELOAD_TURN_OFF");
        RegisterMessage(MP_MSG_ID_SMT_LOGIC_SYNC_SET, 2, &syncSet, 2, "MP_MSG_ID_SMT_LOGIC_SYNC_SET");
        RegisterMessage(MP_MSG_ID_SMT_LOGIC_SYNC_RESET, 2, &syncReset, 2, "MP_MSG_ID_SMT_LOGIC_SYNC_RESET");
        RegisterMessage(MP_MSG_ID_SMT_SSL_EVENT_NONMANAGED, 2, &event, 2, "MP_MSG_ID_SMT_SSL_EVENT_NONMANAGED");
    }
};

// Makes the interface known to the ring at start-up.
[[maybe_unused]] const mpSYNC_INTERFACE& gSmtInterfaceAtStart = smtSyncInterface();

}   // namespace

// Being a local static, the interface is complete whenever it is asked for, also by code of
// another file that runs during start-up before the global above is set.
mpSYNC_INTERFACE& smtSyncInterface()
{
    static SMT_INTERFACE iface;
    return iface;
}

// The user is read from the place and not passed in, so the place must already hold its new user
// when this is called.
void smtNetSendAttach(const smtOBJ_SINGLE& place, dsSTRID action)
{
    MP_DATA_SMT_USER record;
    FillBase(place, record);
    record.user = mpGetEntityNetId(dynamic_cast<const entENTITY*>(place.GetUser()));
    record.nameActionEnter = action;
    Send(place, MP_MSG_ID_SMT_USER_ATTACH, record);
}

void smtNetSendDetach(const smtOBJ_SINGLE& place, bool isAbort)
{
    MP_DATA_SMT_USER record;
    FillBase(place, record);
    // The user must still be on the place at this call; once the place has let go of it, there is
    // no owner left to take the id from.
    const propFSM* user = place.GetUserFsm();
    record.user = mpGetEntityNetId(user ? dynamic_cast<const entENTITY*>(user->GetOwner()) : nullptr);
    record.isAbort = isAbort;
    Send(place, MP_MSG_ID_SMT_USER_DETACH, record);
}

void smtNetSendLogicSync(const smtOBJ_SINGLE& place, bool isSet)
{
    MP_DATA_SMT_LOGIC_SYNC record;
    FillBase(place, record);
    // The state is the unit's value at the time of the call, so a change has to be made in the
    // unit first and sent after.
    record.stateSync = place.GetSyncUnit().GetSyncState();
    Send(place, isSet ? MP_MSG_ID_SMT_LOGIC_SYNC_SET : MP_MSG_ID_SMT_LOGIC_SYNC_RESET, record);
}

// Each call moves the receivers' count by one, so every call with on needs a later one with off.
void smtNetSendAnimPreload(const smtOBJ_SINGLE& place, bool isOn)
{
    MP_DATA_SMT_BASE record;
    FillBase(place, record);
    Send(place, isOn ? MP_MSG_ID_SMT_ANIM_PRELOAD_TURN_ON : MP_MSG_ID_SMT_ANIM_PRELOAD_TURN_OFF, record);
}

bool smtNetSendEvent(const smtOBJ& place, int32_t clientId, dsSTRID name, const dsVECTOR_PARAM_LIST& params)
{
    // An invalid name is refused here, matching the receiver, which would not call a script for
    // it.
    if (!name.IsValid())
        return false;
    MP_DATA_SMT_SSL_EVENT record;
    FillBase(place, record);
    record.name = name;
    record.params = params;
    return Send(place, MP_MSG_ID_SMT_SSL_EVENT_NONMANAGED, record, clientId);
}

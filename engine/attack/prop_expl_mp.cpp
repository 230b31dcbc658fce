// The explosive's multiplayer side: the interface "propEXPL" with the
// message "MP_EXPLODE" and the event handlers "onManagedClientSync",
// "onManagedHostChanged" and "msg_propEXPL_Explode" under its id.
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/prop_expl.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_net_event.h"
#include "engine/mpactor/mp_owner_interface.h"

namespace {

// The names of the event channel, interned once.
struct EXPL_EVENT_NAMES {
    dsSTRID clientSync{"onManagedClientSync"};
    dsSTRID hostChanged{"onManagedHostChanged"};
    dsSTRID explode{"msg_propEXPL_Explode"};
};

const EXPL_EVENT_NAMES& ExplEventNames()
{
    // A local static is built on the first call, so the names are ready for start-up code whatever
    // order the globals of different files are initialised in.
    static const EXPL_EVENT_NAMES names;
    return names;
}

propEXPL* ExplOfNetId(int32_t netId)
{
    // An event brings only a network id, so it is wrapped in a UID payload to use the same
    // FindTarget lookup as "MP_EXPLODE". The cast relies on EXPL_INTERFACE being set up for
    // propEXPL.
    mpPAYLOAD payload;
    payload.contextType = mpCONTEXT_TYPE::UID;
    payload.netId = netId;
    return static_cast<propEXPL*>(propExplInterface().FindTarget(payload));
}

class EXPL_EXPLODE_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        auto* target = static_cast<propEXPL*>(iface.FindTarget(payload));
        int32_t instigator = -1;
        // An unreadable record drops the explosion altogether instead of running it without an
        // instigator. A record that holds -1 is valid and does explode.
        if (target && propReadExplodeData(payload.record.Data(), uint32_t(payload.record.Count()), instigator))
            target->ExplodeLocal(instigator);
    }
};

// "msg_propEXPL_Explode": the explosion of a managed entity.
class EXPL_EXPLODE_EVENT_HANDLER final : public mpNET_EVENT_HANDLER {
public:
    void Handle(int32_t, int32_t netId, const uint8_t* record, uint32_t size) override
    {
        // From here on the path is that of "MP_EXPLODE". An event that arrives twice, for instance
        // after a resend, stops at the exploded bit in ExplodeLocal.
        propEXPL* target = ExplOfNetId(netId);
        int32_t instigator = -1;
        if (target && propReadExplodeData(record, size, instigator))
            target->ExplodeLocal(instigator);
    }
};

// "onManagedClientSync": a joining client learns nothing from the explosive.
class EXPL_CLIENT_SYNC_HANDLER final : public mpNET_EVENT_HANDLER {
public:
    void Handle(int32_t, int32_t, const uint8_t*, uint32_t) override {}
};

// "onManagedHostChanged" with the new host's client index.
class EXPL_HOST_CHANGED_HANDLER final : public mpNET_EVENT_HANDLER {
public:
    // The plain form stays empty because OnManagedHostChanged dispatches this event by name,
    // together with the holder of one property.
    void Handle(int32_t, int32_t, const uint8_t*, uint32_t) override {}
    void HandleNamed(mpSYNC_HOLDER& holder, int32_t client, dsSTRID, void*) override
    {
        // The handler receives the general holder type, so the cast picks out explosives and
        // ignores other holders.
        if (auto* own = dynamic_cast<propEXPL::SYNC_HOLDER*>(&holder))
            own->property.ResendPending(client);
    }
};

class EXPL_INTERFACE final : public mpOWNER_INTERFACE<propEXPL> {
public:
    EXPL_INTERFACE() : mpOWNER_INTERFACE("propEXPL", propGetKindMask(propKIND_EXPLOSIVE)) {}

    void RegisterMessages() override
    {
        // The handlers are static because only their addresses are handed over, and they must
        // outlive this method.
        static EXPL_EXPLODE_HANDLER explode;
        RegisterMessage(propEXPL_MSG_EXPLODE, 2, &explode, 1, "MP_EXPLODE");
        static EXPL_CLIENT_SYNC_HANDLER clientSync;
        static EXPL_HOST_CHANGED_HANDLER hostChanged;
        static EXPL_EXPLODE_EVENT_HANDLER explodeEvent;
        const EXPL_EVENT_NAMES& names = ExplEventNames();
        // The three handlers are filed under this interface's id, the same id that
        // SendManagedExplode puts into its event.
        mpRegisterNetEventHandler(names.clientSync, GetId(), &clientSync);
        mpRegisterNetEventHandler(names.hostChanged, GetId(), &hostChanged);
        mpRegisterNetEventHandler(names.explode, GetId(), &explodeEvent);
    }
};

// Makes the interface known to the ring at start-up.
[[maybe_unused]] const mpSYNC_INTERFACE& gExplInterfaceAtStart = propExplInterface();

}   // namespace

mpSYNC_INTERFACE& propExplInterface()
{
    // The event channel's interface comes first, so every dispatcher has
    // registered it by the time an explosive sends its events.
    mpNetEventInterface();
    static EXPL_INTERFACE iface;
    return iface;
}

void propWriteExplodeData(ds::BIT_STREAM& stream, int32_t instigatorId) { mpWriteEntityId(stream, instigatorId); }

bool propReadExplodeData(const uint8_t* bytes, uint32_t size, int32_t& instigatorId)
{
    ds::BIT_STREAM stream(bytes, size);
    int32_t id = -1;
    // The id goes through a local variable, so instigatorId is written only on success and the
    // caller's -1 survives a failure.
    if (!mpReadEntityId(stream, id) || stream.IsOverflow())
        return false;
    instigatorId = id;
    return true;
}

mpSYNC_INTERFACE* propEXPL::SYNC_HOLDER::GetSyncInterface() { return &propExplInterface(); }

bool propEXPL::IsMpSendHeld()
{
    iaIACTOR* owner = GetOwner();
    // One of the two identities is enough to pass; mpIsSendHeld then decides.
    if (!mpFindOwnerRef(owner) && !mpFindSyncableEntity(owner)) {
        if (!m_missingIdentityReported)
            mpReportMissingIdentity(owner);
        m_missingIdentityReported = true;
        return true;
    }
    return mpIsSendHeld(owner);
}

// Nothing explodes directly here. The usual mask has all 64 bits set, this machine's own included,
// and the sender relies on its own copy of the message to reach ExplodeLocal.
void propEXPL::SendExplode()
{
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    // A machine without a client index yet speaks for client 0 alone.
    const uint64_t mask = network.GetLocalClientId() == -1 ? mpClientBit(0) : ~uint64_t(0);
    ds::BIT_STREAM stream(8);
    propWriteExplodeData(stream, m_instigatorId);
    if (stream.IsOverflow())
        return;
    mpSendInterfaceRecord(mask, mpTARGET{mpGetSyncInterfaceId(&m_syncHolder), this}, propEXPL_MSG_EXPLODE,
                          stream.GetData(), stream.GetByteSize());
}

void propEXPL::SendManagedExplode()
{
    const propSYNCABLE_ENTITY* entity = mpFindSyncableEntity(GetOwner());
    const auto* host = entity ? dynamic_cast<const entENTITY*>(entity->GetOwner()) : nullptr;
    const int32_t netId = host ? mpGetEntityNetId(host) : -1;
    // Other machines could not tell which entity is meant without a valid id, so nothing is sent
    // and the request stays pending.
    if (netId < 0)
        return;
    ds::BIT_STREAM stream(8);
    propWriteExplodeData(stream, m_instigatorId);
    if (!stream.IsOverflow())
        mpSendNetEvent(propExplInterface().GetId(), netId, ExplEventNames().explode, stream.GetData(),
                       stream.GetByteSize());
}

void propEXPL::OnManagedHostChanged(int32_t client)
{
    propSYNCABLE::OnManagedHostChanged(client);
    // The event goes through the named handlers and comes back to this same property:
    // EXPL_HOST_CHANGED_HANDLER takes it from m_syncHolder and calls ResendPending.
    mpDispatchNamedEvent(&m_syncHolder, client, ExplEventNames().hostChanged, nullptr);
}

void propEXPL::ResendPending(int32_t client)
{
    // Only the machine that became host goes on, so a host change does not make each machine send
    // its own copy.
    if (client != mpENTITY_MAP::Get().GetLocalClientId())
        return;
    // Of the possible states only 1, requested but not exploded, is sent again. 0 has no request,
    // 2 exploded through a message without a request made here, and 3 is finished.
    if ((m_state & propEXPL_REQUESTED) && !(m_state & propEXPL_EXPLODED))
        SendManagedExplode();
}

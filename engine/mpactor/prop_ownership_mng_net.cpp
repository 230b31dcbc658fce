// The ownership manager's network side: its sync interface
// "propOWNERSHIP_MNG" with the arbitrated policy's dispatcher messages, the
// named handlers the managed policy's events reach, and the senders.
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_data.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_net_event.h"
#include "engine/mp/mp_world_sync.h"
#include "engine/mpactor/mp_owner_interface.h"
#include "engine/mpactor/prop_ownership_mng.h"

namespace {

// Moves ownership records between a manager's policy and the other machines along two routes.
// Directed messages leave through SendToClient or SendToOthers and come back in through a message
// handler to the policy's Receive. Ordered events leave through IssueEvent as world domain events;
// the listener passes them to propExecuteOwnershipEvent, which finds the manager again by net id
// and reaches ReceiveEvent through the handler map. The event route needs the interface registered
// and propInstallOwnershipEvents called first. Events and messages that cannot be decoded or
// matched to a manager change no unit and are counted as drops.
struct OWNERSHIP_EVENT_NAMES {
    dsSTRID request{"MP_MSG_ID_OWNERSHIP_MNG_M_OWNERSHIP_REQUEST"};
    dsSTRID force{"MP_MSG_ID_OWNERSHIP_MNG_M_OWNERSHIP_FORCE"};
    dsSTRID release{"MP_MSG_ID_OWNERSHIP_MNG_M_OWNERSHIP_RELEASE"};
    dsSTRID clientLeft{"onManagedClientLeft"};
};

const OWNERSHIP_EVENT_NAMES& OwnershipEventNames()
{
    // Built on the first call, so code that runs during static initialisation can use the names
    // whatever the order of the source files.
    static const OWNERSHIP_EVENT_NAMES names;
    return names;
}

bool OwnershipReadRecord(const uint8_t* bytes, uint32_t size, MP_DATA_OWNERSHIP_UNIT& record)
{
    ds::BIT_STREAM stream(bytes, size);
    return record.Read(stream);
}

// A dispatcher message of the arbitrated policy: the manager the context
// names takes the record through its policy's checks.
class OWNERSHIP_MSG_HANDLER final : public mpMSG_HANDLER {
public:
    explicit OWNERSHIP_MSG_HANDLER(propOWNERSHIP_MSG message) : m_message(message) {}
    void Handle(mpSYNC_INTERFACE& iface, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        // The static cast holds because these handlers are registered only by OWNERSHIP_INTERFACE,
        // whose targets are propOWNERSHIP_MNG objects.
        auto* manager = static_cast<propOWNERSHIP_MNG*>(iface.FindTarget(payload));
        MP_DATA_OWNERSHIP_UNIT record;
        propOWNERSHIP_POLICY* policy = manager ? manager->GetMessagePolicy() : nullptr;
        // The order matters: the payload is decoded only once a manager with a message policy is
        // known, and either failure ends in one counted drop.
        if (!policy || !OwnershipReadRecord(payload.record.Data(), uint32_t(payload.record.Count()), record)) {
            propCountOwnershipDrop();
            return;
        }
        // Receive still compares the sender with the record or the arbiter, for example a request
        // from client 3 that names client 2 is refused, and it counts that drop itself.
        policy->Receive(m_message, sender, record);
    }

private:
    // Fixed at construction, so one class serves all six messages and the kind comes from the
    // registration, not from the payload.
    propOWNERSHIP_MSG m_message;
};

// A named event of the managed policy, executed on this machine: the
// holder is the manager's, the parameters the record.
class OWNERSHIP_EVENT_HANDLER final : public mpNET_EVENT_HANDLER {
public:
    explicit OWNERSHIP_EVENT_HANDLER(propOWNERSHIP_EVENT event) : m_event(event) {}
    // The events never travel as network events.
    void Handle(int32_t, int32_t, const uint8_t*, uint32_t) override { propCountOwnershipDrop(); }
    void HandleNamed(mpSYNC_HOLDER& holder, int32_t sender, dsSTRID, void* parameters) override
    {
        auto* own = dynamic_cast<propOWNERSHIP_MNG::SYNC_HOLDER*>(&holder);
        propOWNERSHIP_POLICY* policy = own ? own->property.GetMessagePolicy() : nullptr;
        if (!policy || !parameters) {
            propCountOwnershipDrop();
            return;
        }
        // The void pointer carries no type, so whoever calls HandleNamed for these names must pass
        // an MP_DATA_OWNERSHIP_UNIT, as propExecuteOwnershipEvent does. RELEASE ends in the
        // policy's OnReleasedMsg, not in OnReleaseMsg.
        policy->ReceiveEvent(m_event, sender, *static_cast<const MP_DATA_OWNERSHIP_UNIT*>(parameters));
    }

private:
    propOWNERSHIP_EVENT m_event;
};

// The identity's notice that a client left (mpNotifySyncHandlers), handed
// to every syncable property of the owner's tree, also those below the top
// container that the container's own pass does not reach.
class OWNERSHIP_LEFT_HANDLER final : public mpNET_EVENT_HANDLER {
public:
    // The notice never travels as a network event.
    void Handle(int32_t, int32_t, const uint8_t*, uint32_t) override { propCountOwnershipDrop(); }
    void HandleNamed(mpSYNC_HOLDER& holder, int32_t, dsSTRID, void* parameters) override
    {
        auto* notice = dynamic_cast<propSYNC_NOTICE_HOLDER*>(&holder);
        auto* manager = notice ? dynamic_cast<propOWNERSHIP_MNG*>(&notice->property) : nullptr;
        int client = -1;
        // Returns without counting a drop, because the notice also reaches properties that are not
        // ownership managers. The client number must be readable as an integer from the dsDATA.
        if (!manager || !parameters || !static_cast<const dsDATA*>(parameters)->GetInt(client, dsCONV_EXPLICIT))
            return;
        manager->OnManagedClientLeft(client);
    }
};

class OWNERSHIP_INTERFACE final : public mpOWNER_INTERFACE<propOWNERSHIP_MNG> {
public:
    OWNERSHIP_INTERFACE() : mpOWNER_INTERFACE("propOWNERSHIP_MNG", propOWNERSHIP_MNG_DESC::s_classMask) {}

    void RegisterMessages() override
    {
        // Registration takes the handlers by address, so they are static and stay valid after this
        // method returns.
        static OWNERSHIP_MSG_HANDLER request(propOWNERSHIP_MSG_REQUEST);
        static OWNERSHIP_MSG_HANDLER release(propOWNERSHIP_MSG_RELEASE);
        static OWNERSHIP_MSG_HANDLER force(propOWNERSHIP_MSG_FORCE);
        static OWNERSHIP_MSG_HANDLER released(propOWNERSHIP_MSG_RELEASED);
        static OWNERSHIP_MSG_HANDLER granted(propOWNERSHIP_MSG_GRANTED);
        static OWNERSHIP_MSG_HANDLER denied(propOWNERSHIP_MSG_DENIED);
        // The NM names belong to directed messages and the M names to events. A request of either
        // kind ends in the policy's OnRequestMsg, but the two are found under separate names.
        RegisterMessage(propOWNERSHIP_MSG_REQUEST, 2, &request, 1, "MP_MSG_ID_OWNERSHIP_MNG_NM_OWNERSHIP_REQUEST");
        RegisterMessage(propOWNERSHIP_MSG_RELEASE, 2, &release, 1, "MP_MSG_ID_OWNERSHIP_MNG_NM_OWNERSHIP_RELEASE");
        RegisterMessage(propOWNERSHIP_MSG_FORCE, 2, &force, 1, "MP_MSG_ID_OWNERSHIP_MNG_NM_OWNERSHIP_FORCE");
        RegisterMessage(propOWNERSHIP_MSG_RELEASED, 2, &released, 1, "MP_MSG_ID_OWNERSHIP_MNG_NM_OWNERSHIP_RELEASED");
        RegisterMessage(propOWNERSHIP_MSG_GRANTED, 2, &granted, 1, "MP_MSG_ID_OWNERSHIP_MNG_NM_OWNERSHIP_GRANTED");
        RegisterMessage(propOWNERSHIP_MSG_DENIED, 2, &denied, 1, "MP_MSG_ID_OWNERSHIP_MNG_NM_OWNERSHIP_DENIED");
        static OWNERSHIP_EVENT_HANDLER requestEvent(propOWNERSHIP_EVENT::REQUEST);
        static OWNERSHIP_EVENT_HANDLER forceEvent(propOWNERSHIP_EVENT::FORCE);
        static OWNERSHIP_EVENT_HANDLER releaseEvent(propOWNERSHIP_EVENT::RELEASE);
        const OWNERSHIP_EVENT_NAMES& names = OwnershipEventNames();
        // Name and interface id together form the key. propExecuteOwnershipEvent looks up the same
        // pair, so a change to either here has to be matched there.
        mpHandlerMapInstance().Subscribe(names.request, GetId(), &requestEvent, this);
        mpHandlerMapInstance().Subscribe(names.force, GetId(), &forceEvent, this);
        mpHandlerMapInstance().Subscribe(names.release, GetId(), &releaseEvent, this);
        static OWNERSHIP_LEFT_HANDLER clientLeft;
        mpHandlerMapInstance().Subscribe(names.clientLeft, GetId(), &clientLeft, this);
    }
};

// Makes the interface known to the ring at start-up.
[[maybe_unused]] const mpSYNC_INTERFACE& gOwnershipInterfaceAtStart = propOwnershipMngInterface();

// The world's domain events that are ownership events.
class OWNERSHIP_EVENT_LISTENER final : public mpENTITY_MAP::EVENT_LISTENER {
public:
    void OnDomainEvent(int32_t client, dsSTRID eventId, const std::vector<uint8_t>& payload) override
    {
        const OWNERSHIP_EVENT_NAMES& names = OwnershipEventNames();
        // Other domain events pass by uncounted, since they are not meant for this listener. The
        // client-left name is left out on purpose of the test's three names, so a domain event
        // cannot set off that notice.
        if (eventId == names.request || eventId == names.force || eventId == names.release)
            propExecuteOwnershipEvent(client, eventId, payload);
    }
};

}   // namespace

mpSYNC_INTERFACE& propOwnershipMngInterface()
{
    // One shared instance, constructed by whichever caller comes first; the start-up reference
    // above relies on this.
    static OWNERSHIP_INTERFACE iface;
    return iface;
}

mpSYNC_INTERFACE* propOWNERSHIP_MNG::SYNC_HOLDER::GetSyncInterface() { return &propOwnershipMngInterface(); }

mpSYNC_INTERFACE* propOWNERSHIP_MNG::GetSyncInterface() const { return &propOwnershipMngInterface(); }

void propInstallOwnershipEvents()
{
    // The entity map is given a pointer, so the listener has static lifetime.
    static OWNERSHIP_EVENT_LISTENER listener;
    mpENTITY_MAP::Get().AddEventListener(&listener);
}

dsSTRID propOwnershipEventName(propOWNERSHIP_EVENT event)
{
    const OWNERSHIP_EVENT_NAMES& names = OwnershipEventNames();
    switch (event) {
    case propOWNERSHIP_EVENT::FORCE: return names.force;
    case propOWNERSHIP_EVENT::RELEASE: return names.release;
    case propOWNERSHIP_EVENT::REQUEST: break;
    }
    // REQUEST and any value outside the enumeration end here, so the function returns a valid name
    // on every path.
    return names.request;
}

// The net id goes first and the record second, and propReadOwnershipEvent must read them in the
// same order. An empty vector means the data did not fit; IssueEvent then sends nothing.
std::vector<uint8_t> propWriteOwnershipEvent(int32_t netId, const MP_DATA_OWNERSHIP_UNIT& record)
{
    ds::BIT_STREAM stream(32u);
    UID_DATA uid;
    uid.id = netId;
    uid.Write(stream);
    record.Write(stream);
    if (stream.IsOverflow())
        return {};
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize());
}

bool propReadOwnershipEvent(const std::vector<uint8_t>& bytes, int32_t& netId, MP_DATA_OWNERSHIP_UNIT& record)
{
    ds::BIT_STREAM stream(bytes.data(), uint32_t(bytes.size()));
    UID_DATA uid;
    if (!uid.Read(stream) || !record.Read(stream))
        return false;
    // Written only after both reads succeed, so a failed call leaves the caller's netId alone,
    // while record may already be partly overwritten.
    netId = uid.id;
    return true;
}

void propExecuteOwnershipEvent(int32_t sender, dsSTRID name, const std::vector<uint8_t>& bytes)
{
    int32_t netId = -1;
    MP_DATA_OWNERSHIP_UNIT record;
    // Each lookup below yields null when the one before it failed, so undecodable bytes, an
    // unknown net id, a missing container and a missing manager all meet in the single drop at the
    // end.
    entENTITY* entity =
        propReadOwnershipEvent(bytes, netId, record) ? propSYNCABLE_ENTITY::FindObjectByUID(netId) : nullptr;
    propCONTAINER* container = entity ? entity->GetContainer() : nullptr;
    // The mask search picks the property and the dynamic cast confirms its type before it is used
    // as a manager.
    auto* manager =
        container ? dynamic_cast<propOWNERSHIP_MNG*>(propFindByMask(container, propOWNERSHIP_MNG_DESC::s_classMask))
                  : nullptr;
    const int32_t ifaceId = propOwnershipMngInterface().GetId();
    const mpINTERFACE_EVENT_MAP::NODE* node =
        manager && ifaceId >= 0 ? mpHandlerMapInstance().Find(name, ifaceId) : nullptr;
    // A node is looked up only when a manager was found, so passing this test also guarantees that
    // manager is not null below.
    if (!node) {
        propCountOwnershipDrop();
        return;
    }
    node->handler->HandleNamed(manager->GetSyncHolder(), sender, name, &record);
}

// --- the senders ----------------------------------------------------------------------------------

int32_t propOWNERSHIP_MNG::GetLocalClient() const { return mpENTITY_MAP::Get().GetLocalClientId(); }

// Without a syncable entity this machine decides for itself: the answer is true, and an arbitrated
// request is granted at once instead of waiting. GetArbiterClient returns -1 in the same case.
bool propOWNERSHIP_MNG::IsArbiterHere() const
{
    const propSYNCABLE_ENTITY* entity = mpFindSyncableEntity(GetOwner());
    return !entity || entity->IsHostedHere();
}

int32_t propOWNERSHIP_MNG::GetArbiterClient() const
{
    const propSYNCABLE_ENTITY* entity = mpFindSyncableEntity(GetOwner());
    return entity ? entity->GetHostClient() : -1;
}

bool propOWNERSHIP_MNG::IsMpSendHeld() const
{
    const iaIACTOR* owner = GetOwner();
    // An owner with neither a reference nor a syncable entity holds sending on every call, but the
    // missing identity is reported only on the first. Otherwise mpIsSendHeld decides.
    if (!mpFindOwnerRef(owner) && !mpFindSyncableEntity(owner)) {
        if (!m_missingIdentityReported)
            mpReportMissingIdentity(owner);
        m_missingIdentityReported = true;
        return true;
    }
    return mpIsSendHeld(owner);
}

void propOWNERSHIP_MNG::IssueEvent(propOWNERSHIP_EVENT event, const MP_DATA_OWNERSHIP_UNIT& record)
{
    const propSYNCABLE_ENTITY* entity = mpFindIdentity(GetOwner());
    const int32_t netId = entity ? entity->GetUniqueId() : -1;
    // The receiving side finds the manager through this id, so an event without one could not be
    // delivered. Both a missing identity and an id of -1 stop here.
    if (netId == -1)
        return;
    const std::vector<uint8_t> payload = propWriteOwnershipEvent(netId, record);
    if (!payload.empty())
        mpWorldIssueEvent(propOwnershipEventName(event), payload);
}

void propOWNERSHIP_MNG::SendMessage(uint64_t mask, propOWNERSHIP_MSG message, const MP_DATA_OWNERSHIP_UNIT& record)
{
    // Client masks of these messages are 32 bits wide.
    mask &= 0xFFFFFFFFu;
    // Tested after the cut to 32 bits, because a mask with only upper bits set has become zero by
    // now. From SendToOthers, an own bit of 0x4 gives 0xFFFFFFFFFFFFFFFB, which is cut to
    // 0xFFFFFFFB.
    if (!mask)
        return;
    ds::BIT_STREAM stream(32u);
    record.Write(stream);
    if (stream.IsOverflow())
        return;
    // The target pairs the interface id with this manager; on arrival FindTarget turns it back
    // into the receiver's manager.
    mpSendInterfaceRecord(mask, mpTARGET{propOwnershipMngInterface().GetId(), this}, message, stream.GetData(),
                          stream.GetByteSize());
}

void propOWNERSHIP_MNG::SendToOthers(propOWNERSHIP_MSG message, const MP_DATA_OWNERSHIP_UNIT& record)
{
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    // With no session running, this machine counts as client 0. In a running session a local id of
    // -1 sends nothing, as there is no own bit to leave out of the mask.
    const int32_t own = network.IsSessionRunning() ? network.GetLocalClientId() : 0;
    if (own == -1)
        return;
    SendMessage(~mpClientBit(own), message, record);
}

void propOWNERSHIP_MNG::SendToClient(int32_t client, propOWNERSHIP_MSG message, const MP_DATA_OWNERSHIP_UNIT& record)
{
    SendMessage(mpClientBit(client), message, record);
}

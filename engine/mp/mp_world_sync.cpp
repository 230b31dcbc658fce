/*
 * Carries the world's synchronisation traffic: the wire form of its records, the "SYNC_WORLD"
 * messages, and the named events that travel through the world's event domain. Incoming interface
 * messages go through a handler to the entity map. Outgoing events are wrapped as
 * WORLD_EVENT_BYTES and given to the domain, whose listener unwraps them and offers them first to
 * the join sweep, then to the map. Record types must be numbered alike on all machines before a
 * session starts. The functions share the current entity map and its domain, and events for the
 * whole world execute locally when no domain is running.
 */
#include "engine/mp/mp_world_sync.h"

#include <cstdio>
#include <cstring>

#include "engine/mp/gs_mp_event_domain.h"
#include "engine/mp/gs_mp_paramsync.h"
#include "engine/mp/mp_delivery_context.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_message_data.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_sync_domain.h"
#include "engine/mp/mp_world_join.h"

// --- records -------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kWorldStateCountBits = 16;

void WorldSyncWriteState(ds::BIT_STREAM& stream, const std::vector<uint8_t>& state)
{
    // A state longer than mpWORLD_STATE_MAX is written as a count of 0, so the reader finds a
    // well-formed record without state and the fields after it still line up.
    const uint32_t count = state.size() > mpWORLD_STATE_MAX ? 0 : uint32_t(state.size());
    stream.Write(count, kWorldStateCountBits);
    for (uint32_t i = 0; i < count; ++i)
        stream.Write(state[i], 8);
}

bool WorldSyncReadState(ds::BIT_STREAM& stream, std::vector<uint8_t>& state)
{
    state.clear();
    uint32_t count = 0;
    // The count comes from the sender, so it is checked before the vector is sized by it.
    if (!stream.Read(count, kWorldStateCountBits) || count > mpWORLD_STATE_MAX)
        return false;
    state.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t byte = 0;
        if (!stream.Read(byte, 8)) {
            // A stream that ends early leaves no half-filled state behind: with a count of 10 and
            // 4 bytes present the result is empty and false.
            state.clear();
            return false;
        }
        state[i] = uint8_t(byte);
    }
    return true;
}

}   // namespace

void UID_DATA::Write(ds::BIT_STREAM& stream) const { mpWriteEntityId(stream, id); }
bool UID_DATA::Read(ds::BIT_STREAM& stream) { return mpReadEntityId(stream, id); }

void SYNC_ENTITY_DATA::Write(ds::BIT_STREAM& stream) const
{
    // The id goes first and the state second; Read takes them in the same order, and the stream
    // holds no tags that would reveal a mismatch.
    mpWriteEntityId(stream, id);
    WorldSyncWriteState(stream, state);
}

bool SYNC_ENTITY_DATA::Read(ds::BIT_STREAM& stream)
{
    return mpReadEntityId(stream, id) && WorldSyncReadState(stream, state);
}

void REPLICATE_DATA::Write(ds::BIT_STREAM& stream) const
{
    mpWriteEntityId(stream, id);
    WorldSyncWriteState(stream, state);
    info.Write(stream);
}

bool REPLICATE_DATA::Read(ds::BIT_STREAM& stream)
{
    // Stops at the first part that fails, and the parts before it are already filled in, so the
    // record counts only when the result is true.
    return mpReadEntityId(stream, id) && WorldSyncReadState(stream, state) && info.Read(stream);
}

void SYNC_FARM_STATE_DATA::Write(ds::BIT_STREAM& stream) const
{
    mpWriteEntityId(stream, id);
    stream.Write(present ? 1u : 0u, 1);
}

bool SYNC_FARM_STATE_DATA::Read(ds::BIT_STREAM& stream)
{
    uint32_t bit = 0;
    if (!mpReadEntityId(stream, id) || !stream.Read(bit, 1))
        return false;
    // Set only after both reads succeeded; on failure present keeps its former value, though id
    // may have changed.
    present = bit != 0;
    return true;
}

void WORL_SYNC_STATE_DATA::Write(ds::BIT_STREAM& stream) const
{
    // On a stream that swaps bytes, 0x11223344 is written as 0x44332211. Read swaps under the same
    // setting, so the value comes back unchanged when both ends agree.
    const uint32_t bits = stream.GetByteSwap() ? __builtin_bswap32(value) : value;
    stream.Write(bits, 32);
}

bool WORL_SYNC_STATE_DATA::Read(ds::BIT_STREAM& stream)
{
    uint32_t bits = 0;
    if (!stream.Read(bits, 32))
        return false;
    value = stream.GetByteSwap() ? __builtin_bswap32(bits) : bits;
    return true;
}

// --- the "SYNC_WORLD" interface ------------------------------------------------------------------

namespace {

// {event payload}: a world event's record bytes (16-bit count, bytes).
struct WORLD_EVENT_BYTES : mpBYTES_RECORD {
    static constexpr const char* kTypeName = "WORLD_EVENT_BYTES";
};

// Each handler reads its record from the payload's bytes and hands it to
// the current machine's manager.
class WORLD_SYNC_HANDLER final : public mpMSG_HANDLER {
public:
    // The message number is fixed at construction, so one class serves all six messages and Handle
    // picks the case by it.
    explicit WORLD_SYNC_HANDLER(int32_t message) : m_message(message) {}
    void Handle(mpSYNC_INTERFACE& iface, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        // The cast holds because FindTarget of the world's interface returns an mpENTITY_MAP as a
        // void pointer. Registering this handler with an interface that has another kind of target
        // would break it.
        auto* world = static_cast<mpENTITY_MAP*>(iface.FindTarget(payload));
        if (!world)
            return;
        // Reads straight from the payload's bytes. The first three messages carry no record and
        // leave the stream alone.
        ds::BIT_STREAM record(payload.record.Data(), uint32_t(payload.record.Count()));
        switch (m_message) {
        case mpSYNC_START_STREAMING: world->OnStartStreaming(sender); break;
        case mpSYNC_END_INITIAL_SYNC: world->OnEndInitialSync(sender); break;
        case mpSYNC_SYNC_CONFIRM: world->OnSyncConfirm(sender); break;
        case mpSYNC_RT_ENTITY: world->OnRtEntity(sender, record); break;
        case mpSYNC_SET_FARM_STATE: world->OnSetFarmState(sender, record); break;
        case mpSYNC_DESTROY_ENTITY: world->OnDestroyEntity(sender, record); break;
        default: break;
        }
    }

private:
    int32_t m_message;
};

// An interface of the world's own: its messages have the static context
// and the network manager's map as their target.
class WORLD_STATIC_INTERFACE : public mpSYNC_INTERFACE {
public:
    explicit WORLD_STATIC_INTERFACE(const char* name) : mpSYNC_INTERFACE(name) {}
    int PreparePayload(void*, mpPAYLOAD& payload) override
    {
        // The world is a single target, so no object has to be named in the payload; the senders
        // below pass a null object in mpTARGET for the same reason.
        payload.contextType = mpCONTEXT_TYPE::STATIC;
        return 0;
    }
    // The payload is not looked at: whichever map is current when the message arrives receives it.
    void* FindTarget(const mpPAYLOAD&) override { return &mpENTITY_MAP::Get(); }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::STATIC; }
};

// The world's records take their type indices when the interface is built
// (the network manager's construction, at start-up), before a game hosts
// or joins: a type numbered on first use in a session would take another
// index on a hosting machine than on a joining one, and the domain carries
// a value by its type index.
void WorldSyncNumberRecordTypes()
{
    // The order of these calls matters as much as their time. A type put in the middle would move
    // the index of those after it, and machines with different lists would misread each other's
    // values.
    mpRecordType<UID_DATA>();
    mpRecordType<SYNC_ENTITY_DATA>();
    mpRecordType<REPLICATE_DATA>();
    mpRecordType<SYNC_FARM_STATE_DATA>();
    mpRecordType<WORL_SYNC_STATE_DATA>();
    // The event domain's value records, in this order.
    mpRecordType<WORLD_EVENT_BYTES>();
    mpRecordType<mpSYNC_SCRIPT_PARAMS>();
}

class WORLD_SYNC_INTERFACE final : public WORLD_STATIC_INTERFACE {
public:
    WORLD_SYNC_INTERFACE() : WORLD_STATIC_INTERFACE("SYNC_WORLD") { WorldSyncNumberRecordTypes(); }
    void RegisterMessages() override
    {
        // The handlers are registered by address, so they are static and outlive this call. The
        // numbers 0 to 5 must equal the message constants registered with them below, as Handle
        // switches on the number and compares it with those constants.
        static WORLD_SYNC_HANDLER handlers[6] = {WORLD_SYNC_HANDLER(0), WORLD_SYNC_HANDLER(1), WORLD_SYNC_HANDLER(2),
                                                 WORLD_SYNC_HANDLER(3), WORLD_SYNC_HANDLER(4), WORLD_SYNC_HANDLER(5)};
        // The first three messages are bare signals and name the bare wrapper type; the other
        // three carry a record and leave that argument out.
        RegisterMessage(mpSYNC_START_STREAMING, 2, &handlers[0], 1, "SYNC_START_STREAMING", &mpBareWrapperType());
        RegisterMessage(mpSYNC_END_INITIAL_SYNC, 2, &handlers[1], 1, "SYNC_END_INITIAL_SYNC", &mpBareWrapperType());
        RegisterMessage(mpSYNC_SYNC_CONFIRM, 2, &handlers[2], 1, "SYNC_SYNC_CONFIRM", &mpBareWrapperType());
        RegisterMessage(mpSYNC_RT_ENTITY, 2, &handlers[3], 1, "SYNC_RT_ENTITY");
        RegisterMessage(mpSYNC_SET_FARM_STATE, 2, &handlers[4], 1, "SYNC_SET_FARM_STATE");
        RegisterMessage(mpSYNC_DESTROY_ENTITY, 2, &handlers[5], 1, "SYNC_DESTROY_ENTITY");
        // The record types belong to the data-type family (numbered when
        // the interface was built).
        WorldSyncNumberRecordTypes();
    }
};

// --- the world's event domain --------------------------------------------------------------------

// The world synchronisation, the domain's first listener: world events
// execute on the manager, the synchronisation is reported once.
class WORLD_DOMAIN_LISTENER final : public mpDOMAIN_LISTENER {
public:
    void OnMessage(int32_t sender, dsSTRID id, const dsDATA* data) override
    {
        // Null both when the event came without data and when the data holds another record type;
        // either way it is counted as a drop and not executed.
        const auto* event = data ? ds_data::dsDATA_TYPE_IMPL<mpRECORD<WORLD_EVENT_BYTES>>::RecordOf(*data) : nullptr;
        mpENTITY_MAP& world = mpENTITY_MAP::Get();
        if (!event) {
            world.CountWorldDrop();
            return;
        }
        // The host's state for a joining client (mp_world_join.h).
        if (!mpWorldReceiveJoinState(world, sender, id, event->bytes))
            world.ExecuteDomainEvent(sender, id, event->bytes);
    }
    // A joining client: its farm records are marked before the host's
    // state and what is still marked goes after it.
    void OnManagedSyncStart() override { mpWorldPrepareJoin(mpENTITY_MAP::Get()); }
    // The host: the state of its farm records to the joining client.
    void OnManagedSyncClient(int32_t client) override { mpWorldSendStateTo(mpENTITY_MAP::Get(), client); }
    void OnManagedSyncEnd() override
    {
        // The sweep runs before the report, so by the time the line is printed the records the
        // host did not confirm have been dealt with.
        mpENTITY_MAP& world = mpENTITY_MAP::Get();
        mpWorldFinishJoin(world);
        const mpMANAGED_EVENT_DOMAIN& domain = world.GetEventDomain();
        std::printf("mp: event domain synced as client %d at exec id %u\n", world.GetLocalClientId(),
                    unsigned(domain.GetExecId()));
        std::fflush(stdout);
    }
    // Every member executes the change of host in the stream's order.
    void OnHostChanged(int32_t client) override
    {
        std::printf("mp: event domain host is client %d\n", client);
        std::fflush(stdout);
    }
    const char* GetListenerName() const override { return "world"; }
};

WORLD_DOMAIN_LISTENER& WorldDomainListener()
{
    // Built on first use and then shared, so each call yields the same listener.
    static WORLD_DOMAIN_LISTENER listener;
    return listener;
}

}   // namespace

mpSYNC_INTERFACE& mpWorldSyncInterface()
{
    // The first call builds the interface and thereby numbers the record types, so it has to come
    // before any session starts.
    static WORLD_SYNC_INTERFACE iface;
    return iface;
}

mpSYNC_INTERFACE& mpWorldDomainInterface() { return mpSyncDomainInterface(); }

void mpWorldSendBare(uint64_t mask, int32_t message)
{
    // Only the low 32 bits stand for clients. A mask of 0x100000002 becomes 2 and reaches client 1
    // alone; a mask with nothing left sends nothing.
    mask &= 0xFFFFFFFFu;
    if (!mask)
        return;
    const mpTARGET target{mpWorldSyncInterface().GetId(), nullptr};
    mpSendInterfaceMessage(mask, target, message);
}

void mpWorldSendRecord(uint64_t mask, int32_t message, const ds::BIT_STREAM& record)
{
    mask &= 0xFFFFFFFFu;
    // An overflowed stream holds only part of its record, so nothing is sent rather than a message
    // the receiver would misread.
    if (!mask || record.IsOverflow())
        return;
    const mpTARGET target{mpWorldSyncInterface().GetId(), nullptr};
    mpSendInterfaceRecord(mask, target, message, record.GetData(), record.GetByteSize());
}

void mpWorldIssueEvent(dsSTRID eventId, const std::vector<uint8_t>& payload)
{
    // There are two ways from here: execution on the spot under the local client's id, or a trip
    // through the domain, which brings the event back to the listener's OnMessage. Callers need
    // not know which one applies.
    mpENTITY_MAP& world = mpENTITY_MAP::Get();
    mpMANAGED_EVENT_DOMAIN& domain = world.GetEventDomain();
    // Outside a synchronised world the event executes here at once.
    if (!world.IsSyncActive() || domain.GetState() == mpEVENT_DOMAIN::STATE_NONE) {
        world.ExecuteDomainEvent(world.GetLocalClientId(), eventId, payload);
        return;
    }
    WORLD_EVENT_BYTES record;
    record.bytes = payload;
    dsDATA data;
    data.AssignTyped(&mpRecordType<WORLD_EVENT_BYTES>(), &record);
    domain.IssueEvent(world.GetWorldListenerId(), eventId, &data);
    // Runs what the domain has ready without waiting for its next regular turn. When this is
    // called from within a delivery, mpRunWorldDomain returns at once.
    mpRunWorldDomain(world);
}

dsDATA mpWorldEventData(const std::vector<uint8_t>& payload)
{
    // The wrapping has to use the same record type that OnMessage unwraps, or the receiver counts
    // the event as a drop.
    WORLD_EVENT_BYTES record;
    record.bytes = payload;
    dsDATA data;
    data.AssignTyped(&mpRecordType<WORLD_EVENT_BYTES>(), &record);
    return data;
}

bool mpWorldWriteEntityPayload(int32_t netId, const dsPARAM_LIST_VIEW* params, std::vector<uint8_t>& out)
{
    // Emptied first, so a refused id leaves no bytes of an earlier call. If packing the parameters
    // fails, out still holds the id, so use it only after a true result.
    out.clear();
    if (netId == mpENTITY_ID_NONE)
        return false;
    ds::BIT_STREAM stream(16u);
    UID_DATA uid;
    uid.id = netId;
    uid.Write(stream);
    // The id fills whole bytes here, so the parameters begin on a byte boundary;
    // mpWorldReadEntityPayload relies on that.
    out.assign(stream.GetData(), stream.GetData() + stream.GetByteSize());
    if (!params || params->Count() == 0)
        return true;
    std::vector<uint8_t> packed;
    // The id and the list share one limit: if the id took 5 bytes, the list may use
    // mpPAYLOAD_MAX_RECORD - 5.
    if (!mpPackParamsForSend(*params, packed, mpPAYLOAD_MAX_RECORD - uint32_t(out.size())))
        return false;
    out.insert(out.end(), packed.begin(), packed.end());
    return true;
}

namespace {

bool WorldEntityPayload(int32_t netId, const char* name, const dsPARAM_LIST_VIEW* params, dsDATA& data)
{
    WORLD_EVENT_BYTES record;
    // The name is checked before the payload is built, and data is assigned only when both are
    // good, so a failure leaves it untouched.
    if (!name || !*name || !mpWorldWriteEntityPayload(netId, params, record.bytes))
        return false;
    data.AssignTyped(&mpRecordType<WORLD_EVENT_BYTES>(), &record);
    return true;
}

}   // namespace

bool mpWorldReadEntityPayload(const std::vector<uint8_t>& payload, int32_t& netId, dsVECTOR_PARAM_LIST& params)
{
    ds::BIT_STREAM stream(payload.data(), uint32_t(payload.size()));
    UID_DATA uid;
    if (!uid.Read(stream) || stream.IsOverflow())
        return false;
    netId = uid.id;
    // The list starts at the byte after the id's bits.
    ds::BIT_STREAM written(16u);
    // Writing the id again yields its length without repeating the encoding's details here. This
    // works only while reading and writing use the same number of bits for an id.
    uid.Write(written);
    const uint32_t offset = written.GetByteSize();
    // Must come before the subtraction below, which is unsigned and would wrap to a huge length.
    if (offset > payload.size())
        return false;
    const uint32_t rest = uint32_t(payload.size()) - offset;
    // A payload that ends with the id is valid and leaves params as the caller passed it, so pass
    // an empty list if old entries must not remain.
    return rest == 0 || mpUnpackReceivedParams(payload.data() + offset, rest, params);
}

bool mpWorldIssueEntityEvent(int32_t netId, const char* name, const dsPARAM_LIST_VIEW* params)
{
    // Unlike mpWorldIssueEvent, this does not execute the event locally when no synchronised world
    // runs; it returns false and leaves that case to the caller. The payload is tested last, so it
    // is not built when the event cannot go out.
    mpENTITY_MAP& world = mpENTITY_MAP::Get();
    mpMANAGED_EVENT_DOMAIN& domain = world.GetEventDomain();
    dsDATA data;
    if (!world.IsSyncActive() || domain.GetState() == mpEVENT_DOMAIN::STATE_NONE ||
        !WorldEntityPayload(netId, name, params, data))
        return false;
    domain.IssueEvent(world.GetWorldListenerId(), dsSTRID(name), &data);
    mpRunWorldDomain(world);
    return true;
}

bool mpWorldSendEntityMessage(int32_t client, int32_t netId, const char* name, const dsPARAM_LIST_VIEW* params)
{
    mpENTITY_MAP& world = mpENTITY_MAP::Get();
    mpMANAGED_EVENT_DOMAIN& domain = world.GetEventDomain();
    dsDATA data;
    // The client is an index from 0 to 31, not a mask. An index outside that range is refused
    // before any payload is built.
    if (!world.IsSyncActive() || domain.GetState() == mpEVENT_DOMAIN::STATE_NONE || client < 0 || client >= 32 ||
        !WorldEntityPayload(netId, name, params, data))
        return false;
    // Addressed to one client, so unlike an issued event it is not followed by a run of the domain
    // here.
    domain.SendToClient(client, world.GetWorldListenerId(), dsSTRID(name), &data);
    return true;
}

void mpRunWorldDomain(mpENTITY_MAP& world)
{
    mpMANAGED_EVENT_DOMAIN& domain = world.GetEventDomain();
    // A listener may issue a world event while it handles one, which leads back here; returning
    // then avoids a run nested inside the delivery.
    if (domain.GetState() == mpEVENT_DOMAIN::STATE_NONE || domain.IsInDelivery())
        return;
    // The permission is opened just for this run and then put back, so a domain that was held
    // stays held, and one that was already permitted is not shut.
    const bool was = domain.IsRunPermitted();
    domain.SetRunPermitted(true);
    domain.RunReceivedEvents();
    domain.SetRunPermitted(was);
}

std::unique_ptr<mpMANAGED_EVENT_DOMAIN> mpMakeWorldDomain(mpENTITY_MAP& world)
{
    return std::make_unique<mpSYNC_DOMAIN>(&world);
}

mpDOMAIN_LISTENER& mpWorldDomainListener() { return WorldDomainListener(); }

const mpWORLD_EVENT_NAMES& mpWorldEventNames()
{
    // The names fill the structure by position, so their order must follow its fields. Swapping
    // two would still compile, but the events would be taken for one another.
    static const mpWORLD_EVENT_NAMES names{dsSTRID("msgWorldSync"), dsSTRID("msgSyncEntity"),
                                           dsSTRID("msgSyncFarmedEntity"), dsSTRID("msgDestroyEntity"),
                                           dsSTRID("evtEntCreate")};
    return names;
}

// --- script-synchronisation events ---------------------------------------------------------------

namespace {

dsVECTOR<mpSENT_EVENT>& WorldSyncSentLog()
{
    // Allocated once and never deleted, so the log can still be used while other static objects
    // are destroyed at exit.
    static dsVECTOR<mpSENT_EVENT>* sent = new dsVECTOR<mpSENT_EVENT>();
    return *sent;
}

}   // namespace

bool mpWORLD_SYNC::SendEvent(dsSTRID name, const dsVECTOR_PARAM_LIST& params)
{
    // The domain event's head: the client byte, the name's 16-bit length
    // and text, the payload's 16-bit count.
    const char* text = name.GetStr() ? name.GetStr() : "";
    // The fixed part is 1 + 2 + 2 = 5 bytes. For "evtCreateEntity", with 15 characters, head is
    // 20, which leaves mpPAYLOAD_MAX_RECORD - 20 bytes for the parameters.
    const uint32_t head = 5 + uint32_t(std::strlen(text));
    std::vector<uint8_t> payload;
    // The length of the head is tested first, because the unsigned subtraction after it would wrap
    // for an overlong name. An event refused here does not enter the log either.
    if (head >= mpPAYLOAD_MAX_RECORD || !mpPackParamsForSend(params, payload, mpPAYLOAD_MAX_RECORD - head)) {
        std::fprintf(stderr, "mp: event '%s': its parameter list cannot travel; not sent\n", text);
        return false;
    }
    dsVECTOR<mpSENT_EVENT>& log = WorldSyncSentLog();
    constexpr int32_t kKeptEvents = 64;
    // Makes room before adding: with 64 entries present the oldest goes, so the log never grows
    // past 64.
    if (log.Count() >= kKeptEvents)
        log.Erase(0);
    // Logged before the event is handed on, so a creation that is refused below still appears
    // among the sent events.
    mpSENT_EVENT& event = log.PushDefault();
    event.name = name;
    event.params = params;
    // A creation goes to every machine through the session sync object,
    // which creates the entity on each of them in the domain's order.
    static const dsSTRID evtCreateEntity("evtCreateEntity");
    // A creation goes to the hook with its parameter list, not the packed payload; packing has
    // served only to prove that the list fits. A missing hook and one that refuses both end in
    // false.
    if (name == evtCreateEntity) {
        mpENTITY_MAP& world = mpENTITY_MAP::Get();
        const mpSESSION_SCRIPT_HOOKS& hooks = mpENTITY_MAP::GetSessionScriptHooks();
        if (hooks.requestCreation && hooks.requestCreation(world, params))
            return true;
        std::fprintf(stderr, "mp: event '%s': no session sync object; not sent\n", text);
        return false;
    }
    // Every machine's listeners receive the event in the domain's order.
    mpWorldIssueEvent(name, payload);
    return true;
}

bool mpWORLD_SYNC::ReadEventParams(const std::vector<uint8_t>& payload, dsVECTOR_PARAM_LIST& params)
{
    // The payload here is the parameter list alone, as SendEvent packs it. One that starts with an
    // entity id belongs to mpWorldReadEntityPayload.
    return mpUnpackReceivedParams(payload.data(), uint32_t(payload.size()), params);
}

// Returns the live log, not a copy: a later SendEvent or ClearSent changes what the caller sees
// and can invalidate references to its entries.
const dsVECTOR<mpSENT_EVENT>& mpWORLD_SYNC::GetSent() { return WorldSyncSentLog(); }

void mpWORLD_SYNC::ClearSent() { WorldSyncSentLog().Clear(); }

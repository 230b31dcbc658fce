#include "engine/mp/mp_world_sync.h"

#include <cstdio>
#include <cstring>

#include "engine/mp/gs_mp_paramsync.h"
#include "engine/mp/mp_delivery_context.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_record_type.h"

// --- records -------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kWorldStateCountBits = 16;

void WorldSyncWriteState(ds::BIT_STREAM& stream, const std::vector<uint8_t>& state)
{
    const uint32_t count = state.size() > mpWORLD_STATE_MAX ? 0 : uint32_t(state.size());
    stream.Write(count, kWorldStateCountBits);
    for (uint32_t i = 0; i < count; ++i)
        stream.Write(state[i], 8);
}

bool WorldSyncReadState(ds::BIT_STREAM& stream, std::vector<uint8_t>& state)
{
    state.clear();
    uint32_t count = 0;
    if (!stream.Read(count, kWorldStateCountBits) || count > mpWORLD_STATE_MAX)
        return false;
    state.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t byte = 0;
        if (!stream.Read(byte, 8)) {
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
    present = bit != 0;
    return true;
}

void WORL_SYNC_STATE_DATA::Write(ds::BIT_STREAM& stream) const
{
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

// Each handler reads its record from the payload's bytes and hands it to
// the current machine's manager.
class WORLD_SYNC_HANDLER final : public mpMSG_HANDLER {
public:
    explicit WORLD_SYNC_HANDLER(int32_t message) : m_message(message) {}
    void Handle(mpSYNC_INTERFACE& iface, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        auto* world = static_cast<mpENTITY_MAP*>(iface.FindTarget(payload));
        if (!world)
            return;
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
        payload.contextType = mpCONTEXT_TYPE::STATIC;
        return 0;
    }
    void* FindTarget(const mpPAYLOAD&) override { return &mpENTITY_MAP::Get(); }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::STATIC; }
};

class WORLD_SYNC_INTERFACE final : public WORLD_STATIC_INTERFACE {
public:
    WORLD_SYNC_INTERFACE() : WORLD_STATIC_INTERFACE("SYNC_WORLD") {}
    void RegisterMessages() override
    {
        static WORLD_SYNC_HANDLER handlers[6] = {WORLD_SYNC_HANDLER(0), WORLD_SYNC_HANDLER(1), WORLD_SYNC_HANDLER(2),
                                                 WORLD_SYNC_HANDLER(3), WORLD_SYNC_HANDLER(4), WORLD_SYNC_HANDLER(5)};
        RegisterMessage(mpSYNC_START_STREAMING, 2, &handlers[0], 1, "SYNC_START_STREAMING", &mpBareWrapperType());
        RegisterMessage(mpSYNC_END_INITIAL_SYNC, 2, &handlers[1], 1, "SYNC_END_INITIAL_SYNC", &mpBareWrapperType());
        RegisterMessage(mpSYNC_SYNC_CONFIRM, 2, &handlers[2], 1, "SYNC_SYNC_CONFIRM", &mpBareWrapperType());
        RegisterMessage(mpSYNC_RT_ENTITY, 2, &handlers[3], 1, "SYNC_RT_ENTITY");
        RegisterMessage(mpSYNC_SET_FARM_STATE, 2, &handlers[4], 1, "SYNC_SET_FARM_STATE");
        RegisterMessage(mpSYNC_DESTROY_ENTITY, 2, &handlers[5], 1, "SYNC_DESTROY_ENTITY");
        // The record types belong to the data-type family from here on.
        mpRecordType<UID_DATA>();
        mpRecordType<SYNC_ENTITY_DATA>();
        mpRecordType<REPLICATE_DATA>();
        mpRecordType<SYNC_FARM_STATE_DATA>();
        mpRecordType<WORL_SYNC_STATE_DATA>();
    }
};

// --- the least event domain ----------------------------------------------------------------------

// {issuing client byte, event name (16-bit length, text), payload (16-bit
// count, bytes)}.
struct WORLD_DOMAIN_EVENT {
    int32_t client = -1;
    dsSTRING name;
    std::vector<uint8_t> payload;

    void Write(ds::BIT_STREAM& stream) const
    {
        stream.Write(uint32_t(client) & 0xFFu, 8);
        stream.WriteString16(name);
        stream.Write(uint32_t(payload.size()), 16);
        for (uint8_t byte : payload)
            stream.Write(byte, 8);
    }
    bool Read(ds::BIT_STREAM& stream)
    {
        uint32_t byte = 0, count = 0;
        if (!stream.Read(byte, 8) || !stream.ReadString16(name) || name.Length() == 0 || !stream.Read(count, 16) ||
            count > mpPAYLOAD_MAX_RECORD)
            return false;
        client = byte == 0xFF ? -1 : int32_t(byte);
        payload.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            if (!stream.Read(byte, 8))
                return false;
            payload[i] = uint8_t(byte);
        }
        return true;
    }
};

void WorldDomainSend(uint64_t mask, const WORLD_DOMAIN_EVENT& event);

// The host executes and forwards; every other machine executes what its
// host sent.
class WORLD_DOMAIN_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        auto* world = static_cast<mpENTITY_MAP*>(iface.FindTarget(payload));
        if (!world)
            return;
        ds::BIT_STREAM stream(payload.record.Data(), uint32_t(payload.record.Count()));
        WORLD_DOMAIN_EVENT event;
        if (!world->IsSyncActive() || !event.Read(stream)) {
            world->CountWorldDrop();
            return;
        }
        const int32_t local = world->GetLocalClientId();
        const int32_t host = world->GetHostClientId();
        if (local == host) {
            world->ExecuteDomainEvent(event.client, dsSTRID(event.name), event.payload);
            // The issuer executes it when it comes back, in the host's order.
            WorldDomainSend(world->GetAnnounceMask(), event);
        } else if (sender == host) {
            world->ExecuteDomainEvent(event.client, dsSTRID(event.name), event.payload);
        } else {
            world->CountWorldDrop();
        }
    }
};

class WORLD_DOMAIN_INTERFACE final : public WORLD_STATIC_INTERFACE {
public:
    WORLD_DOMAIN_INTERFACE() : WORLD_STATIC_INTERFACE("WORLD_DOMAIN") {}
    void RegisterMessages() override
    {
        static WORLD_DOMAIN_HANDLER handler;
        RegisterMessage(0, 2, &handler, 1, "DOMAIN_EVENT");
    }
};

void WorldDomainSend(uint64_t mask, const WORLD_DOMAIN_EVENT& event)
{
    mask &= 0xFFFFFFFFu;
    if (!mask)
        return;
    ds::BIT_STREAM stream(mpPAYLOAD_MAX_RECORD);
    event.Write(stream);
    if (stream.IsOverflow())
        return;
    const mpTARGET target{mpWorldDomainInterface().GetId(), nullptr};
    mpSendInterfaceRecord(mask, target, 0, stream.GetData(), stream.GetByteSize());
}

}   // namespace

mpSYNC_INTERFACE& mpWorldSyncInterface()
{
    static WORLD_SYNC_INTERFACE iface;
    return iface;
}

mpSYNC_INTERFACE& mpWorldDomainInterface()
{
    static WORLD_DOMAIN_INTERFACE iface;
    return iface;
}

void mpWorldSendBare(uint64_t mask, int32_t message)
{
    mask &= 0xFFFFFFFFu;
    if (!mask)
        return;
    const mpTARGET target{mpWorldSyncInterface().GetId(), nullptr};
    mpSendInterfaceMessage(mask, target, message);
}

void mpWorldSendRecord(uint64_t mask, int32_t message, const ds::BIT_STREAM& record)
{
    mask &= 0xFFFFFFFFu;
    if (!mask || record.IsOverflow())
        return;
    const mpTARGET target{mpWorldSyncInterface().GetId(), nullptr};
    mpSendInterfaceRecord(mask, target, message, record.GetData(), record.GetByteSize());
}

void mpWorldIssueEvent(dsSTRID eventId, const std::vector<uint8_t>& payload)
{
    mpENTITY_MAP& world = mpENTITY_MAP::Get();
    WORLD_DOMAIN_EVENT event;
    event.client = world.GetLocalClientId();
    event.name = dsSTRING(eventId.GetStr());
    event.payload = payload;
    const int32_t local = world.GetLocalClientId();
    const int32_t host = world.GetHostClientId();
    // The host (or a machine alone) executes and hands the event on; any
    // other machine asks its host, which sends it back in its order.
    if (host < 0 || host == local || !world.IsSyncActive()) {
        world.ExecuteDomainEvent(event.client, eventId, payload);
        WorldDomainSend(world.IsSyncActive() ? world.GetAnnounceMask() : 0, event);
    } else {
        WorldDomainSend(mpClientBit(host), event);
    }
}

const mpWORLD_EVENT_NAMES& mpWorldEventNames()
{
    static const mpWORLD_EVENT_NAMES names{dsSTRID("msgWorldSync"), dsSTRID("msgSyncEntity"),
                                           dsSTRID("msgSyncFarmedEntity"), dsSTRID("msgDestroyEntity"),
                                           dsSTRID("evtEntCreate")};
    return names;
}

// --- script-synchronisation events ---------------------------------------------------------------

namespace {

dsVECTOR<mpSENT_EVENT>& WorldSyncSentLog()
{
    static dsVECTOR<mpSENT_EVENT>* sent = new dsVECTOR<mpSENT_EVENT>();
    return *sent;
}

}   // namespace

bool mpWORLD_SYNC::SendEvent(dsSTRID name, const dsVECTOR_PARAM_LIST& params)
{
    // The domain event's head: the client byte, the name's 16-bit length
    // and text, the payload's 16-bit count.
    const char* text = name.GetStr() ? name.GetStr() : "";
    const uint32_t head = 5 + uint32_t(std::strlen(text));
    std::vector<uint8_t> payload;
    if (head >= mpPAYLOAD_MAX_RECORD || !mpPackParamsForSend(params, payload, mpPAYLOAD_MAX_RECORD - head)) {
        std::fprintf(stderr, "mp: event '%s': its parameter list cannot travel; not sent\n", text);
        return false;
    }
    dsVECTOR<mpSENT_EVENT>& log = WorldSyncSentLog();
    constexpr int32_t kKeptEvents = 64;
    if (log.Count() >= kKeptEvents)
        log.Erase(0);
    mpSENT_EVENT& event = log.PushDefault();
    event.name = name;
    event.params = params;
    // Every machine's listeners receive the event in the domain's order.
    mpWorldIssueEvent(name, payload);
    return true;
}

bool mpWORLD_SYNC::ReadEventParams(const std::vector<uint8_t>& payload, dsVECTOR_PARAM_LIST& params)
{
    return mpUnpackReceivedParams(payload.data(), uint32_t(payload.size()), params);
}

const dsVECTOR<mpSENT_EVENT>& mpWORLD_SYNC::GetSent() { return WorldSyncSentLog(); }

void mpWORLD_SYNC::ClearSent() { WorldSyncSentLog().Clear(); }

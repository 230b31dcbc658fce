// The network manager as the world synchronisation: its lifecycle, the road
// of a joining machine, readiness, clients leaving, the handlers of the
// "SYNC_WORLD" messages and the manager's domain events.
#include <algorithm>
#include <cstdio>

#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_event.h"
#include "engine/mp/gs_mp_event_domain.h"
#include "engine/mp/mp_client_updater.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_registry_impl.h"
#include "engine/mp/mp_sync_domain.h"
#include "engine/mp/mp_sync_state.h"
#include "engine/mp/mp_world_sync.h"
#include "engine/os/os_crash.h"

namespace {

// Takes one machine through joining a replicated world and back out of it. `Start` resets the
// state and notes which clients must stream to it, `Begin` lets their streams in, `OnLocalJoined`
// streams this machine's own entities out, and `CheckReady` declares the world ready. Progress is
// kept in masks with one bit per client: the message handlers set bits, `OnClientLeft` clears
// them, and `CheckReady` compares them with `m_waitMask`. The handlers count what they refuse in
// `m_worldDrops`. Events agreed through the domain arrive separately, in `ExecuteDomainEvent`.
uint64_t WorldSyncBit(int32_t client) { return mpClientBit(client); }

// Sets state bits for a scope and puts them back as they were.
class WORLD_SYNC_STATE_SCOPE {
public:
    // Keeps only the bits that were clear on entry. If an outer scope already set a bit, `m_bits`
    // lacks it and the destructor leaves it set for that outer scope.
    explicit WORLD_SYNC_STATE_SCOPE(uint32_t bits) : m_bits(bits & ~apGetState()) { apSetState(m_bits); }
    ~WORLD_SYNC_STATE_SCOPE() { apClearState(m_bits); }
    WORLD_SYNC_STATE_SCOPE(const WORLD_SYNC_STATE_SCOPE&) = delete;
    WORLD_SYNC_STATE_SCOPE& operator=(const WORLD_SYNC_STATE_SCOPE&) = delete;

private:
    uint32_t m_bits;
};

}   // namespace

int32_t mpENTITY_MAP::GetClientValue(int32_t index) const
{
    // A negative index reads 0, one of 32 or more reads -1, the same as a value not set since
    // `Start`.
    if (index < 0)
        return 0;
    return index < 32 ? m_clientValues[index] : -1;
}

void mpENTITY_MAP::SetClientValue(int32_t index, int32_t value)
{
    if (index >= 0 && index < 32)
        m_clientValues[index] = value;
}

// Adding a listener twice returns its existing position. Positions shift on removal: with A, B, C
// registered, removing A moves B from 1 to 0.
int32_t mpENTITY_MAP::AddEventListener(EVENT_LISTENER* listener)
{
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it != m_listeners.end())
        return int32_t(it - m_listeners.begin());
    m_listeners.push_back(listener);
    return int32_t(m_listeners.size()) - 1;
}

void mpENTITY_MAP::RemoveEventListener(EVENT_LISTENER* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void mpENTITY_MAP::FireWorldEvent(const char* name)
{
    // Logged even when no event manager exists; the log lasts until the next `Reset`.
    m_firedEvents.emplace_back(name);
    if (dsEVENT_MGR::IsCreated()) {
        const int32_t index = dsEVENT_MGR::RegisterEventByText(name);
        if (index >= 0)
            dsEVENT_MGR::FireEvent(index);
    }
}

namespace {

// One set of hooks for all entity maps; `Start` reads it, so hooks set later take effect at the
// next `Start`.
mpSESSION_SCRIPT_HOOKS gWorldSyncSessionHooks;

}   // namespace

void mpENTITY_MAP::SetSessionScriptHooks(const mpSESSION_SCRIPT_HOOKS& hooks) { gWorldSyncSessionHooks = hooks; }
const mpSESSION_SCRIPT_HOOKS& mpENTITY_MAP::GetSessionScriptHooks() { return gWorldSyncSessionHooks; }

// The listeners, client values, joined mask and event domain are not touched here; `Start` renews
// all of these but the listeners.
void mpENTITY_MAP::Reset()
{
    m_sessionScript.reset();
    m_staticChecksum = 0;
    m_syncFlags = 0;
    // Every record goes; the static list (the level's objects) stays.
    m_impl->byId.clear();
    m_impl->domain.clear();
    m_impl->history.clear();
    m_impl->own.Reset();
    m_impl->farm.Reset();
    m_ownMember = -1;
    m_announceMask = m_endSyncMask = m_confirmMask = m_waitMask = m_streamMask = 0;
    m_applyingSender = -1;
    m_firedEvents.clear();
    m_worldBegun = false;
    apClearState(APP_APPLYING_HOST_STATE | APP_SYNC_WORLD);
}

void mpENTITY_MAP::Start(int32_t hostClient, int32_t localClient, uint64_t joinMask)
{
    for (int32_t& value : m_clientValues)
        value = -1;
    Reset();
    m_localClientId = localClient;
    m_hostClientId = hostClient;
    m_ownMember = kManagerMember;
    StartWorld();
    // Assigned, not or-ed: the begun, joined and ready flags of an earlier session go.
    m_syncFlags = kSyncActive;
    m_endSyncMask = m_confirmMask = m_streamMask = 0;
    // The local client never waits for itself: with clients 0, 1 and 2 in `joinMask` and 1 local,
    // the wait mask holds 0 and 2 while the joined mask holds all three.
    m_waitMask = joinMask & ~WorldSyncBit(localClient);
    m_joinedClients = joinMask | WorldSyncBit(localClient);
    // The event domain: the world synchronisation its first listener, the
    // host its coordinator.
    mpMANAGED_EVENT_DOMAIN& domain = GetEventDomain();
    // A domain that ran alone (mpactor/mp_sync_script.h) takes the
    // session's local client again.
    if (auto* sync = dynamic_cast<mpSYNC_DOMAIN*>(&domain))
        sync->Reset(-1);
    else
        domain.Reset();
    // Added after the domain's reset and before its start, so the world listener is in place when
    // the first event runs.
    m_impl->worldListenerId = domain.AddListener(&mpWorldDomainListener());
    if (gWorldSyncSessionHooks.make)
        m_sessionScript = gWorldSyncSessionHooks.make(*this);
    const uint64_t connected = m_joinedClients;
    domain.OnStart(hostClient, &connected);
    domain.Start();
    // Alone, the domain joins the local client at once.
    if (!m_waitMask)
        OnLocalJoined();
}

mpMANAGED_EVENT_DOMAIN& mpENTITY_MAP::GetEventDomain()
{
    if (!m_impl->eventDomain)
        m_impl->eventDomain = mpMakeWorldDomain(*this);
    return *m_impl->eventDomain;
}

int32_t mpENTITY_MAP::GetWorldListenerId() const { return m_impl->worldListenerId; }

void mpENTITY_MAP::Begin()
{
    if (!IsSyncActive())
        return;
    // From here `OnStartStreaming` accepts senders; a start message that came earlier was dropped,
    // not kept for later.
    m_syncFlags |= kSyncBegun;
    if (mpCLIENT_UPDATER* updater = mpCLIENT_UPDATER::Get())
        updater->OnWorldReady(false);
    // `Start` has already joined a machine that waits for nobody; joining again would stream the
    // world and fire the events twice.
    if (!(m_syncFlags & kSyncJoined))
        OnLocalJoined();
}

// Unlike `Stop`, this leaves the sync flags and the stream, end and confirm masks alone.
void mpENTITY_MAP::End()
{
    apClearState(APP_SYNC_WORLD);
    m_announceMask = 0;
}

void mpENTITY_MAP::Stop()
{
    if (!IsSyncActive())
        return;
    m_syncFlags = 0;
    m_announceMask = m_endSyncMask = m_confirmMask = m_waitMask = m_streamMask = 0;
    m_ownMember = -1;
    apClearState(APP_SYNC_WORLD);
    // The domain stops last, with the flags already zero. The entity records stay until the next
    // `Reset`.
    GetEventDomain().Stop();
}

void mpENTITY_MAP::OnLocalJoined()
{
    AppendHistory(mpWORLD_HISTORY::CLIENT_JOINED, m_localClientId);
    m_syncFlags |= kSyncJoined;
    apSetState(APP_SYNC_WORLD);
    m_streamMask |= WorldSyncBit(m_localClientId);
    // Marks whom the world is streamed to, so that `OnClientJoined` does not stream it to the same
    // client again.
    m_announceMask = m_joinedClients & ~WorldSyncBit(m_localClientId);
    SendWorldTo(m_announceMask);
    FireWorldEvent("MPWorldSyncronized");
    FireWorldEvent("MPWorldJoined");
    // Comes after the two events above, so "MPWorldReady" follows them even when there is nobody
    // to wait for.
    CheckReady();
}

void mpENTITY_MAP::OnClientJoined(int32_t client)
{
    const uint64_t bit = WorldSyncBit(client);
    if (!IsSyncActive() || !bit || client == m_localClientId)
        return;
    // A late joiner enters the joined mask but not `m_waitMask`, so it cannot hold back readiness.
    m_joinedClients |= bit;
    GetEventDomain().OnClientJoined(client);
    AppendHistory(mpWORLD_HISTORY::CLIENT_JOINED, client);
    // Before the local join, noting the client is enough: `OnLocalJoined` builds its announce mask
    // from `m_joinedClients` and streams to it then.
    if (!(m_syncFlags & kSyncJoined) || (m_announceMask & bit))
        return;
    m_announceMask |= bit;
    SendWorldTo(bit & 0xFFFFFFFFu);
}

void mpENTITY_MAP::SendWorldTo(uint64_t mask)
{
    mask &= 0xFFFFFFFFu;
    // Must go first: the receiver drops creations and farm states from a sender whose start it has
    // not taken.
    if (mask)
        mpWorldSendBare(mask, mpSYNC_START_STREAMING);
    // Ids first: a creation may retire or file records.
    std::vector<int32_t> ids;
    ids.reserve(m_impl->byId.size());
    for (const auto& [id, record] : m_impl->byId)
        ids.push_back(id);
    // Sorting makes the sending order independent of the map's own order.
    std::sort(ids.begin(), ids.end());
    for (int32_t id : ids) {
        // Looked up again for each id, since the record may have gone since the ids were gathered.
        mpENTITY_RECORD* record = FindRecord(id);
        if (!record || (record->flags & mpENTITY_REMOVED))
            continue;
        const int32_t owner = mpEntityOwner(id);
        // Other clients' entities are passed over, because receivers accept a creation only from
        // its owner. A farm entity goes as a presence bit, from which a receiver may build its own
        // object by seed.
        if (owner == m_localClientId && record->object) {
            if (mask)
                SendEntityCreation(mask, *record);
        } else if (owner == mpFARM_OWNER && mask) {
            ds::BIT_STREAM stream(16);
            SYNC_FARM_STATE_DATA{id, record->object != nullptr}.Write(stream);
            mpWorldSendRecord(mask, mpSYNC_SET_FARM_STATE, stream);
        }
    }
    // The receiver answers with a confirm, which sets its bit in `m_confirmMask` here.
    if (mask)
        mpWorldSendBare(mask, mpSYNC_END_INITIAL_SYNC);
}

void mpENTITY_MAP::CheckReady()
{
    if (m_syncFlags & kSyncReady)
        return;
    // Each awaited client must have both ended its stream and confirmed ours. Waiting for 0 and 2,
    // with both ended but only 0 confirmed, the second test leaves 2's bit and the world is not
    // ready.
    if ((m_waitMask & ~m_endSyncMask) || (m_waitMask & ~m_confirmMask))
        return;
    // Raised before the event fires, so a call that comes back here returns at once and readiness
    // is announced once per `Start`.
    m_syncFlags |= kSyncReady;
    FireWorldEvent("MPWorldReady");
    if (mpCLIENT_UPDATER* updater = mpCLIENT_UPDATER::Get())
        updater->OnWorldReady(true);
    SayWorldReady();
}

void mpENTITY_MAP::SayWorldReady() const
{
    if (osDebugOutputOn())
        osDebugPrint(dsStrFormat("mp: world ready, %d clients, %d entities\n",
                                 int(__builtin_popcountll(m_joinedClients)), int(GetCount()))
                         .CStr());
}

void mpENTITY_MAP::OnClientLeft(int32_t client)
{
    const uint64_t bit = WorldSyncBit(client);
    if (!IsSyncActive() || !bit)
        return;
    AppendHistory(mpWORLD_HISTORY::CLIENT_LEFT, client);
    GetEventDomain().OnClientLeft(client);
    // A client that leaves while awaited stops blocking: if 0 is done and 2 leaves, the
    // `CheckReady` below can make the world ready.
    m_waitMask &= ~bit;
    m_joinedClients &= ~bit;
    if (client == m_localClientId) {
        m_syncFlags &= ~kSyncJoined;
        apClearState(APP_SYNC_WORLD);
        // When the local client itself leaves, the entities of the clients it announced to go, not
        // its own. The mask is needed here, so it is cleared afterwards.
        RemoveClientEntities(m_announceMask);
        m_announceMask = 0;
        return;
    }
    m_announceMask &= ~bit;
    m_streamMask &= ~bit;
    m_endSyncMask &= ~bit;
    m_confirmMask &= ~bit;
    if (m_syncFlags & kSyncJoined)
        CheckReady();
    RemoveClientEntities(bit);
}

void mpENTITY_MAP::RemoveClientEntities(uint64_t mask)
{
    // Ids are gathered first because the destroy calls and the seed hook below could change the
    // map during the walk.
    std::vector<int32_t> ids;
    for (const auto& [id, record] : m_impl->byId) {
        const int32_t owner = mpEntityOwner(id);
        // Only ids of the world's own form: owner 0-62 in bits 16 and up.
        if (owner >= 0 && owner < mpFARM_OWNER && (mask & WorldSyncBit(owner)) && !(record.flags & mpENTITY_REMOVED))
            ids.push_back(id);
    }
    for (int32_t id : ids) {
        mpENTITY_RECORD* record = FindRecord(id);
        if (!record)
            continue;
        // Marked removed and detached before the object is told, so anything that looks the record
        // up during `OnWorldDestroy` finds it already gone. The record itself stays in the map.
        record->flags |= mpENTITY_REMOVED | mpENTITY_DESTROY_REQUESTED;
        mpSYNC_RECORD* object = record->object;
        record->object = nullptr;
        if (object && object->state)
            object->state->OnWorldDestroy();
        else if (!object && GetFarmSeedHooks().removeSeed)
            GetFarmSeedHooks().removeSeed(id);
    }
}

// --- "SYNC_WORLD" handlers -----------------------------------------------------------------------

void mpENTITY_MAP::OnStartStreaming(int32_t sender)
{
    // Before Begin the message is lost, and with it what follows.
    if (!(m_syncFlags & kSyncBegun) || !WorldSyncBit(sender)) {
        ++m_worldDrops;
        return;
    }
    // This bit opens the gate for the sender's later creations, destructions, farm states and end
    // message.
    m_streamMask |= WorldSyncBit(sender);
}

void mpENTITY_MAP::OnEndInitialSync(int32_t sender)
{
    if (!(m_streamMask & WorldSyncBit(sender))) {
        ++m_worldDrops;
        return;
    }
    m_endSyncMask |= WorldSyncBit(sender);
    // A dropped end message gets no confirm, so the sender's `m_confirmMask` does not gain this
    // machine from it.
    mpWorldSendBare(WorldSyncBit(sender), mpSYNC_SYNC_CONFIRM);
    CheckReady();
}

void mpENTITY_MAP::OnSyncConfirm(int32_t sender)
{
    // The stream mask is not asked for: a peer can confirm our stream before its own start has
    // been accepted here.
    if (!IsSyncActive() || !WorldSyncBit(sender)) {
        ++m_worldDrops;
        return;
    }
    // Read before the bit is set, so a repeated confirm does not print the ready line again.
    const bool confirmedBefore = (m_confirmMask & WorldSyncBit(sender)) != 0;
    m_confirmMask |= WorldSyncBit(sender);
    if (mpCLIENT_UPDATER* updater = mpCLIENT_UPDATER::Get())
        updater->MarkWorldSynchronised(sender);
    // A member that joined a ready world has it now: said again with the
    // new count.
    if (IsWorldReady() && !confirmedBefore)
        SayWorldReady();
    // Runs after the test above; the other way round, the confirm that completes the world would
    // print the ready line twice.
    CheckReady();
}

void mpENTITY_MAP::OnRtEntity(int32_t sender, ds::BIT_STREAM& stream)
{
    REPLICATE_DATA record;
    // Only the owner announces its entities.
    if (!(m_streamMask & WorldSyncBit(sender)) || !record.Read(stream) || mpEntityOwner(record.id) != sender ||
        sender == m_localClientId) {
        ++m_worldDrops;
        return;
    }
    const int32_t id = record.id;
    // A known id skips creation but still takes the state below, so a repeated creation acts as a
    // state update.
    const bool known = FindByUid(id) != nullptr;
    if (!known) {
        const int32_t restoring = m_restoringId;
        m_restoringId = id;
        m_applyingSender = sender;
        bool created = false;
        {
            WORLD_SYNC_STATE_SCOPE bits(0x2000000u);
            const mpREPLICATE_CONTEXT context{id, sender};
            created = record.info.kind->GetHandler() && record.info.kind->GetHandler()(context, record.info.value);
        }
        m_applyingSender = -1;
        m_restoringId = restoring;
        // The handler's success is not enough: it must also have filed an object under the
        // announced id, or the message counts as dropped and its state is not applied.
        if (!created || !FindByUid(id)) {
            ++m_worldDrops;
            return;
        }
    }
    mpSYNC_RECORD* object = FindByUid(id);
    // An empty state leaves the object as its handler made it.
    if (!record.state.empty() && object && object->state) {
        ds::BIT_STREAM state(record.state.data(), uint32_t(record.state.size()));
        object->state->Deserialize(state);
    }
    if (osDebugOutputOn()) {
        const mpENTITY_RECORD* entry = FindRecord(id);
        const char* name = entry && entry->name.Length() ? entry->name.CStr() : record.info.kind->GetName();
        osDebugPrint(dsStrFormat("mp: streamed %s id 0x%08X\n", name, unsigned(id)).CStr());
    }
}

void mpENTITY_MAP::OnSetFarmState(int32_t sender, ds::BIT_STREAM& stream)
{
    SYNC_FARM_STATE_DATA farm;
    mpENTITY_RECORD* record = nullptr;
    // A refused sender or an unreadable record leaves `record` null, so the single test below
    // catches every kind of drop.
    if ((m_streamMask & WorldSyncBit(sender)) && farm.Read(stream))
        record = FindRecord(farm.id);
    if (!record || (record->flags & mpENTITY_REMOVED) || mpEntityOwner(farm.id) != mpFARM_OWNER) {
        ++m_worldDrops;
        return;
    }
    if (farm.present)
        record->presenceMask |= WorldSyncBit(sender);
    else
        record->presenceMask &= ~WorldSyncBit(sender);
    // The new presence bit may be what makes the entity shared with this machine; only then is a
    // missing object built.
    if (!record->object && record->IsShared(m_localClientId))
        CreateFromSeed(*record);
    // Found again by id, because creating from the seed may have replaced or retired the record.
    if (mpENTITY_RECORD* current = FindRecord(farm.id))
        RefreshShared(*current);
}

void mpENTITY_MAP::OnDestroyEntity(int32_t sender, ds::BIT_STREAM& stream)
{
    UID_DATA uid;
    mpENTITY_RECORD* record = nullptr;
    // The owner must be the sender, so a client can destroy only its own entities through this
    // message.
    if ((m_streamMask & WorldSyncBit(sender)) && uid.Read(stream) && mpEntityOwner(uid.id) == sender)
        record = FindRecord(uid.id);
    if (!record || (record->flags & mpENTITY_REMOVED)) {
        ++m_worldDrops;
        return;
    }
    DestroyRecord(*record);
}

// --- the manager's domain events -----------------------------------------------------------------

void mpENTITY_MAP::ExecuteDomainEvent(int32_t client, dsSTRID eventId, const std::vector<uint8_t>& payload)
{
    WORLD_SYNC_STATE_SCOPE bits(APP_APPLYING_HOST_STATE);
    // Destruction is finished here and does not reach the listeners; all other events go to them.
    if (eventId == mpWorldEventNames().msgDestroyEntity) {
        ds::BIT_STREAM stream(payload.data(), uint32_t(payload.size()));
        UID_DATA uid;
        mpENTITY_RECORD* record = uid.Read(stream) ? FindRecord(uid.id) : nullptr;
        if (!record || (record->flags & mpENTITY_REMOVED)) {
            ++m_worldDrops;
            return;
        }
        DestroyRecord(*record);
        return;
    }
    // Listeners may add or remove listeners: a copy is walked.
    const std::vector<EVENT_LISTENER*> listeners = m_listeners;
    // The second lookup skips a listener that an earlier one removed during this event: if A
    // removes B, B is still in the copy but is not called. One added meanwhile first hears the
    // next event.
    for (EVENT_LISTENER* listener : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            listener->OnDomainEvent(client, eventId, payload);
}

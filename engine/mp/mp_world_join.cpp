// The join sweep: the host's state of the farm records for a joining
// client, and the client's mark and sweep around it (mp_world_join.h).
#include "engine/mp/mp_world_join.h"

#include <cstdio>
#include <vector>

#include "engine/appstate/ap_app_state.h"
#include "engine/mp/gs_mp_event_domain.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_sync_state.h"
#include "engine/mp/mp_world_sync.h"
#include "engine/os/os_crash.h"

namespace {

bool WorldJoinIsFarm(const mpENTITY_RECORD& record)
{
    // The test for no id comes first, so the owner is taken only from a real id.
    return record.id != mpENTITY_ID_NONE && mpEntityOwner(record.id) == mpFARM_OWNER;
}

// The ids of the live farm records, in member order.
std::vector<int32_t> WorldJoinFarmIds(const mpENTITY_MAP& world)
{
    // Callers get a copy of the ids rather than walk the map itself, because mpWorldFinishJoin
    // releases records as it goes. A negative domain size reserves nothing and gives an empty
    // list.
    std::vector<int32_t> ids;
    const int32_t size = world.GetDomainSize();
    ids.reserve(size_t(size > 0 ? size : 0));
    for (int32_t i = 0; i < size; ++i)
        if (const mpENTITY_RECORD* record = world.GetDomainMember(i); record && WorldJoinIsFarm(*record))
            ids.push_back(record->id);
    return ids;
}

// The object's state in a snapshot stream; empty when it writes none.
std::vector<uint8_t> WorldJoinSnapshot(mpSYNC_RECORD* object)
{
    mpSYNC_STATE* state = object ? object->state : nullptr;
    if (!state)
        return {};
    ds::BIT_STREAM snapshot(mpSNAPSHOT_BYTES);
    // A state that fails to serialise or overflows the buffer yields no bytes at all, never a
    // cut-off part.
    if (!state->Serialize(snapshot) || snapshot.IsOverflow())
        return {};
    return std::vector<uint8_t>(snapshot.GetData(), snapshot.GetData() + snapshot.GetByteSize());
}

void WorldJoinReadState(mpSYNC_RECORD* object, const std::vector<uint8_t>& bytes)
{
    // Empty bytes mean that no state was sent, so the object keeps what it has.
    if (bytes.empty() || !object || !object->state)
        return;
    ds::BIT_STREAM stream(bytes.data(), uint32_t(bytes.size()));
    object->state->Deserialize(stream);
}

// A state message's bytes: one bit for the form (1 REPLICATE_DATA, 0
// SYNC_ENTITY_DATA), then the record.
template <class T>
dsDATA WorldJoinData(const T& record, bool replicated)
{
    ds::BIT_STREAM stream(mpPAYLOAD_MAX_RECORD);
    stream.Write(replicated ? 1u : 0u, 1);
    record.Write(stream);
    // An overflowing record comes back as data without a type, which mpWorldSendStateTo tests to
    // fall back to the plain form.
    if (stream.IsOverflow())
        return dsDATA();
    return mpWorldEventData(std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize()));
}

template <class T>
std::vector<uint8_t> WorldJoinBytes(const T& record)
{
    // No form bit goes in front here, so these bytes suit the messages whose name alone tells the
    // record, not "msgSyncEntity".
    ds::BIT_STREAM stream(16u);
    record.Write(stream);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize());
}

// Sets state bits for a scope and puts back those it set.
class WORLD_JOIN_STATE_SCOPE {
public:
    // Only bits that were off are remembered. If APP_APPLYING_HOST_STATE is already on, m_bits is
    // 0 and the destructor clears nothing, so an inner scope does not end an outer one.
    explicit WORLD_JOIN_STATE_SCOPE(uint32_t bits) : m_bits(bits & ~apGetState()) { apSetState(m_bits); }
    ~WORLD_JOIN_STATE_SCOPE() { apClearState(m_bits); }
    WORLD_JOIN_STATE_SCOPE(const WORLD_JOIN_STATE_SCOPE&) = delete;
    WORLD_JOIN_STATE_SCOPE& operator=(const WORLD_JOIN_STATE_SCOPE&) = delete;

private:
    uint32_t m_bits;
};

// A shared entity the client lacks: made by its kind under the host's id.
bool WorldJoinReplicate(mpENTITY_MAP& world, int32_t sender, const REPLICATE_DATA& record)
{
    // An entity that already has its object is only unmarked and updated; calling its kind's
    // handler would make it a second time.
    if (mpENTITY_RECORD* known = world.FindRecord(record.id); known && known->object) {
        known->flags &= ~mpENTITY_REMOVED;
        WorldJoinReadState(known->object, record.state);
        return true;
    }
    if (!record.info.kind || !record.info.kind->GetHandler())
        return false;
    // The restoring id tells the map which id the entity being made has to take. The former value
    // is kept and put back, so a creation inside another restore does not lose the outer id.
    const int32_t restoring = world.GetRestoringId();
    world.SetRestoringId(record.id);
    bool created = false;
    {
        const WORLD_JOIN_STATE_SCOPE bits(APP_APPLYING_HOST_STATE);
        created = record.info.kind->GetHandler()(mpREPLICATE_CONTEXT{record.id, sender}, record.info.value);
    }
    world.SetRestoringId(restoring);
    // The handler's own answer is not enough: a record with an object must now stand under the
    // host's id. Otherwise the caller counts a drop.
    mpENTITY_RECORD* made = world.FindRecord(record.id);
    if (!created || !made || !made->object)
        return false;
    made->flags &= ~mpENTITY_REMOVED;
    WorldJoinReadState(made->object, record.state);
    return true;
}

}   // namespace

void mpWorldSendStateTo(mpENTITY_MAP& world, int32_t client)
{
    mpMANAGED_EVENT_DOMAIN& domain = world.GetEventDomain();
    // Client indices run from 0 to kDomainClients - 1, and a domain that has not started has
    // nobody to send to.
    if (client < 0 || client >= kDomainClients || domain.GetState() == mpEVENT_DOMAIN::STATE_NONE)
        return;
    const mpWORLD_EVENT_NAMES& names = mpWorldEventNames();
    const int32_t listener = world.GetWorldListenerId();
    const dsDATA checksum = mpWorldEventData(WorldJoinBytes(WORL_SYNC_STATE_DATA{world.GetStaticChecksum()}));
    domain.SendToClient(client, listener, names.msgWorldSync, &checksum);
    for (const int32_t id : WorldJoinFarmIds(world)) {
        mpENTITY_RECORD* record = world.FindRecord(id);
        if (!record)
            continue;
        if (!record->object) {
            const dsDATA farmed = mpWorldEventData(WorldJoinBytes(UID_DATA{id}));
            domain.SendToClient(client, listener, names.msgSyncFarmedEntity, &farmed);
            continue;
        }
        SYNC_ENTITY_DATA state;
        state.id = id;
        // A pristine record goes without state, which tells the client that its own loaded copy is
        // already right.
        if (!(record->flags & mpENTITY_PRISTINE))
            state.state = WorldJoinSnapshot(record->object);
        dsDATA data;
        dsDATA info;
        // Only an entity made in play needs the creation info; the client has static and pristine
        // ones from its own load. FillReplicateInfo may still decline.
        if (!(record->flags & (mpENTITY_STATIC | mpENTITY_PRISTINE)) && record->object->state &&
            record->object->state->FillReplicateInfo(info)) {
            if (const REPLICATE_INFO* filled = ds_data::dsDATA_TYPE_IMPL<mpRECORD<REPLICATE_INFO>>::RecordOf(info)) {
                REPLICATE_DATA replicate;
                replicate.info = *filled;
                replicate.id = id;
                replicate.state = state.state;
                data = WorldJoinData(replicate, true);
            }
        }
        // Reached with no type when the record is static or pristine, gave no usable info, or did
        // not fit as REPLICATE_DATA.
        if (!data.GetType())
            data = WorldJoinData(state, false);
        domain.SendToClient(client, listener, names.msgSyncEntity, &data);
    }
}

void mpWorldPrepareJoin(mpENTITY_MAP& world)
{
    world.AppendHistory(mpWORLD_HISTORY::PREPARE, -1);
    // Only the flag is set here; the objects live on, so those the host confirms keep their
    // identity through the join.
    for (const int32_t id : WorldJoinFarmIds(world))
        if (mpENTITY_RECORD* record = world.FindRecord(id))
            record->flags |= mpENTITY_REMOVED;
}

void mpWorldFinishJoin(mpENTITY_MAP& world)
{
    world.AppendHistory(mpWORLD_HISTORY::FINISH, -1);
    // The marked ids are gathered before the first teardown, so nothing a teardown does to the map
    // disturbs this search.
    std::vector<int32_t> marked;
    for (const int32_t id : WorldJoinFarmIds(world))
        if (const mpENTITY_RECORD* record = world.FindRecord(id); record && (record->flags & mpENTITY_REMOVED))
            marked.push_back(id);
    if (osDebugOutputOn()) {
        char line[96];
        // With 10 farm records of which 3 are still marked, the line reports 7 kept and 3 removed.
        std::snprintf(line, sizeof line, "mp: join sweep: %d shared entities kept, %d removed\n",
                      int(WorldJoinFarmIds(world).size() - marked.size()), int(marked.size()));
        osDebugPrint(line);
    }
    const mpFARM_SEED_HOOKS& hooks = mpENTITY_MAP::GetFarmSeedHooks();
    for (const int32_t id : marked) {
        // Looked up afresh for each id, as the teardown of an earlier one may have taken this
        // record out too.
        mpENTITY_RECORD* record = world.FindRecord(id);
        if (!record)
            continue;
        record->flags |= mpENTITY_DESTROY_REQUESTED;
        // The record is marked removed, so the object's own teardown leaves
        // it to the sweep.
        if (mpSYNC_RECORD* object = record->object; object && object->state)
            object->state->OnWorldDestroy();
        else if (!object && hooks.removeSeed)
            hooks.removeSeed(id);
        // The pointer from before the teardown may no longer be valid, so the record is found
        // again by id.
        if (mpENTITY_RECORD* current = world.FindRecord(id)) {
            // Unmarked, the record gives its farm serial back as it goes.
            current->flags &= ~mpENTITY_REMOVED;
            world.Release(id);
        }
    }
}

bool mpWorldReceiveJoinState(mpENTITY_MAP& world, int32_t sender, dsSTRID eventId, const std::vector<uint8_t>& payload)
{
    const mpWORLD_EVENT_NAMES& names = mpWorldEventNames();
    // Claimed but not read, so it does not go on to ExecuteDomainEvent as an ordinary world event.
    if (eventId == names.msgWorldSync)
        return true;
    if (eventId != names.msgSyncEntity)
        return false;
    ds::BIT_STREAM stream(payload.data(), uint32_t(payload.size()));
    uint32_t replicated = 0;
    // The host's word alone decides what the client keeps.
    if (sender < 0 || sender != world.GetEventDomain().GetHostClient() || !stream.Read(replicated, 1)) {
        world.CountWorldDrop();
        return true;
    }
    if (!replicated) {
        SYNC_ENTITY_DATA state;
        // A record that fails to read and an id unknown here both end as a null pointer and share
        // the drop below.
        mpENTITY_RECORD* record = state.Read(stream) ? world.FindRecord(state.id) : nullptr;
        if (!record || !WorldJoinIsFarm(*record)) {
            world.CountWorldDrop();
            return true;
        }
        record->flags &= ~mpENTITY_REMOVED;
        // Taking the host's state means the object no longer matches what was loaded, so the
        // pristine flag goes with it. Without state the flag stays as it is.
        if (!state.state.empty()) {
            record->flags &= ~mpENTITY_PRISTINE;
            WorldJoinReadState(record->object, state.state);
        }
        return true;
    }
    REPLICATE_DATA replicate;
    // The owner is tested before WorldJoinReplicate runs, so an id outside the farm never reaches
    // a creation handler.
    if (!replicate.Read(stream) || mpEntityOwner(replicate.id) != mpFARM_OWNER ||
        !WorldJoinReplicate(world, sender, replicate))
        world.CountWorldDrop();
    return true;
}

// The world's entity registry on the network manager: id allocation, the
// records' life, farm state, the static list and the world history.
#include <zlib.h>

#include <cstdio>
#include <utility>

#include "engine/appstate/ap_app_state.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_registry_impl.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_sync_state.h"
#include "engine/mp/mp_world_sync.h"

namespace {

// "%s_u%x": the name of a farm entity made after the world began.
dsSTRING EntityRegUniqueName(const char* name, int32_t id)
{
    char buffer[160];
    // The suffix is the low 16 bits of the id in lower-case hex, so "door" with serial 26 becomes
    // "door_u1a". A null name leaves just the suffix.
    std::snprintf(buffer, sizeof(buffer), "%s_u%x", name ? name : "", unsigned(id & 0xFFFF));
    return dsSTRING(buffer);
}

// An id outside 0 to 63 gives an empty mask instead of an undefined shift, so or-ing the result in
// changes nothing and callers can test it for zero. Client 3 gives 8.
uint64_t EntityRegBit(int32_t client) { return client >= 0 && client < 64 ? uint64_t(1) << client : 0; }

// Shared by all registries in the process, and untouched by Clear. Each hook may be empty, so it
// is tested before it is called.
mpFARM_SEED_HOOKS gEntityRegSeedHooks;

// Feeds the result of one name in as the start of the next, so the final value depends on the
// names and on their order.
uint32_t EntityRegCrc(uint32_t crc, const dsSTRING& name)
{
    return uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(name.CStr()), uInt(name.Length())));
}

// While this holds, a farm entity may be created after the world began and may be destroyed on the
// spot.
bool EntityRegInDomainEvent() { return apTestState(APP_APPLYING_HOST_STATE); }

// Overwrites the domain index without freeing the slot it names, so a record still in the domain
// must go through LeaveDomain first.
void EntityRegFill(mpENTITY_RECORD& record, int32_t id, mpSYNC_RECORD* object, const dsSTRING& name,
                   int32_t historyLength)
{
    record.id = id;
    record.object = object;
    record.name = name;
    record.flags = 0;
    record.sentMask = 0;
    record.presenceMask = 0;
    // Starting at the present end of the history means that replay gives the record just the
    // entries added from now on.
    record.historyPos = historyLength;
    record.domainIndex = -1;
    record.stateBytes.clear();
}

}   // namespace

void mpENTITY_MAP::SetFarmSeedHooks(const mpFARM_SEED_HOOKS& hooks) { gEntityRegSeedHooks = hooks; }
const mpFARM_SEED_HOOKS& mpENTITY_MAP::GetFarmSeedHooks() { return gEntityRegSeedHooks; }

// Drops the records without writing to their objects: netId and domainIndex in an mpSYNC_RECORD
// keep their old values. The local client id and the joined clients are not reset here either.
void mpENTITY_MAP::Clear()
{
    m_impl->byId.clear();
    m_impl->own.Reset();
    m_impl->farm.Reset();
    m_impl->staticList.clear();
    m_impl->history.clear();
    m_impl->domain.clear();
    m_outgoing.clear();
    m_staticChecksum = 0;
    m_worldBegun = false;
    m_worldBits = 0;
    m_syncFlags = 0;
    m_announceMask = m_endSyncMask = m_confirmMask = m_waitMask = m_streamMask = 0;
    m_ownMember = -1;
    m_firedEvents.clear();
}

// Serves the kinds that need no more than an id and a presence flag. Creations carry state and are
// built in SendEntityCreation.
void mpENTITY_MAP::Send(mpWORLD_OUT_KIND kind, uint64_t mask, int32_t id, bool present)
{
    // Nobody to tell: nothing goes out.
    if (!mask)
        return;
    mpWORLD_OUT out;
    out.kind = kind;
    out.mask = mask;
    out.id = id;
    out.present = present;
    SendOut(std::move(out));
}

// Turns one notice into its wire form and then files it in m_outgoing. The breaks leave the switch
// alone, so a notice that was not sent is still filed.
void mpENTITY_MAP::SendOut(mpWORLD_OUT&& out)
{
    switch (out.kind) {
    case mpWORLD_OUT_KIND::ENTITY_CREATION: {
        REPLICATE_DATA record;
        record.id = out.id;
        record.state = out.state;
        // The info arrives in a generic holder. If it holds no REPLICATE_INFO, the record keeps
        // its default info and the kind test below decides.
        if (const REPLICATE_INFO* info = ds_data::dsDATA_TYPE_IMPL<mpRECORD<REPLICATE_INFO>>::RecordOf(out.info))
            record.info = *info;
        // A creation no machine can act on (no numbered kind) is not sent.
        if (!record.info.kind || record.info.kind->GetIndex() < 0)
            break;
        ds::BIT_STREAM stream(mpPAYLOAD_MAX_RECORD);
        record.Write(stream);
        // A record that did not fit would be cut short, so on overflow it is dropped whole.
        if (!stream.IsOverflow())
            mpWorldSendRecord(out.mask, mpSYNC_RT_ENTITY, stream);
        break;
    }
    case mpWORLD_OUT_KIND::DESTROY_ENTITY: {
        ds::BIT_STREAM stream(16);
        UID_DATA{out.id}.Write(stream);
        mpWorldSendRecord(out.mask, mpSYNC_DESTROY_ENTITY, stream);
        break;
    }
    case mpWORLD_OUT_KIND::SET_FARM_STATE: {
        ds::BIT_STREAM stream(16);
        SYNC_FARM_STATE_DATA{out.id, out.present}.Write(stream);
        mpWorldSendRecord(out.mask, mpSYNC_SET_FARM_STATE, stream);
        break;
    }
    // This one goes out as a world event, not as a record to chosen clients. The mask is not
    // passed on; it counts for the empty test in Send and for the kept copy.
    case mpWORLD_OUT_KIND::DOMAIN_DESTROY: {
        ds::BIT_STREAM stream(16);
        UID_DATA{out.id}.Write(stream);
        mpWorldIssueEvent(mpWorldEventNames().msgDestroyEntity,
                          std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize()));
        break;
    }
    }
    // Keeps the latest 64 notices: the oldest is dropped before the new one is added.
    constexpr size_t kKeptOutgoing = 64;
    if (m_outgoing.size() >= kKeptOutgoing)
        m_outgoing.erase(m_outgoing.begin());
    m_outgoing.push_back(std::move(out));
}

// Outside a sync the local machine is taken out of the joined set. With clients 0, 1 and 2 joined
// and 1 local, 7 becomes 5.
uint64_t mpENTITY_MAP::GetAnnounceMask() const
{
    if (IsSyncActive())
        return m_announceMask;
    return m_joinedClients & ~EntityRegBit(m_localClientId);
}

void mpENTITY_MAP::RefreshShared(mpENTITY_RECORD& record) const
{
    if (record.object)
        record.object->shared = record.IsShared(m_localClientId);
}

// The index is the position in the domain list, held both in the record and in its object. New
// members go to the end, so the order of the calls decides the indexes.
int32_t mpENTITY_MAP::JoinDomain(mpENTITY_RECORD& record)
{
    record.domainIndex = int32_t(m_impl->domain.size());
    m_impl->domain.push_back(record.id);
    if (record.object)
        record.object->domainIndex = record.domainIndex;
    return record.domainIndex;
}

// The slot is blanked, not erased, because erasing would shift the later members away from the
// indexes they hold. GetDomainSize therefore counts blank slots too.
void mpENTITY_MAP::LeaveDomain(mpENTITY_RECORD& record)
{
    if (record.domainIndex >= 0 && record.domainIndex < int32_t(m_impl->domain.size()))
        m_impl->domain[size_t(record.domainIndex)] = mpENTITY_ID_NONE;
    if (record.object)
        record.object->domainIndex = -1;
    record.domainIndex = -1;
}

void mpENTITY_MAP::ForgetStatic(const mpSYNC_RECORD* object)
{
    if (!object)
        return;
    auto& list = m_impl->staticList;
    for (size_t i = 0; i < list.size();)
        if (list[i].object == object)
            list.erase(list.begin() + std::ptrdiff_t(i));
        else
            ++i;
}

// Farm entities take a serial from the farm allocator, others one from this client's own. Failure
// returns mpENTITY_ID_NONE and files no record.
int32_t mpENTITY_MAP::RegisterNewEntity(const char* name, mpSYNC_RECORD* object, bool isFarm)
{
    dsSTRING fullName(name ? name : "");
    int32_t id = mpENTITY_ID_NONE;
    if (isFarm) {
        if (m_worldBegun && !EntityRegInDomainEvent())
            return mpENTITY_ID_NONE;
        const int32_t serial = m_impl->farm.Alloc();
        if (serial < 0)
            return mpENTITY_ID_NONE;
        id = mpFarmId(serial);
        if (FindByUid(id))
            return mpENTITY_ID_NONE;
        // Before the world begins the plain name goes into the checksum. Afterwards the checksum
        // stays as it is and the name gets its id suffix.
        if (!m_worldBegun)
            m_staticChecksum = EntityRegCrc(m_staticChecksum, fullName);
        else
            fullName = EntityRegUniqueName(name, id);
    } else {
        const int32_t serial = m_impl->own.Alloc();
        // The client sits above the low 16 bits and the serial in them: client 2 with serial 5
        // gives 0x20005. A failed serial also passes through here and is caught by the test below.
        id = int32_t((uint32_t(m_localClientId) << 16) | uint32_t(serial));
        // Serial 0xFFFF of a machine without a client would read as "none".
        if (serial < 0 || id == mpENTITY_ID_NONE || FindByUid(id))
            return mpENTITY_ID_NONE;
    }
    // StartWorld writes through the listed object without a test, so an entity without an object
    // must stay off the list.
    if (isFarm && !m_worldBegun && object)
        m_impl->staticList.push_back({object, fullName});

    mpENTITY_RECORD& record = m_impl->byId[id];
    EntityRegFill(record, id, object, fullName, int32_t(m_impl->history.size()));
    if (isFarm && !m_worldBegun)
        record.flags = mpENTITY_STATIC | mpENTITY_PRISTINE;
    if (object) {
        object->netId = id;
        if (!isFarm)
            record.presenceMask |= EntityRegBit(mpEntityOwner(id));
        record.presenceMask |= EntityRegBit(m_localClientId);
        RefreshShared(record);
    }
    // Farm entities join the domain and are not announced. An own entity made before the world
    // began is not announced here; AttachObject can still send it to clients that lack it.
    if (isFarm)
        JoinDomain(record);
    else if (m_worldBegun)
        SendEntityCreation(GetAnnounceMask(), record);
    return id;
}

// Files an entity under an id chosen elsewhere. The owner must be the farm, this machine or a
// joined client.
bool mpENTITY_MAP::RegisterEntityWithId(mpSYNC_RECORD* object, const char* name, int32_t id)
{
    if (id == mpENTITY_ID_NONE)
        return false;
    const int32_t owner = mpEntityOwner(id);
    const bool farm = owner == mpFARM_OWNER;
    if (!farm && owner != m_localClientId && !IsClientJoined(owner))
        return false;
    // An id may be filed again for the same object or when its record has no object, but not taken
    // from another object.
    mpENTITY_RECORD* existing = FindRecord(id);
    if (existing && existing->object && existing->object != object)
        return false;
    const dsSTRING fullName = farm ? EntityRegUniqueName(name, id) : dsSTRING(name ? name : "");
    mpENTITY_RECORD& record = m_impl->byId[id];
    // Must come before the fill, which resets the index. Otherwise the old slot would go on naming
    // this id and the entity would stand in the domain twice.
    if (record.domainIndex >= 0)
        LeaveDomain(record);
    EntityRegFill(record, id, object, fullName, int32_t(m_impl->history.size()));
    if (!farm)
        record.presenceMask |= EntityRegBit(owner);
    record.presenceMask |= EntityRegBit(m_localClientId);
    if (object)
        object->netId = id;
    RefreshShared(record);
    if (farm) {
        // The serial did not come from Alloc, so the allocator has to be told of it here.
        m_impl->farm.Take(id & 0xFFFF);
        JoinDomain(record);
    }
    return true;
}

// Gives an existing record its object, as after DetachObject. The object is set first because the
// creation notice reads its state from the record.
bool mpENTITY_MAP::AttachObject(int32_t id, mpSYNC_RECORD* object)
{
    mpENTITY_RECORD* record = FindRecord(id);
    if (!record || !object || (record->flags & mpENTITY_REMOVED))
        return false;
    record->object = object;
    object->netId = id;
    object->domainIndex = record->domainIndex;
    if (mpEntityOwner(id) == m_localClientId) {
        // Leaves the clients that have not had the creation yet: announce mask 6 with sent mask 2
        // gives 4, so client 2 alone is told.
        const uint64_t unsent = GetAnnounceMask() & ~record->sentMask;
        if (unsent)
            SendEntityCreation(unsent, *record);
    }
    const uint64_t local = EntityRegBit(m_localClientId);
    // The local bit is zero when the local id is out of range, and then no presence is claimed. A
    // presence already set is not sent again.
    if (local && !(record->presenceMask & local)) {
        record->presenceMask |= local;
        Send(mpWORLD_OUT_KIND::SET_FARM_STATE, GetAnnounceMask(), id, true);
    }
    RefreshShared(*record);
    // Stays last because the state's history hook may retire the record, after which it should not
    // be used.
    ReplayHistory(*record);
    return true;
}

// The record keeps its id, domain slot and last state bytes, so AttachObject can hand the same
// index to the next object.
void mpENTITY_MAP::DetachObject(int32_t id)
{
    mpENTITY_RECORD* record = FindRecord(id);
    if (!record)
        return;
    if (record->object)
        record->object->domainIndex = -1;
    record->object = nullptr;
    const uint64_t local = EntityRegBit(m_localClientId);
    if (record->presenceMask & local) {
        record->presenceMask &= ~local;
        Send(mpWORLD_OUT_KIND::SET_FARM_STATE, GetAnnounceMask(), id, false);
    }
}

void mpENTITY_MAP::Unregister(int32_t id)
{
    mpENTITY_RECORD* record = FindRecord(id);
    if (!record || (record->flags & mpENTITY_REMOVED))
        return;
    // After DestroyEntity the others were told already.
    if (mpEntityOwner(id) == m_localClientId && !(record->flags & mpENTITY_DESTROY_ANNOUNCED))
        Send(mpWORLD_OUT_KIND::DESTROY_ENTITY, GetAnnounceMask(), id);
    RemoveRecord(*record);
}

// Retires the record without telling the other machines, unlike Unregister.
void mpENTITY_MAP::UnregisterById(int32_t id)
{
    if (mpENTITY_RECORD* record = FindRecord(id))
        RemoveRecord(*record);
}

// The announced flag makes a second call do nothing. A farm entity is destroyed through an ordered
// event when others are present, while an own entity goes at once.
void mpENTITY_MAP::DestroyEntity(int32_t id)
{
    mpENTITY_RECORD* record = FindRecord(id);
    if (!record || (record->flags & (mpENTITY_REMOVED | mpENTITY_DESTROY_ANNOUNCED)))
        return;
    const int32_t owner = mpEntityOwner(id);
    if (owner == mpFARM_OWNER) {
        record->flags |= mpENTITY_DESTROY_ANNOUNCED;
        // Without another machine there is no order to keep: at once.
        if (EntityRegInDomainEvent() || !GetAnnounceMask())
            DestroyRecord(*record);
        else
            Send(mpWORLD_OUT_KIND::DOMAIN_DESTROY, GetAnnounceMask() | EntityRegBit(m_localClientId), id);
        return;
    }
    // Another client's entity is its owner's to destroy.
    if (owner != m_localClientId)
        return;
    // Set before the teardown, which may come back through Unregister: the flag keeps that call
    // from sending a second destroy message.
    record->flags |= mpENTITY_DESTROY_ANNOUNCED;
    if (apTestState(APP_SYNC_WORLD))
        Send(mpWORLD_OUT_KIND::DESTROY_ENTITY, GetAnnounceMask(), id);
    // The local copy goes now rather than by a message to this machine, and
    // without a joined world there is nobody else to tell.
    DestroyRecord(*record);
}

// With a state the work is left to the object's teardown; otherwise the record is retired
// directly. The request flag lets RemoveRecord mark another client's entity as removed.
void mpENTITY_MAP::DestroyRecord(mpENTITY_RECORD& record)
{
    record.flags |= mpENTITY_DESTROY_REQUESTED;
    if (record.object && record.object->state) {
        // The object's teardown retires the record (Unregister).
        record.object->state->OnWorldDestroy();
        return;
    }
    // Runs before RemoveRecord, which blanks the id of a domain member.
    if (!record.object && gEntityRegSeedHooks.removeSeed)
        gEntityRegSeedHooks.removeSeed(record.id);
    RemoveRecord(record);
}

// Retires a record but leaves its entry in the map. Repeated calls are harmless to the allocators:
// the removed flag stops an own id and the lost domain index stops a farm id from being released
// twice.
void mpENTITY_MAP::RemoveRecord(mpENTITY_RECORD& record)
{
    // Needs the object pointer, so it must precede the line that clears it.
    ForgetStatic(record.object);
    record.object = nullptr;
    const int32_t owner = mpEntityOwner(record.id);
    if (record.id != mpENTITY_ID_NONE && owner == m_localClientId) {
        if (record.flags & mpENTITY_REMOVED)
            return;
        record.flags |= mpENTITY_REMOVED;
        m_impl->own.ReleaseDelayed(record.id & 0xFFFF);
    } else if (owner != mpFARM_OWNER && (record.flags & mpENTITY_DESTROY_REQUESTED)) {
        // Without a destroy request another client's record just loses its object and can be
        // attached again.
        record.flags = (record.flags & ~mpENTITY_DESTROY_REQUESTED) | mpENTITY_REMOVED;
    }
    if (record.domainIndex >= 0) {
        record.flags |= mpENTITY_REMOVED;
        LeaveDomain(record);
        if (owner == mpFARM_OWNER)
            m_impl->farm.ReleaseNow(record.id & 0xFFFF);
        // Blanked last, since releasing the serial above still reads it.
        record.id = mpENTITY_ID_NONE;
    }
}

void mpENTITY_MAP::SetFarmState(int32_t id, bool released)
{
    mpENTITY_RECORD* record = FindRecord(id);
    if (!record || !record->object || (record->flags & mpENTITY_REMOVED))
        return;
    const uint64_t local = EntityRegBit(m_localClientId);
    const bool present = (record->presenceMask & local) != 0;
    // Equal values mean the wanted state already holds: present and not released, or absent and
    // released. No message is sent then.
    if (!local || present == !released)
        return;
    if (released)
        record->presenceMask &= ~local;
    else
        record->presenceMask |= local;
    Send(mpWORLD_OUT_KIND::SET_FARM_STATE, GetAnnounceMask(), id, !released);
    RefreshShared(*record);
}

// Takes a fresh snapshot and sends it to the clients in the mask. An empty mask still refreshes
// the stored bytes but sends nothing.
void mpENTITY_MAP::SendEntityCreation(uint64_t mask, mpENTITY_RECORD& record)
{
    mpWORLD_OUT out;
    out.kind = mpWORLD_OUT_KIND::ENTITY_CREATION;
    out.mask = mask;
    out.id = record.id;
    mpSYNC_STATE* state = record.object ? record.object->state : nullptr;
    if (state) {
        state->FillReplicateInfo(out.info);
        ds::BIT_STREAM snapshot(mpSNAPSHOT_BYTES);
        // A failed or overflowing snapshot leaves the earlier bytes in place, and those are what
        // goes out.
        if (state->Serialize(snapshot) && !snapshot.IsOverflow())
            record.stateBytes.assign(snapshot.GetData(), snapshot.GetData() + snapshot.GetByteSize());
        out.state = record.stateBytes;
    }
    // AttachObject reads this mask to find the clients still to be told.
    record.sentMask |= mask;
    if (mask & 0xFFFFFFFFu)
        SendOut(std::move(out));
}

int32_t mpENTITY_MAP::StartWorld()
{
    // Records of the static entities are filed again from the list, in its
    // order, from a fresh farm allocator and domain.
    for (auto it = m_impl->byId.begin(); it != m_impl->byId.end();)
        if (mpEntityOwner(it->first) == mpFARM_OWNER && (it->second.flags & mpENTITY_STATIC))
            it = m_impl->byId.erase(it);
        else
            ++it;
    // Serials are handed out anew, so a static entity removed before the start leaves no gap: from
    // A, B and C without B, C is filed second.
    m_impl->farm.Reset();
    m_impl->domain.clear();
    // Computed again from the list, so names of entities that were since removed no longer count.
    m_staticChecksum = 0;
    for (const IMPL::STATIC_ENTRY& entry : m_impl->staticList) {
        m_staticChecksum = EntityRegCrc(m_staticChecksum, entry.name);
        const int32_t id = mpFarmId(m_impl->farm.Alloc());
        mpENTITY_RECORD& record = m_impl->byId[id];
        EntityRegFill(record, id, entry.object, entry.name, int32_t(m_impl->history.size()));
        record.flags = mpENTITY_STATIC | mpENTITY_PRISTINE;
        entry.object->netId = id;
        record.presenceMask |= EntityRegBit(m_localClientId);
        RefreshShared(record);
        JoinDomain(record);
    }
    // From here on RegisterNewEntity stops adding to the static list and refuses farm entities
    // unless host state is being applied.
    m_worldBegun = true;
    return int32_t(m_impl->staticList.size());
}

int32_t mpENTITY_MAP::GetStaticCount() const { return int32_t(m_impl->staticList.size()); }
int32_t mpENTITY_MAP::GetHistoryLength() const { return int32_t(m_impl->history.size()); }
int32_t mpENTITY_MAP::GetDomainSize() const { return int32_t(m_impl->domain.size()); }

mpENTITY_RECORD* mpENTITY_MAP::GetDomainMember(int32_t index) const
{
    if (index < 0 || index >= int32_t(m_impl->domain.size()))
        return nullptr;
    return FindRecord(m_impl->domain[size_t(index)]);
}

// The entry is stored before the replay so that the members find it. Entities outside the domain
// are not called here.
void mpENTITY_MAP::AppendHistory(mpWORLD_HISTORY kind, int32_t client)
{
    m_impl->history.push_back({kind, client});
    // Members are looked up by id each time: a hook may retire records.
    for (size_t i = 0; i < m_impl->domain.size(); ++i)
        if (mpENTITY_RECORD* record = FindRecord(m_impl->domain[i]); record && record->object)
            ReplayHistory(*record);
}

// Delivers the entries from the record's position to the end: at position 3 of 5, entries 3 and 4.
// The record is looked up on every turn because a hook may retire it or take its object.
void mpENTITY_MAP::ReplayHistory(mpENTITY_RECORD& record)
{
    const int32_t id = record.id;
    while (true) {
        mpENTITY_RECORD* current = FindRecord(id);
        if (!current || !current->object || current->historyPos >= int32_t(m_impl->history.size()))
            break;
        // A copy, since a hook that appends to the history may move the stored entries.
        const IMPL::HISTORY_ENTRY entry = m_impl->history[size_t(current->historyPos)];
        // Advanced before the hook runs, so a replay started from inside it goes on with the next
        // entry instead of repeating this one. An object without a state skips the entry.
        ++current->historyPos;
        if (mpSYNC_STATE* state = current->object->state)
            state->OnWorldHistory(entry.kind, entry.client);
    }
}

bool mpENTITY_MAP::CreateFromSeed(mpENTITY_RECORD& record)
{
    if (!gEntityRegSeedHooks.createFromSeed || record.id == mpENTITY_ID_NONE)
        return false;
    // Copied because the hook may change or retire the record, which is looked up again by this id
    // afterwards.
    const int32_t id = record.id;
    const uint32_t bits = m_worldBits;
    m_worldBits |= kReplicating;
    const bool created = gEntityRegSeedHooks.createFromSeed(id);
    // Puts back the whole saved value, on failure too, so other changes made to these bits during
    // the hook are undone as well.
    m_worldBits = bits;
    if (!created)
        return false;
    if (mpENTITY_RECORD* current = FindRecord(id)) {
        ReplayHistory(*current);
        RefreshShared(*current);
    }
    return true;
}

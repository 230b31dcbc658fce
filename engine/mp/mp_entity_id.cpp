/*
 * Sizes and decodes the wire form of entity ids, and files objects in the map from id to record.
 * Filing an id also marks its serial in the matching allocator, and releasing it gives the serial
 * back, so both must stay in step. Lookups go by id through the map or by entity through a scan,
 * with an installed fallback for entities the map does not hold.
 */
#include "engine/mp/mp_entity_id.h"

#include <algorithm>

#include "engine/mp/mp_entity_registry_impl.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_world_sync.h"

// Must agree with what mpWriteEntityId writes. Id 0x03000005 has owner 3 and short serial 5: 2 + 6
// + 1 + 9 = 18 bits. World id 0x10005 has a zero top byte and serial 65541, over the limit, so it
// takes the full 33.
uint32_t mpEntityIdBits(int32_t id)
{
    if (id == mpENTITY_ID_NONE)
        return 1;
    const uint32_t bits = uint32_t(id);
    const bool ownerless = (bits >> 24) >= 0x80;
    const uint32_t serial = bits & mpENTITY_ID_SERIAL_MASK;
    const uint32_t limit = ownerless ? mpENTITY_ID_SHORT_OWNERLESS : mpENTITY_ID_SHORT_OWNED;
    return 2 + (ownerless ? 0 : mpENTITY_ID_OWNER_BITS) + 1 +
           (serial < limit ? ds::RangedBitCount(limit) : mpENTITY_ID_SERIAL_BITS);
}

// Fewer than 33 bits left: field by field, so that a form that ends
// inside them still reads and a cut one fails.
bool mpReadEntityIdSlow(ds::BIT_STREAM& stream, int32_t& id)
{
    id = mpENTITY_ID_NONE;
    uint32_t none = 0, ownerless = 0, owner = 0, isShort = 0, serial = 0;
    if (!stream.Read(none, 1))
        return false;
    if (none)
        return true;
    if (!stream.Read(ownerless, 1))
        return false;
    if (!ownerless && !stream.Read(owner, mpENTITY_ID_OWNER_BITS))
        return false;
    if (!stream.Read(isShort, 1))
        return false;
    const uint32_t limit = ownerless ? mpENTITY_ID_SHORT_OWNERLESS : mpENTITY_ID_SHORT_OWNED;
    if (!(isShort ? stream.ReadRanged(serial, limit) : stream.Read(serial, mpENTITY_ID_SERIAL_BITS)))
        return false;
    // Only a complete read reaches this, so id is still -1 after each failure above. Owner 3 with
    // serial 5 gives 0x03000005.
    id = int32_t((ownerless ? 0xFF000000u : owner << 24) | serial);
    return true;
}

// --- mpENTITY_MAP: filing and lookup ----------------------------------------
// The registry's operations are in mp_entity_registry.cpp.

mpENTITY_MAP::mpENTITY_MAP() : m_impl(new IMPL)
{
    for (int32_t& value : m_clientValues)
        value = -1;
    // Every machine's dispatcher finds the world's interfaces in the ring.
    mpWorldSyncInterface();
    mpWorldDomainInterface();
}
mpENTITY_MAP::~mpENTITY_MAP()
{
    // The session sync object leaves the domain while the domain lives.
    m_sessionScript.reset();
    delete m_impl;
}

mpENTITY_MAP& mpENTITY_MAP::Get() { return mpMACHINE::GetCurrent().GetNetwork(); }

void mpENTITY_MAP::GetRecords(dsVECTOR<mpSYNC_RECORD*>& out) const
{
    out.Clear();
    for (const auto& [id, record] : m_impl->byId)
        if (record.object)
            out.Push(record.object);
    std::sort(out.begin(), out.end(),
              [](const mpSYNC_RECORD* a, const mpSYNC_RECORD* b) { return a->netId < b->netId; });
}

bool mpENTITY_MAP::Register(mpSYNC_RECORD* record)
{
    if (!record || record->netId == mpENTITY_ID_NONE)
        return false;
    auto [it, inserted] = m_impl->byId.try_emplace(record->netId);
    mpENTITY_RECORD& entry = it->second;
    // Filing the same object twice succeeds and changes nothing. A record that lost its object
    // takes the new one and is no longer flagged removed.
    if (!inserted && entry.object && entry.object != record)
        return false;
    if (inserted || !entry.object) {
        entry.id = record->netId;
        entry.object = record;
        entry.flags &= ~mpENTITY_REMOVED;
        // An id of the world's own forms stays out of the allocators.
        const int32_t owner = mpEntityOwner(record->netId);
        if (owner == mpFARM_OWNER)
            m_impl->farm.Take(record->netId & 0xFFFF);
        else if (owner == m_localClientId)
            m_impl->own.Take(record->netId & 0xFFFF);
    }
    return true;
}

void mpENTITY_MAP::Release(int32_t id)
{
    auto it = m_impl->byId.find(id);
    if (it == m_impl->byId.end())
        return;
    mpENTITY_RECORD& record = it->second;
    // Both calls need the record, so they come before the erase that ends its life.
    ForgetStatic(record.object);
    LeaveDomain(record);
    // A record already flagged removed gives back no serial here; freeing it again could release
    // one that a newer entity has since taken.
    if (!(record.flags & mpENTITY_REMOVED)) {
        const int32_t owner = mpEntityOwner(id);
        if (owner == mpFARM_OWNER)
            m_impl->farm.ReleaseNow(id & 0xFFFF);
        else if (owner == m_localClientId)
            m_impl->own.ReleaseDelayed(id & 0xFFFF);
    }
    m_impl->byId.erase(it);
}

int32_t mpENTITY_MAP::GetCount() const
{
    int32_t count = 0;
    for (const auto& [id, record] : m_impl->byId)
        count += record.object ? 1 : 0;
    return count;
}

mpSYNC_RECORD* mpENTITY_MAP::FindByUid(int32_t id) const
{
    const mpENTITY_RECORD* record = FindRecord(id);
    return record ? record->object : nullptr;
}

// The pointer leads into the map and must not be used after Release of the same id.
mpENTITY_RECORD* mpENTITY_MAP::FindRecord(int32_t id) const
{
    if (id == mpENTITY_ID_NONE)
        return nullptr;
    auto it = m_impl->byId.find(id);
    return it == m_impl->byId.end() ? nullptr : &it->second;
}

mpSYNC_RECORD* mpENTITY_MAP::FindByEntity(const entENTITY* entity) const
{
    // Records of objects that are not entities hold a null entity, so a null argument would
    // otherwise match one of them. The search below is linear in the number of records.
    if (!entity)
        return nullptr;
    for (const auto& [id, record] : m_impl->byId)
        if (record.object && record.object->entity == entity)
            return record.object;
    return nullptr;
}

namespace {
// One hook for the whole process, shared by the maps of all machines; while it is null,
// unregistered entities have no id.
mpENTITY_NET_ID_SOURCE gEntityNetIdSource = nullptr;
}   // namespace

void mpSetEntityNetIdSource(mpENTITY_NET_ID_SOURCE source) { gEntityNetIdSource = source; }

int32_t mpGetEntityNetId(const entENTITY* entity)
{
    if (!entity)
        return mpENTITY_ID_NONE;
    // The registry wins over the hook, so a registered entity answers the id it was filed under.
    if (const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByEntity(entity))
        return record->netId;
    return gEntityNetIdSource ? gEntityNetIdSource(entity) : mpENTITY_ID_NONE;
}

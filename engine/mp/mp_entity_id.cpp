#include "engine/mp/mp_entity_id.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "engine/mp/mp_machine.h"
#include "engine/os/os_stand_in.h"

namespace {

constexpr uint32_t kOwnerBits = 6;
constexpr uint32_t kSerialBits = 24;
constexpr uint32_t kSerialMask = 0xFFFFFF;
constexpr uint32_t kShortLimitOwned = 511;
constexpr uint32_t kShortLimitOwnerless = 4095;

}   // namespace

void mpWriteEntityId(ds::BIT_STREAM& stream, int32_t id)
{
    if (id == mpENTITY_ID_NONE) {
        stream.Write(1, 1);
        return;
    }
    // The flags and the owner go out as one field, first bit lowest: 0 (an
    // id follows), the ownerless flag, the owner (6 bits, owned ids only),
    // the short-serial flag; then the serial.
    const uint32_t bits = uint32_t(id);
    const bool ownerless = (bits >> 24) >= 0x80;
    const uint32_t serial = bits & kSerialMask;
    const uint32_t limit = ownerless ? kShortLimitOwnerless : kShortLimitOwned;
    const bool isShort = serial < limit;
    uint32_t head = ownerless ? 0x2u : ((bits >> 24) & ((1u << kOwnerBits) - 1)) << 2;
    const uint32_t flagBit = ownerless ? 2 : 2 + kOwnerBits;
    head |= uint32_t(isShort) << flagBit;
    stream.Write(head, flagBit + 1);
    if (isShort)
        stream.WriteRanged(serial, limit);
    else
        stream.Write(serial, kSerialBits);
}

uint32_t mpEntityIdBits(int32_t id)
{
    if (id == mpENTITY_ID_NONE)
        return 1;
    const uint32_t bits = uint32_t(id);
    const bool ownerless = (bits >> 24) >= 0x80;
    const uint32_t serial = bits & kSerialMask;
    const uint32_t limit = ownerless ? kShortLimitOwnerless : kShortLimitOwned;
    return 2 + (ownerless ? 0 : kOwnerBits) + 1 + (serial < limit ? ds::RangedBitCount(limit) : kSerialBits);
}

bool mpReadEntityId(ds::BIT_STREAM& stream, int32_t& id)
{
    id = mpENTITY_ID_NONE;
    uint32_t none = 0, ownerless = 0, owner = 0, isShort = 0, serial = 0;
    if (!stream.Read(none, 1))
        return false;
    if (none)
        return true;
    if (!stream.Read(ownerless, 1))
        return false;
    if (!ownerless && !stream.Read(owner, kOwnerBits))
        return false;
    if (!stream.Read(isShort, 1))
        return false;
    const uint32_t limit = ownerless ? kShortLimitOwnerless : kShortLimitOwned;
    if (!(isShort ? stream.ReadRanged(serial, limit) : stream.Read(serial, kSerialBits)))
        return false;
    id = int32_t((ownerless ? 0xFF000000u : owner << 24) | serial);
    return true;
}

// --- mpENTITY_MAP ---------------------------------------------------------------

struct mpENTITY_MAP::IMPL {
    std::unordered_map<int32_t, mpSYNC_RECORD*> byId;
};

mpENTITY_MAP::mpENTITY_MAP() : m_impl(new IMPL) {}
mpENTITY_MAP::~mpENTITY_MAP() { delete m_impl; }

mpENTITY_MAP& mpENTITY_MAP::Get() { return mpMACHINE::GetCurrent().GetNetwork(); }

void mpENTITY_MAP::GetRecords(dsVECTOR<mpSYNC_RECORD*>& out) const
{
    out.Clear();
    for (const auto& [id, record] : m_impl->byId)
        out.Push(record);
    std::sort(out.begin(), out.end(),
              [](const mpSYNC_RECORD* a, const mpSYNC_RECORD* b) { return a->netId < b->netId; });
}

TVX_STAND_IN("mpENTITY_MAP::RequestDestroy",
             "the destroy request: keeps the ids; the world synchronisation does not send the destruction yet");
void mpENTITY_MAP::RequestDestroy(int32_t id)
{
    if (id == mpENTITY_ID_NONE)
        return;
    for (int32_t asked : m_destroyRequests)
        if (asked == id)
            return;
    m_destroyRequests.Push(id);
}

int32_t mpENTITY_MAP::MakeNamedId(const char* name) const
{
    // FNV-1a over the name, case folded: names of scene nodes compare
    // without case.
    uint32_t hash = 2166136261u;
    for (const char* c = name ? name : ""; *c; ++c) {
        hash ^= uint8_t(std::tolower(uint8_t(*c)));
        hash *= 16777619u;
    }
    uint32_t serial = hash & kSerialMask;
    for (uint32_t tries = 0; tries <= kSerialMask; ++tries) {
        // 0xFFFFFFFF is "none": never hand it out.
        const int32_t id = int32_t(0xFF000000u | serial);
        if (id != mpENTITY_ID_NONE && !m_impl->byId.count(id))
            return id;
        serial = (serial + 1) & kSerialMask;
    }
    return mpENTITY_ID_NONE;
}

bool mpENTITY_MAP::Register(mpSYNC_RECORD* record)
{
    if (!record || record->netId == mpENTITY_ID_NONE)
        return false;
    auto [it, inserted] = m_impl->byId.emplace(record->netId, record);
    return inserted || it->second == record;
}

void mpENTITY_MAP::Release(int32_t id) { m_impl->byId.erase(id); }
void mpENTITY_MAP::Clear() { m_impl->byId.clear(); }
int32_t mpENTITY_MAP::GetCount() const { return int32_t(m_impl->byId.size()); }

mpSYNC_RECORD* mpENTITY_MAP::FindByUid(int32_t id) const
{
    auto it = m_impl->byId.find(id);
    return it == m_impl->byId.end() ? nullptr : it->second;
}

mpSYNC_RECORD* mpENTITY_MAP::FindByEntity(const entENTITY* entity) const
{
    if (!entity)
        return nullptr;
    for (const auto& [id, record] : m_impl->byId)
        if (record->entity == entity)
            return record;
    return nullptr;
}

int32_t mpGetEntityNetId(const entENTITY* entity)
{
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByEntity(entity);
    return record ? record->netId : mpENTITY_ID_NONE;
}

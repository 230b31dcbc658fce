/*
 * Turns a place on a cover edge into a fixed sequence of fields and back. The writer names the
 * geometry by kind, owner and part instead of by pointer, and the reader looks these up among its
 * own records. Both functions must keep the same field order and widths, since nothing in the
 * stream marks the fields.
 */
#include "engine/cover/ho_place_net.h"

#include <cmath>
#include <cstring>

#include "engine/cover/ho_geom_db.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/mp/mp_entity_id.h"

namespace {

constexpr uint32_t kKindBits = 8;
constexpr uint32_t kPartBits = 16;
constexpr uint32_t kEdgeBits = 32;
constexpr uint32_t kNoPart = 0xFFFF;

int32_t NetIdOf(const entENTITY* entity)
{
    const mpSYNC_RECORD* record = entity ? mpENTITY_MAP::Get().FindByEntity(entity) : nullptr;
    return record ? record->netId : mpENTITY_ID_NONE;
}

// The geometry of the kind and part: an entity's, or a static one.
hoGEOM_REC* FindGeometry(entENTITY* owner, uint8_t kind, int16_t part)
{
    hoGEOM_DB* db = hoGetGeomDb();
    if (!db)
        return nullptr;
    dsVECTOR<hoGEOM_REC*> records;
    if (owner)
        records.Assign(db->GetGeometries(owner));
    else
        db->CollectRecords(records, kind);
    // The owner test keeps a static record from standing in for an owned one with the same kind
    // and part.
    for (hoGEOM_REC* record : records)
        if (record->Kind() == kind && record->objectIndex == part && (owner != nullptr) == (record->hasOwner != 0))
            return record;
    return nullptr;
}

}   // namespace

void hoWriteEdgeRef(ds::BIT_STREAM& stream, const hoEDGE_REF& place)
{
    const hoEDGE* edge = place.GetEdge();
    const hoGEOM_REC* record = edge ? edge->Owner() : nullptr;
    const entENTITY* owner = record ? record->OwnerEntity() : nullptr;
    // A dead owner has no id to send, and without an id the place would read as static geometry.
    // Sending kNoPart makes the reader answer no place instead.
    const bool gone = record && record->hasOwner && !owner;
    stream.Write(record ? record->Kind() : 0u, kKindBits);
    mpWriteEntityId(stream, NetIdOf(owner));
    // Going through uint16_t stops a negative index from spreading its sign over 32 bits: -1 goes
    // out as 0xFFFF, which is kNoPart.
    stream.Write(record && !gone ? uint32_t(uint16_t(record->objectIndex)) : kNoPart, kPartBits);
    stream.Write(record ? uint32_t(record->IndexOfEdge(edge)) : 0u, kEdgeBits);
    const float distance = place.GetDistance();
    uint32_t bits = 0;
    std::memcpy(&bits, &distance, sizeof bits);
    stream.Write(bits, 32);
}

bool hoReadEdgeRef(ds::BIT_STREAM& stream, hoEDGE_REF& out)
{
    out.Reset();
    uint32_t kind = 0;
    int32_t ownerId = mpENTITY_ID_NONE;
    uint32_t part = 0;
    uint32_t edgeId = 0;
    uint32_t bits = 0;
    // All fields are read before any is judged, so a rejected place still leaves the stream at the
    // end of its record.
    if (!stream.Read(kind, kKindBits) || !mpReadEntityId(stream, ownerId) || !stream.Read(part, kPartBits) ||
        !stream.Read(edgeId, kEdgeBits) || !stream.Read(bits, 32))
        return false;
    float distance = 0.0f;
    std::memcpy(&distance, &bits, sizeof distance);
    if ((kind != hoKIND_NORMAL && kind != hoKIND_WLN) || part == kNoPart || !std::isfinite(distance))
        return true;
    entENTITY* owner = nullptr;
    if (ownerId != mpENTITY_ID_NONE) {
        const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(ownerId);
        owner = record ? record->entity : nullptr;
        if (!owner)
            return true;
    }
    hoGEOM_REC* record = FindGeometry(owner, uint8_t(kind), int16_t(uint16_t(part)));
    // The unsigned comparison also refuses an index that was negative when written, so the cast
    // below stays within the edges.
    if (!record || edgeId >= uint32_t(record->EdgeCount()))
        return true;
    out.Set(record->edges[int32_t(edgeId)], distance);
    return true;
}

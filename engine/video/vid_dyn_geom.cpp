/*
 * Copies a caller's vertices, indices and instance records into ring memory and turns the byte
 * offsets that come back into stream bindings. The two free draw functions run the whole sequence:
 * check the arguments, Begin, fill, Draw and End, with the slot returned whether or not the fills
 * worked. The fills rest on the virtual locks that a derived class supplies, and Draw and
 * DrawInstanced here bind state without issuing a draw. Nothing in this code takes a mutex, so
 * slot bookkeeping relies on its callers keeping to one thread.
 */
#include "engine/video/vid_dyn_geom.h"

#include <cstring>

#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_fvf_descr.h"

// Integer division drops leftover vertices: a count of 7 makes 2 listed triangles, 5 fan
// triangles, 6 strip lines or 3 listed lines.
uint32_t vidDynGeomPrimitiveCount(int32_t kind, int32_t count)
{
    if (count <= 0)
        return 0;
    switch (kind) {
    case vidDYNGEOM_TRIANGLE_LIST: return uint32_t(count / 3);
    // The fan needs its own guard: a count of 1 would give -1, which becomes 4294967295 as
    // unsigned. The strip needs none, since its count is at least 1 here.
    case vidDYNGEOM_TRIANGLE_FAN: return count > 2 ? uint32_t(count - 2) : 0;
    case vidDYNGEOM_LINE_STRIP: return uint32_t(count - 1);
    case vidDYNGEOM_LINE_LIST: return uint32_t(count / 2);
    default: return 0;
    }
}

vidDRIVER_DYNGEOM_BUFFER::vidDRIVER_DYNGEOM_BUFFER(vidDRIVER_INTERFACE* driverInterface) : m_interface(driverInterface)
{
}

// Takes the lowest free slot. The format is only noted in the slot, not bound, so Draw has to be
// given it again. Each slot taken must go back through End, or later calls run out of slots.
vidDYNGEOM_SLOT* vidDRIVER_DYNGEOM_BUFFER::Begin(const vidFVF_DESCR* format)
{
    for (int32_t i = 0; i < m_slotCount; ++i) {
        vidDYNGEOM_SLOT& slot = m_slots[i];
        if (!slot.inUse) {
            slot.inUse = 1;
            slot.format = format;
            return &slot;
        }
    }
    return nullptr;
}

bool vidDRIVER_DYNGEOM_BUFFER::FillVertices(const vidDYNGEOM_VERTICES& record, int32_t* outOffset)
{
    void* memory = nullptr;
    int32_t offset = -1;
    // A lock that meets the ring's end fails once and restarts the ring:
    // the second lock is served at its start.
    bool locked = LockVertices(record.slot, record.stride, record.count, &offset, &memory);
    if (!locked)
        locked = LockVertices(record.slot, record.stride, record.count, &offset, &memory);
    // A null source is no failure: the space is reserved and its offset reported, but nothing is
    // written. The size_t cast comes before the multiplication so that a 64-bit build does not
    // wrap the product at 32 bits.
    if (locked && record.source)
        std::memcpy(memory, record.source, size_t(record.stride) * record.count);
    if (locked)
        UnlockVertices(record.slot, 0);
    // The local offset is not passed on after a failed lock, because the lock may have left some
    // other value in it.
    if (outOffset)
        *outOffset = locked ? offset : -1;
    return locked;
}

bool vidDRIVER_DYNGEOM_BUFFER::FillIndices(const vidDYNGEOM_INDICES& record, int32_t* outOffset)
{
    uint16_t* memory = nullptr;
    int32_t offset = -1;
    // As FillVertices: once more after a restart of the ring.
    bool locked = LockIndices(record.slot, record.count, &offset, &memory);
    if (!locked)
        locked = LockIndices(record.slot, record.count, &offset, &memory);
    // Two bytes for each 16-bit index; the count is in indices, not bytes.
    if (locked && record.source)
        std::memcpy(memory, record.source, size_t(record.count) * 2);
    if (locked)
        UnlockIndices(record.slot, 0);
    if (outOffset)
        *outOffset = locked ? offset : -1;
    return locked;
}

void vidDRIVER_DYNGEOM_BUFFER::Draw(const vidFVF_DESCR* format, int32_t, int32_t vertexOffset, int32_t, int32_t,
                                    int32_t)
{
    if (!m_interface)
        return;
    if (format)
        m_interface->SetVertexFormat(format, 0, 0);
    vidSTREAM_SOURCE source;
    // A missing offset (-1) binds at 0; cast directly it would become 4294967295.
    source.offset = vertexOffset < 0 ? 0 : uint32_t(vertexOffset);
    m_interface->SetStream(0, &source);
}

void vidDRIVER_DYNGEOM_BUFFER::DrawInstanced(const vidFVF_DESCR* format, int32_t, int32_t vertexOffset, int32_t,
                                             int32_t, int32_t, int32_t instanceOffset, int32_t instanceCount)
{
    if (!m_interface)
        return;
    // Unlike Draw, which passes 0, this hands the instance count to the format binding, with a
    // negative count taken as 0.
    if (format)
        m_interface->SetVertexFormat(format, 0, uint32_t(instanceCount < 0 ? 0 : instanceCount));
    vidSTREAM_SOURCE source;
    source.offset = vertexOffset < 0 ? 0 : uint32_t(vertexOffset);
    m_interface->SetStream(0, &source);
    // The records lie in the same vertex ring as the geometry, so the second stream differs from
    // the first only in its offset.
    vidSTREAM_SOURCE records;
    records.offset = instanceOffset < 0 ? 0 : uint32_t(instanceOffset);
    m_interface->SetStream(vidFVF_INSTANCE_STREAM, &records);
}

// Only the bookkeeping is cleared; data already written to the rings is untouched.
void vidDRIVER_DYNGEOM_BUFFER::End(vidDYNGEOM_SLOT* slot)
{
    if (slot) {
        slot->inUse = 0;
        slot->format = nullptr;
    }
}

int32_t vidDRIVER_DYNGEOM_BUFFER::GetSlotsInUse() const
{
    int32_t used = 0;
    for (int32_t i = 0; i < m_slotCount; ++i)
        used += m_slots[i].inUse != 0;
    return used;
}

bool vidDynGeomDraw(vidDRIVER_DYNGEOM_BUFFER& buffer, const vidFVF_DESCR* format, int32_t primitiveKind,
                    const void* vertices, uint32_t stride, int32_t vertexCount, const uint16_t* indices,
                    int32_t indexCount)
{
    // Checked before Begin, so this return owes no End. An indexCount of 0 or less means an
    // unindexed draw, whatever the indices pointer holds.
    if (!vertices || vertexCount <= 0 || stride == 0 || (indexCount > 0 && !indices))
        return false;
    vidDYNGEOM_SLOT* slot = buffer.Begin(format);
    if (!slot)
        return false;
    int32_t vertexOffset = -1;
    // Stays -1 when no indices are filled, which tells Draw to go without them.
    int32_t indexOffset = -1;
    bool filled = buffer.FillVertices({slot, vertices, stride, uint32_t(vertexCount)}, &vertexOffset);
    if (filled && indexCount > 0)
        filled = buffer.FillIndices({slot, indices, uint32_t(indexCount)}, &indexOffset);
    if (filled)
        buffer.Draw(format, primitiveKind, vertexOffset, vertexCount, indexOffset, indexCount);
    buffer.End(slot);
    return filled;
}

bool vidDynGeomDrawInstanced(vidDRIVER_DYNGEOM_BUFFER& buffer, const vidFVF_DESCR* format, int32_t primitiveKind,
                             const void* vertices, uint32_t stride, int32_t vertexCount, const uint16_t* indices,
                             int32_t indexCount, const void* instances, uint32_t instanceStride, int32_t instanceCount)
{
    if (!vertices || vertexCount <= 0 || stride == 0 || !indices || indexCount <= 0 || !instances ||
        instanceCount <= 0 || instanceStride == 0)
        return false;
    vidDYNGEOM_SLOT* slot = buffer.Begin(format);
    if (!slot)
        return false;
    int32_t vertexOffset = -1, indexOffset = -1, instanceOffset = -1;
    // Kept by name because it may be filled twice. Say the vertices land at 900 and the records
    // meet the ring's end and land at 0: 0 <= 900, so the vertices are filled again behind the
    // records, perhaps at 200, and the draw goes ahead. If that fill restarts the ring too, it
    // lands at 0, which is not above 0, and nothing is drawn.
    const vidDYNGEOM_VERTICES geometry = {slot, vertices, stride, uint32_t(vertexCount)};
    bool filled = buffer.FillVertices(geometry, &vertexOffset) &&
                  buffer.FillIndices({slot, indices, uint32_t(indexCount)}, &indexOffset) &&
                  buffer.FillVertices({slot, instances, instanceStride, uint32_t(instanceCount)}, &instanceOffset);
    // The records restarted the vertex ring, whose next lock discards what
    // was behind them: the vertices go in again after the records (once;
    // a ring that cannot hold both draws nothing).
    if (filled && instanceOffset <= vertexOffset)
        filled = buffer.FillVertices(geometry, &vertexOffset) && vertexOffset > instanceOffset;
    if (filled)
        buffer.DrawInstanced(format, primitiveKind, vertexOffset, vertexCount, indexOffset, indexCount, instanceOffset,
                             instanceCount);
    buffer.End(slot);
    return filled;
}

// Ask for the buffer at each use instead of keeping the pointer, since the buffer goes away with
// the interface's device objects.
vidDRIVER_DYNGEOM_BUFFER* vidGetDynGeom()
{
    vidDRIVER* driver = vidGetDriver();
    vidDRIVER_INTERFACE* driverInterface = driver && driver->IsOpen() ? driver->GetInterface() : nullptr;
    return driverInterface ? driverInterface->GetDynGeom() : nullptr;
}

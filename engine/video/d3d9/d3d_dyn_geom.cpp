/*
 * Streams short-lived geometry through the buffer manager's vertex and index rings and draws it on
 * the Direct3D 9 device. Begin picks the vertex ring that the draws will read; the caller then
 * locks, fills and unlocks vertices and, for indexed draws, indices. The byte offsets handed out
 * by the locks come back as arguments of Draw or DrawInstanced. Both bind format, streams and
 * indices through the driver interface and send only the primitive call straight to the device.
 */
#include "engine/video/d3d9/d3d_dyn_geom.h"

#include "engine/video/d3d9/d3d_buffer.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/vid_fvf_descr.h"
#include "engine/video/vid_vbuf_mng.h"
#include "platform/d3d9/d3d9_device.h"

namespace {

// A kind without a case is drawn as a triangle list, so a new kind needs one here, in step with
// vidDynGeomPrimitiveCount, which gets the same value.
D3DPRIMITIVETYPE PrimitiveType(int32_t kind)
{
    switch (kind) {
    case vidDYNGEOM_TRIANGLE_FAN: return D3DPT_TRIANGLEFAN;
    case vidDYNGEOM_LINE_STRIP: return D3DPT_LINESTRIP;
    case vidDYNGEOM_LINE_LIST: return D3DPT_LINELIST;
    default: return D3DPT_TRIANGLELIST;
    }
}

}   // namespace

d3dDRIVER_DYNGEOM_BUFFER::d3dDRIVER_DYNGEOM_BUFFER(d3dDRIVER_INTERFACE* driverInterface, vidVBUF_MNG* manager)
    : vidDRIVER_DYNGEOM_BUFFER(driverInterface), m_d3dInterface(driverInterface), m_manager(manager)
{
}

// A manager passed to the constructor wins; otherwise the global one is looked up on each call and
// not cached. The result can be null, so callers test it.
vidVBUF_MNG* d3dDRIVER_DYNGEOM_BUFFER::Manager() const { return m_manager ? m_manager : vidGetVbufManager(); }

vidDYNGEOM_SLOT* d3dDRIVER_DYNGEOM_BUFFER::Begin(const vidFVF_DESCR* format)
{
    vidVBUF_MNG* manager = Manager();
    // The draws use this stored pointer and don't ask for the vertex ring again, so Begin has to
    // come first. The index ring, in contrast, is fetched at each draw.
    m_vertexBuffer = manager ? manager->GetRingBuffer(vidBUF_VERTEX) : nullptr;
    return vidDRIVER_DYNGEOM_BUFFER::Begin(format);
}

// Asks the ring for stride * count bytes: 100 vertices of 24 bytes take 2400. Without a slot or
// manager the outputs stay untouched; when the lock yields no memory they are still written, with
// a null pointer.
bool d3dDRIVER_DYNGEOM_BUFFER::LockVertices(vidDYNGEOM_SLOT* slot, uint32_t stride, uint32_t count, int32_t* outOffset,
                                            void** outPointer)
{
    vidVBUF_MNG* manager = Manager();
    if (!slot || !manager)
        return false;
    void* memory = nullptr;
    const int32_t offset = manager->LockRing(&memory, vidBUF_VERTEX, stride * count, 0);
    if (outOffset)
        *outOffset = offset;
    if (outPointer)
        *outPointer = memory;
    return memory != nullptr;
}

void d3dDRIVER_DYNGEOM_BUFFER::UnlockVertices(vidDYNGEOM_SLOT*, uint32_t unusedBytes)
{
    if (vidVBUF_MNG* manager = Manager())
        manager->UnlockRing(vidBUF_VERTEX, unusedBytes);
}

bool d3dDRIVER_DYNGEOM_BUFFER::LockIndices(vidDYNGEOM_SLOT* slot, uint32_t count, int32_t* outOffset,
                                           uint16_t** outPointer)
{
    vidVBUF_MNG* manager = Manager();
    if (!slot || !manager)
        return false;
    void* memory = nullptr;
    // Indices are 16-bit, so 36 of them lock 72 bytes, and the offset handed out is in bytes too.
    const int32_t offset = manager->LockRing(&memory, vidBUF_INDEX, count * 2, 0);
    if (outOffset)
        *outOffset = offset;
    if (outPointer)
        *outPointer = static_cast<uint16_t*>(memory);
    return memory != nullptr;
}

void d3dDRIVER_DYNGEOM_BUFFER::UnlockIndices(vidDYNGEOM_SLOT*, uint32_t unusedCount)
{
    // The caller counts indices here but bytes in UnlockVertices: 6 unused indices give back 12
    // bytes.
    if (vidVBUF_MNG* manager = Manager())
        manager->UnlockRing(vidBUF_INDEX, unusedCount * 2);
}

void d3dDRIVER_DYNGEOM_BUFFER::Draw(const vidFVF_DESCR* format, int32_t primitiveKind, int32_t vertexOffset,
                                    int32_t vertexCount, int32_t indexOffset, int32_t indexCount)
{
    d3d9DEVICE* device = m_d3dInterface ? m_d3dInterface->GetDevice() : nullptr;
    if (!device)
        return;
    if (format)
        m_d3dInterface->SetVertexFormat(format, 0, 0);
    auto* ring = dynamic_cast<d3dBUFFER*>(m_vertexBuffer);
    vidSTREAM_SOURCE source;
    source.buffer = ring ? ring->vertexBuffer : nullptr;
    // The stream offset selects the first vertex, which is why the draw calls below start at
    // vertex 0. Clamping keeps -1 from turning into a huge unsigned offset.
    source.offset = vertexOffset < 0 ? 0 : uint32_t(vertexOffset);
    m_d3dInterface->SetStream(0, &source);
    m_d3dInterface->FlushConstants();
    const D3DPRIMITIVETYPE type = PrimitiveType(primitiveKind);
    // An index offset of -1 selects the unindexed draw, whose primitive count comes from the
    // vertices instead of the indices.
    if (indexOffset == -1) {
        const uint32_t primitives = vidDynGeomPrimitiveCount(primitiveKind, vertexCount);
        if (vertexOffset == -1 || primitives == 0 || !source.buffer)
            return;
        device->DrawPrimitive(type, 0, primitives);
        return;
    }
    const uint32_t primitives = vidDynGeomPrimitiveCount(primitiveKind, indexCount);
    vidVBUF_MNG* manager = Manager();
    auto* indexRing = dynamic_cast<d3dBUFFER*>(manager ? manager->GetRingBuffer(vidBUF_INDEX) : nullptr);
    if (primitives == 0 || indexOffset < 0 || !indexRing || !indexRing->indexBuffer || !source.buffer)
        return;
    m_d3dInterface->SetIndicesCached(indexRing->indexBuffer);
    // The start index is counted in indices, so byte offset 72 becomes 36. Index values are
    // relative to the first vertex at the stream offset.
    device->DrawIndexedPrimitive(type, 0, 0, uint32_t(vertexCount < 0 ? 0 : vertexCount), uint32_t(indexOffset) / 2,
                                 primitives);
}

// Draws indexed geometry instanceCount times, with the per-copy records read from the same vertex
// ring at their own offset. Everything is checked before the first binding, so a rejected call
// leaves the device state alone.
void d3dDRIVER_DYNGEOM_BUFFER::DrawInstanced(const vidFVF_DESCR* format, int32_t primitiveKind, int32_t vertexOffset,
                                             int32_t vertexCount, int32_t indexOffset, int32_t indexCount,
                                             int32_t instanceOffset, int32_t instanceCount)
{
    d3d9DEVICE* device = m_d3dInterface ? m_d3dInterface->GetDevice() : nullptr;
    vidVBUF_MNG* manager = Manager();
    auto* ring = dynamic_cast<d3dBUFFER*>(m_vertexBuffer);
    auto* indexRing = dynamic_cast<d3dBUFFER*>(manager ? manager->GetRingBuffer(vidBUF_INDEX) : nullptr);
    const uint32_t primitives = vidDynGeomPrimitiveCount(primitiveKind, indexCount);
    if (!device || !format || !format->IsInstanced() || instanceCount <= 0 || primitives == 0 || vertexOffset < 0 ||
        indexOffset < 0 || instanceOffset < 0 || !ring || !ring->vertexBuffer || !indexRing || !indexRing->indexBuffer)
        return;
    // Direct3D 9 draw calls take no instance count; it has to be set beforehand through the stream
    // frequencies, along with the format.
    m_d3dInterface->SetVertexFormat(format, 0, uint32_t(instanceCount));
    vidSTREAM_SOURCE source;
    source.buffer = ring->vertexBuffer;
    source.offset = uint32_t(vertexOffset);
    m_d3dInterface->SetStream(0, &source);
    vidSTREAM_SOURCE records;
    records.buffer = ring->vertexBuffer;
    records.offset = uint32_t(instanceOffset);
    m_d3dInterface->SetStream(vidFVF_INSTANCE_STREAM, &records);
    m_d3dInterface->FlushConstants();
    m_d3dInterface->SetIndicesCached(indexRing->indexBuffer);
    device->DrawIndexedPrimitive(PrimitiveType(primitiveKind), 0, 0, uint32_t(vertexCount < 0 ? 0 : vertexCount),
                                 uint32_t(indexOffset) / 2, primitives);
    // Later draws are single copies again: no format resets the streams'
    // frequencies (each draw binds its own format).
    m_d3dInterface->SetVertexFormat(nullptr, 0, 0);
}

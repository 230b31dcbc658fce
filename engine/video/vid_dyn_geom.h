// The dynamic geometry buffer of the video driver: small per-frame geometry
// (debug shapes, screen quads, flares) written into the buffer manager's
// rings (vid_vbuf_mng.h) and drawn from there.
//
// A user takes a slot with Begin (four at most at once), locks or fills
// vertices and 16-bit indices, draws and ends the slot. Draw's primitive
// kinds: 0 triangle list (count / 3 triangles), 1 triangle fan (count - 2),
// 2 line strip (count - 1), 3 line list (count / 2); a count too small for
// one primitive draws nothing. Offsets are byte offsets into the rings; -1
// means none (no indices: drawn without; no vertices: nothing drawn).
//
// vidDRIVER_DYNGEOM_BUFFER is the base: the slots, the fills over the
// locks and a Draw that only binds the format and stream 0. The Direct3D
// driver's form (d3d9/d3d_dyn_geom.h) is made with its render-state
// interface and deleted when the interface releases its device objects.
// Video-lock thread only.
#pragma once

#include <cstdint>

class vidDRIVER_INTERFACE;
class vidFVF_DESCR;

// Primitive kinds of Draw.
enum : int32_t {
    vidDYNGEOM_TRIANGLE_LIST = 0,
    vidDYNGEOM_TRIANGLE_FAN = 1,
    vidDYNGEOM_LINE_STRIP = 2,
    vidDYNGEOM_LINE_LIST = 3,
};

// The primitives `count` vertices (or indices) make in the kind; 0 for an
// unknown kind or too few.
uint32_t vidDynGeomPrimitiveCount(int32_t kind, int32_t count);

struct vidDYNGEOM_SLOT {
    uint8_t inUse = 0;
    const vidFVF_DESCR* format = nullptr;
};

// FillVertices' record: stride x count bytes from source.
struct vidDYNGEOM_VERTICES {
    vidDYNGEOM_SLOT* slot = nullptr;
    const void* source = nullptr;
    uint32_t stride = 0;
    uint32_t count = 0;
};

// FillIndices' record: count 16-bit indices from source.
struct vidDYNGEOM_INDICES {
    vidDYNGEOM_SLOT* slot = nullptr;
    const uint16_t* source = nullptr;
    uint32_t count = 0;
};

class vidDRIVER_DYNGEOM_BUFFER {
public:
    static constexpr int32_t SLOT_COUNT = 4;

    explicit vidDRIVER_DYNGEOM_BUFFER(vidDRIVER_INTERFACE* driverInterface);
    vidDRIVER_DYNGEOM_BUFFER(const vidDRIVER_DYNGEOM_BUFFER&) = delete;
    vidDRIVER_DYNGEOM_BUFFER& operator=(const vidDRIVER_DYNGEOM_BUFFER&) = delete;
    virtual ~vidDRIVER_DYNGEOM_BUFFER() = default;

    // The first free slot, marked in use with the format; null when all
    // four are in use.
    virtual vidDYNGEOM_SLOT* Begin(const vidFVF_DESCR* format);
    // Reserves stride x count bytes of vertices: their byte offset and
    // their memory. True when memory came back (false for a null slot).
    virtual bool LockVertices(vidDYNGEOM_SLOT* slot, uint32_t stride, uint32_t count, int32_t* outOffset,
                              void** outPointer) = 0;
    // Unlocks and gives back the last `unusedBytes` of the lock (a caller
    // that reserved more than it wrote; nothing may be locked since).
    virtual void UnlockVertices(vidDYNGEOM_SLOT* slot, uint32_t unusedBytes)
    {
        (void)slot;
        (void)unusedBytes;
    }
    // Lock, copy, unlock; the lock's answer. The byte offset, -1 on failure.
    // A lock refused because the ring restarts (vid_vbuf_mng.h: the request
    // met its end) is asked once more, at the ring's start, so no caller
    // loses its draw there; what the caller put earlier in the same ring is
    // then discarded by the device.
    virtual bool FillVertices(const vidDYNGEOM_VERTICES& record, int32_t* outOffset);
    // Reserves count 16-bit indices.
    virtual bool LockIndices(vidDYNGEOM_SLOT* slot, uint32_t count, int32_t* outOffset, uint16_t** outPointer) = 0;
    // As UnlockVertices: the last `unusedCount` indices given back.
    virtual void UnlockIndices(vidDYNGEOM_SLOT* slot, uint32_t unusedCount)
    {
        (void)slot;
        (void)unusedCount;
    }
    // As FillVertices, in the index ring.
    virtual bool FillIndices(const vidDYNGEOM_INDICES& record, int32_t* outOffset);
    // Base: binds the format (when given) and stream 0 at the vertex offset.
    virtual void Draw(const vidFVF_DESCR* format, int32_t primitiveKind, int32_t vertexOffset, int32_t vertexCount,
                      int32_t indexOffset, int32_t indexCount);
    // Draws `instanceCount` copies of the geometry, the format's instance
    // elements read once a copy from stream 15 at the byte offset
    // instanceOffset of the vertex ring. Base: binds the format, stream 0
    // and stream 15.
    virtual void DrawInstanced(const vidFVF_DESCR* format, int32_t primitiveKind, int32_t vertexOffset,
                               int32_t vertexCount, int32_t indexOffset, int32_t indexCount, int32_t instanceOffset,
                               int32_t instanceCount);
    // Frees the slot (null is ignored).
    virtual void End(vidDYNGEOM_SLOT* slot);
    // Reserved; does nothing.
    virtual void Reserved() {}

    int32_t GetSlotsInUse() const;
    vidDRIVER_INTERFACE* GetInterface() const { return m_interface; }

protected:
    int32_t m_slotCount = SLOT_COUNT;
    vidDYNGEOM_SLOT m_slots[SLOT_COUNT];
    vidDRIVER_INTERFACE* m_interface;
};

// One draw through the buffer: a slot begun with the format (null keeps
// the bound one), the vertices (stride bytes each) and, when indexCount is
// above 0, the indices filled, drawn and the slot ended. False, with
// nothing drawn, when no slot is free, there is nothing to draw or a fill
// fails.
bool vidDynGeomDraw(vidDRIVER_DYNGEOM_BUFFER& buffer, const vidFVF_DESCR* format, int32_t primitiveKind,
                    const void* vertices, uint32_t stride, int32_t vertexCount, const uint16_t* indices,
                    int32_t indexCount);

// One instanced draw through the buffer: the vertices and indices as
// vidDynGeomDraw takes them, then instanceCount records of instanceStride
// bytes filled after them and drawn as the format's instance stream (when
// the records restart the vertex ring, the vertices are filled again after
// them). False,
// nothing drawn, for no instances, no indices, no free slot or a failed
// fill.
bool vidDynGeomDrawInstanced(vidDRIVER_DYNGEOM_BUFFER& buffer, const vidFVF_DESCR* format, int32_t primitiveKind,
                             const void* vertices, uint32_t stride, int32_t vertexCount, const uint16_t* indices,
                             int32_t indexCount, const void* instances, uint32_t instanceStride, int32_t instanceCount);

// The running driver's dynamic geometry buffer (its interface's) while the
// device is open; null otherwise.
vidDRIVER_DYNGEOM_BUFFER* vidGetDynGeom();

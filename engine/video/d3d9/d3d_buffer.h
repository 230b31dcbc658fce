// d3dBUFFER: a vertex or index buffer of the Direct3D device.
//
// One object wraps one device vertex buffer or one device index buffer
// (never both) with the bookkeeping of a defragmenting buffer (whose base is
// 0: chunk positions are offsets) and its vidBUFFER part for the managers.
// d3dCreateBuffer applies the creation rules (usage, pool, minimum size per
// kind, the managed-pool retry); d3dReleaseBuffer releases the device buffer
// and the object. Chunks still attached are detached, not freed.
#pragma once

#include <cstdint>

#include "engine/video/vid_defrag_chunk.h"

class d3d9DEVICE;
class d3d9INDEX_BUFFER;
class d3d9VERTEX_BUFFER;

class d3dBUFFER : public vidDEFRAG_BUF, public vidBUFFER {
public:
    d3dBUFFER() = default;
    // Releases the device buffer it still holds.
    ~d3dBUFFER() override;

    bool IsIndexBuffer() const { return HasKind(vidBUF_INDEX); }
    // The buffer's full size as a defragmenting buffer (base 0).
    void SetRange(uint32_t bytes) { apDEFRAG_BUF::SetRange(0, bytes); }

    // Locks `size` bytes at `offset` of the device buffer, its device found
    // ready by the caller: the bytes, or null (no device buffer, lock
    // refused). A successful lock of an index buffer counts in lockCount.
    // UnlockBytes ends it.
    void* LockBytes(uint32_t offset, uint32_t size);
    void UnlockBytes();

    d3d9DEVICE* device = nullptr;                // the device that made it
    d3d9INDEX_BUFFER* indexBuffer = nullptr;     // kind 2
    d3d9VERTEX_BUFFER* vertexBuffer = nullptr;   // kind 1
    uint32_t lockCount = 0;                      // successful index-chunk locks
};

// Whether the device is there and ready for locks (not lost, not awaiting a
// reset).
bool d3dDeviceReady(d3d9DEVICE* device);

// The minimum size of a buffer of kind 1 or 2 with those creation flags
// (0 for another kind).
uint32_t d3dMinBufferSize(int32_t kind, uint8_t flags);

// Makes a buffer of kind 1 (vertex) or 2 (index) of at least the kind's
// minimum size: usage WRITEONLY, with DYNAMIC for a dynamic buffer; pool
// MANAGED for vidBUF_MANAGED or for a static buffer when `managedStatic`
// (several GPUs), else DEFAULT, retried once in MANAGED when that fails.
// Null for kinds 3 and 4 (they have no device buffer), without a device, or
// when both creations fail.
d3dBUFFER* d3dCreateBuffer(d3d9DEVICE* device, int32_t kind, uint8_t flags, uint32_t size, bool managedStatic);
// Releases the device buffer (the index buffer when the kind mask has bit
// 2, else the vertex buffer) and deletes the object. Null is ignored.
void d3dReleaseBuffer(d3dBUFFER* buffer);

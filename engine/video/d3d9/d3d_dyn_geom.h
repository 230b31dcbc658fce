// The Direct3D 9 dynamic geometry buffer (vid_dyn_geom.h): vertices go to
// the buffer manager's kind-1 ring, indices to its kind-2 ring
// (vid_vbuf_mng.h), and Draw draws them on the device through the
// render-state interface that owns the buffer.
//
// The manager is the one given at construction, else the running one
// (vidGetVbufManager). Begin fetches the vertex ring of the frame. Without
// a manager, a ready ring or a device the locks fail and nothing is drawn.
#pragma once

#include <cstdint>

#include "engine/video/vid_dyn_geom.h"

class d3dDRIVER_INTERFACE;
class vidBUFFER;
class vidVBUF_MNG;

class d3dDRIVER_DYNGEOM_BUFFER : public vidDRIVER_DYNGEOM_BUFFER {
public:
    d3dDRIVER_DYNGEOM_BUFFER(d3dDRIVER_INTERFACE* driverInterface, vidVBUF_MNG* manager = nullptr);

    vidDYNGEOM_SLOT* Begin(const vidFVF_DESCR* format) override;
    bool LockVertices(vidDYNGEOM_SLOT* slot, uint32_t stride, uint32_t count, int32_t* outOffset,
                      void** outPointer) override;
    void UnlockVertices(vidDYNGEOM_SLOT* slot, uint32_t unusedBytes) override;
    bool LockIndices(vidDYNGEOM_SLOT* slot, uint32_t count, int32_t* outOffset, uint16_t** outPointer) override;
    void UnlockIndices(vidDYNGEOM_SLOT* slot, uint32_t unusedCount) override;
    void Draw(const vidFVF_DESCR* format, int32_t primitiveKind, int32_t vertexOffset, int32_t vertexCount,
              int32_t indexOffset, int32_t indexCount) override;
    // The format with instanceCount copies, the records in stream 15 of the
    // vertex ring; indexed only.
    void DrawInstanced(const vidFVF_DESCR* format, int32_t primitiveKind, int32_t vertexOffset, int32_t vertexCount,
                       int32_t indexOffset, int32_t indexCount, int32_t instanceOffset, int32_t instanceCount) override;

private:
    vidVBUF_MNG* Manager() const;

    d3dDRIVER_INTERFACE* m_d3dInterface;
    vidVBUF_MNG* m_manager;
    vidBUFFER* m_vertexBuffer = nullptr;   // the frame's vertex ring
};

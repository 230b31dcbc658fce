// Video buffers and the chunks carved from them.
//
// Vertex and index data of the scene live in a few large device buffers.
// The buffer manager (vid_vbuf_mng.h) holds each through its vidBUFFER part
// (creation flags, kind mask, allocation cursor, size, list index); the
// Direct3D buffer (d3dBUFFER, d3d9/d3d_buffer.h) adds the device buffer.
// A chunk is one byte range of one buffer, owned by one geometry stream of
// one object: vidDEFRAG_CHUNK_VTX in a vertex buffer, vidDEFRAG_CHUNK_IDX
// in an index buffer. Its position is absolute (the buffer's base, 0 for
// device buffers, plus the offset inside it). Lock maps the chunk's bytes
// (null while the device is lost), Unlock ends the map.
//
// Buffer kinds: 1 vertex, 2 index; 3 and 4 are the vertex and index kinds
// of changing geometry, which the rings serve from the kind-1 and kind-2
// buffers. Only kinds 1 and 2 have device buffers of their own.
//
// Threads: buffers are made and chunks locked under the video lock.
#pragma once

#include <cstdint>

#include "engine/os/ap_defrag_buf.h"

// Buffer kinds.
enum : int32_t {
    vidBUF_VERTEX = 1,
    vidBUF_INDEX = 2,
    vidBUF_DYN_VERTEX = 3,   // changing geometry, served by the vertex buffers
    vidBUF_DYN_INDEX = 4,    // changing geometry, served by the index buffers
    vidBUF_KIND_SLOTS = 6,
};

// Buffer creation flags.
enum : uint8_t {
    vidBUF_DYNAMIC = 0x1,   // a ring buffer, rewritten every frame
    vidBUF_MANAGED = 0x2,   // a small static buffer in the managed pool
};

// What the buffer manager knows of a buffer.
class vidBUFFER {
public:
    vidBUFFER() = default;
    vidBUFFER(const vidBUFFER&) = delete;
    vidBUFFER& operator=(const vidBUFFER&) = delete;
    virtual ~vidBUFFER() = default;

    bool IsDynamic() const { return (flags & vidBUF_DYNAMIC) != 0; }
    // Whether the buffer serves kind k (bit k of the kind mask).
    bool HasKind(int32_t kind) const { return kind >= 0 && kind < 8 && (kindMask >> kind) & 1u; }

    uint8_t flags = 0;      // vidBUF_DYNAMIC, vidBUF_MANAGED
    uint8_t kindMask = 0;   // 1 << kind: 2 vertex, 4 index
    uint32_t used = 0;      // the allocation cursor in bytes (a ring: size + 1 forces a discard)
    uint32_t size = 0;      // bytes
    int32_t index = -1;     // in the manager's list
    // A ring whose request failed for want of room: the next lock, at 0,
    // discards (the device may still read the old contents).
    bool discardNext = false;
};

// The defragmenting buffer of the video layer; no behaviour of its own.
class vidDEFRAG_BUF : public apDEFRAG_BUF {};

class vidDEFRAG_CHUNK : public apDEFRAG_CHUNK {
public:
    // A pointer to the chunk's bytes while locked; null when they cannot be
    // had (no buffer, device lost, lock refused).
    virtual void* Lock() = 0;
    virtual void Unlock() = 0;
    // The data pointer: the chunk locked.
    void* GetData() { return Lock(); }
};

// A chunk of a vertex buffer (final: its lock reads its own position
// without a virtual call).
class vidDEFRAG_CHUNK_VTX final : public vidDEFRAG_CHUNK {
public:
    void* Lock() override;
    void Unlock() override;
};

// A chunk of an index buffer; a successful lock counts on the buffer (the
// frame maintenance renews index buffers locked more than once).
class vidDEFRAG_CHUNK_IDX final : public vidDEFRAG_CHUNK {
public:
    void* Lock() override;
    void Unlock() override;
};

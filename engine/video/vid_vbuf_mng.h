// The vertex and index buffer managers.
//
// One manager owns every vertex and index buffer of the renderer. Two kinds
// of storage: the rings (one dynamic vertex buffer and one dynamic index
// buffer, written every frame by immediate drawing, particles and other
// per-frame geometry, with no-overwrite locks, discarding only when a ring
// is full or was reset) and static buffers from which chunks are carved for
// the streams of scene objects (bump allocation with a best-fit choice of
// buffer; chunk space comes back only when the whole manager is rebuilt).
//
// vidMEM_MNG is the memory interface (rings, buffer factory, the list of
// buffers and the current ring per kind slot); vidVBUF_MNG adds the chunk
// allocation, the tracked chunks and the registered objects; the Direct3D
// manager (d3d9/d3d_vbuf_mng.h) implements them over the device.
//
// Kind mapping of the rings: kind 3 uses the kind-1 ring, kind 4 the kind-2
// ring. Static chunks of kinds 3 and 4 come from the kind-1 and kind-2
// buffers likewise.
//
// The manager also owns the table of interned vertex formats (256
// descriptors of the kind its factory makes); installing a manager as the
// running one (vidSetVbufManager) installs its table (vidSetFormatTable).
// ReleaseAll releases the formats' declarations with the buffers: they are
// device objects and come back on demand.
//
// Life: created empty by the video driver; Init once the device exists
// (makes the rings, sets the ready flag); rings written during the frame,
// ResetRings between frames; ReleaseAll when the device's resources go;
// RebuildAll when video memory is rebuilt. Ring operations while the ready
// flag is clear fail (-1, null).
//
// Threads: buffer creation, chunk allocation and rebuilding run under the
// video lock; ring writers run where the video lock is held.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/ds/ds_arena.h"
#include "engine/video/vid_defrag_chunk.h"
#include "engine/video/vid_fvf_descr.h"

class m3dOBJECT;
class objSCENE;

// The bytes a chunk object of any kind a manager makes takes.
inline constexpr size_t vidCHUNK_OBJECT_BYTES = 32;
// The chunks one upload asks at most: an object's faces and five streams.
inline constexpr int32_t vidMAX_UPLOAD_CHUNKS = 6;
// The most chunks a manager tracks at once (its count stays in range).
inline constexpr int32_t vidMAX_TRACKED_CHUNKS = INT32_MAX - vidMAX_UPLOAD_CHUNKS;

// One chunk an upload asks for: AllocChunk's kind, creation flags and size,
// and the bytes the chunk is filled with (`size` of them; null: none).
struct vidCHUNK_REQUEST {
    int32_t kind = 0;
    uint8_t flags = 0;
    uint32_t size = 0;
    const void* data = nullptr;
};

class vidMEM_MNG {
public:
    vidMEM_MNG() = default;
    vidMEM_MNG(const vidMEM_MNG&) = delete;
    vidMEM_MNG& operator=(const vidMEM_MNG&) = delete;
    virtual ~vidMEM_MNG() = default;

    // Releases every listed buffer and empties the ring slots.
    virtual void ReleaseAll() {}
    // Copies `size` bytes into the ring of `kind` at the next multiple of
    // `alignment` (0: 16). The offset written at, or -1 (nothing written).
    virtual int32_t WriteRing(int32_t kind, const void* data, uint32_t size, uint32_t alignment) = 0;
    // Reserves `size` bytes of the ring of `kind` at the next multiple of
    // `alignment` (0: 16) and, for kinds 1 and 2, locks them: *out receives
    // the bytes (null for other kinds and on failure), *lockFlags (when
    // given) the lock flags used (D3DLOCK_NOOVERWRITE or D3DLOCK_DISCARD).
    // The offset, or -1: device lost, ring not ready, lock refused, or the
    // request does not fit behind the cursor (the ring then restarts and
    // the next request discards) or is larger than the ring.
    virtual int32_t LockRing(void** out, int32_t kind, uint32_t size, uint32_t alignment,
                             uint32_t* lockFlags = nullptr) = 0;
    // Unlocks the ring of `kind` and gives back `unused` bytes of the last
    // request.
    virtual void UnlockRing(int32_t kind, uint32_t unused) = 0;
    virtual uint32_t Alignment(int32_t kind) const;
    // A new buffer of at least `size` bytes; null when it cannot be made.
    virtual vidBUFFER* CreateBuffer(int32_t kind, uint8_t flags, uint32_t size) = 0;
    virtual void ReleaseBuffer(vidBUFFER* buffer) = 0;

    int32_t GetBufferCount() const { return int32_t(m_buffers.size()); }
    vidBUFFER* GetBuffer(int32_t index) const { return m_buffers[size_t(index)]; }
    // The ring of a kind slot 0-5 (no kind mapping); null when none.
    vidBUFFER* GetRing(int32_t kind) const { return kind >= 0 && kind < vidBUF_KIND_SLOTS ? m_rings[kind] : nullptr; }

protected:
    // CreateBuffer, then lists the buffer; a dynamic one becomes the ring of
    // every empty kind slot its kind mask names. Null when not made.
    vidBUFFER* AddBuffer(int32_t kind, uint8_t flags, uint32_t size);
    // The kind whose ring serves `kind` (3 -> 1, 4 -> 2).
    static int32_t RingKind(int32_t kind)
    {
        return kind == vidBUF_DYN_VERTEX ? vidBUF_VERTEX : kind == vidBUF_DYN_INDEX ? vidBUF_INDEX : kind;
    }

    std::vector<vidBUFFER*> m_buffers;
    vidBUFFER* m_rings[vidBUF_KIND_SLOTS] = {};
};

class vidVBUF_MNG : public vidMEM_MNG {
public:
    // makeFormat: the factory of the format table's descriptors (null: plain
    // vidFVF_DESCR, without device declarations).
    explicit vidVBUF_MNG(vidFVF_TABLE::FACTORY makeFormat = nullptr) : m_formats(makeFormat) {}

    // The vertex-format interning of the manager's table.
    vidFVF_DESCR* GetFormat(uint64_t format) { return m_formats.GetFormat(format); }
    vidFVF_DESCR* GetFormat(uint64_t format, uint64_t own, uint64_t shared, uint64_t instance)
    {
        return m_formats.GetFormat(format, own, shared, instance);
    }
    vidFVF_TABLE& GetFormatTable() { return m_formats; }

    // Marks the kind-1 ring full when fewer than count x 48 bytes are left,
    // so that the next lock discards.
    virtual void EnsureRingRoom(uint32_t) {}
    // Releases every object's buffers and the device buffers and makes the
    // rings anew; the tracked chunks are destroyed.
    virtual void RebuildAll(objSCENE* scene, int32_t flag);
    // Makes the rings and sets the ready flag. False when a ring cannot be
    // made.
    virtual bool Init() = 0;
    // Every ring's next lock discards.
    virtual void ResetRings() = 0;
    // The ring of a kind slot (no mapping); null when none or not ready.
    virtual vidBUFFER* GetRingBuffer(int32_t kind) const = 0;
    // The chunks of one upload (an object's faces and streams): AllocChunks
    // of the requests, the chunk objects in the manager's own chunk storage
    // (blocks shared by many uploads); they join the tracked set (destroyed
    // by RebuildAll; not for the caller to delete). out[i] is null where no
    // chunk could be had, or where the request's bytes could not be
    // written (device lost, lock refused: the chunk is made and tracked,
    // its space spent until the rebuild). At most vidMAX_UPLOAD_CHUNKS
    // requests. The whole upload is refused (every out[i] null, nothing
    // made or tracked) when its chunks would pass the tracked-chunk limit
    // or their storage cannot be had. Returns the chunks made.
    int32_t AllocTrackedChunks(const vidCHUNK_REQUEST* requests, int32_t count, vidDEFRAG_CHUNK** out);
    // One tracked chunk (AllocTrackedChunks of one request); null when none
    // could be had.
    vidDEFRAG_CHUNK* AllocTrackedChunk(int32_t kind, uint8_t flags, uint32_t size, m3dOBJECT* object);
    // A chunk of `size` bytes in a static buffer of those creation flags:
    // best fit, else a new buffer. Null when none can be made. Without a
    // place the chunk object is the caller's to delete; with one it is made
    // there (vidCHUNK_OBJECT_BYTES, aligned for a pointer) and is ended by
    // its destructor alone.
    virtual vidDEFRAG_CHUNK* AllocChunk(int32_t kind, uint8_t flags, uint32_t size, void* place = nullptr) = 0;
    // AllocChunk of each of `count` requests in order, the chunk objects
    // made at `places` one after another (vidCHUNK_OBJECT_BYTES apart; a
    // request refused takes no place), each request's bytes copied into its
    // chunk (locked and unlocked as Lock and Unlock do, the device's state
    // looked at once for the upload): out[i] is the chunk, or null where
    // none was made or its bytes could not be written. Returns how many
    // were made, written or not (one call places an upload's chunks).
    virtual int32_t AllocChunks(const vidCHUNK_REQUEST* requests, int32_t count, void* places,
                                vidDEFRAG_CHUNK** out) = 0;
    virtual void FreeChunk(vidDEFRAG_CHUNK*) {}
    // The driver's frame maintenance (base: nothing).
    virtual void FrameMaintenance() {}

    bool IsReady() const { return m_ready; }
    // Objects whose buffers RebuildAll releases besides the scene's.
    void RegisterObject(m3dOBJECT* object);
    void UnregisterObject(m3dOBJECT* object);
    const std::vector<m3dOBJECT*>& GetRegisteredObjects() const { return m_registered; }
    int32_t GetTrackedChunkCount() const { return m_trackedCount; }
    // The most chunks tracked at once (default vidMAX_TRACKED_CHUNKS, and
    // never more): a bound on the chunk objects' memory between rebuilds.
    // A limit below the count tracked now refuses every upload until the
    // rebuild.
    void SetTrackedChunkLimit(int32_t limit) { m_trackedLimit = std::clamp(limit, 0, vidMAX_TRACKED_CHUNKS); }
    int32_t GetTrackedChunkLimit() const { return m_trackedLimit; }
    bool IsTracked(const vidDEFRAG_CHUNK* chunk) const;
    // Destroys every tracked chunk.
    void DestroyTrackedChunks();

protected:
    vidFVF_TABLE m_formats;
    bool m_ready = false;
    std::vector<m3dOBJECT*> m_registered;

private:
    // Chunk objects a tracked block holds: the uploads of many objects, so
    // an upload only moves a count.
    static constexpr uint32_t BLOCK_CHUNKS = 64;
    static constexpr uint32_t BLOCK_BYTES = BLOCK_CHUNKS * uint32_t(vidCHUNK_OBJECT_BYTES);
    // Tracked chunk objects side by side: `count` of them from `block` (of
    // BLOCK_BYTES), in the order made (uploads append; the lookup, for
    // tests, scans).
    struct TRACKED_BLOCK {
        void* block = nullptr;
        uint32_t count = 0;
        vidDEFRAG_CHUNK* Chunk(uint32_t i) const
        {
            return reinterpret_cast<vidDEFRAG_CHUNK*>(static_cast<char*>(block) + size_t(i) * vidCHUNK_OBJECT_BYTES);
        }
    };
    std::vector<TRACKED_BLOCK> m_tracked;
    int32_t m_trackedCount = 0;
    int32_t m_trackedLimit = vidMAX_TRACKED_CHUNKS;
    // The tracked chunk objects' storage: blocks of one arena. Each block
    // goes back as its chunks are destroyed; the arena starts a fresh chunk
    // afterwards.
    dsARENA m_chunkStore;
};

// RebuildAll's walk over the object trees: the registered objects, every
// scene instance's and template's object and the scene root, each released
// by the render driver with its prepared bits cleared. The object library
// installs it (the video layer does not know scenes); without it RebuildAll
// only rebuilds the buffers.
using vidRELEASE_SCENE_TREES = void (*)(objSCENE* scene, m3dOBJECT* const* registered, size_t count);
void vidSetReleaseSceneTrees(vidRELEASE_SCENE_TREES hook);
vidRELEASE_SCENE_TREES vidGetReleaseSceneTrees();

// The running vertex-buffer manager (made by the driver's factory); null
// when none. Setting one installs its format table as the running one;
// setting none leaves no format table.
vidVBUF_MNG* vidGetVbufManager();
void vidSetVbufManager(vidVBUF_MNG* manager);

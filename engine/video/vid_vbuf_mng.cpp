/*
 * Keeps the list of buffers and the ring slots, and stores the chunk objects of uploads in
 * fixed-size blocks that are destroyed together. AllocTrackedChunks picks the block and leaves the
 * carving of buffer space to the derived manager's AllocChunks. RebuildAll first lets the
 * installed hook release the scene's objects, then ends every tracked chunk. The running manager
 * and the hook are plain globals set through the functions at the end.
 */
#include "engine/video/vid_vbuf_mng.h"

#include <algorithm>

namespace {

vidRELEASE_SCENE_TREES gReleaseSceneTrees = nullptr;
vidVBUF_MNG* gVbufManager = nullptr;

}   // namespace

// --- vidMEM_MNG -------------------------------------------------------------------

uint32_t vidMEM_MNG::Alignment(int32_t) const { return 1; }

vidBUFFER* vidMEM_MNG::AddBuffer(int32_t kind, uint8_t flags, uint32_t size)
{
    vidBUFFER* buffer = CreateBuffer(kind, flags, size);
    if (!buffer)
        return nullptr;
    // The index is the position the buffer takes in m_buffers, so it has to be read before the
    // push.
    buffer->index = int32_t(m_buffers.size());
    m_buffers.push_back(buffer);
    if (buffer->IsDynamic()) {
        // The first dynamic buffer of a kind keeps the slot; later ones are listed but do not
        // replace it.
        for (int32_t slot = 0; slot < vidBUF_KIND_SLOTS; ++slot) {
            if (!m_rings[slot] && buffer->HasKind(slot))
                m_rings[slot] = buffer;
        }
    }
    return buffer;
}

// --- vidVBUF_MNG ------------------------------------------------------------------

void vidVBUF_MNG::RebuildAll(objSCENE* scene, int32_t)
{
    // The hook runs while the tracked chunks still exist; after the next call, pointers to them
    // dangle.
    if (gReleaseSceneTrees)
        gReleaseSceneTrees(scene, m_registered.data(), m_registered.size());
    DestroyTrackedChunks();
}

int32_t vidVBUF_MNG::AllocTrackedChunks(const vidCHUNK_REQUEST* requests, int32_t count, vidDEFRAG_CHUNK** out)
{
    auto refuse = [&]() {
        for (int32_t i = 0; i < count; ++i)
            out[i] = nullptr;
        return 0;
    };
    // Comparing with the room left avoids overflowing a sum. With a limit of 10 and 8 tracked, 2
    // more pass and 3 are refused; a limit below the tracked count makes the difference negative,
    // which refuses every upload.
    if (count <= 0 || count > vidMAX_UPLOAD_CHUNKS || count > m_trackedLimit - m_trackedCount)
        return refuse();
    // The upload's chunks follow the last ones made, in a fresh block when
    // they may not all fit behind them (a block left empty by a refused
    // upload serves the next).
    if (m_tracked.empty() || m_tracked.back().count + uint32_t(count) > BLOCK_CHUNKS) {
        // A block holding 60 chunks still takes 4 but not 6 (66 > 64); its last 4 places then stay
        // unused until the blocks are destroyed.
        TRACKED_BLOCK fresh;
        fresh.block = m_chunkStore.Alloc(BLOCK_BYTES);
        if (!fresh.block)
            return refuse();
        m_tracked.push_back(fresh);
    }
    // Taken only after the push above, which may move the vector's elements.
    TRACKED_BLOCK& tracked = m_tracked.back();
    const int32_t made = AllocChunks(requests, count, tracked.Chunk(tracked.count), out);
    // Advances by the chunks made, not those requested, so the counted places hold live objects
    // without gaps, as DestroyTrackedChunks needs.
    tracked.count += uint32_t(made);
    m_trackedCount += made;
    return made;
}

vidDEFRAG_CHUNK* vidVBUF_MNG::AllocTrackedChunk(int32_t kind, uint8_t flags, uint32_t size, m3dOBJECT*)
{
    vidCHUNK_REQUEST request;
    request.kind = kind;
    request.flags = flags;
    request.size = size;
    vidDEFRAG_CHUNK* chunk = nullptr;
    AllocTrackedChunks(&request, 1, &chunk);
    return chunk;
}

void vidVBUF_MNG::RegisterObject(m3dOBJECT* object)
{
    if (object && std::find(m_registered.begin(), m_registered.end(), object) == m_registered.end())
        m_registered.push_back(object);
}

void vidVBUF_MNG::UnregisterObject(m3dOBJECT* object)
{
    m_registered.erase(std::remove(m_registered.begin(), m_registered.end(), object), m_registered.end());
}

bool vidVBUF_MNG::IsTracked(const vidDEFRAG_CHUNK* chunk) const
{
    for (const TRACKED_BLOCK& tracked : m_tracked)
        for (uint32_t i = 0; i < tracked.count; ++i)
            if (tracked.Chunk(i) == chunk)
                return true;
    return false;
}

void vidVBUF_MNG::DestroyTrackedChunks()
{
    std::vector<TRACKED_BLOCK> blocks;
    // The list is emptied before any destructor runs, so the manager already shows no tracked
    // chunks meanwhile.
    blocks.swap(m_tracked);
    m_trackedCount = 0;
    {
        // The batch's scope ends before the arena is closed below.
        dsARENA_FREE_BATCH batch;
        for (const TRACKED_BLOCK& tracked : blocks) {
            // The chunks were constructed in place inside the block, so each gets an explicit
            // destructor call before the block's memory is freed as a whole.
            for (uint32_t i = 0; i < tracked.count; ++i)
                tracked.Chunk(i)->~vidDEFRAG_CHUNK();
            dsArenaFree(tracked.block, BLOCK_BYTES);
        }
    }
    // The arena's chunk goes back once its blocks are all freed.
    m_chunkStore.Close();
    // The list's room serves the next uploads (a rebuild uploads as many
    // chunks again).
    blocks.clear();
    // clear() keeps the vector's capacity, and the swap hands it back, unless m_tracked has gained
    // blocks in the meantime.
    if (m_tracked.empty())
        m_tracked.swap(blocks);
}

// --- hooks ------------------------------------------------------------------------

void vidSetReleaseSceneTrees(vidRELEASE_SCENE_TREES hook) { gReleaseSceneTrees = hook; }
vidRELEASE_SCENE_TREES vidGetReleaseSceneTrees() { return gReleaseSceneTrees; }
vidVBUF_MNG* vidGetVbufManager() { return gVbufManager; }
void vidSetVbufManager(vidVBUF_MNG* manager)
{
    gVbufManager = manager;
    // The table is a member of the manager, so a manager must be replaced or unset here before it
    // is destroyed.
    vidSetFormatTable(manager ? &manager->GetFormatTable() : nullptr);
}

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
    buffer->index = int32_t(m_buffers.size());
    m_buffers.push_back(buffer);
    if (buffer->IsDynamic()) {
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
    if (gReleaseSceneTrees)
        gReleaseSceneTrees(scene, m_registered.data(), m_registered.size());
    DestroyTrackedChunks();
}

vidDEFRAG_CHUNK* vidVBUF_MNG::AllocTrackedChunk(int32_t kind, uint8_t flags, uint32_t size, m3dOBJECT*)
{
    void* place = m_chunkStore.Alloc(vidCHUNK_OBJECT_BYTES);
    vidDEFRAG_CHUNK* chunk = AllocChunk(kind, flags, size, place);
    if (!chunk) {
        dsArenaFree(place, vidCHUNK_OBJECT_BYTES);
        return nullptr;
    }
    m_tracked.push_back(chunk);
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
    return std::find(m_tracked.begin(), m_tracked.end(), chunk) != m_tracked.end();
}

void vidVBUF_MNG::DestroyTrackedChunks()
{
    std::vector<vidDEFRAG_CHUNK*> chunks;
    chunks.swap(m_tracked);
    {
        dsARENA_FREE_BATCH batch;
        for (vidDEFRAG_CHUNK* chunk : chunks) {
            chunk->~vidDEFRAG_CHUNK();
            dsArenaFree(chunk, vidCHUNK_OBJECT_BYTES);
        }
    }
    // The arena's chunk goes back once its blocks are all freed.
    m_chunkStore.Close();
    // The list's room serves the next uploads (a rebuild uploads as many
    // chunks again).
    chunks.clear();
    if (m_tracked.empty())
        m_tracked.swap(chunks);
}

// --- hooks ------------------------------------------------------------------------

void vidSetReleaseSceneTrees(vidRELEASE_SCENE_TREES hook) { gReleaseSceneTrees = hook; }
vidRELEASE_SCENE_TREES vidGetReleaseSceneTrees() { return gReleaseSceneTrees; }
vidVBUF_MNG* vidGetVbufManager() { return gVbufManager; }
void vidSetVbufManager(vidVBUF_MNG* manager)
{
    gVbufManager = manager;
    vidSetFormatTable(manager ? &manager->GetFormatTable() : nullptr);
}

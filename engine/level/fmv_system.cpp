/*
 * Owns the single movie system: the list of open buffers, the pool of plane triples and the
 * references that keep their textures alive. OpenBuffer shares or creates a buffer and
 * ReleaseBuffer gives up a use, but a buffer without users is deleted only at the next open or
 * advance. The per-frame calls pass time, decoding and upload on to the buffers under one lock,
 * which must be recursive because the buffers take it again.
 */
#include "engine/level/fmv_system.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "engine/ds/ds_string.h"
#include "engine/fio/fnm_name.h"
#include "engine/video/txm_manager.h"

namespace fmv {

namespace {
SYSTEM_IMPL* gSystem = nullptr;
// The running number of the plane textures' names.
std::atomic<int32_t> gTextureNumber{0};

struct POOL_SIZE {
    int32_t width, height, triples;
};
// With these triples alone, a movie larger than 1280 x 720 finds no planes, since buffers ask the
// pool without allowing new textures.
constexpr POOL_SIZE kPoolSizes[] = {{1280, 720, 1}, {400, 304, 2}};

txmTEXTURE* ManagerTexture(const char* name, int32_t width, int32_t height)
{
    txmMANAGER* manager = txmGetManager();
    txmTEXTURE* texture = manager ? manager->GetTexture(name, txmFLAG_GENERATED, false) : nullptr;
    if (!texture || !texture->Create(width, height, 1, PLANE_FORMAT, 1, 1))
        return nullptr;
    return texture;
}
}   // namespace

SYSTEM_IMPL::SYSTEM_IMPL(const char* movieFolder, TEXTURE_MAKER maker)
    : m_movieFolder(movieFolder ? movieFolder : ""), m_maker(maker ? maker : &ManagerTexture)
{
}

SYSTEM_IMPL* SYSTEM_IMPL::Create(const char* movieFolder, TEXTURE_MAKER maker)
{
    // A later call returns the existing system and ignores its arguments.
    if (gSystem)
        return gSystem;
    gSystem = new (std::nothrow) SYSTEM_IMPL(movieFolder, maker);
    if (!gSystem)
        return nullptr;
    for (const POOL_SIZE& size : kPoolSizes)
        for (int32_t i = 0; i < size.triples; ++i)
            gSystem->ReturnPlanes(gSystem->AcquirePlanes(size.width, size.height, true));
    return gSystem;
}

SYSTEM_IMPL* SYSTEM_IMPL::Get() { return gSystem; }

SYSTEM_IMPL::~SYSTEM_IMPL()
{
    {
        dsLOCK_GUARD guard(&m_lock);
        // Buffers go first because Close still pushes planes into the pool. The texture references
        // are dropped last, when no buffer or pool entry points at the textures any more. Use
        // counts are not consulted, so users' buffer pointers end here.
        for (BUFFER* buffer : m_buffers) {
            buffer->Close(this);
            delete buffer;
        }
        m_buffers.Clear();
        m_pool.Clear();
        m_made.Clear();
    }
    if (gSystem == this)
        gSystem = nullptr;
}

dsSTRING SYSTEM_IMPL::GetMovieFileName(const char* name) const
{
    // Folder "movies" and name "intro" give "movies\intro.bik"; if that cannot be normalised, it
    // is returned as built.
    const dsSTRING path = dsStrFormat("%s\\%s.bik", m_movieFolder.CStr(), name ? name : "");
    char normalised[fioMAX_PATH];
    if (!fioNormalizePath(normalised, path.CStr()))
        return path;
    return dsSTRING(normalised);
}

// Expects the caller to hold the lock. The index stays put after an erase, because the slot then
// holds an entry not yet looked at.
void SYSTEM_IMPL::RemoveDead()
{
    for (int32_t i = 0; i < m_buffers.Count();) {
        BUFFER* buffer = m_buffers[i];
        if (buffer->useCount < 1) {
            buffer->Close(this);
            delete buffer;
            m_buffers.Erase(i);
        } else {
            ++i;
        }
    }
}

BUFFER* SYSTEM_IMPL::OpenBuffer(const OPEN_PARAMS& params)
{
    dsLOCK_GUARD guard(&m_lock);
    RemoveDead();
    if (!params.unique)
        for (BUFFER* buffer : m_buffers)
            if ((buffer->GetFlags() & FLAG_DECODING) &&
                dsStrCompareNoCase(buffer->GetMovieName().CStr(), params.movieName.CStr()) == 0) {
                ++buffer->useCount;
                return buffer;
            }
    auto* buffer = new (std::nothrow) BUFFER_DECODER;
    if (!buffer)
        return nullptr;
    OPEN_PARAMS full = params;
    full.fileName = GetMovieFileName(params.movieName.CStr());
    if (!buffer->Open(full, this)) {
        delete buffer;
        return nullptr;
    }
    m_buffers.Push(buffer);
    ++buffer->useCount;
    return buffer;
}

void SYSTEM_IMPL::ReleaseBuffer(BUFFER* buffer)
{
    if (!buffer)
        return;
    dsLOCK_GUARD guard(&m_lock);
    // The buffer stays in the list with its planes, so an upload before the next cleanup can still
    // blank them.
    if (--buffer->useCount <= 0)
        buffer->Stop();
}

TRIPLE SYSTEM_IMPL::AcquirePlanes(int32_t width, int32_t height, bool create)
{
    dsLOCK_GUARD guard(&m_lock);
    TRIPLE out;
    if (width < 1 || height < 1)
        return out;
    if (create) {
        // A 400 x 304 request makes planes of 400 x 304, 200 x 152 and 200 x 152. Halving a width
        // of 1 gives 0, hence the minimum of 1 below.
        const int32_t sizes[3][2] = {{width, height}, {width / 2, height / 2}, {width / 2, height / 2}};
        txmTEXTURE* made[3] = {};
        for (int32_t i = 0; i < 3; ++i) {
            char name[48];
            std::snprintf(name, sizeof(name), "__FMV_TEXTURE_%d", int(gTextureNumber.fetch_add(1)));
            made[i] = m_maker(name, sizes[i][0] < 1 ? 1 : sizes[i][0], sizes[i][1] < 1 ? 1 : sizes[i][1]);
            // Triples hold bare pointers, so this reference is what keeps a texture alive,
            // including those of a triple that came out incomplete.
            if (made[i])
                m_made.PushDefault().Assign(made[i]);
        }
        if (!made[0] || !made[1] || !made[2])
            return out;
        return TRIPLE{made[0], made[1], made[2]};
    }
    int32_t best = -1;
    for (int32_t i = 0; i < m_pool.Count(); ++i) {
        // Never null, as ReturnPlanes admits complete triples only.
        const txmTEXTURE* y = m_pool[i].y;
        if (y->GetWidth() < width || y->GetHeight() < height)
            continue;
        // For 320 x 240, the 1280 x 720 triple fits first and is then replaced by a 400 x 304 one;
        // the second of that size is no smaller, so the earlier stays.
        if (best < 0 || y->GetWidth() < m_pool[best].y->GetWidth() || y->GetHeight() < m_pool[best].y->GetHeight())
            best = i;
    }
    if (best < 0)
        return out;
    out = m_pool[best];
    m_pool.Erase(best);
    return out;
}

void SYSTEM_IMPL::ReturnPlanes(const TRIPLE& planes)
{
    if (!planes.IsComplete())
        return;
    dsLOCK_GUARD guard(&m_lock);
    m_pool.Push(planes);
}

void SYSTEM_IMPL::Advance(float seconds)
{
    dsLOCK_GUARD guard(&m_lock);
    RemoveDead();
    for (BUFFER* buffer : m_buffers)
        buffer->Advance(seconds);
}

void SYSTEM_IMPL::SetPaused(bool paused)
{
    dsLOCK_GUARD guard(&m_lock);
    // Pause, pause, resume, resume takes the count through 1, 2, 1, 0, and only the first and last
    // calls reach the buffers. A resume at 0 stays at 0 and changes nothing.
    const int32_t before = m_pauseCount;
    m_pauseCount += paused ? 1 : -1;
    if (m_pauseCount < 0)
        m_pauseCount = 0;
    // The buffers pause with the first pause and resume with the last
    // resume; changes in between leave them as they are.
    const bool first = paused && before == 0;
    const bool last = !paused && before == 1;
    if (first || last)
        for (BUFFER* buffer : m_buffers)
            buffer->SetPaused(paused, 2);
}

void SYSTEM_IMPL::UpdateAll()
{
    dsLOCK_GUARD guard(&m_lock);
    for (BUFFER* buffer : m_buffers)
        buffer->Update();
}

void SYSTEM_IMPL::UploadAll()
{
    // Update holds the same lock, so the decoder cannot overwrite a waiting frame while it is
    // being copied.
    dsLOCK_GUARD guard(&m_lock);
    for (BUFFER* buffer : m_buffers)
        buffer->Upload();
}

}   // namespace fmv

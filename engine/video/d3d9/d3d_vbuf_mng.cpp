#include "engine/video/d3d9/d3d_vbuf_mng.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/os/dbg_debug.h"
#include "engine/video/d3d9/d3d_buffer.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/d3d9/d3d_fvf_descr.h"
#include "platform/d3d9/d3d9_device.h"

namespace {

// Bytes per vertex EnsureRingRoom counts with.
constexpr uint64_t kRoomPerVertex = 48;
// The penalty that makes an empty static buffer the last choice.
constexpr uint64_t kEmptyPenalty = uint64_t(1) << 28;
// Frame maintenance calls between two index buffer renewals.
constexpr uint32_t kRenewInterval = 10;
// The chunk alignments of the vertex and index buffers.
constexpr uint32_t kVertexAlignment = 12;
constexpr uint32_t kIndexAlignment = 2;

// Powers of two round with a mask and the vertex buffers' 12 with a
// constant divisor (a multiply): a chunk's placement rounds twice.
uint64_t RoundUp(uint64_t value, uint32_t alignment)
{
    if ((alignment & (alignment - 1)) == 0)
        return (value + alignment - 1) & ~uint64_t(alignment - 1);
    if (alignment == 12)
        return (value + 11) / 12 * 12;
    return (value + alignment - 1) / alignment * alignment;
}

// A ring cursor rounded up to the alignment (0: 16). Ring writers ask for
// powers of two almost always; those round with a mask, not a division.
uint64_t RingPosition(uint32_t used, uint32_t alignment) { return RoundUp(used, alignment == 0 ? 16 : alignment); }

d3dBUFFER* AsD3d(vidBUFFER* buffer) { return static_cast<d3dBUFFER*>(buffer); }

}   // namespace

d3dVBUF_MNG::d3dVBUF_MNG(d3dDRIVER* driver) : vidVBUF_MNG(d3dCreateFvfDescr), m_driver(driver) {}

d3dVBUF_MNG::d3dVBUF_MNG(d3d9DEVICE* device, bool managedStatic)
    : vidVBUF_MNG(d3dCreateFvfDescr), m_device(device), m_managedStatic(managedStatic)
{
}

d3dVBUF_MNG::~d3dVBUF_MNG()
{
    ReleaseAll();
    DestroyTrackedChunks();
    if (vidGetVbufManager() == this)
        vidSetVbufManager(nullptr);
}

d3d9DEVICE* d3dVBUF_MNG::GetDevice() const { return m_driver ? m_driver->GetDevice() : m_device; }

bool d3dVBUF_MNG::ManagedStatic() const { return m_driver ? m_driver->HasState(vidSTATE_MULTI_GPU) : m_managedStatic; }

void d3dVBUF_MNG::ReleaseAll()
{
    m_ready = false;
    for (vidBUFFER* buffer : m_buffers)
        ReleaseBuffer(buffer);
    for (vidBUFFER*& ring : m_rings)
        ring = nullptr;
    m_buffers.clear();
    m_candidates.clear();
    m_recent[0] = m_recent[1] = RECENT{};
    m_filed = 0;
    m_formats.ReleaseDeclarations();
}

vidBUFFER* d3dVBUF_MNG::CreateBuffer(int32_t kind, uint8_t flags, uint32_t size)
{
    if (kind != vidBUF_VERTEX && kind != vidBUF_INDEX) {
        dbgPrint("d3dVBUF_MNG: buffers of kind %d are refused\n", int(kind));
        return nullptr;
    }
    return d3dCreateBuffer(GetDevice(), kind, flags, size, ManagedStatic());
}

void d3dVBUF_MNG::ReleaseBuffer(vidBUFFER* buffer) { d3dReleaseBuffer(AsD3d(buffer)); }

bool d3dVBUF_MNG::Init()
{
    if (m_ready)
        return true;
    const bool made = AddBuffer(vidBUF_VERTEX, vidBUF_DYNAMIC, 0) && AddBuffer(vidBUF_INDEX, vidBUF_DYNAMIC, 0);
    m_ready = made;
    return made;
}

uint32_t d3dVBUF_MNG::Alignment(int32_t kind) const
{
    if (kind == vidBUF_VERTEX)
        return kVertexAlignment;
    if (kind == vidBUF_INDEX)
        return kIndexAlignment;
    return 1;
}

// LockRing, inlined into WriteRing too (the ring write of every piece of
// per-frame geometry: its null tests of out and lockFlags fold away, and
// WriteRing's vertex and index writes name their kind as a constant, so
// the kind mapping and the slot test fold away as well); *locked (when
// given) receives the ring whose buffer was locked. Kind is -1 when only
// known at run time.
template <int32_t Kind>
inline int32_t d3dVBUF_MNG::LockRingAt(void** out, int32_t kind, uint32_t size, uint32_t alignment, uint32_t* lockFlags,
                                       d3dBUFFER** locked)
{
    if constexpr (Kind >= 0)
        kind = Kind;
    if (out)
        *out = nullptr;
    if (lockFlags)
        *lockFlags = 0;
    d3dBUFFER* ring = m_ready ? AsD3d(GetRing(RingKind(kind))) : nullptr;
    d3d9DEVICE* device = GetDevice();
    if (!ring || !device || !d3d9Succeeded(device->TestCooperativeLevel()))
        return -1;
    // More than the whole ring can never be served.
    if (size > ring->size)
        return -1;
    const uint64_t position = RingPosition(ring->used, alignment);
    ring->used = uint32_t(position < ring->size ? position : uint64_t(ring->size) + 1);

    uint32_t flags = D3DLOCK_NOOVERWRITE;
    // A request that ends exactly at the ring's end is served where it is.
    if (position + size > ring->size || position >= ring->size) [[unlikely]] {
        flags = D3DLOCK_DISCARD;
        ring->used = 0;
        if (position < ring->size) {
            // The ring restarts; the device may still read what is behind
            // the cursor, so the next lock at 0 must discard.
            ring->discardNext = true;
            return -1;
        }
    } else if (ring->discardNext) [[unlikely]] {
        flags = D3DLOCK_DISCARD;
    }
    ring->discardNext = false;

    if (kind == vidBUF_VERTEX || kind == vidBUF_INDEX) {
        void* data = nullptr;
        const HRESULT hr = kind == vidBUF_INDEX ? ring->indexBuffer->Lock(ring->used, size, &data, flags)
                                                : ring->vertexBuffer->Lock(ring->used, size, &data, flags);
        if (!d3d9Succeeded(hr))
            return -1;
        if (out)
            *out = data;
        if (locked)
            *locked = ring;
    }
    if (lockFlags)
        *lockFlags = flags;
    const int32_t offset = int32_t(ring->used);
    ring->used += size;
    return offset;
}

int32_t d3dVBUF_MNG::LockRing(void** out, int32_t kind, uint32_t size, uint32_t alignment, uint32_t* lockFlags)
{
    return LockRingAt<-1>(out, kind, size, alignment, lockFlags, nullptr);
}

void d3dVBUF_MNG::UnlockRing(int32_t kind, uint32_t unused)
{
    d3dBUFFER* ring = AsD3d(GetRing(RingKind(kind)));
    if (!ring)
        return;
    if (kind == vidBUF_INDEX)
        ring->indexBuffer->Unlock();
    else if (kind == vidBUF_VERTEX)
        ring->vertexBuffer->Unlock();
    ring->used -= unused < ring->used ? unused : ring->used;
}

template <int32_t Kind>
inline int32_t d3dVBUF_MNG::WriteRingOf(int32_t kind, const void* data, uint32_t size, uint32_t alignment)
{
    void* target = nullptr;
    d3dBUFFER* ring = nullptr;
    const int32_t offset = LockRingAt<Kind>(&target, kind, size, alignment, nullptr, &ring);
    if (target) {
        std::memcpy(target, data, size);
        // UnlockRing(kind, 0) of the ring just locked.
        if (kind == vidBUF_INDEX)
            ring->indexBuffer->Unlock();
        else
            ring->vertexBuffer->Unlock();
    }
    return offset;
}

int32_t d3dVBUF_MNG::WriteRing(int32_t kind, const void* data, uint32_t size, uint32_t alignment)
{
    if (kind == vidBUF_VERTEX)
        return WriteRingOf<vidBUF_VERTEX>(kind, data, size, alignment);
    if (kind == vidBUF_INDEX)
        return WriteRingOf<vidBUF_INDEX>(kind, data, size, alignment);
    return WriteRingOf<-1>(kind, data, size, alignment);
}

void d3dVBUF_MNG::EnsureRingRoom(uint32_t count)
{
    vidBUFFER* ring = GetRing(vidBUF_VERTEX);
    if (ring && ring->size < count * kRoomPerVertex + ring->used)
        ring->used = ring->size + 1;
}

void d3dVBUF_MNG::ResetRings()
{
    for (vidBUFFER* buffer : m_buffers) {
        if (buffer->IsDynamic())
            buffer->used = buffer->size + 1;
    }
}

vidBUFFER* d3dVBUF_MNG::GetRingBuffer(int32_t kind) const { return m_ready ? GetRing(kind) : nullptr; }

std::vector<d3dBUFFER*>& d3dVBUF_MNG::FileCandidates(int32_t kind, uint8_t flags)
{
    // The lists may move or change below.
    m_recent[0] = m_recent[1] = RECENT{};
    if (m_filed > m_buffers.size()) {
        m_candidates.clear();
        m_filed = 0;
    }
    for (; m_filed < m_buffers.size(); ++m_filed) {
        vidBUFFER* buffer = m_buffers[m_filed];
        if (buffer->IsDynamic())
            continue;
        for (int32_t k : {vidBUF_VERTEX, vidBUF_INDEX}) {
            if (!buffer->HasKind(k))
                continue;
            auto it = std::find_if(m_candidates.begin(), m_candidates.end(),
                                   [&](const CANDIDATES& c) { return c.kind == k && c.flags == buffer->flags; });
            if (it == m_candidates.end()) {
                m_candidates.emplace_back();
                it = m_candidates.end() - 1;
                it->kind = k;
                it->flags = buffer->flags;
            }
            it->buffers.push_back(AsD3d(buffer));
        }
    }
    for (CANDIDATES& c : m_candidates)
        if (c.kind == kind && c.flags == flags)
            return c.buffers;
    m_candidates.emplace_back();
    m_candidates.back().kind = kind;
    m_candidates.back().flags = flags;
    return m_candidates.back().buffers;
}

namespace {

// Whether a chunk of `size` bytes fits behind the buffer's cursor at the
// alignment: then `pad` is the bytes skipped to reach its start and
// `room` the bytes behind the cursor. The one test of a buffer's room.
template <uint32_t Alignment>
bool Fits(const d3dBUFFER& buffer, uint32_t size, uint64_t& pad, uint64_t& room)
{
    const uint32_t used = buffer.used;
    if (used > buffer.size)
        return false;
    room = buffer.size - used;
    pad = RoundUp(used, Alignment) - used;
    return room >= pad + size;
}

// The buffer of `candidates` (from `first` on) a chunk of `size` bytes goes
// to: the lowest score 5 x pad + (room left after the chunk) + 2^28 for an
// empty buffer, the first one on ties; null when none has room. The
// alignment is a constant of the kind, so the rounding is a mask or a
// multiply, and a score of 0 cannot be beaten.
template <uint32_t Alignment>
[[gnu::noinline]] d3dBUFFER* BestFitOfMany(const std::vector<d3dBUFFER*>& candidates, size_t first, uint32_t size)
{
    d3dBUFFER* chosen = nullptr;
    uint64_t bestScore = UINT64_MAX;
    for (size_t i = first; i < candidates.size(); ++i) {
        d3dBUFFER* buffer = candidates[i];
        uint64_t pad, room;
        if (!Fits<Alignment>(*buffer, size, pad, room))
            continue;
        const uint64_t score = 5 * pad + (room - size) + (buffer->used == 0 ? kEmptyPenalty : 0);
        if (score < bestScore) {
            bestScore = score;
            chosen = buffer;
            if (score == 0)
                break;
        }
    }
    return chosen;
}

// BestFitOfMany, but a single candidate (static data lives in a few large
// buffers) is taken when it has room, which no score can change.
template <uint32_t Alignment>
inline d3dBUFFER* BestFit(const std::vector<d3dBUFFER*>& candidates, size_t first, uint32_t size)
{
    uint64_t pad, room;
    if (candidates.size() == first + 1)
        return Fits<Alignment>(*candidates[first], size, pad, room) ? candidates[first] : nullptr;
    return BestFitOfMany<Alignment>(candidates, first, size);
}

d3dBUFFER* BestFit(const std::vector<d3dBUFFER*>& candidates, size_t first, uint32_t size, int32_t kind)
{
    return kind == vidBUF_INDEX ? BestFit<kIndexAlignment>(candidates, first, size)
                                : BestFit<kVertexAlignment>(candidates, first, size);
}

}   // namespace

static_assert(sizeof(vidDEFRAG_CHUNK_IDX) <= vidCHUNK_OBJECT_BYTES &&
              sizeof(vidDEFRAG_CHUNK_VTX) <= vidCHUNK_OBJECT_BYTES && alignof(vidDEFRAG_CHUNK_IDX) <= alignof(void*) &&
              alignof(vidDEFRAG_CHUNK_VTX) <= alignof(void*));

[[gnu::noinline]] d3dBUFFER* d3dVBUF_MNG::NewBufferFor(int32_t kind, uint8_t flags, uint32_t size)
{
    // Nothing listed had room and nothing listed changed: only the new
    // buffer can take the chunk.
    if (!AddBuffer(kind, flags, size))
        return nullptr;
    const std::vector<d3dBUFFER*>& candidates = Candidates(kind, flags);
    return candidates.empty() ? nullptr : BestFit(candidates, candidates.size() - 1, size, kind);
}

template <uint32_t Alignment, class CHUNK>
inline vidDEFRAG_CHUNK* d3dVBUF_MNG::Carve(int32_t kind, uint8_t flags, uint32_t size, void* place, d3dBUFFER*& buffer,
                                           uint32_t& offset)
{
    buffer = BestFit<Alignment>(Candidates(kind, flags), 0, size);
    if (!buffer) [[unlikely]] {
        buffer = NewBufferFor(kind, flags, size);
        if (!buffer)
            return nullptr;
    }
    vidDEFRAG_CHUNK* chunk = place ? new (place) CHUNK : new CHUNK;
    offset = uint32_t(RoundUp(buffer->used, Alignment));
    chunk->SetSize(size);
    buffer->Attach(chunk, offset);
    buffer->used = offset + size;
    return chunk;
}

inline vidDEFRAG_CHUNK* d3dVBUF_MNG::Carve(int32_t kind, uint8_t flags, uint32_t size, void* place, d3dBUFFER*& buffer,
                                           uint32_t& offset)
{
    // Changing geometry's static chunks live in the vertex and index buffers.
    kind = RingKind(kind);
    if (kind == vidBUF_INDEX)
        return Carve<kIndexAlignment, vidDEFRAG_CHUNK_IDX>(kind, flags, size, place, buffer, offset);
    if (kind == vidBUF_VERTEX)
        return Carve<kVertexAlignment, vidDEFRAG_CHUNK_VTX>(kind, flags, size, place, buffer, offset);
    return nullptr;
}

vidDEFRAG_CHUNK* d3dVBUF_MNG::AllocChunk(int32_t kind, uint8_t flags, uint32_t size, void* place)
{
    d3dBUFFER* buffer;
    uint32_t offset;
    return Carve(kind, flags, size, place, buffer, offset);
}

namespace {

// Copies a request's bytes into the range just carved for it (`offset` of
// `buffer`), the buffer's device looked at unless it is the one already
// found ready (`ready`, which it then names). False when the bytes could
// not be written.
bool FillRange(d3dBUFFER& buffer, uint32_t offset, const vidCHUNK_REQUEST& request, const d3d9DEVICE*& ready)
{
    if (buffer.device != ready) {
        if (!d3dDeviceReady(buffer.device))
            return false;
        ready = buffer.device;
    }
    void* bytes = buffer.LockBytes(offset, request.size);
    if (!bytes)
        return false;
    std::memcpy(bytes, request.data, request.size);
    buffer.UnlockBytes();
    return true;
}

}   // namespace

int32_t d3dVBUF_MNG::AllocChunks(const vidCHUNK_REQUEST* requests, int32_t count, void* places, vidDEFRAG_CHUNK** out)
{
    char* place = static_cast<char*>(places);
    int32_t made = 0;
    const d3d9DEVICE* ready = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const vidCHUNK_REQUEST& r = requests[i];
        d3dBUFFER* buffer;
        uint32_t offset;
        vidDEFRAG_CHUNK* chunk =
            Carve(r.kind, r.flags, r.size, place + size_t(made) * vidCHUNK_OBJECT_BYTES, buffer, offset);
        made += chunk != nullptr;
        if (chunk && r.data && r.size > 0 && !FillRange(*buffer, offset, r, ready))
            chunk = nullptr;
        out[i] = chunk;
    }
    return made;
}

void d3dVBUF_MNG::RebuildAll(objSCENE* scene, int32_t)
{
    if (vidRELEASE_SCENE_TREES release = vidGetReleaseSceneTrees())
        release(scene, m_registered.data(), m_registered.size());
    if (m_ready) {
        if (m_driver) {
            vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
            m_driver->ReleaseDeviceResources();
            ReleaseAll();
            Init();
        } else {
            ReleaseAll();
            Init();
        }
    }
    DestroyTrackedChunks();
}

void d3dVBUF_MNG::FrameMaintenance()
{
    if (++m_frameCounter % kRenewInterval == 0)
        RenewIndexBuffers();
}

void d3dVBUF_MNG::RenewIndexBuffers()
{
    // The list may grow while walking (not here: the new object is released
    // at once), so walk by index over the buffers present at the start.
    const size_t count = m_buffers.size();
    for (size_t i = 0; i < count; ++i) {
        d3dBUFFER* old = AsD3d(m_buffers[i]);
        if (old->kindMask != (1u << vidBUF_INDEX) || (old->flags & (vidBUF_DYNAMIC | vidBUF_MANAGED)) ||
            old->lockCount <= 1 || !old->indexBuffer)
            continue;
        d3dBUFFER* fresh = AsD3d(CreateBuffer(vidBUF_INDEX, old->flags, old->size));
        if (!fresh)
            return;
        if (old->used > 0) {
            void* from = nullptr;
            void* to = nullptr;
            const bool readable = d3d9Succeeded(old->indexBuffer->Lock(0, old->used, &from, 0));
            const bool writable = d3d9Succeeded(fresh->indexBuffer->Lock(0, old->used, &to, 0));
            if (writable)
                ++fresh->lockCount;
            if (readable && writable)
                std::memcpy(to, from, old->used);
            if (readable)
                old->indexBuffer->Unlock();
            if (writable)
                fresh->indexBuffer->Unlock();
            if (!readable || !writable) {
                // Keep the old device buffer: its bytes are still the valid ones.
                ReleaseBuffer(fresh);
                continue;
            }
        }
        std::swap(old->indexBuffer, fresh->indexBuffer);
        std::swap(old->vertexBuffer, fresh->vertexBuffer);
        std::swap(old->lockCount, fresh->lockCount);
        old->size = fresh->size;
        ReleaseBuffer(fresh);
    }
}

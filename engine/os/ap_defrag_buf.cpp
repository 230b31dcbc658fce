/*
 * Manages movable chunks of memory inside larger buffers, so that scattered free space can be
 * gathered again. The registry finds a pool by name, the pool picks a buffer and a free region,
 * and the buffer carves the chunk out of it. Each buffer keeps its chunks sorted by address and
 * its free regions by offset; the binary searches and the merging of neighbours depend on that
 * order. Defragmenting changes chunk addresses, so a holder of a raw address must refresh it in
 * OnMoved or pin the chunk. Block flags mark borders that merging must not cross.
 */
#include "engine/os/ap_defrag_buf.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/os/dbg_debug.h"
#include "engine/os/os_heap.h"

namespace {

// The smallest multiple of alignment at least address (alignment 0 counts as 1).
uint64_t AlignUp(uint64_t address, uint32_t alignment)
{
    const uint64_t a = alignment ? alignment : 1;
    // Division instead of a bit mask also serves alignments that are no power of two. Address 100
    // with alignment 16 gives 115 / 16 * 16 = 112.
    return (address + a - 1) / a * a;
}

bool PositionLess(const apDEFRAG_CHUNK* chunk, uintptr_t pos) { return chunk->GetPos() < pos; }

}   // namespace

// --- chunk ----------------------------------------------------------------------

apDEFRAG_CHUNK::~apDEFRAG_CHUNK()
{
    // A chunk deleted while placed gives its space back here; one already freed, or whose buffer
    // is gone, has a null m_buf.
    if (m_buf)
        m_buf->Free(this);
}

void apDEFRAG_CHUNK::Move(uintptr_t newPos, uintptr_t oldPos, uint32_t bytes, bool)
{
    // The ranges overlap when a chunk slides down by less than its own size, so memcpy would not
    // do.
    std::memmove(reinterpret_cast<void*>(newPos), reinterpret_cast<const void*>(oldPos), bytes);
}

void apDEFRAG_CHUNK::SetPinned(bool pinned)
{
    m_flags = pinned ? uint8_t(m_flags | apDEFRAG_PINNED) : uint8_t(m_flags & ~apDEFRAG_PINNED);
}

// --- buffer ---------------------------------------------------------------------

apDEFRAG_BUF::~apDEFRAG_BUF()
{
    // Chunks are not owned and may outlive the buffer. Clearing the back pointer keeps their
    // destructors from calling into a deleted buffer.
    for (apDEFRAG_CHUNK* chunk : m_chunks)
        chunk->m_buf = nullptr;
}

uint64_t apDEFRAG_BUF::AlignedStart(const apDEFRAG_CHUNK* chunk, int region) const
{
    // The absolute address is aligned, not the offset, because the base itself need not be a
    // multiple of the chunk's alignment.
    return AlignUp(uint64_t(m_base) + m_frees[size_t(region)].offset, chunk->GetAlignment());
}

bool apDEFRAG_BUF::Fits(const apDEFRAG_CHUNK* chunk, int region) const
{
    const apDEFRAG_FREE& r = m_frees[size_t(region)];
    // Bytes lost in front to alignment count as well. A region starting at address 4100 puts a
    // chunk of alignment 16 at 4112, so 32 bytes need a region of at least 44.
    const uint64_t gap = AlignedStart(chunk, region) - (uint64_t(m_base) + r.offset);
    return uint64_t(r.size) >= gap + chunk->m_size;
}

int apDEFRAG_BUF::FindFit(const apDEFRAG_CHUNK* chunk) const
{
    // The first region that fits wins, which is the one nearest the buffer's start, so chunks
    // drift downwards.
    for (int i = 0; i < GetFreeCount(); ++i) {
        if (Fits(chunk, i))
            return i;
    }
    return -1;
}

int apDEFRAG_BUF::IndexOf(const apDEFRAG_CHUNK* chunk) const
{
    // Needs m_chunks in address order and the chunk's position unchanged since it was inserted.
    // Neither holds in the middle of Compact, which restores the order at its end.
    auto it = std::lower_bound(m_chunks.begin(), m_chunks.end(), chunk->m_pos, PositionLess);
    for (; it != m_chunks.end() && (*it)->m_pos == chunk->m_pos; ++it) {
        if (*it == chunk)
            return int(it - m_chunks.begin());
    }
    return -1;
}

int apDEFRAG_BUF::FindChunkAt(uintptr_t pos) const
{
    // The last chunk starting at or before pos is the only candidate.
    auto it = std::upper_bound(m_chunks.begin(), m_chunks.end(), pos,
                               [](uintptr_t p, const apDEFRAG_CHUNK* c) { return p < c->m_pos; });
    if (it == m_chunks.begin())
        return -1;
    --it;
    // The end is exclusive: a chunk at 100 of 20 bytes contains 119 but not 120.
    if (uint64_t(pos) - (*it)->m_pos >= (*it)->m_size)
        return -1;
    return int(it - m_chunks.begin());
}

void apDEFRAG_BUF::InsertChunkBefore(apDEFRAG_CHUNK* chunk)
{
    // The place follows from m_pos, so the final position must be set before this call. Among
    // equal positions the new chunk goes last.
    auto it = std::upper_bound(m_chunks.begin(), m_chunks.end(), chunk->m_pos,
                               [](uintptr_t p, const apDEFRAG_CHUNK* c) { return p < c->m_pos; });
    m_chunks.insert(it, chunk);
}

int apDEFRAG_BUF::InsertFree(const apDEFRAG_FREE& region)
{
    auto it = std::lower_bound(m_frees.begin(), m_frees.end(), region.offset,
                               [](const apDEFRAG_FREE& f, uint32_t offset) { return f.offset < offset; });
    const int index = int(it - m_frees.begin());
    if (it != m_frees.end() && it->offset == region.offset)
        return index;   // already recorded
    m_frees.insert(it, region);
    return index;
}

bool apDEFRAG_BUF::Free(apDEFRAG_CHUNK* chunk)
{
    // Look the chunk up before touching the regions: freeing a chunk twice,
    // or in the wrong buffer, must not hand its space out a second time.
    const int index = chunk ? IndexOf(chunk) : -1;
    // A chunk that is null, not in the list or owned by another buffer is refused with both lists
    // untouched; the statistics are dumped to help find the caller.
    if (index < 0 || chunk->m_buf != this) {
        apDEFRAG_REGISTRY::Get().DumpStatistics();
        return false;
    }
    chunk->m_flags &= uint8_t(~apDEFRAG_PINNED);

    // The region inherits the chunk's block flags, so a block border survives the freeing.
    const apDEFRAG_FREE region{uint8_t(chunk->m_flags & apDEFRAG_BLOCK_FLAGS), uint32_t(chunk->m_pos - m_base),
                               chunk->m_size};
    const int at = InsertFree(region);

    // A region absorbs its successor when neither block flag separates them
    // and they touch; it then takes the successor's closing flag.
    auto canAbsorb = [this](size_t i) {
        const apDEFRAG_FREE& a = m_frees[i];
        const apDEFRAG_FREE& b = m_frees[i + 1];
        return !(a.flags & apDEFRAG_CLOSES_BLOCK) && !(b.flags & apDEFRAG_OPENS_BLOCK) &&
               uint64_t(a.offset) + a.size >= b.offset;
    };
    size_t j = size_t(at);
    // One step back is enough, since freeing a chunk can close the gap only to its direct
    // neighbours. Freeing 64+32 (offset+size) between regions 0+64 and 96+32 steps back to the
    // first, grows it to 0+96 and then to 0+128.
    if (j > 0 && canAbsorb(j - 1))
        --j;
    while (j + 1 < m_frees.size() && canAbsorb(j)) {
        apDEFRAG_FREE& a = m_frees[j];
        const apDEFRAG_FREE& b = m_frees[j + 1];
        const uint64_t end = std::max(uint64_t(a.offset) + a.size, uint64_t(b.offset) + b.size);
        a.size = uint32_t(end - a.offset);
        // The merged region keeps its own opening flag and takes the closing flag of the absorbed
        // one, whose end is now its end.
        a.flags = uint8_t((a.flags & ~apDEFRAG_CLOSES_BLOCK) | (b.flags & apDEFRAG_CLOSES_BLOCK));
        m_frees.erase(m_frees.begin() + std::ptrdiff_t(j + 1));
    }

    // The index found at the start is still good, because only the free regions have changed
    // since.
    m_chunks.erase(m_chunks.begin() + index);
    chunk->m_buf = nullptr;
    return true;
}

// Carves the chunk from the front of the region and answers its address. The caller must have
// checked Fits, or the region's size would wrap below zero, and must itself set m_buf and insert
// the chunk into the list. Where the aligned start is 12 bytes in, region 4+60 and a 32-byte chunk
// leave 4+12 in front and 48+16 behind.
uintptr_t apDEFRAG_BUF::Place(apDEFRAG_CHUNK* chunk, int region)
{
    const uint64_t aligned = AlignedStart(chunk, region);
    const uint32_t gap = uint32_t(aligned - (uint64_t(m_base) + m_frees[size_t(region)].offset));
    const uint8_t regionFlags = m_frees[size_t(region)].flags;

    // The chunk takes the region's block flags; the opening flag stays with
    // whatever now starts the region (a gap region, else the chunk).
    chunk->m_flags = uint8_t((chunk->m_flags & ~apDEFRAG_BLOCK_FLAGS) | (regionFlags & apDEFRAG_BLOCK_FLAGS));
    if (gap > 0) {
        chunk->m_flags &= uint8_t(~apDEFRAG_OPENS_BLOCK);
        const apDEFRAG_FREE before{uint8_t(regionFlags & apDEFRAG_BLOCK_FLAGS & ~apDEFRAG_CLOSES_BLOCK),
                                   m_frees[size_t(region)].offset, gap};
        // The insertion shifts the region up by one and may move the whole vector, hence the
        // raised index and the reference taken only afterwards.
        m_frees.insert(m_frees.begin() + region, before);
        ++region;
    }
    apDEFRAG_FREE& r = m_frees[size_t(region)];
    r.flags &= uint8_t(~apDEFRAG_OPENS_BLOCK);

    // The region shrinks from the front; the closing flag stays with
    // whatever now ends it.
    const uint32_t taken = gap + chunk->m_size;
    r.offset += taken;
    r.size -= taken;
    // Bytes left over now end the block, so the chunk gives up the closing flag. An exact fit
    // keeps it and removes the empty region.
    if (r.size > 0)
        chunk->m_flags &= uint8_t(~apDEFRAG_CLOSES_BLOCK);
    else
        m_frees.erase(m_frees.begin() + region);

    chunk->m_pos = uintptr_t(aligned);
    return chunk->m_pos;
}

void apDEFRAG_BUF::Relocate(apDEFRAG_CHUNK* chunk, uintptr_t newPos, bool acrossBuffers)
{
    const uintptr_t oldPos = chunk->m_pos;
    // The new position is stored before Move runs, so an override that reads GetPos sees the
    // destination. OnMoved is not called here; Defragment calls it for the flagged chunks once
    // everything has settled.
    chunk->m_pos = newPos;
    if (newPos != oldPos || acrossBuffers) {
        chunk->m_flags |= apDEFRAG_MOVED;
        chunk->Move(newPos, oldPos, chunk->m_size, acrossBuffers);
    }
}

bool apDEFRAG_BUF::MoveTo(int region, apDEFRAG_CHUNK* chunk)
{
    // All checks come before the chunk is freed, so a move refused here leaves it where it was.
    if (!chunk || region < 0 || region >= GetFreeCount() || !Fits(chunk, region))
        return false;
    apDEFRAG_BUF* from = chunk->m_buf;
    const uintptr_t oldPos = chunk->m_pos;
    if (from) {
        // Freeing inside this buffer may merge and shift the regions: find
        // the target again by its offset afterwards (it can only have grown).
        const uint32_t target = m_frees[size_t(region)].offset;
        // Freeing changes only the bookkeeping. The bytes stay at the old position and can still
        // be copied from there below.
        if (!from->Free(chunk))
            return false;
        if (from == this) {
            region = -1;
            for (int i = 0; i < GetFreeCount(); ++i) {
                const apDEFRAG_FREE& f = m_frees[size_t(i)];
                // If the target was 64+32 and the freed chunk lay at 32+32, the merged region is
                // 32+64 and contains offset 64. The chunk still fits, as an earlier start never
                // gives a later aligned address.
                if (f.offset <= target && uint64_t(target) < uint64_t(f.offset) + f.size) {
                    region = i;
                    break;
                }
            }
            if (region < 0)
                return false;   // cannot happen: freeing only adds space
        }
    }
    const uintptr_t newPos = Place(chunk, region);
    // Place has already written the new position; the old one is put back so that Relocate can see
    // the difference and copy from it.
    if (from) {
        // A chunk not placed before has no bytes to copy.
        chunk->m_pos = oldPos;
        Relocate(chunk, newPos, from != this);
    }
    chunk->m_buf = this;
    InsertChunk(chunk);
    return true;
}

// Packs the chunks towards the start of the buffer in one pass and rebuilds the free list from
// nothing. The cursor is the end of the settled part: what lies below it is a settled chunk or a
// recorded region, and it does not pass the chunk being visited.
void apDEFRAG_BUF::Compact()
{
    m_frees.clear();
    uint64_t cursor = m_base;
    const std::vector<apDEFRAG_CHUNK*> order = m_chunks;
    for (apDEFRAG_CHUNK* chunk : order) {
        const uint64_t pos = chunk->m_pos;
        // A pinned chunk stays put, and the space in front of it becomes a region that later,
        // smaller chunks can fill.
        if (chunk->IsPinned()) {
            if (cursor < pos)
                m_frees.push_back({0, uint32_t(cursor - m_base), uint32_t(pos - cursor)});
            cursor = std::max(cursor, pos + chunk->m_size);
            continue;
        }
        // The holes on record all lie below the cursor, so filling one moves the chunk down and
        // leaves the cursor where it is.
        const int fit = FindFit(chunk);
        if (fit >= 0) {
            // A hole left earlier in the pass takes it; its old bytes join
            // the space the cursor has not reached yet.
            const uintptr_t oldPos = chunk->m_pos;
            const uintptr_t newPos = Place(chunk, fit);
            chunk->m_pos = oldPos;
            Relocate(chunk, newPos, false);
            continue;
        }
        if (pos == cursor) {
            cursor = pos + chunk->m_size;
            continue;
        }
        // The chunk's own position is aligned and not below the cursor, so the result never lies
        // above it and no unvisited chunk is overwritten. With the cursor at 100, alignment 16 and
        // a chunk at 160, it lands at 112 and 100 to 111 become a region.
        const uint64_t aligned = AlignUp(cursor, chunk->GetAlignment());
        if (aligned > cursor)
            m_frees.push_back({0, uint32_t(cursor - m_base), uint32_t(aligned - cursor)});
        Relocate(chunk, uintptr_t(aligned), false);
        cursor = aligned + chunk->m_size;
    }
    if (cursor < uint64_t(m_base) + m_size)
        m_frees.push_back({0, uint32_t(cursor - m_base), uint32_t(uint64_t(m_base) + m_size - cursor)});
    // Chunks that went into earlier holes are out of address order now, and FindChunkAt and
    // IndexOf search by halves.
    std::stable_sort(m_chunks.begin(), m_chunks.end(),
                     [](const apDEFRAG_CHUNK* a, const apDEFRAG_CHUNK* b) { return a->m_pos < b->m_pos; });
}

// --- pool -------------------------------------------------------------------------

apDEFRAG_POOL::~apDEFRAG_POOL()
{
    // Deletes the buffers but not the chunks in them, which are merely detached.
    for (apDEFRAG_BUF* buf : m_bufs)
        delete buf;
}

apDEFRAG_BUF* apDEFRAG_POOL::AddBuffer(uint32_t size)
{
    uint32_t actual = 0;
    const uintptr_t base = AllocateStorage(size, &actual);
    if (base == 0)
        dsHeapOutOfMemory();
    apDEFRAG_BUF* buf = CreateBuffer();
    // The storage may come out larger than requested; the buffer and its single free region cover
    // the actual size.
    buf->m_base = base;
    buf->m_size = actual;
    buf->m_pool = this;
    buf->m_frees.assign(1, apDEFRAG_FREE{0, 0, actual});
    m_bufs.push_back(buf);
    return buf;
}

bool apDEFRAG_POOL::Alloc(apDEFRAG_CHUNK* chunk)
{
    // A chunk that is already placed is refused, as a second placement would lose track of its
    // first space.
    if (!chunk || chunk->m_buf || chunk->m_size == 0)
        return false;
    apDEFRAG_BUF* chosen = nullptr;
    int region = -1;
    uint64_t best = UINT64_MAX;
    auto choose = [&](apDEFRAG_BUF* buf) {
        for (int i = 0; i < buf->GetFreeCount(); ++i) {
            const uint32_t regionSize = buf->m_frees[size_t(i)].size;
            // Best fit over all buffers: the smallest region that holds the aligned chunk, the
            // earliest among equals. For 40 bytes and regions of 64, 40 and 48, the 40 is taken if
            // its start is aligned, otherwise the 48.
            if (regionSize >= chunk->m_size && regionSize < best && buf->Fits(chunk, i)) {
                chosen = buf;
                region = i;
                best = regionSize;
            }
        }
    };
    for (apDEFRAG_BUF* buf : m_bufs)
        choose(buf);
    // The pool grows only when no existing region fits.
    if (!chosen)
        choose(AddBuffer(chunk->m_size));
    if (!chosen)
        return false;
    chosen->Place(chunk, region);
    chunk->m_buf = chosen;
    chosen->InsertChunk(chunk);
    return true;
}

void apDEFRAG_POOL::Defragment()
{
    // Marks from earlier moves are cleared, so only chunks moved in this run are reported at the
    // end.
    for (apDEFRAG_BUF* buf : m_bufs) {
        for (apDEFRAG_CHUNK* chunk : buf->m_chunks)
            chunk->m_flags &= uint8_t(~apDEFRAG_MOVED);
    }
    // The first buffer is compacted first, so that its holes gather at its
    // end for the chunks of later buffers.
    if (!m_bufs.empty())
        m_bufs[0]->Compact();
    for (size_t b = 1; b < m_bufs.size(); ++b) {
        // A copy is walked because MoveTo frees the chunk from this buffer and so erases it from
        // the list.
        const std::vector<apDEFRAG_CHUNK*> order = m_bufs[b]->m_chunks;
        for (apDEFRAG_CHUNK* chunk : order) {
            if (chunk->IsPinned())
                continue;
            // Earlier buffers are already compacted and are tried in order, so chunks gather in
            // the front buffers and the later ones can run empty.
            for (size_t e = 0; e < b; ++e) {
                const int fit = m_bufs[e]->FindFit(chunk);
                if (fit >= 0) {
                    m_bufs[e]->MoveTo(fit, chunk);
                    break;
                }
            }
        }
        m_bufs[b]->Compact();
    }
    // Notification waits until all moves are done and empty buffers are gone, so OnMoved sees
    // final addresses and a chunk moved twice hears of it once. A callback must not delete another
    // chunk still waiting in this list, as its pointer would dangle.
    std::vector<apDEFRAG_CHUNK*> moved;
    for (size_t b = 0; b < m_bufs.size();) {
        apDEFRAG_BUF* buf = m_bufs[b];
        // After an erase the next buffer sits at the same index, so b advances only when a buffer
        // is kept.
        if (buf->m_chunks.empty() && CanReleaseBuffer(buf)) {
            m_bufs.erase(m_bufs.begin() + std::ptrdiff_t(b));
            delete buf;
            continue;
        }
        for (apDEFRAG_CHUNK* chunk : buf->m_chunks) {
            if (chunk->m_flags & apDEFRAG_MOVED)
                moved.push_back(chunk);
        }
        ++b;
    }
    for (apDEFRAG_CHUNK* chunk : moved) {
        chunk->m_flags &= uint8_t(~apDEFRAG_MOVED);
        chunk->OnMoved();
    }
}

// --- registry ---------------------------------------------------------------------

apDEFRAG_REGISTRY::~apDEFRAG_REGISTRY()
{
    for (apDEFRAG_POOL* pool : m_pools)
        delete pool;
}

apDEFRAG_REGISTRY& apDEFRAG_REGISTRY::Get()
{
    // Never deleted, so chunks released by static destructors at exit still find the registry.
    static apDEFRAG_REGISTRY* instance = new apDEFRAG_REGISTRY;
    return *instance;
}

// On true the registry owns the pool and deletes it; on false, for a missing or taken name, it
// stays with the caller. The name is kept as a pointer, so its text must live as long as the
// entry.
bool apDEFRAG_REGISTRY::AddPool(apDEFRAG_POOL* pool)
{
    const char* name = pool ? pool->Name() : nullptr;
    if (!name)
        return false;
    auto it = std::lower_bound(m_byName.begin(), m_byName.end(), name,
                               [](const NAMED& n, const char* key) { return std::strcmp(n.name, key) < 0; });
    if (it != m_byName.end() && std::strcmp(it->name, name) == 0)
        return false;
    m_byName.insert(it, NAMED{name, pool});
    m_pools.push_back(pool);
    return true;
}

apDEFRAG_POOL* apDEFRAG_REGISTRY::FindPool(const char* name) const
{
    if (!name)
        return nullptr;
    auto it = std::lower_bound(m_byName.begin(), m_byName.end(), name,
                               [](const NAMED& n, const char* key) { return std::strcmp(n.name, key) < 0; });
    return it != m_byName.end() && std::strcmp(it->name, name) == 0 ? it->pool : nullptr;
}

// A null answer means no such pool or no placement, and the chunk still belongs to the caller.
apDEFRAG_CHUNK* apDEFRAG_REGISTRY::AllocChunk(apDEFRAG_CHUNK* chunk, uint32_t size)
{
    apDEFRAG_POOL* pool = chunk ? FindPool(chunk->GetPoolName()) : nullptr;
    if (!pool)
        return nullptr;
    chunk->SetSize(size);
    return pool->Alloc(chunk) ? chunk : nullptr;
}

void apDEFRAG_REGISTRY::ReleaseChunk(apDEFRAG_CHUNK* chunk)
{
    if (!chunk)
        return;
    // Freed before the delete, so the destructor finds a null buffer and does not free a second
    // time.
    if (chunk->GetBuf())
        chunk->GetBuf()->Free(chunk);
    delete chunk;
}

// Any address inside a chunk finds it, not just its start. On a miss *buf is set to null as well.
apDEFRAG_CHUNK* apDEFRAG_REGISTRY::FindChunk(uintptr_t pos, apDEFRAG_BUF** buf) const
{
    for (apDEFRAG_POOL* pool : m_pools) {
        for (int b = 0; b < pool->GetBufferCount(); ++b) {
            apDEFRAG_BUF* candidate = pool->GetBuffer(b);
            const int index = candidate->FindChunkAt(pos);
            if (index >= 0) {
                if (buf)
                    *buf = candidate;
                return candidate->GetChunk(index);
            }
        }
    }
    if (buf)
        *buf = nullptr;
    return nullptr;
}

void apDEFRAG_REGISTRY::DefragmentAll()
{
    // Dumped before and after, so the effect of the run can be compared.
    DumpStatistics();
    for (apDEFRAG_POOL* pool : m_pools)
        pool->Defragment();
    DumpStatistics();
}

void apDEFRAG_REGISTRY::DumpStatistics(apDEFRAG_LINE_SINK sink, void* context) const
{
    // One buffer serves every line, so a sink that keeps the text must copy it; longer lines are
    // cut to fit.
    char line[1024];
    auto emit = [&]() {
        if (sink)
            sink(line, context);
        else
            dbgPrint("%s", line);
    };
    struct TOTALS {
        long long chunks = 0, used = 0, regions = 0, free = 0, maxUsed = 0, maxFree = 0;
    } total;
    for (apDEFRAG_POOL* pool : m_pools) {
        std::snprintf(line, sizeof line, "pool %s\n", pool->Name());
        emit();
        for (int b = 0; b < pool->GetBufferCount(); ++b) {
            const apDEFRAG_BUF* buf = pool->GetBuffer(b);
            TOTALS t;
            for (int i = 0; i < buf->GetChunkCount(); ++i) {
                const long long s = buf->GetChunk(i)->GetSize();
                ++t.chunks;
                t.used += s;
                t.maxUsed = std::max(t.maxUsed, s);
            }
            for (int i = 0; i < buf->GetFreeCount(); ++i) {
                const long long s = buf->GetFree(i).size;
                ++t.regions;
                t.free += s;
                t.maxFree = std::max(t.maxFree, s);
            }
            // Each pair is count/bytes: chunks of 40 and 24 bytes and one region of 64 print used
            // 2/64 free 1/64 max used 40 max free 64.
            std::snprintf(line, sizeof line,
                          "buf %d 0x%" PRIxPTR " used %lld/%lld free %lld/%lld max used %lld max free %lld\n", b,
                          buf->GetBase(), t.chunks, t.used, t.regions, t.free, t.maxUsed, t.maxFree);
            emit();
            total.chunks += t.chunks;
            total.used += t.used;
            total.regions += t.regions;
            total.free += t.free;
            // Counts and bytes add up across buffers, while the two maxima keep the largest single
            // chunk and region.
            total.maxUsed = std::max(total.maxUsed, t.maxUsed);
            total.maxFree = std::max(total.maxFree, t.maxFree);
        }
    }
    std::snprintf(line, sizeof line, "total used %lld/%lld free %lld/%lld max used %lld max free %lld\n", total.chunks,
                  total.used, total.regions, total.free, total.maxUsed, total.maxFree);
    emit();
}

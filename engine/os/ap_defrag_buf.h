// Defragmenting buffer pools.
//
// Vertex and index data live in a few large buffers (apDEFRAG_BUF) while the
// pieces placed in them (chunks, apDEFRAG_CHUNK) come and go. A pool
// (apDEFRAG_POOL) places a new chunk by best fit over the free regions of all
// its buffers, adding a buffer when nothing fits; freeing a chunk returns its
// space to the buffer's sorted free-region array, merged with touching
// neighbours. On request a pool compacts: movable chunks slide towards the
// start of their buffer or into earlier buffers, and each moved chunk is told
// its old and new position so that its owner can copy the data.
//
// The classes are bases: the video layer derives its buffers, chunks and
// pools and supplies the storage (AllocateStorage) and the pool names. One
// registry (apDEFRAG_REGISTRY) holds the pools and finds a chunk's pool by
// the chunk's pool name.
//
// Positions are absolute: the buffer's base plus the offset inside it. They
// and the base are pointer-sized, so a base may be a real address (the
// default move copies plain memory) or a position in some other address
// space whose chunks override Move. Sizes and offsets are 32 bits.
//
// Nothing here locks: pools, buffers and the registry belong to the render
// thread that owns the video buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class apDEFRAG_BUF;
class apDEFRAG_POOL;

// Flags of chunks and free regions. Regions carry only the two block bits.
enum : uint8_t {
    apDEFRAG_MOVED = 0x02,          // chunk: its position changed by placement or compaction
    apDEFRAG_CLOSES_BLOCK = 0x04,   // the free space after it never merges with the next
    apDEFRAG_OPENS_BLOCK = 0x08,    // the free space before it never merges with the previous
    apDEFRAG_PINNED = 0x10,         // chunk: never moved; Free clears it
    apDEFRAG_BLOCK_FLAGS = apDEFRAG_CLOSES_BLOCK | apDEFRAG_OPENS_BLOCK,
};

class apDEFRAG_CHUNK {
public:
    apDEFRAG_CHUNK() = default;
    apDEFRAG_CHUNK(const apDEFRAG_CHUNK&) = delete;
    apDEFRAG_CHUNK& operator=(const apDEFRAG_CHUNK&) = delete;
    // A chunk still held by a buffer frees itself from it first.
    virtual ~apDEFRAG_CHUNK();

    virtual const char* GetTypeText() const { return "default"; }
    virtual uintptr_t GetPos() const { return m_pos; }
    // Alignment of the chunk's position; positive.
    virtual uint32_t GetAlignment() const { return 128; }
    // Copies size bytes from oldPos to newPos as plain memory (the ranges may
    // overlap). acrossBuffers is true when the chunk changed buffers.
    virtual void Move(uintptr_t newPos, uintptr_t oldPos, uint32_t size, bool acrossBuffers);
    // Called once per pool defragmentation for a chunk that moved in it.
    virtual void OnMoved() {}
    // The name of the pool the registry places this chunk in; null: none.
    virtual const char* GetPoolName() const { return nullptr; }

    apDEFRAG_BUF* GetBuf() const { return m_buf; }
    uint32_t GetSize() const { return m_size; }
    void SetSize(uint32_t bytes) { m_size = bytes; }
    uint8_t GetFlags() const { return m_flags; }
    void SetFlags(uint8_t value) { m_flags = value; }
    bool IsPinned() const { return (m_flags & apDEFRAG_PINNED) != 0; }
    void SetPinned(bool pinned);

private:
    friend class apDEFRAG_BUF;
    friend class apDEFRAG_POOL;
    uintptr_t m_pos = 0;
    apDEFRAG_BUF* m_buf = nullptr;
    uint32_t m_size = 0;
    uint8_t m_flags = 0;
};

// A free region of a buffer, kept sorted by offset.
struct apDEFRAG_FREE {
    uint8_t flags;     // apDEFRAG_CLOSES_BLOCK, apDEFRAG_OPENS_BLOCK
    uint32_t offset;   // from the buffer's base
    uint32_t size;
};

class apDEFRAG_BUF {
public:
    apDEFRAG_BUF() = default;
    apDEFRAG_BUF(const apDEFRAG_BUF&) = delete;
    apDEFRAG_BUF& operator=(const apDEFRAG_BUF&) = delete;
    // Chunks still held are detached (their buffer becomes null), not freed.
    virtual ~apDEFRAG_BUF();

    // Returns the chunk's space to the free regions, merged with touching
    // neighbours, clears its pinned flag and detaches it. A chunk this
    // buffer does not hold changes nothing: the registry's statistics are
    // dumped and the result is false.
    virtual bool Free(apDEFRAG_CHUNK* chunk);
    // Takes the chunk's space from free region `region` (which must fit it,
    // see Fits) and gives the chunk its position there; the chunk's buffer
    // and this buffer's chunk array are left to the caller.
    virtual uintptr_t Place(apDEFRAG_CHUNK* chunk, int region);
    // Moves the chunk from its current buffer (if any) into free region
    // `region` of this one: frees it there, places it here, marks it moved
    // and calls its Move when the position changed. False, and nothing
    // changed, when the region does not fit it or its buffer does not hold it.
    virtual bool MoveTo(int region, apDEFRAG_CHUNK* chunk);
    // Slides the movable chunks towards the base in one pass; pinned chunks
    // stay. The free regions are rebuilt.
    virtual void Compact();

    uintptr_t GetBase() const { return m_base; }
    uint32_t GetSize() const { return m_size; }
    apDEFRAG_POOL* GetPool() const { return m_pool; }
    int GetChunkCount() const { return int(m_chunks.size()); }
    apDEFRAG_CHUNK* GetChunk(int index) const { return m_chunks[size_t(index)]; }
    int GetFreeCount() const { return int(m_frees.size()); }
    const apDEFRAG_FREE& GetFree(int index) const { return m_frees[size_t(index)]; }

    // True when free region `region` takes the chunk after its alignment gap.
    bool Fits(const apDEFRAG_CHUNK* chunk, int region) const;
    // The first free region in offset order that takes the chunk; -1: none.
    int FindFit(const apDEFRAG_CHUNK* chunk) const;
    // The index of the chunk whose bytes contain pos; -1: none.
    int FindChunkAt(uintptr_t pos) const;
    // For buffers that carve their space themselves (no pool, no free
    // regions): the chunk, whose size is set and which no buffer holds,
    // joins this buffer at `offset` from the base. False, nothing changed,
    // for a held chunk or a range past the buffer's size. Inline: such
    // buffers attach a chunk for every one they carve.
    bool Attach(apDEFRAG_CHUNK* chunk, uint32_t offset)
    {
        if (!chunk || chunk->m_buf || uint64_t(offset) + chunk->m_size > m_size)
            return false;
        chunk->m_pos = m_base + offset;
        chunk->m_buf = this;
        InsertChunk(chunk);
        return true;
    }

protected:
    // The base and size of a buffer made outside a pool.
    void SetRange(uintptr_t base, uint32_t size)
    {
        m_base = base;
        m_size = size;
    }

private:
    friend class apDEFRAG_POOL;
    // Index of exactly this chunk in the chunk array; -1: not held.
    int IndexOf(const apDEFRAG_CHUNK* chunk) const;
    // A buffer fills from its start: a new chunk mostly lies after all.
    void InsertChunk(apDEFRAG_CHUNK* chunk)
    {
        if (m_chunks.empty() || m_chunks.back()->m_pos <= chunk->m_pos)
            m_chunks.push_back(chunk);
        else
            InsertChunkBefore(chunk);
    }
    // InsertChunk of a chunk lying before the last one: at its sorted place.
    void InsertChunkBefore(apDEFRAG_CHUNK* chunk);
    // Inserts a region at its sorted place; returns its index.
    int InsertFree(const apDEFRAG_FREE& region);
    // The chunk's aligned start in free region `region`.
    uint64_t AlignedStart(const apDEFRAG_CHUNK* chunk, int region) const;
    // Moves the chunk to newPos inside this buffer, marking it moved and
    // calling its Move when the position changes.
    static void Relocate(apDEFRAG_CHUNK* chunk, uintptr_t newPos, bool acrossBuffers);

    uintptr_t m_base = 0;
    uint32_t m_size = 0;
    apDEFRAG_POOL* m_pool = nullptr;
    std::vector<apDEFRAG_CHUNK*> m_chunks;   // sorted by position
    std::vector<apDEFRAG_FREE> m_frees;      // sorted by offset
};

class apDEFRAG_POOL {
public:
    apDEFRAG_POOL() = default;
    apDEFRAG_POOL(const apDEFRAG_POOL&) = delete;
    apDEFRAG_POOL& operator=(const apDEFRAG_POOL&) = delete;
    // Destroys every buffer.
    virtual ~apDEFRAG_POOL();

    // Storage of at least `size` bytes whose base takes the requesting chunk
    // at its alignment; *actualSize receives the usable size. Null stops the
    // program (out of memory).
    virtual uintptr_t AllocateStorage(uint32_t size, uint32_t* actualSize) = 0;
    // Whether an emptied buffer may be destroyed by Defragment.
    virtual bool CanReleaseBuffer(apDEFRAG_BUF*) { return false; }
    virtual const char* Name() const = 0;
    // A new, empty buffer of the pool's own class.
    virtual apDEFRAG_BUF* CreateBuffer() { return new apDEFRAG_BUF; }
    // Places a chunk whose size is set, by best fit over every buffer's free
    // regions (a later buffer wins only with a strictly smaller region),
    // adding a buffer when nothing fits. False, chunk untouched, for a chunk
    // already placed, of size 0, or that the new buffer cannot take.
    virtual bool Alloc(apDEFRAG_CHUNK* chunk);

    // A new buffer of at least `size` bytes with one free region over it,
    // appended to the pool's buffers.
    apDEFRAG_BUF* AddBuffer(uint32_t size);
    // Moves movable chunks of later buffers into earlier ones, compacts every
    // buffer, destroys emptied releasable buffers and notifies moved chunks.
    void Defragment();

    int GetBufferCount() const { return int(m_bufs.size()); }
    apDEFRAG_BUF* GetBuffer(int index) const { return m_bufs[size_t(index)]; }

private:
    std::vector<apDEFRAG_BUF*> m_bufs;   // in creation order
};

// Receives the lines of a statistics dump (each ends with '\n').
using apDEFRAG_LINE_SINK = void (*)(const char* line, void* context);

class apDEFRAG_REGISTRY {
public:
    apDEFRAG_REGISTRY() = default;
    apDEFRAG_REGISTRY(const apDEFRAG_REGISTRY&) = delete;
    apDEFRAG_REGISTRY& operator=(const apDEFRAG_REGISTRY&) = delete;
    // Destroys the pools it holds.
    ~apDEFRAG_REGISTRY();

    // The process-wide registry, created on first use, never destroyed.
    static apDEFRAG_REGISTRY& Get();

    // Takes ownership of the pool and files it under its Name. False (the
    // pool not taken) for null, a null name or a name already present.
    bool AddPool(apDEFRAG_POOL* pool);
    // The pool of that name; null when none.
    apDEFRAG_POOL* FindPool(const char* name) const;

    // Sets the chunk's size and places it in the pool named by its pool
    // name. Null when no pool has that name or the pool cannot place it.
    apDEFRAG_CHUNK* AllocChunk(apDEFRAG_CHUNK* chunk, uint32_t size);
    // Frees the chunk from its buffer, then deletes it.
    void ReleaseChunk(apDEFRAG_CHUNK* chunk);
    // The chunk whose bytes contain pos, searching pools and buffers in
    // order; *buf (when given) receives its buffer. Null when none.
    apDEFRAG_CHUNK* FindChunk(uintptr_t pos, apDEFRAG_BUF** buf) const;
    // Statistics dump, every pool's Defragment, statistics dump.
    void DefragmentAll();
    // One line per pool and per buffer, then the totals; each line goes to
    // the sink when given, else to the engine log.
    void DumpStatistics(apDEFRAG_LINE_SINK sink = nullptr, void* context = nullptr) const;

private:
    struct NAMED {
        const char* name;
        apDEFRAG_POOL* pool;
    };
    std::vector<apDEFRAG_POOL*> m_pools;   // in registration order
    std::vector<NAMED> m_byName;           // sorted by name
};

// Package blocks of the file system's cache.
//
// A package block is a directory of items, grouped by entries, with a data
// area, read from a block file and held in one piece of storage: from the
// engine heap, or (flag fioBLOCK_IN_POOL) from the file system's
// defragmenting pool. Inside the storage, in this order:
//   1. the block name with its terminator, zero-padded to
//      (name length + 8) rounded down to a multiple of 8 bytes;
//   2. the item table, one 16-byte fioCACHE_ITEM per item;
//   3. the entry table, one 12-byte fioCACHE_ENTRY per entry;
//   4. the data area;
//   5. the name area: one zero byte, then the item names, each terminated.
// Every link inside the storage is a byte offset from the record that holds
// it, so the storage may be moved as a whole.
//
// Block file, little-endian unless the file swaps elements:
//   header    u32 entry count, u32 item count, u32 data size, u32 name-area size
//   per entry u32 count value, u32 item count n, then its n items
//   per item  u32 value 1, u32 value 2, name as a u32 length and its characters
//   data      the data area; a file cut inside it keeps the bytes it has
// The meaning of the item values and of the entry's count value belongs to
// the package tools and the code that reads blocks; they are kept unchanged.
//
// Reading checks the file against itself before anything is allocated:
// counts and sizes must fit the bytes present, the entries' item counts must
// add up to the header's, and the names must fit the header's name area.
// Anything else refuses the block.
#pragma once

#include <cstdint>

class fioFILE;
class apDEFRAG_POOL;
class apDEFRAG_CHUNK;

// AddBlock flag: the block's storage comes from the defragmenting pool.
constexpr uint32_t fioBLOCK_IN_POOL = 0x2;

struct fioCACHE_ENTRY;

// One item of a block (16 bytes).
struct fioCACHE_ITEM {
    uint32_t value1;
    uint32_t value2;
    int32_t entryOffset;   // bytes from this item to its entry
    int32_t nameOffset;    // bytes from this item to its name in the name area

    const char* GetName() const { return reinterpret_cast<const char*>(this) + nameOffset; }
    const fioCACHE_ENTRY* GetEntry() const
    {
        return reinterpret_cast<const fioCACHE_ENTRY*>(reinterpret_cast<const char*>(this) + entryOffset);
    }
};

// One entry of a block (12 bytes).
struct fioCACHE_ENTRY {
    uint32_t countValue;   // as read from the file
    uint32_t itemIndex;    // the sum of the count values of the entries before it
    int32_t itemOffset;    // bytes from this entry to its first item; 0 when it has none

    const fioCACHE_ITEM* GetFirstItem() const
    {
        return itemOffset ? reinterpret_cast<const fioCACHE_ITEM*>(reinterpret_cast<const char*>(this) + itemOffset)
                          : nullptr;
    }
};

static_assert(sizeof(fioCACHE_ITEM) == 16, "an item is 16 bytes");
static_assert(sizeof(fioCACHE_ENTRY) == 12, "an entry is 12 bytes");

// The defragmenting pool of the file system's blocks: buffers of at least
// 1 MB from the engine heap. Its chunks are pinned, so a defragmentation
// never moves a block whose items were handed out.
apDEFRAG_POOL* fioCreateBlockPool();

class fioCACHE_BLOCK {
public:
    // Reads a block file at the file's position. The storage comes from
    // `pool` when flags has fioBLOCK_IN_POOL (which must then be given), else
    // from the heap. Null when the file does not hold a sound block or the
    // pool cannot place it.
    static fioCACHE_BLOCK* Read(const char* name, fioFILE* file, uint32_t flags, apDEFRAG_POOL* pool);

    virtual ~fioCACHE_BLOCK();
    fioCACHE_BLOCK(const fioCACHE_BLOCK&) = delete;
    fioCACHE_BLOCK& operator=(const fioCACHE_BLOCK&) = delete;

    const char* GetName() const { return reinterpret_cast<const char*>(Storage()); }
    uint32_t GetFlags() const { return m_flags; }
    int32_t GetEntryCount() const { return m_entryCount; }
    int32_t GetItemCount() const { return m_itemCount; }
    // The data size of the header and the bytes of it the file held (the
    // rest of the data area is zero).
    uint32_t GetDeclaredDataSize() const { return m_declaredDataSize; }
    int32_t GetDataSize() const { return m_dataSize; }
    int32_t GetNameAreaSize() const { return m_nameAreaSize; }
    bool IsInPool() const { return m_chunk != nullptr; }

    const fioCACHE_ITEM* GetItems() const { return reinterpret_cast<const fioCACHE_ITEM*>(Storage() + m_itemsOffset); }
    const fioCACHE_ENTRY* GetEntries() const
    {
        return reinterpret_cast<const fioCACHE_ENTRY*>(Storage() + m_entriesOffset);
    }
    const uint8_t* GetData() const { return Storage() + m_dataOffset; }

    // The size the statistics dump shows: name length + 16 per item + 12 per
    // entry + the data held + 37.
    int64_t GetStatsSize() const;

private:
    fioCACHE_BLOCK() = default;
    uint8_t* Storage() const;

    uint8_t* m_heap = nullptr;           // storage from the heap, or
    apDEFRAG_CHUNK* m_chunk = nullptr;   // storage from the pool
    uint32_t m_flags = 0;
    int32_t m_entryCount = 0;
    int32_t m_itemCount = 0;
    uint32_t m_declaredDataSize = 0;
    int32_t m_dataSize = 0;
    int32_t m_nameAreaSize = 0;
    int32_t m_itemsOffset = 0;
    int32_t m_entriesOffset = 0;
    int32_t m_dataOffset = 0;
    int32_t m_namesOffset = 0;
};

/*
 * Loads a package block from a file into a single allocation and frees it again. Read takes the
 * four header words, bounds them by the bytes left, works out the offset of each region and then
 * gets storage from the pool or the heap. One pass over the directory fills the item table, the
 * entry table and the names together; the data area comes last. A failure in that pass deletes the
 * half-built block and answers null, while a short data area is accepted.
 */
#include "engine/fio/fio_system_block.h"

#include <algorithm>
#include <cstring>

#include "engine/fio/fio_file.h"
#include "engine/os/ap_defrag_buf.h"
#include "engine/os/os_heap.h"

namespace {

constexpr uint32_t kPoolBufferBytes = 1u << 20;
constexpr uint32_t kBlockAlignment = 16;
constexpr const char* kPoolName = "fio_cache";

// A pool buffer owns its storage.
class BLOCK_POOL_BUF : public apDEFRAG_BUF {
public:
    ~BLOCK_POOL_BUF() override { dsFreeAligned(reinterpret_cast<void*>(GetBase())); }
};

class BLOCK_POOL : public apDEFRAG_POOL {
public:
    uintptr_t AllocateStorage(uint32_t size, uint32_t* actualSize) override
    {
        // A small request still gets a full buffer: 300,000 bytes become 1,048,576, while
        // 3,000,000 stay as they are.
        uint32_t bytes = std::max(size, kPoolBufferBytes);
        *actualSize = bytes;
        return reinterpret_cast<uintptr_t>(dsMallocAligned(bytes, kBlockAlignment));
    }
    bool CanReleaseBuffer(apDEFRAG_BUF*) override { return true; }
    const char* Name() const override { return kPoolName; }
    apDEFRAG_BUF* CreateBuffer() override { return new BLOCK_POOL_BUF; }
};

class BLOCK_CHUNK : public apDEFRAG_CHUNK {
public:
    uint32_t GetAlignment() const override { return kBlockAlignment; }
    const char* GetPoolName() const override { return kPoolName; }
};

bool ReadU32(fioFILE* file, uint32_t& value)
{
    // Cleared first, so a failed read does not leave the caller an uninitialized word.
    value = 0;
    return file->Read(&value, 4, 4) == 4 && !(file->GetFlags() & fioFLAG_READ_ERROR);
}

// Negative when the target lies before the record. The cast to 32 bits holds because Read refuses
// a total above INT32_MAX.
int32_t OffsetBetween(const void* from, const void* to)
{
    return static_cast<int32_t>(static_cast<const uint8_t*>(to) - static_cast<const uint8_t*>(from));
}

}   // namespace

apDEFRAG_POOL* fioCreateBlockPool() { return new BLOCK_POOL; }

fioCACHE_BLOCK::~fioCACHE_BLOCK()
{
    dsFree(m_heap);
    delete m_chunk;   // frees its place in the pool's buffer
}

uint8_t* fioCACHE_BLOCK::Storage() const { return m_chunk ? reinterpret_cast<uint8_t*>(m_chunk->GetPos()) : m_heap; }

int64_t fioCACHE_BLOCK::GetStatsSize() const
{
    // Widened before multiplying, so large counts do not overflow 32 bits. A 3-character name, 2
    // items, 1 entry and 10 data bytes give 3 + 32 + 12 + 10 + 37 = 94.
    return int64_t(strlen(GetName())) + 16 * int64_t(m_itemCount) + 12 * int64_t(m_entryCount) + m_dataSize + 37;
}

fioCACHE_BLOCK* fioCACHE_BLOCK::Read(const char* name, fioFILE* file, uint32_t flags, apDEFRAG_POOL* pool)
{
    const bool inPool = (flags & fioBLOCK_IN_POOL) != 0;
    if (!name || !file || (inPool && !pool))
        return nullptr;

    // The header, checked against the bytes present before anything is
    // allocated: each entry takes 8 bytes of the file and each item at least
    // 12; names and data come from what is left after them.
    uint32_t header[4];
    for (uint32_t& word : header)
        if (!ReadU32(file, word))
            return nullptr;
    // Held in 64 bits so that the products below cannot wrap, whatever the file claims.
    const uint64_t entries = header[0], items = header[1], declaredData = header[2], nameArea = header[3];
    const uint64_t left = uint64_t(file->GetBytesLeft());
    const uint64_t directory = entries * 8 + items * 12;
    if (directory > left)
        return nullptr;
    // The file stores names without terminators but the name area counts one for each, hence the
    // extra byte per item: with 20 bytes left and 2 items, a name area of up to 22 passes.
    const uint64_t afterDirectory = left - directory;
    // The item names' characters and their terminators.
    if (nameArea > afterDirectory + items)
        return nullptr;
    // Clamped, not refused: 100 declared bytes with 60 left reserve 60.
    const uint64_t dataCap = std::min(declaredData, afterDirectory);

    const uint64_t nameLength = strlen(name);
    // Leaves room for the terminator: length 7 pads to 8, length 8 to 16. With the name "abc", 2
    // items, 1 entry, 10 data bytes and a name area of 6, the regions start at 0, 8, 40, 52 and
    // 62, and the total is 69.
    const uint64_t paddedName = (nameLength + 8) & ~uint64_t(7);
    const uint64_t itemsOffset = paddedName;
    const uint64_t entriesOffset = itemsOffset + 16 * items;
    const uint64_t dataOffset = entriesOffset + 12 * entries;
    const uint64_t namesOffset = dataOffset + dataCap;
    const uint64_t total = namesOffset + nameArea + 1;
    if (total > uint64_t(INT32_MAX))
        return nullptr;

    fioCACHE_BLOCK* block = new fioCACHE_BLOCK;
    if (inPool) {
        BLOCK_CHUNK* chunk = new BLOCK_CHUNK;
        chunk->SetSize(uint32_t(total));
        // The block learns of the chunk after it is placed, so on failure both are deleted
        // separately here.
        if (!pool->Alloc(chunk)) {
            delete chunk;
            delete block;
            return nullptr;
        }
        chunk->SetPinned(true);
        block->m_chunk = chunk;
    } else {
        block->m_heap = static_cast<uint8_t*>(dsMalloc(size_t(total)));
    }
    uint8_t* storage = block->Storage();
    // Later steps rely on these zeros: the name terminators, the shared empty name and the part of
    // the data area the file does not fill.
    memset(storage, 0, size_t(total));
    memcpy(storage, name, size_t(nameLength) + 1);
    block->m_flags = flags;
    block->m_entryCount = int32_t(entries);
    block->m_itemCount = int32_t(items);
    block->m_declaredDataSize = uint32_t(declaredData);
    block->m_nameAreaSize = int32_t(nameArea);
    block->m_itemsOffset = int32_t(itemsOffset);
    block->m_entriesOffset = int32_t(entriesOffset);
    block->m_dataOffset = int32_t(dataOffset);
    block->m_namesOffset = int32_t(namesOffset);

    fioCACHE_ITEM* itemTable = reinterpret_cast<fioCACHE_ITEM*>(storage + itemsOffset);
    fioCACHE_ENTRY* entryTable = reinterpret_cast<fioCACHE_ENTRY*>(storage + entriesOffset);
    char* names = reinterpret_cast<char*>(storage + namesOffset);
    const uint64_t nameCapacity = nameArea + 1;
    uint64_t namesUsed = 1;   // the zero byte that empty names point at
    // Items stored so far, over all entries. It is separate from running, which sums the count
    // values: values 5 and 3 give the entries the indexes 0 and 5.
    uint64_t itemAt = 0;
    uint64_t running = 0;
    bool sound = true;
    for (uint64_t e = 0; e < entries && sound; ++e) {
        uint32_t countValue, n;
        // The last test keeps the item loop inside the table; itemAt stays at or below items, so
        // the subtraction cannot wrap.
        if (!ReadU32(file, countValue) || !ReadU32(file, n) || n > items - itemAt) {
            sound = false;
            break;
        }
        fioCACHE_ENTRY& entry = entryTable[e];
        entry.countValue = countValue;
        entry.itemIndex = uint32_t(running);
        // The item table precedes the entry table, so a real offset is negative and 0 is free to
        // mean no items.
        entry.itemOffset = n ? OffsetBetween(&entry, &itemTable[itemAt]) : 0;
        running += countValue;
        if (running > UINT32_MAX) {
            sound = false;
            break;
        }
        for (uint32_t k = 0; k < n; ++k, ++itemAt) {
            fioCACHE_ITEM& item = itemTable[itemAt];
            uint32_t length;
            if (!ReadU32(file, item.value1) || !ReadU32(file, item.value2) || !ReadU32(file, length) ||
                length > uint64_t(file->GetBytesLeft())) {
                sound = false;
                break;
            }
            item.entryOffset = OffsetBetween(&item, &entry);
            if (length == 0) {
                item.nameOffset = OffsetBetween(&item, names);
                continue;
            }
            // The capacity test must come before the read: it bounds the write and keeps length
            // within int32_t. The names "ab", "" and "xyz" move namesUsed from 1 to 4, 4 and 8.
            if (namesUsed + length + 1 > nameCapacity ||
                file->Read(names + namesUsed, int32_t(length)) != int32_t(length) ||
                (file->GetFlags() & fioFLAG_READ_ERROR)) {
                sound = false;
                break;
            }
            item.nameOffset = OffsetBetween(&item, names + namesUsed);
            namesUsed += length + 1;   // the terminator is already zero
        }
    }
    // Too few items also refuses the block, since the unused records would hold zero offsets.
    if (!sound || itemAt != items) {
        delete block;
        return nullptr;
    }

    // The data area: what the header says, as far as the file reaches.
    const int32_t want = int32_t(std::min(dataCap, uint64_t(file->GetBytesLeft())));
    // The limit was taken anew because the names have used up bytes since dataCap was set. A short
    // or failed read is not an error; m_dataSize records what arrived.
    int32_t got = want ? file->ReadLarge(storage + dataOffset, want) : 0;
    if (got < 0)
        got = 0;
    block->m_dataSize = std::min(got, want);
    return block;
}

#include "engine/ds/ds_strid.h"

#include <cstring>
#include <new>

#include "engine/ds/ds_hash.h"
#include "engine/ds/ds_string.h"
#include "engine/os/os_heap.h"

// --- dsSTRID -----------------------------------------------------------------

dsSTRID::dsSTRID(const char* t, bool lookupOnly) : text(dsSTRID_NULL_TEXT)
{
    if (!t || !*t)
        return;
    dsSTRID_TABLE& table = dsSTRID_TABLE::Get();
    *this = lookupOnly ? table.Find(t) : table.Intern(t);
}

dsSTRID::dsSTRID(const dsTSTRING<char>& string, bool lookupOnly) : text(dsSTRID_NULL_TEXT)
{
    if (string.Length() == 0)
        return;
    dsSTRID_TABLE& table = dsSTRID_TABLE::Get();
    *this = lookupOnly ? table.Find(string.CStr()) : table.Intern(string.CStr());
}

bool dsSTRID::EqualsText(const char* other) const noexcept { return strcmp(text, other ? other : "") == 0; }

bool dsSTRID::EqualsString(const dsTSTRING<char>& other) const noexcept
{
    // Length first, so a string holding a zero byte never matches a prefix.
    size_t length = strlen(text);
    return length == static_cast<size_t>(other.Length()) && memcmp(text, other.CStr(), length) == 0;
}

dsSTRING dsStrIdToString(dsSTRID id) { return dsSTRING(id.GetStr()); }

// --- dsSTRID_TABLE -------------------------------------------------------------

// An immutable bucket: `count` interned texts in strcmp order, stored right
// after the header. A text's id is its own address, so one pointer per entry
// serves as both.
struct alignas(void*) dsSTRID_TABLE::BUCKET_ARRAY {
    uint32_t count;
    uint32_t reserved;

    const char** Entries() { return reinterpret_cast<const char**>(this + 1); }
    const char* const* Entries() const { return reinterpret_cast<const char* const*>(this + 1); }
};

namespace {

// Index of the first entry that does not compare below `text`.
uint32_t LowerBound(const char* const* entries, uint32_t count, const char* text)
{
    uint32_t low = 0, high = count;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (strcmp(entries[middle], text) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

template <class T>
T* GrowTable(T* table, int* size, int needed)
{
    int newSize = *size ? *size : 16;
    while (newSize < needed)
        newSize *= 2;
    T* grown = static_cast<T*>(dsMalloc(sizeof(T) * static_cast<size_t>(newSize)));
    if (*size)
        memcpy(grown, table, sizeof(T) * static_cast<size_t>(*size));
    dsFree(table);
    *size = newSize;
    return grown;
}

}   // namespace

dsSTRID_TABLE& dsSTRID_TABLE::Get()
{
    // Built in static storage and never destroyed, so ids stay readable and
    // interning keeps working during every static destructor.
    alignas(dsSTRID_TABLE) static unsigned char storage[sizeof(dsSTRID_TABLE)];
    static dsSTRID_TABLE* const table = new (storage) dsSTRID_TABLE();
    return *table;
}

dsSTRID_TABLE::dsSTRID_TABLE()
{
    dsMakeHashParams(&hashMultiplier, &hashAddend);
    for (auto& bucket : buckets)
        bucket.store(nullptr, std::memory_order_relaxed);

    // The empty text is entry 0; its id is the constant null text.
    dsLOCK_GUARD guard(&insertLock);
    AppendId(dsSTRID_NULL_TEXT);
    Publish(BucketOf(dsSTRID_NULL_TEXT), dsSTRID_NULL_TEXT);
}

dsSTRID_TABLE::~dsSTRID_TABLE()
{
    for (auto& bucket : buckets)
        dsFree(bucket.load(std::memory_order_relaxed));
    for (int i = 0; i * dsSTRID_CHUNK_IDS < idCount; ++i)
        dsFree(idChunks[i]);
    dsFree(idChunks);
    for (int i = 0; i < arenaBlockCount; ++i)
        dsFree(arenaBlocks[i]);
    dsFree(arenaBlocks);
    // deferredFree, destroyed next, frees the arrays still retired.
}

uint32_t dsSTRID_TABLE::BucketOf(const char* text) const
{
    return dsStrHashText(text, hashMultiplier, hashAddend) % dsSTRID_BUCKET_COUNT;
}

int dsSTRID_TABLE::GetBucketIndex(const char* text) const { return static_cast<int>(BucketOf(text ? text : "")); }

const char* dsSTRID_TABLE::Search(const BUCKET_ARRAY* array, const char* text)
{
    if (!array)
        return nullptr;
    const char* const* entries = array->Entries();
    uint32_t low = 0, high = array->count;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        int order = strcmp(entries[middle], text);
        if (order == 0)
            return entries[middle];
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}

dsSTRID dsSTRID_TABLE::Find(const char* text)
{
    if (!text || !*text)
        return dsSTRID();
    uint32_t bucket = BucketOf(text);
    const char* hit;
    if (deferredFree.EnsureRegistered()) {
        hit = Search(buckets[bucket].load(std::memory_order_acquire), text);
    } else {
        // No reader bit: nothing protects a lock-free read, so read under
        // the insert lock. An array is retired only after it was replaced,
        // and replacing takes this lock, so the array read here stays alive.
        dsLOCK_GUARD guard(&insertLock);
        hit = Search(buckets[bucket].load(std::memory_order_acquire), text);
    }
    return hit ? dsSTRID(hit, dsSTRID::INTERNED{}) : dsSTRID();
}

dsSTRID dsSTRID_TABLE::Intern(const char* text)
{
    if (!text || !*text)
        return dsSTRID();
    uint32_t bucket = BucketOf(text);
    if (deferredFree.EnsureRegistered()) {
        if (const char* hit = Search(buckets[bucket].load(std::memory_order_acquire), text))
            return dsSTRID(hit, dsSTRID::INTERNED{});
    }
    // Search again under the lock: another thread may have inserted the text
    // since, and concurrent interning of one text must yield one id.
    BUCKET_ARRAY* replaced = nullptr;
    const char* hit;
    {
        dsLOCK_GUARD guard(&insertLock);
        hit = Search(buckets[bucket].load(std::memory_order_acquire), text);
        if (!hit) {
            size_t size = strlen(text) + 1;
            char* copy = StoreText(text, size);
            AppendId(copy);
            replaced = Publish(bucket, copy);
            hit = copy;
        }
    }
    // The replaced array is out of the bucket already; retiring it after the
    // lock keeps reclamation work out of the insert lock.
    deferredFree.Retire(replaced);
    return dsSTRID(hit, dsSTRID::INTERNED{});
}

// Under the insert lock: copies `size` bytes (text and terminator) into the
// arena and returns the copy, which never moves. Short texts share 8 KB
// blocks; a text that fills a block or more gets a block of exactly its size.
char* dsSTRID_TABLE::StoreText(const char* text, size_t size)
{
    char* copy;
    if (size >= static_cast<size_t>(dsSTRID_ARENA_BLOCK)) {
        copy = static_cast<char*>(dsMalloc(size));
        AddArenaBlock(copy);
    } else {
        if (!arenaCurrent || arenaFill + size > static_cast<size_t>(dsSTRID_ARENA_BLOCK)) {
            arenaCurrent = static_cast<char*>(dsMalloc(dsSTRID_ARENA_BLOCK));
            arenaFill = 0;
            AddArenaBlock(arenaCurrent);
        }
        copy = arenaCurrent + arenaFill;
        arenaFill += size;
    }
    memcpy(copy, text, size);
    return copy;
}

void dsSTRID_TABLE::AddArenaBlock(char* block)
{
    if (arenaBlockCount == arenaBlockTableSize)
        arenaBlocks = GrowTable(arenaBlocks, &arenaBlockTableSize, arenaBlockCount + 1);
    arenaBlocks[arenaBlockCount++] = block;
}

// Under the insert lock: appends an id to the list in order of interning,
// adding a chunk of dsSTRID_CHUNK_IDS slots when the last one is full.
void dsSTRID_TABLE::AppendId(const char* id)
{
    int chunk = idCount / dsSTRID_CHUNK_IDS;
    if (idCount % dsSTRID_CHUNK_IDS == 0) {
        if (chunk == idChunkTableSize)
            idChunks = GrowTable(idChunks, &idChunkTableSize, chunk + 1);
        idChunks[chunk] = static_cast<const char**>(dsMalloc(sizeof(const char*) * dsSTRID_CHUNK_IDS));
    }
    idChunks[chunk][idCount % dsSTRID_CHUNK_IDS] = id;
    ++idCount;
}

// Under the insert lock: replaces the bucket's array with a copy that holds
// `interned` at its sorted place and returns the replaced array (or null),
// which the caller must retire. Publishing comes first: a thread that
// registers after the retirement can then only load the new array.
dsSTRID_TABLE::BUCKET_ARRAY* dsSTRID_TABLE::Publish(uint32_t bucket, const char* interned)
{
    BUCKET_ARRAY* old = buckets[bucket].load(std::memory_order_relaxed);
    uint32_t oldCount = old ? old->count : 0;
    auto* array = static_cast<BUCKET_ARRAY*>(dsMalloc(sizeof(BUCKET_ARRAY) + sizeof(const char*) * (oldCount + 1)));
    array->count = oldCount + 1;
    array->reserved = 0;
    const char** entries = array->Entries();
    uint32_t at = old ? LowerBound(old->Entries(), oldCount, interned) : 0;
    for (uint32_t i = 0; i < at; ++i)
        entries[i] = old->Entries()[i];
    entries[at] = interned;
    for (uint32_t i = at; i < oldCount; ++i)
        entries[i + 1] = old->Entries()[i];

    buckets[bucket].store(array, std::memory_order_release);
    return old;
}

int dsSTRID_TABLE::GetCount() const
{
    dsLOCK_GUARD guard(&insertLock);
    return idCount;
}

dsSTRID dsSTRID_TABLE::GetAt(int index) const
{
    dsLOCK_GUARD guard(&insertLock);
    if (index < 0 || index >= idCount)
        return dsSTRID();
    return dsSTRID(idChunks[index / dsSTRID_CHUNK_IDS][index % dsSTRID_CHUNK_IDS], dsSTRID::INTERNED{});
}

int dsSTRID_TABLE::GetArenaBlockCount() const
{
    dsLOCK_GUARD guard(&insertLock);
    return arenaBlockCount;
}

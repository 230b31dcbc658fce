#include "engine/ds/ds_strid.h"

#include <cstring>
#include <new>

#include "engine/ds/ds_arena.h"
#include "engine/ds/ds_hash.h"
#include "engine/ds/ds_string.h"
#include "engine/os/os_fatal.h"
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
    const size_t length = static_cast<size_t>(string.Length());
    *this = lookupOnly ? table.Find(string.CStr(), length) : table.Intern(string.CStr(), length);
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

// A slot: one word holding the interned text's address in its low 48 bits
// and 16 bits of the text's hash above them (0: free). A probe compares
// texts only where the 16 bits match, and one slot is half the size that a
// full hash beside a pointer would take. The word is stored with release
// order after the text was written, so a reader that sees it sees the text.
struct dsSTRID_TABLE::SLOT {
    std::atomic<uint64_t> word;

    static constexpr int kTagShift = 48;
    static constexpr uint64_t kAddressMask = (uint64_t(1) << kTagShift) - 1;
    static uint64_t Pack(uint32_t hash, const char* text)
    {
        return (uint64_t(hash & 0xFFFFu) << kTagShift) | reinterpret_cast<uintptr_t>(text);
    }
    static bool TagMatches(uint64_t word, uint32_t hash) { return (word >> kTagShift) == (hash & 0xFFFFu); }
    static const char* Text(uint64_t word) { return reinterpret_cast<const char*>(word & kAddressMask); }
};

// The slots of one table size, stored right after the header. A text's id
// is its own address, so the address in a slot serves as both.
struct alignas(void*) dsSTRID_TABLE::SLOT_ARRAY {
    uint32_t mask;    // slots - 1
    uint32_t shift;   // 64 - log2(slots): the top bits of the mixed hash pick the first slot

    SLOT* Slots() { return reinterpret_cast<SLOT*>(this + 1); }
    const SLOT* Slots() const { return reinterpret_cast<const SLOT*>(this + 1); }
    uint32_t First(uint32_t hash) const
    {
        // The hash's low bits alone spread poorly; a multiply mixes them all
        // into the top bits.
        return static_cast<uint32_t>((uint64_t(hash) * 0x9E3779B97F4A7C15ull) >> shift);
    }
};

namespace {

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

int Log2(int power) { return 31 - __builtin_clz(static_cast<unsigned>(power)); }

// --- the text hash ---------------------------------------------------------------
//
// Names are mostly a few to a few dozen bytes, so the hash reads whole words:
// a text of up to 16 bytes is two possibly overlapping loads (which together
// cover every byte: the text and its length determine them), a longer one 16
// bytes a step and then its last 16. Each mixing step is a full 64 x 64 to
// 128-bit product whose halves are folded together, so every input bit
// reaches every output bit. The table's two seed words, drawn when it is
// made, go into every step. Only the table uses these values, within one
// process: nothing stores them.

inline uint64_t LoadWord64(const char* at)
{
    uint64_t word;
    memcpy(&word, at, sizeof word);
    return word;
}

inline uint64_t LoadWord32(const char* at)
{
    uint32_t word;
    memcpy(&word, at, sizeof word);
    return word;
}

inline uint64_t FoldedProduct(uint64_t a, uint64_t b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// Odd constants with about half their bits set, kept apart from the seeds.
constexpr uint64_t kTextMixA = 0xA0761D6478BD642Full;
constexpr uint64_t kTextMixB = 0xE7037ED1A0B428DBull;

// `length` is at least 1.
inline uint32_t TextHash(const char* text, size_t length, uint64_t seedA, uint64_t seedB)
{
    uint64_t first, last;
    uint64_t state = seedA;
    if (length <= 16) {
        if (length >= 8) {
            first = LoadWord64(text);
            last = LoadWord64(text + length - 8);
        } else if (length >= 4) {
            first = LoadWord32(text);
            last = LoadWord32(text + length - 4);
        } else {
            // One to three bytes: the first, the middle and the last.
            first = uint64_t(static_cast<unsigned char>(text[0])) << 16 |
                    uint64_t(static_cast<unsigned char>(text[length >> 1])) << 8 |
                    static_cast<unsigned char>(text[length - 1]);
            last = 0;
        }
    } else {
        size_t left = length;
        for (; left > 16; left -= 16, text += 16)
            state = FoldedProduct(LoadWord64(text) ^ kTextMixA, LoadWord64(text + 8) ^ state);
        first = LoadWord64(text + left - 16);
        last = LoadWord64(text + left - 8);
    }
    const uint64_t mixed = FoldedProduct(first ^ kTextMixA ^ state, last ^ seedB);
    const uint64_t hash = FoldedProduct(mixed ^ kTextMixB, length ^ seedA);
    return static_cast<uint32_t>(hash ^ (hash >> 32));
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
    // The seeds come from the engine generator, as the parameters of every
    // other table of the data system do (drawing them keeps its sequence).
    int32_t multiplier, addend;
    dsMakeHashParams(&multiplier, &addend);
    const uint64_t drawn = uint64_t(static_cast<uint32_t>(multiplier)) << 32 | static_cast<uint32_t>(addend);
    m_hashSeedA = FoldedProduct(drawn ^ kTextMixB, kTextMixA) | 1;
    m_hashSeedB = FoldedProduct(m_hashSeedA ^ kTextMixA, kTextMixB);
    slots.store(NewSlotArray(Log2(dsSTRID_FIRST_SLOTS)), std::memory_order_relaxed);

    // The empty text is entry 0; its id is the constant null text. Lookups
    // answer it before the slots, so it takes none.
    dsLOCK_GUARD guard(&insertLock);
    AppendId(dsSTRID_NULL_TEXT, 0);
}

dsSTRID_TABLE::~dsSTRID_TABLE()
{
    dsFree(slots.load(std::memory_order_relaxed));
    for (int i = 0; i * dsSTRID_CHUNK_IDS < idCount; ++i) {
        dsFree(idChunks[i]);
        dsFree(m_hashChunks[i]);
    }
    dsFree(idChunks);
    dsFree(m_hashChunks);
    for (int i = 0; i < arenaBlockCount; ++i)
        dsFree(arenaBlocks[i]);
    dsFree(arenaBlocks);
    // deferredFree, destroyed next, frees the arrays still retired.
}

uint32_t dsSTRID_TABLE::HashOf(const char* text, size_t length) const
{
    return TextHash(text, length, m_hashSeedA, m_hashSeedB);
}

int dsSTRID_TABLE::GetSlotCount() const
{
    dsLOCK_GUARD guard(&insertLock);
    return static_cast<int>(slots.load(std::memory_order_relaxed)->mask + 1);
}

dsSTRID_TABLE::SLOT_ARRAY* dsSTRID_TABLE::NewSlotArray(int bits)
{
    const size_t count = size_t(1) << bits;
    auto* array = static_cast<SLOT_ARRAY*>(dsMalloc(sizeof(SLOT_ARRAY) + sizeof(SLOT) * count));
    dsPrefault(array, sizeof(SLOT_ARRAY) + sizeof(SLOT) * count);
    array->mask = static_cast<uint32_t>(count - 1);
    array->shift = static_cast<uint32_t>(64 - bits);
    SLOT* slot = array->Slots();
    for (size_t i = 0; i < count; ++i)
        new (&slot[i].word) std::atomic<uint64_t>(0);
    return array;
}

// The interned copy of the `length` bytes at `text` (no zero among them),
// or null when the array does not hold it.
const char* dsSTRID_TABLE::Search(const SLOT_ARRAY* array, uint32_t hash, const char* text, size_t length)
{
    const SLOT* slot = array->Slots();
    for (uint32_t i = array->First(hash);; i = (i + 1) & array->mask) {
        const uint64_t word = slot[i].word.load(std::memory_order_acquire);
        if (word == 0)
            return nullptr;
        if (SLOT::TagMatches(word, hash)) {
            const char* stored = SLOT::Text(word);
            if (strncmp(stored, text, length) == 0 && stored[length] == 0)
                return stored;
        }
    }
}

// Puts an interned text into the first free slot of its probe sequence.
// The array always keeps a free slot, so the probe ends.
void dsSTRID_TABLE::Place(SLOT_ARRAY* array, uint32_t hash, const char* interned)
{
    SLOT* slot = array->Slots();
    uint32_t i = array->First(hash);
    while (slot[i].word.load(std::memory_order_relaxed) != 0)
        i = (i + 1) & array->mask;
    slot[i].word.store(SLOT::Pack(hash, interned), std::memory_order_release);
}

uint32_t dsSTRID_TABLE::Hash(const char* text, size_t length) const { return length > 0 ? HashOf(text, length) : 0; }

void dsSTRID_TABLE::Prefetch(uint32_t hash) const
{
    // The array may be replaced meanwhile; a prefetch of an old one is only
    // a wasted request.
    const SLOT_ARRAY* array = slots.load(std::memory_order_relaxed);
    __builtin_prefetch(array->Slots() + array->First(hash));
}

dsSTRID dsSTRID_TABLE::Find(const char* text) { return text ? Find(text, strlen(text)) : dsSTRID(); }

dsSTRID dsSTRID_TABLE::Intern(const char* text) { return text ? Intern(text, strlen(text)) : dsSTRID(); }

dsSTRID dsSTRID_TABLE::Find(const char* text, size_t length)
{
    length = text ? strnlen(text, length) : 0;
    if (length == 0)
        return dsSTRID();
    return Find(text, length, HashOf(text, length));
}

dsSTRID dsSTRID_TABLE::Find(const char* text, size_t length, uint32_t hash)
{
    if (text == nullptr || length == 0)
        return dsSTRID();
    const char* hit;
    if (deferredFree.EnsureRegistered()) {
        hit = Search(slots.load(std::memory_order_acquire), hash, text, length);
    } else {
        // No reader bit: nothing protects a lock-free read, so read under
        // the insert lock. An array is retired only after it was replaced,
        // and replacing takes this lock, so the array read here stays alive.
        dsLOCK_GUARD guard(&insertLock);
        hit = Search(slots.load(std::memory_order_acquire), hash, text, length);
    }
    return hit ? dsSTRID(hit, dsSTRID::INTERNED{}) : dsSTRID();
}

dsSTRID dsSTRID_TABLE::Intern(const char* text, size_t length)
{
    length = text ? strnlen(text, length) : 0;
    if (length == 0)
        return dsSTRID();
    return Intern(text, length, HashOf(text, length));
}

dsSTRID dsSTRID_TABLE::Intern(const char* text, size_t length, uint32_t hash)
{
    if (text == nullptr || length == 0)
        return dsSTRID();
    // The inserts made before the lock-free search began: when no other
    // insert has come since, the search saw every text there is.
    uint64_t searchedAt = ~uint64_t(0);
    if (deferredFree.EnsureRegistered()) {
        searchedAt = m_insertCount.load(std::memory_order_acquire);
        if (const char* hit = Search(slots.load(std::memory_order_acquire), hash, text, length))
            return dsSTRID(hit, dsSTRID::INTERNED{});
    }
    // Otherwise search again under the lock: another thread may have
    // inserted the text since, and concurrent interning of one text must
    // yield one id.
    SLOT_ARRAY* replaced = nullptr;
    const char* hit;
    {
        dsLOCK_GUARD guard(&insertLock);
        hit = m_insertCount.load(std::memory_order_relaxed) == searchedAt
                  ? nullptr
                  : Search(slots.load(std::memory_order_relaxed), hash, text, length);
        if (!hit) {
            char* copy = StoreText(text, length);
            AppendId(copy, hash);
            replaced = Insert(hash, copy);
            // Published after the text's slot: a search that reads this
            // count finds the text.
            m_insertCount.fetch_add(1, std::memory_order_release);
            hit = copy;
        }
    }
    // The replaced array is out of the table already; retiring it after the
    // lock keeps reclamation work out of the insert lock. This thread holds
    // no pointer into the slots any more, so it passes its quiescent point
    // at once: without other readers the array is freed now, rather than
    // waiting for a pass that a thread interning many names may never make.
    if (replaced) {
        deferredFree.Retire(replaced);
        deferredFree.Pass();
    }
    return dsSTRID(hit, dsSTRID::INTERNED{});
}

// Under the insert lock: copies the `length` bytes at `text` and a
// terminator into the arena and returns the copy, which never moves. Short
// texts share 8 KB blocks; a text that fills a block or more gets a block of
// exactly its size.
char* dsSTRID_TABLE::StoreText(const char* text, size_t length)
{
    const size_t size = length + 1;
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
    // A slot keeps 48 bits of the address, which user-space addresses of
    // the systems the engine runs on never exceed.
    if ((reinterpret_cast<uintptr_t>(copy) & ~SLOT::kAddressMask) != 0)
        osFatal("string table: text address beyond 48 bits");
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

void dsSTRID_TABLE::AddArenaBlock(char* block)
{
    if (arenaBlockCount == arenaBlockTableSize)
        arenaBlocks = GrowTable(arenaBlocks, &arenaBlockTableSize, arenaBlockCount + 1);
    arenaBlocks[arenaBlockCount++] = block;
}

// Under the insert lock: appends an id and its text's hash to the list in
// order of interning, adding a chunk of dsSTRID_CHUNK_IDS entries when the
// last one is full.
void dsSTRID_TABLE::AppendId(const char* id, uint32_t hash)
{
    int chunk = idCount / dsSTRID_CHUNK_IDS;
    if (idCount % dsSTRID_CHUNK_IDS == 0) {
        if (chunk == idChunkTableSize) {
            int hashTableSize = idChunkTableSize;
            m_hashChunks = GrowTable(m_hashChunks, &hashTableSize, chunk + 1);
            idChunks = GrowTable(idChunks, &idChunkTableSize, chunk + 1);
        }
        idChunks[chunk] = static_cast<const char**>(dsMalloc(sizeof(const char*) * dsSTRID_CHUNK_IDS));
        m_hashChunks[chunk] = static_cast<uint32_t*>(dsMalloc(sizeof(uint32_t) * dsSTRID_CHUNK_IDS));
    }
    idChunks[chunk][idCount % dsSTRID_CHUNK_IDS] = id;
    m_hashChunks[chunk][idCount % dsSTRID_CHUNK_IDS] = hash;
    ++idCount;
}

// Under the insert lock: puts `interned` into the slots. When that would
// fill more than two thirds of them, the doubled array takes every text
// and is published in place of the old one, which is returned for the
// caller to retire (else null). Publishing comes first: a thread that
// registers after the retirement can then only load the new array.
dsSTRID_TABLE::SLOT_ARRAY* dsSTRID_TABLE::Insert(uint32_t hash, const char* interned)
{
    SLOT_ARRAY* array = slots.load(std::memory_order_relaxed);
    ++slotsTaken;
    if (uint64_t(slotsTaken) * 3 <= uint64_t(array->mask + 1) * 2) {
        Place(array, hash, interned);
        return nullptr;
    }
    // The slots keep only part of each hash: the texts are placed again by
    // the hashes kept beside their ids, in the order they were interned. The
    // id list already holds `interned` (index 0 is the empty text, which
    // takes no slot).
    SLOT_ARRAY* grown = NewSlotArray(Log2(static_cast<int>(array->mask + 1)) + 1);
    for (int chunk = 0; chunk * dsSTRID_CHUNK_IDS < idCount; ++chunk) {
        const char* const* ids = idChunks[chunk];
        const uint32_t* hashes = m_hashChunks[chunk];
        const int first = chunk == 0 ? 1 : 0;
        const int left = idCount - chunk * dsSTRID_CHUNK_IDS;
        const int end = left < dsSTRID_CHUNK_IDS ? left : dsSTRID_CHUNK_IDS;
        // The slots of the texts a few places on are asked for early, so
        // that the cache misses of a large table overlap.
        constexpr int kAhead = 16;
        for (int i = first; i < end; ++i) {
            if (i + kAhead < end)
                __builtin_prefetch(grown->Slots() + grown->First(hashes[i + kAhead]), 1);
            Place(grown, hashes[i], ids[i]);
        }
    }
    slots.store(grown, std::memory_order_release);
    return array;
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

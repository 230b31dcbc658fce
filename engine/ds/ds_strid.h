// Interned string ids and the global string table.
//
// Names throughout the engine (script keys, class, property, event and
// parameter names, configuration keys) are interned once and then handled as
// dsSTRID values: one pointer to the single stored copy of the text. Equal
// texts have equal ids, so comparing ids is one pointer comparison and
// reading the text is one load. Matching is case-sensitive and byte-exact.
//
// The null id is the id of the empty text. Its text is the constant
// dsSTRID_NULL_TEXT, so a default-constructed id needs neither the table nor
// any initialisation order (global ids in static initialisers are safe).
//
// dsSTRID_TABLE holds the texts in an open-addressing table of slots (one
// word each: the text's address and 16 bits of its hash, probed in order)
// that doubles when it is two thirds full, so an insert costs the same on
// average at any size. Lookups take no lock; inserts take the table's insert
// lock and fill a free slot in place (the slot's word is published after the
// text is written). A text not found by the lock-free search is searched for
// again under the lock only when another insert came in between, so a new
// text is looked up once. Growing places every text again into the doubled
// table by the hash kept beside its id, publishes it and retires the old one
// through dsDEFERRED_FREE. Threads that
// read lock-free register as readers on their first lookup and must pass a
// quiescent point now and then (Update) and detach before they end
// (DetachThread); see ds_deferred_free.h. A thread that finds all 32 reader
// bits taken still works: its lookups run under the insert lock.
//
// Texts live in an arena of 8 KB blocks (a text of 8 KB or more, terminator
// included, gets a block of its own); the arena and the id list grow as
// needed and never move a text. The global table is created on first use
// and never destroyed, so its ids stay valid past every static destructor.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/ds/ds_deferred_free.h"
#include "engine/os/os_lock.h"

template <class CH>
class dsTSTRING;

// The text of the null id.
inline constexpr char dsSTRID_NULL_TEXT[1] = {0};

class dsSTRID {
public:
    // The null id.
    constexpr dsSTRID() noexcept : text(dsSTRID_NULL_TEXT) {}
    // The id of `text`. Null or empty text gives the null id. With
    // lookupOnly, a text not yet interned gives the null id and is not added.
    dsSTRID(const char* text, bool lookupOnly = false);
    // The same for the text of a string; length 0 gives the null id.
    dsSTRID(const dsTSTRING<char>& string, bool lookupOnly = false);

    // The interned text ("" for the null id); valid for the life of the process.
    const char* GetStr() const noexcept { return text; }

    // Byte comparison of the interned text with another (null counts as "").
    bool EqualsText(const char* other) const noexcept;
    bool DiffersText(const char* other) const noexcept { return !EqualsText(other); }
    bool EqualsString(const dsTSTRING<char>& other) const noexcept;
    bool DiffersString(const dsTSTRING<char>& other) const noexcept { return !EqualsString(other); }

    bool IsValid() const noexcept { return text != dsSTRID_NULL_TEXT; }
    bool IsEmpty() const noexcept { return text[0] == 0; }

    bool operator==(const dsSTRID& other) const noexcept { return text == other.text; }
    bool operator!=(const dsSTRID& other) const noexcept { return text != other.text; }

private:
    friend class dsSTRID_TABLE;
    struct INTERNED {};
    constexpr dsSTRID(const char* interned, INTERNED) noexcept : text(interned) {}

    const char* text;
};

static_assert(sizeof(dsSTRID) == sizeof(const char*), "an id is one pointer");

// A new string holding the id's text; the null id gives the shared empty string.
dsTSTRING<char> dsStrIdToString(dsSTRID id);

// Slots of a new table; the table doubles when two thirds are taken.
constexpr int dsSTRID_FIRST_SLOTS = 1024;
// Ids per chunk of the id list.
constexpr int dsSTRID_CHUNK_IDS = 1024;
// Bytes per arena block; a text that needs as much (with its terminator) or
// more gets a block of its own.
constexpr int dsSTRID_ARENA_BLOCK = 8192;

class dsSTRID_TABLE {
public:
    // The global table, created on first call and never destroyed.
    static dsSTRID_TABLE& Get();

    // A separate table (tests, tools). Its ids die with it.
    dsSTRID_TABLE();
    ~dsSTRID_TABLE();
    dsSTRID_TABLE(const dsSTRID_TABLE&) = delete;
    dsSTRID_TABLE& operator=(const dsSTRID_TABLE&) = delete;

    // The id of `text`, or the null id when it is not interned. Lock-free for
    // a registered reader (the calling thread registers on its first lookup).
    dsSTRID Find(const char* text);
    // The id of `text`, interning it when missing. Null or empty: the null id.
    dsSTRID Intern(const char* text);
    // The same for the text of `length` bytes at `text` (it ends earlier at
    // a zero byte), which needs no terminator of its own.
    dsSTRID Find(const char* text, size_t length);
    dsSTRID Intern(const char* text, size_t length);

    // The table's hash of the `length` bytes at `text` (0 for none), for a
    // caller that looks a text up more than once or wants its slot fetched
    // early. Each table seeds its hash when it is made: a hash serves only
    // the table it came from, within the process, and is never stored. The
    // forms below take it with the text, which must be exactly `length`
    // bytes long with no zero byte among them.
    uint32_t Hash(const char* text, size_t length) const;
    dsSTRID Find(const char* text, size_t length, uint32_t hash);
    dsSTRID Intern(const char* text, size_t length, uint32_t hash);
    // Asks for the cache line where a lookup of `hash` begins, so that a
    // caller with several texts to look up overlaps their cache misses. Reads
    // nothing: safe from any thread at any time.
    void Prefetch(uint32_t hash) const;

    // The calling thread registers as a reader, unregisters, or passes its
    // quiescent point (holding no pointer into the slots, which is always
    // true outside Find and Intern).
    bool AttachThread() { return deferredFree.RegisterThread(); }
    void DetachThread() { deferredFree.UnregisterThread(); }
    void Update() { deferredFree.Pass(); }

    // --- inspection -------------------------------------------------------

    // Interned texts, the empty text (index 0) included.
    int GetCount() const;
    // The id at `index` in order of interning; the null id when out of range.
    dsSTRID GetAt(int index) const;
    // Blocks of the text arena, dedicated ones included.
    int GetArenaBlockCount() const;
    // Slots of the current table (a power of two).
    int GetSlotCount() const;
    const dsDEFERRED_FREE& GetDeferredFree() const { return deferredFree; }

private:
    struct SLOT;
    struct SLOT_ARRAY;

    // The text hash of `length` (at least 1) bytes.
    uint32_t HashOf(const char* text, size_t length) const;
    static const char* Search(const SLOT_ARRAY* array, uint32_t hash, const char* text, size_t length);
    static SLOT_ARRAY* NewSlotArray(int bits);
    static void Place(SLOT_ARRAY* array, uint32_t hash, const char* interned);
    char* StoreText(const char* text, size_t length);
    void AddArenaBlock(char* block);
    void AppendId(const char* id, uint32_t hash);
    SLOT_ARRAY* Insert(uint32_t hash, const char* interned);

    // The seeds of the text hash, drawn when the table is made.
    uint64_t m_hashSeedA = 0;
    uint64_t m_hashSeedB = 0;
    std::atomic<SLOT_ARRAY*> slots{nullptr};
    // Inserts made so far (changed under the insert lock only): a search
    // that saw the same count before it began has seen every text there is.
    std::atomic<uint64_t> m_insertCount{0};

    mutable osCRITICAL_SECTION insertLock;   // serialises inserts; guards the members below
    dsDEFERRED_FREE deferredFree;            // replaced slot arrays
    int slotsTaken = 0;                      // texts in the slots (all but the empty one)

    const char*** idChunks = nullptr;   // table of chunks of dsSTRID_CHUNK_IDS ids
    int idChunkTableSize = 0;
    int idCount = 0;
    char** arenaBlocks = nullptr;   // every block, kept to free a separate table
    int arenaBlockTableSize = 0;
    int arenaBlockCount = 0;
    char* arenaCurrent = nullptr;   // block that receives short texts
    size_t arenaFill = 0;

    // The hash of each id, in chunks beside the id chunks (the table of them
    // has idChunkTableSize entries too).
    uint32_t** m_hashChunks = nullptr;
};

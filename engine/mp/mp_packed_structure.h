// Packed structures: interned tuples of typed field values.
//
// A packed structure is the contents of one multiplayer record, a tuple of
// dsDATA field values. Tuples are interned in the process-wide
// mpPACKED_STRUCTURE_REGISTRY, so that equal tuples share one record and a
// mpPACKED_STRUCTURE value is a plain 32-bit handle: the record's index in
// the registry's pool (chunk * 256 + slot). The first record interned is the
// empty one, so handle 0 is the null packed structure. Interned records live
// until the process ends.
//
// Records are ordered by mpComparePackedStructures (field count, then field
// by field: type index, then value) and spread over 4099 buckets by
// mpPackedStructureHash, whose random multiplier and addend are drawn once
// per process (nothing stored or sent depends on them).
//
// Threads: lookups (Find) take no lock. A bucket holds an immutable sorted
// array; an insertion (Intern, under the registry's lock) publishes a
// complete new array and queues the replaced one. A replaced array is freed
// only once no lookup that may still read it is running: each thread gets,
// on its first lookup, one of 32 slots whose activity counter tells whether
// it is inside a lookup; threads beyond 32 stay unregistered and are
// counted together while inside a lookup. A thread gives its slot back when
// it ends.
//
// As a dsDATA the handle has its own value type ("mpPACKED_STRUCTURE"): the
// handle in the value word, default the null structure, no operators, no
// conversions, text "undef". Its own file operations do nothing; files use
// mpWritePackedStructure / mpReadPackedStructure. Value statistics of
// packed structures count handles (dsSTATISTICS<mpPACKED_STRUCTURE>); the
// registrator of their factory is linked in with this module.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_hash.h"
#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_vector.h"
#include "engine/ds/ds_word_type.h"
#include "engine/os/os_lock.h"

class fioFILE;
class psSECTION;

// A growable array of field values. Records built by callers are probes for
// the registry; interned records belong to the registry and never change.
class mpPACKED_STRUCTURE_RECORD {
public:
    mpPACKED_STRUCTURE_RECORD() = default;

    int GetCount() const { return fields.Count(); }
    const dsDATA& GetField(int i) const { return fields[i]; }
    dsDATA& GetField(int i) { return fields[i]; }
    // Appends a copy of the value.
    void AddField(const dsDATA& value) { fields.Push(value); }
    void Reserve(int count) { fields.Reserve(count); }
    void Clear() { fields.Clear(); }

    // The record's handle in the registry; meaningful for interned records.
    uint32_t GetHandle() const { return handle; }

private:
    friend class mpPACKED_STRUCTURE_REGISTRY;
    dsVECTOR<dsDATA> fields;
    uint32_t handle = 0;
};

// A handle to an interned record; two handles are equal exactly when the
// records have equal contents. 0 is the null (empty) packed structure.
struct mpPACKED_STRUCTURE {
    uint32_t handle = 0;

    constexpr mpPACKED_STRUCTURE() noexcept = default;
    constexpr explicit mpPACKED_STRUCTURE(uint32_t handle) noexcept : handle(handle) {}

    bool IsNull() const noexcept { return handle == 0; }
    // The interned record; null for a handle no record has.
    const mpPACKED_STRUCTURE_RECORD* GetRecord() const;

    friend constexpr bool operator==(mpPACKED_STRUCTURE a, mpPACKED_STRUCTURE b) noexcept
    {
        return a.handle == b.handle;
    }
};

static_assert(sizeof(mpPACKED_STRUCTURE) == 4, "a packed structure is one 32-bit handle");

// The "mpPACKED_STRUCTURE" value type, registered on first use.
const dsDATA_TYPE& mpGetPackedStructureType();

namespace ds_data {

template <>
class dsDATA_TYPE_IMPL<mpPACKED_STRUCTURE> final : public dsOPAQUE_WORD_TYPE<mpPACKED_STRUCTURE> {
public:
    // The singleton, put in the type table by the first call (any thread).
    static const dsDATA_TYPE_IMPL& Instance();

    const char* GetTypeName() const override { return "mpPACKED_STRUCTURE"; }
};

}   // namespace ds_data

// Hash-map key policy: the handle hashes as a 32-bit int key (equal
// contents are one handle).
template <>
struct dsHASH_KEY<mpPACKED_STRUCTURE> : dsWORD32_KEY<mpPACKED_STRUCTURE> {
};

// The bucket hash of a record, in 0..0x55555560. Fields of the allowed types
// (byte, short, word, int, dword, bool, float, string,
// mpDATA_TYPE_ID_EXTERNAL) fold in as 64-bit terms ((v * a + b) << k) with k
// counting 0..7 round; fields of other types are skipped. Strings count by
// their 31-bit text hash, floats truncated toward zero (saturated to the
// 32-bit range, NaN as 0).
uint32_t mpPackedStructureHash(const mpPACKED_STRUCTURE_RECORD& record, int32_t a, int32_t b);

// -1, 0 or 1: fewer fields first; else, at the first field that differs,
// the higher type index first, or the values' order (dsDATA::Compare).
// Values their type cannot compare are ordered by their value word, and
// NaN floats by their bits, so the order is total.
int mpComparePackedStructures(const mpPACKED_STRUCTURE_RECORD& a, const mpPACKED_STRUCTURE_RECORD& b);

class mpPACKED_STRUCTURE_REGISTRY {
public:
    static constexpr int BUCKET_COUNT = 4099;
    static constexpr int CHUNK_RECORDS = 256;
    static constexpr int CHUNK_COUNT = 256;
    static constexpr int MAX_RECORDS = CHUNK_RECORDS * CHUNK_COUNT;
    static constexpr int THREAD_SLOTS = 32;
    // A reclaim pass runs whenever the queue of replaced arrays reaches a
    // multiple of this.
    static constexpr int RECLAIM_BATCH = 100;

    // The registry, built by the first call; it lives as long as the process.
    static mpPACKED_STRUCTURE_REGISTRY& Instance();

    // The interned record equal to `record`, or null. Takes no lock (a
    // thread's first lookup registers it).
    const mpPACKED_STRUCTURE_RECORD* Find(const mpPACKED_STRUCTURE_RECORD& record);
    // The interned record equal to `record`, inserting a copy when there is
    // none. Null when the pool is full (MAX_RECORDS records): nothing is
    // inserted then.
    const mpPACKED_STRUCTURE_RECORD* Intern(const mpPACKED_STRUCTURE_RECORD& record);
    // The record with that handle; null when no record has it.
    const mpPACKED_STRUCTURE_RECORD* GetRecord(uint32_t handle) const;

    int32_t GetHashMultiplier() const { return multiplier; }
    int32_t GetHashAddend() const { return addend; }
    int GetBucket(const mpPACKED_STRUCTURE_RECORD& record) const;

    // --- threads and reclamation (diagnostics and tests) -----------------------

    // The calling thread's slot, 0..31; -1 while unregistered.
    static int GetThreadSlot();
    // Registers the calling thread unless it is; false when all slots are taken.
    bool RegisterThread();
    // Gives the calling thread's slot back (nothing when unregistered).
    void UnregisterThread();
    int GetRegisteredThreadCount() const;
    int GetRecordCount() const;
    // Replaced bucket arrays waiting to be freed, and those freed so far.
    int GetQueuedArrayCount() const;
    int64_t GetFreedArrayCount() const;
    // Runs a reclaim pass now (an insertion runs one at every
    // RECLAIM_BATCH queued arrays). Returns the arrays freed.
    int Reclaim();

private:
    struct BUCKET_ARRAY;
    struct RETIRED;

    mpPACKED_STRUCTURE_REGISTRY();
    ~mpPACKED_STRUCTURE_REGISTRY() = delete;

    const mpPACKED_STRUCTURE_RECORD* Lookup(const mpPACKED_STRUCTURE_RECORD& record, int bucket) const;
    mpPACKED_STRUCTURE_RECORD* AddToPool(const mpPACKED_STRUCTURE_RECORD& record);
    void Retire(BUCKET_ARRAY* old);
    int ReclaimLocked();
    bool IsPassed(RETIRED& entry);
    friend struct mpPACKED_STRUCTURE_THREAD_SLOT;

    int32_t multiplier = 0;
    int32_t addend = 0;
    std::atomic<BUCKET_ARRAY*>* buckets = nullptr;

    // Pool: CHUNK_COUNT chunks of CHUNK_RECORDS records, allocated on use.
    std::atomic<mpPACKED_STRUCTURE_RECORD*> chunks[CHUNK_COUNT] = {};
    std::atomic<int32_t> recordCount{0};

    // A slot's activity counter, alone in its cache line: every lookup
    // writes its thread's counter twice, and counters sharing a line would
    // make lookups on different threads contend for it.
    struct alignas(64) ACTIVITY {
        std::atomic<uint32_t> count{0};
    };

    // Reclamation: registered slots, each slot's activity counter (odd while
    // its thread is inside a lookup), the unregistered threads inside a
    // lookup, and the ring of replaced arrays.
    std::atomic<uint32_t> threadMask{0};
    ACTIVITY activity[THREAD_SLOTS];
    alignas(64) std::atomic<int32_t> unregisteredReaders{0};
    RETIRED* queue = nullptr;
    int32_t queueCapacity = 0;
    int32_t queueHead = 0;
    std::atomic<int32_t> queueCount{0};
    std::atomic<int64_t> freedArrays{0};

    // Guards insertions, the pool's growth, registration and the queue.
    osCRITICAL_SECTION lock;
};

// A handle for `record`: the null structure for a missing or empty record.
// With lookUpOnly a record that is not interned gives the null structure;
// otherwise the record is interned (the null structure too when the pool is
// full).
mpPACKED_STRUCTURE mpMakePackedStructure(const mpPACKED_STRUCTURE_RECORD* record, bool lookUpOnly);

// File form: the field count (4 bytes, the file's byte order), then each
// field in the typed-value form with its external type id
// (dsWriteTypedValue); an empty field is its type id 0 alone. False for a
// null file, a handle no record has (nothing written), a field that has no
// file form, or a write error.
bool mpWritePackedStructure(fioFILE* file, mpPACKED_STRUCTURE value);
bool mpWritePackedStructureRecord(fioFILE* file, const mpPACKED_STRUCTURE_RECORD& record);
// Reads that form into `record` (emptied first). The count is checked
// against the bytes left in the file (each field takes at least its 4-byte
// type id). False when the count is bad or a field cannot be read (an
// unknown type id, a short read); the record then holds what was read.
bool mpReadPackedStructureRecord(fioFILE* file, mpPACKED_STRUCTURE_RECORD& record);
// Reads a record and interns it into `out`. On failure (the reasons above,
// or a full pool) `out` is unchanged and nothing is interned.
bool mpReadPackedStructure(fioFILE* file, mpPACKED_STRUCTURE& out);

// Parameter-script form: "Length" = the field count (int), then field i
// under "<i>_<type name>" ("null" for an empty field) padded with spaces to
// 30 characters: byte, short, word, dword and bool fields as ints (a field
// that does not convert stores nothing), mpDATA_TYPE_ID_EXTERNAL fields as
// the "<external id> (<type name>)" text, others as they are. Existing keys
// are replaced.
void mpWritePackedStructureToSection(psSECTION& section, const mpPACKED_STRUCTURE_RECORD& record);

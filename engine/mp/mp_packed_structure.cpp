#include "engine/mp/mp_packed_structure.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/fio/fio_file.h"
#include "engine/mp/ds_statistics.h"
#include "engine/mp/mp_type_id_external.h"
#include "engine/mp/mp_typed_value.h"
#include "engine/ps/ps_section.h"

// --- the value type --------------------------------------------------------------------

namespace {

constinit dsIMMORTAL<ds_data::dsDATA_TYPE_IMPL<mpPACKED_STRUCTURE>> g_packedStructureType;

}   // namespace

namespace ds_data {

const dsDATA_TYPE_IMPL<mpPACKED_STRUCTURE>& dsDATA_TYPE_IMPL<mpPACKED_STRUCTURE>::Instance()
{
    return RegisterOnFirstUse(g_packedStructureType.object);
}

}   // namespace ds_data

const dsDATA_TYPE& mpGetPackedStructureType() { return ds_data::dsDATA_TYPE_IMPL<mpPACKED_STRUCTURE>::Instance(); }

const mpPACKED_STRUCTURE_RECORD* mpPACKED_STRUCTURE::GetRecord() const
{
    return mpPACKED_STRUCTURE_REGISTRY::Instance().GetRecord(handle);
}

// Statistics of packed-structure values; joins the registrator ring with the
// other value types.
static dsSTATISTICS_TYPE_REGISTRATOR<mpPACKED_STRUCTURE> g_registerPackedStructure;

// --- hash and order ----------------------------------------------------------------------

namespace {

// Truncated toward zero; NaN gives 0 and values beyond the 32-bit range
// saturate, where a plain cast would be undefined.
int32_t TruncateFloat(float f)
{
    if (std::isnan(f))
        return 0;
    if (f >= 2147483648.0f)
        return INT32_MAX;
    if (f < -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(f);
}

// The value the hash folds in for a field of an allowed type; false for
// other types and empty fields.
bool HashValue(const dsDATA& field, int64_t& out)
{
    const dsDATA_TYPE* type = field.GetType();
    if (type == nullptr)
        return false;
    const void* data = field.GetConstData();
    if (type == &dsGetByteType()) {
        out = *static_cast<const uint8_t*>(data);
    } else if (type == &dsGetShortType()) {
        out = *static_cast<const int16_t*>(data);
    } else if (type == &dsGetWordType()) {
        out = *static_cast<const uint16_t*>(data);
    } else if (type == &dsGetIntType()) {
        out = *static_cast<const int32_t*>(data);
    } else if (type == &dsGetDwordType()) {
        out = static_cast<int32_t>(*static_cast<const uint32_t*>(data));
    } else if (type == &dsGetBoolType()) {
        out = *static_cast<const bool*>(data) ? 1 : 0;
    } else if (type == &dsGetFloatType()) {
        out = TruncateFloat(*static_cast<const float*>(data));
    } else if (type == &dsGetStringType()) {
        const dsSTRING& text = *static_cast<const dsSTRING*>(data);
        out = dsHashBytes31(text.CStr(), static_cast<size_t>(text.Length()));
    } else if (type == &mpGetTypeIdExternalType()) {
        out = static_cast<const mpDATA_TYPE_ID_EXTERNAL*>(data)->typeIndex;
    } else {
        return false;
    }
    return true;
}

int TypeIndexOf(const dsDATA& field) { return field.GetType() ? field.GetType()->GetTypeIndex() : -1; }

int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

// Two values of one type, as -1, 0 or 1.
int CompareFields(const dsDATA& a, const dsDATA& b)
{
    if (a.IsEmpty())
        return 0;   // both empty: same (no) type
    if (a.GetType() == &dsGetFloatType()) {
        // NaN compares equal to everything through the operator table;
        // order it after every number, NaNs among themselves by their bits.
        const float fa = *static_cast<const float*>(a.GetConstData());
        const float fb = *static_cast<const float*>(b.GetConstData());
        const bool nanA = std::isnan(fa);
        const bool nanB = std::isnan(fb);
        if (nanA || nanB) {
            if (nanA != nanB)
                return nanA ? 1 : -1;
            uint32_t ba, bb;
            std::memcpy(&ba, &fa, sizeof ba);
            std::memcpy(&bb, &fb, sizeof bb);
            return ba < bb ? -1 : ba > bb ? 1 : 0;
        }
    }
    switch (a.Compare(b)) {
    case 0: return 0;
    case 1: return 1;
    case 2: return -1;
    default:
        // The type has no order of its own: order by the value word, so that
        // equal words (a plain value or one shared object) are equal.
        return Sign(std::memcmp(a.Word(), b.Word(), sizeof(uintptr_t)));
    }
}

}   // namespace

uint32_t mpPackedStructureHash(const mpPACKED_STRUCTURE_RECORD& record, int32_t a, int32_t b)
{
    const uint64_t ua = static_cast<uint64_t>(static_cast<int64_t>(a));
    const uint64_t ub = static_cast<uint64_t>(static_cast<int64_t>(b));
    uint64_t h = 0;
    int shift = 0;
    for (int i = 0; i < record.GetCount(); ++i) {
        int64_t v = 0;
        if (!HashValue(record.GetField(i), v))
            continue;
        h ^= (static_cast<uint64_t>(v) * ua + ub) << shift;
        shift = (shift + 1) % 8;
    }
    return static_cast<uint32_t>(h % dsHASH_MODULUS);
}

int mpComparePackedStructures(const mpPACKED_STRUCTURE_RECORD& a, const mpPACKED_STRUCTURE_RECORD& b)
{
    if (a.GetCount() != b.GetCount())
        return a.GetCount() < b.GetCount() ? -1 : 1;
    for (int i = 0; i < a.GetCount(); ++i) {
        const dsDATA& fa = a.GetField(i);
        const dsDATA& fb = b.GetField(i);
        const int ta = TypeIndexOf(fa);
        const int tb = TypeIndexOf(fb);
        if (ta != tb)
            return ta > tb ? -1 : 1;   // the higher type index orders first
        if (const int r = CompareFields(fa, fb))
            return r;
    }
    return 0;
}

// --- registry ----------------------------------------------------------------------------

// An immutable sorted bucket: the count, then that many interned records.
struct alignas(void*) mpPACKED_STRUCTURE_REGISTRY::BUCKET_ARRAY {
    int32_t count;

    const mpPACKED_STRUCTURE_RECORD** Entries()
    {
        return reinterpret_cast<const mpPACKED_STRUCTURE_RECORD**>(this + 1);
    }

    static BUCKET_ARRAY* Make(int32_t n)
    {
        void* memory = ::operator new(sizeof(BUCKET_ARRAY) + sizeof(void*) * static_cast<size_t>(n));
        BUCKET_ARRAY* array = ::new (memory) BUCKET_ARRAY;
        array->count = n;
        return array;
    }
    static void Free(BUCKET_ARRAY* array) { ::operator delete(array); }
};

// A replaced array waiting in the reclamation queue: the slots known to
// have passed it, and what the activity counters and the unregistered
// readers were when it was queued.
struct mpPACKED_STRUCTURE_REGISTRY::RETIRED {
    BUCKET_ARRAY* array;
    uint32_t passed;
    bool unregisteredPassed;
    uint32_t activity[THREAD_SLOTS];
};

// The calling thread's slot; gives it back when the thread ends, so that
// finished threads neither hold slots nor hold up reclamation.
struct mpPACKED_STRUCTURE_THREAD_SLOT {
    int slot = -1;
    mpPACKED_STRUCTURE_REGISTRY* owner = nullptr;

    ~mpPACKED_STRUCTURE_THREAD_SLOT()
    {
        if (owner != nullptr)
            owner->UnregisterThread();
    }
};

namespace {

thread_local mpPACKED_STRUCTURE_THREAD_SLOT t_threadSlot;

constexpr uint32_t ALL_SLOTS = 0xFFFFFFFFu;
static_assert(mpPACKED_STRUCTURE_REGISTRY::THREAD_SLOTS == 32, "the slot mask is 32 bits");

}   // namespace

mpPACKED_STRUCTURE_REGISTRY& mpPACKED_STRUCTURE_REGISTRY::Instance()
{
    // Never destroyed: records live as long as the process, and lookups from
    // late static destructors or from threads still running must not meet a
    // freed table.
    static mpPACKED_STRUCTURE_REGISTRY* const instance = new mpPACKED_STRUCTURE_REGISTRY();
    return *instance;
}

mpPACKED_STRUCTURE_REGISTRY::mpPACKED_STRUCTURE_REGISTRY()
{
    dsMakeHashParams(&multiplier, &addend);
    RegisterThread();
    buckets = new std::atomic<BUCKET_ARRAY*>[BUCKET_COUNT];
    for (int i = 0; i < BUCKET_COUNT; ++i)
        buckets[i].store(nullptr, std::memory_order_relaxed);
    Intern(mpPACKED_STRUCTURE_RECORD());   // handle 0, the null structure
}

int mpPACKED_STRUCTURE_REGISTRY::GetThreadSlot() { return t_threadSlot.slot; }

bool mpPACKED_STRUCTURE_REGISTRY::RegisterThread()
{
    mpPACKED_STRUCTURE_THREAD_SLOT& own = t_threadSlot;
    if (own.slot >= 0)
        return true;
    // A full mask refuses without taking the lock, so unregistered threads
    // keep lock-free lookups.
    if (threadMask.load(std::memory_order_relaxed) == ALL_SLOTS)
        return false;
    dsLOCK_GUARD guard(&lock);
    const uint32_t mask = threadMask.load(std::memory_order_relaxed);
    if (mask == ALL_SLOTS)
        return false;
    int slot = 0;
    while (mask & (1u << slot))
        ++slot;
    threadMask.store(mask | (1u << slot), std::memory_order_relaxed);
    own.slot = slot;
    own.owner = this;
    return true;
}

void mpPACKED_STRUCTURE_REGISTRY::UnregisterThread()
{
    mpPACKED_STRUCTURE_THREAD_SLOT& own = t_threadSlot;
    if (own.slot < 0)
        return;
    dsLOCK_GUARD guard(&lock);
    threadMask.fetch_and(~(1u << own.slot), std::memory_order_relaxed);
    own.slot = -1;
    own.owner = nullptr;
}

int mpPACKED_STRUCTURE_REGISTRY::GetRegisteredThreadCount() const
{
    return __builtin_popcount(threadMask.load(std::memory_order_relaxed));
}

int mpPACKED_STRUCTURE_REGISTRY::GetRecordCount() const { return recordCount.load(std::memory_order_acquire); }

int mpPACKED_STRUCTURE_REGISTRY::GetQueuedArrayCount() const { return queueCount.load(std::memory_order_relaxed); }

int64_t mpPACKED_STRUCTURE_REGISTRY::GetFreedArrayCount() const { return freedArrays.load(std::memory_order_relaxed); }

int mpPACKED_STRUCTURE_REGISTRY::GetBucket(const mpPACKED_STRUCTURE_RECORD& record) const
{
    return static_cast<int>(mpPackedStructureHash(record, multiplier, addend) % BUCKET_COUNT);
}

const mpPACKED_STRUCTURE_RECORD* mpPACKED_STRUCTURE_REGISTRY::GetRecord(uint32_t handle) const
{
    if (handle >= static_cast<uint32_t>(recordCount.load(std::memory_order_acquire)))
        return nullptr;
    const mpPACKED_STRUCTURE_RECORD* chunk = chunks[handle / CHUNK_RECORDS].load(std::memory_order_acquire);
    return &chunk[handle % CHUNK_RECORDS];
}

const mpPACKED_STRUCTURE_RECORD* mpPACKED_STRUCTURE_REGISTRY::Lookup(const mpPACKED_STRUCTURE_RECORD& record,
                                                                     int bucket) const
{
    // Sequentially consistent, paired with the insertion's store and its
    // reading of the activity counters (see Retire).
    BUCKET_ARRAY* array = buckets[bucket].load(std::memory_order_seq_cst);
    if (array == nullptr)
        return nullptr;
    const mpPACKED_STRUCTURE_RECORD** entries = array->Entries();
    int low = 0;
    int high = array->count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const int r = mpComparePackedStructures(*entries[middle], record);
        if (r == 0)
            return entries[middle];
        if (r < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}

const mpPACKED_STRUCTURE_RECORD* mpPACKED_STRUCTURE_REGISTRY::Find(const mpPACKED_STRUCTURE_RECORD& record)
{
    RegisterThread();
    const int bucket = GetBucket(record);
    const int slot = t_threadSlot.slot;
    // The activity counter is odd while this thread may hold a bucket array;
    // unregistered threads are counted together.
    if (slot >= 0)
        activity[slot].count.fetch_add(1, std::memory_order_seq_cst);
    else
        unregisteredReaders.fetch_add(1, std::memory_order_seq_cst);
    const mpPACKED_STRUCTURE_RECORD* found = Lookup(record, bucket);
    if (slot >= 0)
        activity[slot].count.fetch_add(1, std::memory_order_release);
    else
        unregisteredReaders.fetch_sub(1, std::memory_order_release);
    return found;
}

const mpPACKED_STRUCTURE_RECORD* mpPACKED_STRUCTURE_REGISTRY::Intern(const mpPACKED_STRUCTURE_RECORD& record)
{
    if (const mpPACKED_STRUCTURE_RECORD* found = Find(record))
        return found;
    dsLOCK_GUARD guard(&lock);
    if (const mpPACKED_STRUCTURE_RECORD* found = Find(record))
        return found;
    mpPACKED_STRUCTURE_RECORD* copy = AddToPool(record);
    if (copy == nullptr)
        return nullptr;

    const int bucket = GetBucket(*copy);
    BUCKET_ARRAY* old = buckets[bucket].load(std::memory_order_relaxed);   // only writers change it, under the lock
    const int32_t n = old ? old->count : 0;
    const mpPACKED_STRUCTURE_RECORD** entries = old ? old->Entries() : nullptr;
    // The first position whose record does not order before the copy.
    int low = 0;
    int high = n;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (mpComparePackedStructures(*entries[middle], *copy) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    BUCKET_ARRAY* grown = BUCKET_ARRAY::Make(n + 1);
    const mpPACKED_STRUCTURE_RECORD** into = grown->Entries();
    for (int i = 0; i < low; ++i)
        into[i] = entries[i];
    into[low] = copy;
    for (int i = low; i < n; ++i)
        into[i + 1] = entries[i];
    // Published complete; lookups see the old array or this one.
    buckets[bucket].store(grown, std::memory_order_seq_cst);
    if (old != nullptr)
        Retire(old);
    return copy;
}

mpPACKED_STRUCTURE_RECORD* mpPACKED_STRUCTURE_REGISTRY::AddToPool(const mpPACKED_STRUCTURE_RECORD& record)
{
    const int32_t index = recordCount.load(std::memory_order_relaxed);
    if (index >= MAX_RECORDS)
        return nullptr;
    std::atomic<mpPACKED_STRUCTURE_RECORD*>& chunkSlot = chunks[index / CHUNK_RECORDS];
    mpPACKED_STRUCTURE_RECORD* chunk = chunkSlot.load(std::memory_order_relaxed);
    if (chunk == nullptr) {
        chunk = new mpPACKED_STRUCTURE_RECORD[CHUNK_RECORDS];
        chunkSlot.store(chunk, std::memory_order_release);
    }
    mpPACKED_STRUCTURE_RECORD* copy = &chunk[index % CHUNK_RECORDS];
    copy->fields.Reserve(record.GetCount());
    for (int i = 0; i < record.GetCount(); ++i) {
        const dsDATA& field = record.GetField(i);
        if (field.GetType() == &dsGetStringType()) {
            // A block of its own: string counts are plain integers, and the
            // caller's strings stay on the caller's thread.
            const dsSTRING& text = *static_cast<const dsSTRING*>(field.GetConstData());
            copy->fields.Push(dsDATA(dsSTRING(text.CStr(), text.Length())));
        } else {
            copy->fields.Push(field);
        }
    }
    copy->handle = static_cast<uint32_t>(index);
    recordCount.store(index + 1, std::memory_order_release);
    return copy;
}

void mpPACKED_STRUCTURE_REGISTRY::Retire(BUCKET_ARRAY* old)
{
    const int32_t count = queueCount.load(std::memory_order_relaxed);
    if (count == queueCapacity) {
        // The ring grows to 1.5 times its size, oldest entry first.
        const int32_t capacity = queueCapacity < 64 ? 128 : queueCapacity + queueCapacity / 2;
        RETIRED* grown = new RETIRED[capacity];
        for (int32_t i = 0; i < count; ++i)
            grown[i] = queue[(queueHead + i) % queueCapacity];
        delete[] queue;
        queue = grown;
        queueCapacity = capacity;
        queueHead = 0;
    }
    RETIRED& entry = queue[(queueHead + count) % queueCapacity];
    entry.array = old;
    entry.passed = 0;
    // Read after the new array was published (both sequentially
    // consistent): a thread seen outside a lookup here can only load the new
    // array from now on; one seen inside may hold the old one until its
    // counter moves on.
    for (int s = 0; s < THREAD_SLOTS; ++s)
        entry.activity[s] = activity[s].count.load(std::memory_order_seq_cst);
    entry.unregisteredPassed = unregisteredReaders.load(std::memory_order_seq_cst) == 0;
    queueCount.store(count + 1, std::memory_order_relaxed);
    if ((count + 1) % RECLAIM_BATCH == 0)
        ReclaimLocked();
}

bool mpPACKED_STRUCTURE_REGISTRY::IsPassed(RETIRED& entry)
{
    for (int s = 0; s < THREAD_SLOTS; ++s) {
        const uint32_t bit = 1u << s;
        if (entry.passed & bit)
            continue;
        // Even: the slot was outside a lookup when the array was replaced.
        // Moved on: the lookup that was running then has ended (the acquire
        // load pairs with its releasing increment).
        const uint32_t then = entry.activity[s];
        if ((then & 1u) == 0 || activity[s].count.load(std::memory_order_acquire) != then)
            entry.passed |= bit;
    }
    // Unregistered threads cannot be told apart: a moment with none inside
    // a lookup means those that were have finished.
    if (!entry.unregisteredPassed && unregisteredReaders.load(std::memory_order_acquire) == 0)
        entry.unregisteredPassed = true;
    return entry.passed == ALL_SLOTS && entry.unregisteredPassed;
}

int mpPACKED_STRUCTURE_REGISTRY::ReclaimLocked()
{
    int freed = 0;
    int32_t count = queueCount.load(std::memory_order_relaxed);
    while (count > 0 && IsPassed(queue[queueHead])) {
        BUCKET_ARRAY::Free(queue[queueHead].array);
        queueHead = (queueHead + 1) % queueCapacity;
        --count;
        ++freed;
    }
    // Record what the remaining entries' threads have passed by now.
    for (int32_t i = 0; i < count; ++i)
        IsPassed(queue[(queueHead + i) % queueCapacity]);
    queueCount.store(count, std::memory_order_relaxed);
    freedArrays.fetch_add(freed, std::memory_order_relaxed);
    return freed;
}

int mpPACKED_STRUCTURE_REGISTRY::Reclaim()
{
    dsLOCK_GUARD guard(&lock);
    return ReclaimLocked();
}

// --- handles ---------------------------------------------------------------------------

mpPACKED_STRUCTURE mpMakePackedStructure(const mpPACKED_STRUCTURE_RECORD* record, bool lookUpOnly)
{
    if (record == nullptr || record->GetCount() == 0)
        return mpPACKED_STRUCTURE();
    mpPACKED_STRUCTURE_REGISTRY& registry = mpPACKED_STRUCTURE_REGISTRY::Instance();
    const mpPACKED_STRUCTURE_RECORD* interned = lookUpOnly ? registry.Find(*record) : registry.Intern(*record);
    return interned ? mpPACKED_STRUCTURE(interned->GetHandle()) : mpPACKED_STRUCTURE();
}

// --- file form ---------------------------------------------------------------------------

bool mpWritePackedStructureRecord(fioFILE* file, const mpPACKED_STRUCTURE_RECORD& record)
{
    if (file == nullptr)
        return false;
    int32_t count = record.GetCount();
    file->WriteSwapped(&count, 4, 4);
    for (int i = 0; i < count; ++i) {
        if (!dsWriteTypedValue(file, record.GetField(i), true))
            return false;
    }
    return !file->HasError();
}

bool mpWritePackedStructure(fioFILE* file, mpPACKED_STRUCTURE value)
{
    const mpPACKED_STRUCTURE_RECORD* record = value.GetRecord();
    return record != nullptr && mpWritePackedStructureRecord(file, *record);
}

bool mpReadPackedStructureRecord(fioFILE* file, mpPACKED_STRUCTURE_RECORD& record)
{
    record.Clear();
    int32_t count = 0;
    if (file == nullptr || file->Read(&count, 4, 4) != 4)
        return false;
    // Every field starts with its 4-byte type id.
    if (count < 0 || count > file->GetBytesLeft() / 4)
        return false;
    record.Reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        int32_t externalId = 0;
        if (file->Read(&externalId, 4, 4) != 4)
            return false;
        dsDATA value;
        if (externalId != 0) {   // id 0 is an empty field, written as the id alone
            const int typeIndex = mpTypeIndexFromExternalId(externalId);
            if (typeIndex < 0 || !dsReadTypedValue(file, value, typeIndex))
                return false;
        }
        record.AddField(value);
    }
    return true;
}

bool mpReadPackedStructure(fioFILE* file, mpPACKED_STRUCTURE& out)
{
    mpPACKED_STRUCTURE_RECORD record;
    if (!mpReadPackedStructureRecord(file, record))
        return false;
    if (record.GetCount() == 0) {
        out = mpPACKED_STRUCTURE();
        return true;
    }
    const mpPACKED_STRUCTURE_RECORD* interned = mpPACKED_STRUCTURE_REGISTRY::Instance().Intern(record);
    if (interned == nullptr)
        return false;
    out = mpPACKED_STRUCTURE(interned->GetHandle());
    return true;
}

// --- parameter-script form ---------------------------------------------------------------

void mpWritePackedStructureToSection(psSECTION& section, const mpPACKED_STRUCTURE_RECORD& record)
{
    section.SetValue("Length", dsMakeIntData(record.GetCount()), PS_SET_REPLACE);
    for (int i = 0; i < record.GetCount(); ++i) {
        const dsDATA& field = record.GetField(i);
        const dsDATA_TYPE* type = field.GetType();
        const dsSTRING key = dsStrPadRight(dsStrFormat("%d_%s", i, type ? type->GetTypeName() : "null"), 30);
        if (type == &dsGetByteType() || type == &dsGetWordType() || type == &dsGetDwordType() ||
            type == &dsGetShortType() || type == &dsGetBoolType()) {
            int value = 0;
            if (field.GetInt(value, dsCONV_EXPLICIT))
                section.SetValue(key.CStr(), dsMakeIntData(value), PS_SET_REPLACE);
        } else if (type == &mpGetTypeIdExternalType()) {
            const int typeIndex = static_cast<const mpDATA_TYPE_ID_EXTERNAL*>(field.GetConstData())->typeIndex;
            mpFormatTypeIdText(section, key.CStr(), typeIndex);
        } else {
            section.SetValue(key.CStr(), field, PS_SET_REPLACE);
        }
    }
}

#include "engine/ds/ds_hash.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <new>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_lock.h"

// ---------------------------------------------------------------------------
// Hash parameters and hashes

m3dRAND& dsHashParamsRand()
{
    static m3dRAND instance;
    return instance;
}

void dsMakeHashParams(int32_t* multiplier, int32_t* addend)
{
    m3dRAND& rand = dsHashParamsRand();
    int d1 = rand.NextInt();
    int d2 = rand.NextInt();
    *multiplier = static_cast<int32_t>(dsNextPrime(d1 + 10));
    *addend = d2;
}

void dsMakeHashParams(dsHASH_PARAMS* out) { dsMakeHashParams(&out->multiplier, &out->addend); }

void dsMakeHashParams64(int64_t* multiplier, int64_t* addend)
{
    int32_t m, a;
    dsMakeHashParams(&m, &a);
    *multiplier = m;
    *addend = a;
}

// One fold step: (v * m + a) in wrapping 64-bit arithmetic.
static inline uint64_t HashStep(int64_t v, int64_t m, int64_t a)
{
    return static_cast<uint64_t>(v) * static_cast<uint64_t>(m) + static_cast<uint64_t>(a);
}

uint32_t dsHashInt(int64_t key, int64_t multiplier, int64_t addend)
{
    return static_cast<uint32_t>(HashStep(key, multiplier, addend) % dsHASH_MODULUS);
}

uint32_t dsStrHashBytes(const char* text, size_t length, int64_t multiplier, int64_t addend)
{
    if (!text || length == 0)
        return 0;
    dsHASHER hasher;
    hasher.Init(multiplier, addend);
    hasher.AddData(text, length);
    return hasher.Result();
}

uint32_t dsStrHashText(const char* text, int64_t multiplier, int64_t addend)
{
    return text ? dsStrHashBytes(text, strlen(text), multiplier, addend) : 0;
}

uint32_t dsStrHash(const dsTSTRING<char>& text, int64_t multiplier, int64_t addend)
{
    return dsStrHashBytes(text.CStr(), static_cast<size_t>(text.Length()), multiplier, addend);
}

void dsHASHER::Init(int64_t m, int64_t a)
{
    accumulator = 0;
    multiplier = m;
    addend = a;
    shift = 0;
}

void dsHASHER::Add(int32_t word)
{
    accumulator ^= HashStep(word, multiplier, addend) << shift;
    shift = (shift + 1) & 7;
}

void dsHASHER::AddByte(uint8_t byte)
{
    accumulator ^= HashStep(byte, multiplier, addend) << shift;
    shift = (shift + 1) & 7;
}

void dsHASHER::AddData(const void* data, size_t length)
{
    if (!data)
        return;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        const uint32_t raw = static_cast<uint32_t>(bytes[i]) | static_cast<uint32_t>(bytes[i + 1]) << 8 |
                             static_cast<uint32_t>(bytes[i + 2]) << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24;
        Add(static_cast<int32_t>(raw));
    }
    for (; i < length; ++i)
        AddByte(bytes[i]);
}

uint32_t dsHASHER::Result() const { return static_cast<uint32_t>(accumulator % dsHASH_MODULUS); }

uint32_t dsStrIdIntHash(int64_t multiplier, int64_t addend, dsSTRID id, int32_t value)
{
    dsHASHER hasher;
    hasher.Init(multiplier, addend);
    const char* text = id.GetStr();
    if (text)
        hasher.AddData(text, strlen(text));
    hasher.Add(value);
    return hasher.Result();
}

// ---------------------------------------------------------------------------
// Prime list
//
// Readers divide by the published list without a lock while the value they
// test is within the bound. An extension never touches a published list: it
// builds a longer copy, publishes it, and only then raises the bound, so a
// reader that sees the new bound also sees the list that answers it. Replaced
// lists stay alive (chained) until exit, since a reader may still be on one.

namespace {

struct PRIME_LIST {
    PRIME_LIST* older;   // the list this one replaced
    uint32_t covered;    // every prime up to this value is listed
    uint32_t count;
    uint32_t* primes;   // ascending; storage follows the record
};

constexpr uint32_t SIEVE_END = 1000;       // the first list holds the primes below it
constexpr int64_t FIRST_BOUND = 1000000;   // SIEVE_END squared
// The list never goes past this candidate: primes up to 65535 decide every
// value below 65537^2 (more than 2^32). Larger values divide on past the list.
constexpr uint32_t LIST_LIMIT = 65535;

constinit std::atomic<int64_t> gPrimeBound{0};
constinit std::atomic<PRIME_LIST*> gPrimeList{nullptr};

// The lock lives in static storage and is never destroyed, so the prime test
// works in any static constructor or destructor.
osCRITICAL_SECTION& PrimeLock()
{
    alignas(osCRITICAL_SECTION) static unsigned char storage[sizeof(osCRITICAL_SECTION)];
    static osCRITICAL_SECTION* lock = new (storage) osCRITICAL_SECTION();
    return *lock;
}

PRIME_LIST* NewPrimeList(uint32_t capacity)
{
    void* memory = dsMalloc(sizeof(PRIME_LIST) + capacity * sizeof(uint32_t));
    PRIME_LIST* list = static_cast<PRIME_LIST*>(memory);
    list->older = nullptr;
    list->covered = 0;
    list->count = 0;
    list->primes = reinterpret_cast<uint32_t*>(list + 1);
    return list;
}

// Sieve of Eratosthenes over 2..SIEVE_END-1 (168 primes). Under the lock.
void BuildFirstList()
{
    bool composite[SIEVE_END] = {};
    uint32_t count = 0;
    for (uint32_t i = 2; i < SIEVE_END; ++i) {
        if (composite[i])
            continue;
        ++count;
        for (uint32_t j = i * i; j < SIEVE_END; j += i)
            composite[j] = true;
    }
    PRIME_LIST* list = NewPrimeList(count);
    for (uint32_t i = 2; i < SIEVE_END; ++i)
        if (!composite[i])
            list->primes[list->count++] = i;
    list->covered = SIEVE_END - 1;
    gPrimeList.store(list, std::memory_order_release);
    gPrimeBound.store(FIRST_BOUND, std::memory_order_release);
}

uint32_t SquareRootFloor(uint64_t n)
{
    uint64_t r = 0;
    for (uint64_t bit = uint64_t(1) << 31; bit; bit >>= 1) {
        uint64_t t = r | bit;
        if (t * t <= n)
            r = t;
    }
    return static_cast<uint32_t>(r);
}

// Makes the list answer every value up to n, then raises the bound to n.
// Under the lock. The covered range at least doubles per new list (up to
// LIST_LIMIT), so only a handful of lists are ever made.
void ExtendPrimeList(int64_t n)
{
    PRIME_LIST* old = gPrimeList.load(std::memory_order_relaxed);
    uint32_t target = SquareRootFloor(static_cast<uint64_t>(n));
    if (target > LIST_LIMIT)
        target = LIST_LIMIT;
    if (target > old->covered) {
        uint32_t doubled = old->covered * 2 < LIST_LIMIT ? old->covered * 2 : LIST_LIMIT;
        uint32_t covered = target > doubled ? target : doubled;
        PRIME_LIST* list = NewPrimeList(old->count + (covered - old->covered) / 2 + 1);
        memcpy(list->primes, old->primes, old->count * sizeof(uint32_t));
        list->count = old->count;
        // Candidates are at most LIST_LIMIT, so the first list's primes
        // (up to 997) already decide each of them.
        for (uint32_t c = old->covered + 1; c <= covered; ++c) {
            bool prime = true;
            for (uint32_t i = 0; i < list->count; ++i) {
                uint32_t p = list->primes[i];
                if (p * p > c)
                    break;
                if (c % p == 0) {
                    prime = false;
                    break;
                }
            }
            if (prime)
                list->primes[list->count++] = c;
        }
        list->covered = covered;
        list->older = old;
        gPrimeList.store(list, std::memory_order_release);
    }
    gPrimeBound.store(n, std::memory_order_release);
}

// The list that answers n, building or extending it first when n is above
// the bound.
const PRIME_LIST* PrimeListFor(int64_t n)
{
    if (n <= gPrimeBound.load(std::memory_order_acquire))
        return gPrimeList.load(std::memory_order_acquire);
    dsLOCK_GUARD guard(&PrimeLock());
    if (gPrimeBound.load(std::memory_order_relaxed) == 0)
        BuildFirstList();
    if (n > gPrimeBound.load(std::memory_order_relaxed))
        ExtendPrimeList(n);
    return gPrimeList.load(std::memory_order_relaxed);
}

// Frees every list at exit and returns to the unbuilt state, so a prime test
// from a later static destructor simply builds the list again.
struct PRIME_LIST_REAPER {
    constexpr PRIME_LIST_REAPER() = default;
    ~PRIME_LIST_REAPER()
    {
        dsLOCK_GUARD guard(&PrimeLock());
        PRIME_LIST* list = gPrimeList.load(std::memory_order_relaxed);
        gPrimeBound.store(0, std::memory_order_release);
        gPrimeList.store(nullptr, std::memory_order_release);
        while (list) {
            PRIME_LIST* older = list->older;
            dsFree(list);
            list = older;
        }
    }
};

constinit PRIME_LIST_REAPER gPrimeListReaper;

}   // namespace

bool dsIsPrime(int64_t n)
{
    if (n < 4)
        return true;
    const PRIME_LIST* list = PrimeListFor(n);
    uint64_t u = static_cast<uint64_t>(n);
    for (uint32_t i = 0; i < list->count; ++i) {
        uint64_t p = list->primes[i];
        if (p * p > u)
            return true;
        if (u % p == 0)
            return false;
    }
    // Only values beyond the list's reach (above 2^32) get here.
    for (uint64_t d = (uint64_t(list->covered) + 1) | 1; d <= u / d; d += 2)
        if (u % d == 0)
            return false;
    return true;
}

int64_t dsNextPrime(int64_t n)
{
    int64_t c = n < 1 ? 1 : n;
    while (!dsIsPrime(c)) {
        if (c == INT64_MAX)
            return -1;
        ++c;
    }
    return c;
}

int64_t dsPrimeListBound() { return gPrimeBound.load(std::memory_order_acquire); }

// ---------------------------------------------------------------------------
// Byte and bit utilities

uint32_t dsHashBytes31(const void* data, size_t length)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    uint32_t hash = 0;
    while (length > 0)
        hash = hash * 31u + bytes[--length];
    return hash & 0x7fffffffu;
}

void dsSwapElementBytes(void* data, size_t totalSize, size_t elementSize)
{
    if (elementSize < 2)
        return;
    unsigned char* element = static_cast<unsigned char*>(data);
    for (size_t n = totalSize / elementSize; n > 0; --n, element += elementSize) {
        for (size_t i = 0, j = elementSize - 1; i < j; ++i, --j) {
            unsigned char t = element[i];
            element[i] = element[j];
            element[j] = t;
        }
    }
}

uint32_t dsRotateRight(uint32_t x, int n)
{
    unsigned s = static_cast<unsigned>(n) & 31u;
    return s ? (x >> s) | (x << (32 - s)) : x;
}

uint32_t dsMixBits(uint32_t x)
{
    x = x ^ dsRotateRight(x, 12) ^ dsRotateRight(x, 20);
    return dsRotateRight(x, 4) ^ dsRotateRight(x, 7) ^ x;
}

// ---------------------------------------------------------------------------
// Bisection (sums in 64 bits so that ranges near the int limits do not overflow)

void dsBISECT::Start(int lo, int hi)
{
    low = lo;
    high = hi;
    middle = static_cast<int>((int64_t(lo) + hi) / 2);
}

bool dsBISECT::IsFinished() const { return int64_t(low) + 1 >= high; }

void dsBISECT::StepLower()
{
    high = middle;
    middle = static_cast<int>((int64_t(middle) + low) / 2);
}

void dsBISECT::StepUpper()
{
    low = middle + 1;
    middle = static_cast<int>((int64_t(high) + middle + 1) / 2);
}

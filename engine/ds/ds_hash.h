// Randomised hashing, primes and small bit utilities of the data system.
//
// Every hash table of the data system hashes the same way: a random prime
// multiplier and a random addend drawn when the table is made, arithmetic in
// 64 bits, and a reduction modulo the prime dsHASH_MODULUS before the caller
// takes its bucket index. The draws come from a generator of the data
// system's own (dsHashParamsRand), the engine's generator in form but apart
// from the process-wide instance that gameplay draws from: how many tables
// were made (a script's functions each make one) must not move the game's
// random sequence.
//
// The prime test answers from a process-wide list of small primes, built on
// first use and extended (under its lock) when a larger value is asked;
// any thread may call it.
#pragma once

#include <cstddef>
#include <cstdint>

template <class CH>
class dsTSTRING;
class dsSTRID;
struct m3dRAND;

constexpr uint64_t dsHASH_MODULUS = 1431655777u;   // 0x55555561, a prime

struct dsHASH_PARAMS {
    int32_t multiplier = 0;
    int32_t addend = 0;
};

// The generator the hash parameters are drawn from: an m3dRAND of its own,
// at state 0 when the process starts, which nothing but dsMakeHashParams
// draws from.
m3dRAND& dsHashParamsRand();

// Draws {dsNextPrime(d1 + 10), d2} from two successive draws d1, d2 of
// dsHashParamsRand, so the multiplier is a prime from 11 to 32779 and the
// addend lies in 0..32767. Each call advances that generator, which has no
// lock: call under the table owner's lock or during start-up.
void dsMakeHashParams(dsHASH_PARAMS* out);
void dsMakeHashParams(int32_t* multiplier, int32_t* addend);
void dsMakeHashParams64(int64_t* multiplier, int64_t* addend);

// (key * multiplier + addend) modulo dsHASH_MODULUS, computed in 64 bits
// (wrapping) and reduced as an unsigned 64-bit number.
uint32_t dsHashInt(int64_t key, int64_t multiplier, int64_t addend);

// Text hash: each whole little-endian 32-bit word w (signed), then each
// remaining byte b (unsigned), is folded as acc ^= (v * m + a) << s with s
// counting 0..7 round; the result is acc modulo dsHASH_MODULUS. The empty
// text (and a null pointer) hash to 0. dsStrHashText measures up to the
// terminator, dsStrHashBytes takes the length, dsStrHash the string's length.
uint32_t dsStrHashText(const char* text, int64_t multiplier, int64_t addend);
uint32_t dsStrHashBytes(const char* text, size_t length, int64_t multiplier, int64_t addend);
uint32_t dsStrHash(const dsTSTRING<char>& text, int64_t multiplier, int64_t addend);

// Incremental hasher over 32-bit words; the same fold as the text hash, so
// adding the words of a text gives that text's hash.
struct dsHASHER {
    uint64_t accumulator = 0;
    int64_t multiplier = 0;
    int64_t addend = 0;
    int shift = 0;

    void Init(int64_t m, int64_t a);
    // One fold step with the value sign-extended.
    void Add(int32_t word);
    // One fold step with the unsigned byte.
    void AddByte(uint8_t byte);
    // The text hash's steps over a buffer: each whole little-endian 32-bit
    // word (signed), then each of the 0 to 3 trailing bytes (unsigned).
    void AddData(const void* data, size_t length);
    // The accumulator modulo dsHASH_MODULUS.
    uint32_t Result() const;
};

// The hash of a key {string id, int}: the text hash's steps over the id's
// text (none for the null id), then one step with the int; the remainder
// by dsHASH_MODULUS.
uint32_t dsStrIdIntHash(int64_t multiplier, int64_t addend, dsSTRID id, int32_t value);

// True when no prime p with p * p <= n divides n. Values below 4 (0, 1 and
// negative values included) are reported prime.
bool dsIsPrime(int64_t n);
// The smallest value from max(n, 1) upward that dsIsPrime accepts; -1 when
// none is left below INT64_MAX.
int64_t dsNextPrime(int64_t n);
// The value up to which the prime list answers without taking its lock
// (0 before the first prime test). For tests and diagnostics.
int64_t dsPrimeListBound();

// hash = hash * 31 + byte over the bytes from the last to the first; the
// result is masked to 31 bits.
uint32_t dsHashBytes31(const void* data, size_t length);
// Reverses the byte order of each whole element in place; a trailing partial
// element and element sizes 0 and 1 are left alone.
void dsSwapElementBytes(void* data, size_t totalSize, size_t elementSize);
// 32-bit rotation right by n places (n taken modulo 32).
uint32_t dsRotateRight(uint32_t x, int n);
uint32_t dsMixBits(uint32_t x);

template <class T>
constexpr T dsSquare(T x)
{
    return x * x;
}

// Stepwise bisection over an integer range: Start(lo, hi), then while the
// range is open, test `middle` and step towards the half holding the answer.
// When low + 1 == high a step settles on low (StepLower) or high (StepUpper).
struct dsBISECT {
    int low = 0, middle = 0, high = 0;

    void Start(int lo, int hi);
    bool IsFinished() const;   // low + 1 >= high
    void StepLower();          // high = middle, middle = (middle + low) / 2
    void StepUpper();          // low = middle + 1, middle = (high + middle + 1) / 2
};

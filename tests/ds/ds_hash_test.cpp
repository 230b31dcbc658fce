/*
 * Checks hash parameters, text and integer hashes, primality and small byte and bit helpers
 * against literal results and simple reference code. The whole-text hashes, the id hash and the
 * incremental hasher share one folding scheme, so several tests compare one route with another.
 * The parameter generator and the prime list outlive a single test, so the tests snapshot the
 * generator or read the list's bound first and assume no starting value. One test also extends the
 * prime list from several threads.
 */
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ds/ds_hash.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_rand.h"

namespace {

// Plain trial division, independent of the prime list.
bool ReferenceIsPrime(int64_t n)
{
    // Everything below 4 passes, 0, 1 and negatives included, which is the convention the
    // dsIsPrime table expects.
    if (n < 4)
        return true;
    // The bound must include d * d == n, or squares of primes would pass: for 9, d = 3 is the only
    // divisor that exposes it.
    for (int64_t d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

}   // namespace

// ---------------------------------------------------------------------------
// Hash parameters

// The draws come from the hash tables' own generator: the game's generator
// is left where it was, however many tables are made.
TEST(dsMakeHashParams, MultiplierIsNextPrimeOfFirstDrawPlusTenAddendIsSecondDraw)
{
    m3dRAND before = dsHashParamsRand();   // snapshot: independent of earlier draws
    const uint32_t game = m3dGlobalRand().state;
    dsHASH_PARAMS p;
    dsMakeHashParams(&p);
    // Two separate statements fix the order of the draws: the first feeds the multiplier, the
    // second the addend.
    int d1 = before.NextInt();
    int d2 = before.NextInt();
    EXPECT_EQ(p.multiplier, dsNextPrime(d1 + 10));
    EXPECT_EQ(p.addend, d2);
    EXPECT_EQ(dsHashParamsRand().state, before.state);   // exactly two draws taken
    for (int i = 0; i < 10; ++i)
        dsMakeHashParams(&p);
    EXPECT_EQ(m3dGlobalRand().state, game) << "a table's parameters moved the game's random sequence";
}

TEST(dsMakeHashParams, SuccessiveTablesGetDifferentPrimeMultipliersInRange)
{
    int32_t m1, a1, m2, a2;
    dsMakeHashParams(&m1, &a1);
    dsMakeHashParams(&m2, &a2);
    // One of the two values may repeat by chance, so only a repeat of the whole pair fails.
    EXPECT_TRUE(m1 != m2 || a1 != a2);
    for (int32_t m : {m1, m2}) {
        // With draws from 0 to 32767, the multiplier runs from dsNextPrime(10) = 11 to
        // dsNextPrime(32777) = 32779.
        EXPECT_GE(m, 11);
        EXPECT_LE(m, 32779);
        EXPECT_TRUE(ReferenceIsPrime(m)) << m;
    }
    for (int32_t a : {a1, a2}) {
        EXPECT_GE(a, 0);
        EXPECT_LE(a, 32767);
    }

    int64_t m64, a64;
    m3dRAND before = dsHashParamsRand();
    dsMakeHashParams64(&m64, &a64);
    // Assigning the snapshot rewinds the shared generator itself. Without it the 32-bit call would
    // take the following two draws and the comparison would be meaningless.
    dsHashParamsRand() = before;   // replay the same two draws
    int32_t m32, a32;
    dsMakeHashParams(&m32, &a32);
    EXPECT_EQ(m64, m32);
    EXPECT_EQ(a64, a32);
}

// ---------------------------------------------------------------------------
// Hashes (expected values computed independently)

TEST(dsHashInt, WrapsIn64BitsAndReducesModuloThePrime)
{
    struct CASE {
        int64_t key, m, a;
        uint32_t expected;
    };
    // The first case stays below the modulus and shows the bare formula: 1000 * 31 + 7 = 31007.
    const CASE cases[] = {
        {1000, 31, 7, 31007},
        {-1, 11, 5, 1219},   // 2^64 - 6, reduced unsigned
        {-123456789, 32779, 32767, 500828940},
        {int64_t(1) << 40, 32779, 100, 1137956037},
        {0, 31, 0, 0},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(dsHashInt(c.key, c.m, c.a), c.expected) << c.key;
        EXPECT_LT(dsHashInt(c.key, c.m, c.a), dsHASH_MODULUS);
    }
}

TEST(dsStrHash, FoldsWordsThenTailBytes)
{
    struct CASE {
        const char* text;
        size_t length;
        int64_t m, a;
        uint32_t expected;
    };
    const CASE cases[] = {
        // One word at shift 0 and one byte at shift 1:
        // ((0x64636261 * 31 + 7) ^ ((0x65 * 31 + 7) << 1)) mod M.
        {"abcde", 5, 31, 7, 671674270},
        // The word reads as signed (-1), the tail byte as unsigned (255).
        {"\xff\xff\xff\xff\xff", 5, 31, 7, 1431641186},
        {"abcd", 4, 11, 0, 1346714015},
        // Eleven words: the shift wraps after eight.
        {"The quick brown fox jumps over the lazy dog", 43, 32779, 32767, 380541756},
    };
    // The terminated text, the pointer with a length and the dsSTRING must all give one hash, or a
    // key stored through one form could not be found through another.
    for (const CASE& c : cases) {
        EXPECT_EQ(dsStrHashText(c.text, c.m, c.a), c.expected) << c.text;
        EXPECT_EQ(dsStrHashBytes(c.text, c.length, c.m, c.a), c.expected) << c.text;
        EXPECT_EQ(dsStrHash(dsSTRING(c.text), c.m, c.a), c.expected) << c.text;
    }
}

TEST(dsStrIdIntHash, FoldsTheTextThenTheInt)
{
    struct CASE {
        const char* text;   // null: the null id
        int32_t value;
        int64_t m, a;
        uint32_t expected;
    };
    // In the last case the word takes shift 0 and the int enters at shift 1 as (9 * 11 + 0) << 1 =
    // 198. XORed into the unreduced accumulator this raises it by 194, so the result moves from
    // the 1346714015 of "abcd" alone to 1346714209.
    const CASE cases[] = {
        {"", 0, 31, 7, 7},               // (0 * m + k) at shift 0
        {nullptr, 0, 32779, -5, 1220},   // the addend sign-extended: 2^64 - 5, reduced
        // One word at shift 0, one byte at shift 1, the int at shift 2.
        {"abcde", -3, 31, 7, 759983032},
        {"abcd", 9, 11, 0, 1346714209},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(dsStrIdIntHash(c.m, c.a, c.text ? dsSTRID(c.text) : dsSTRID(), c.value), c.expected)
            << (c.text ? c.text : "null");
}

TEST(dsHasher, BytesAndDataFoldAsTheTextHash)
{
    const char text[] = "The quick brown fox jumps over the lazy dog";
    dsHASHER data;
    data.Init(32779, 32767);
    // The array's size counts the terminating zero, which the text hash does not fold, hence the -
    // 1.
    data.AddData(text, sizeof(text) - 1);
    EXPECT_EQ(data.Result(), dsStrHashText(text, 32779, 32767));

    // One word, then the tail byte on its own (unsigned: 0xff is 255).
    dsHASHER bytes;
    bytes.Init(31, 7);
    bytes.AddData("\xff\xff\xff\xff", 4);
    bytes.AddByte(0xff);
    EXPECT_EQ(bytes.Result(), dsStrHashBytes("\xff\xff\xff\xff\xff", 5, 31, 7));
    dsHASHER none;
    none.Init(31, 7);
    // A null pointer adds nothing even with a nonzero length, so the result stays that of a fresh
    // hasher.
    none.AddData(nullptr, 4);
    EXPECT_EQ(none.Result(), 0u);
}

TEST(dsHashInt, ANegativeKeyIsSignExtended)
{
    // The 32-bit key has to widen with its sign before the multiplication. Zero extension would
    // turn -5 into 4294967291 and give a different hash.
    const int32_t key = -5;
    EXPECT_EQ(dsHashInt(key, 31, 7), 1077u);   // (2^64 - 155 + 7) mod M
}

TEST(dsStrHash, EmptyAndNullTextHashToZero)
{
    // The addend enters only along with a word or byte, so empty text gives 0 and not 7.
    // dsStrIdIntHash differs: it always folds its int, so an empty id with 0 gives 7.
    EXPECT_EQ(dsStrHashText("", 31, 7), 0u);
    EXPECT_EQ(dsStrHashText(nullptr, 31, 7), 0u);
    EXPECT_EQ(dsStrHashBytes("abc", 0, 31, 7), 0u);
    EXPECT_EQ(dsStrHash(dsSTRING(), 31, 7), 0u);
}

TEST(dsHASHER, AddingTheWordsOfATextGivesTheTextHash)
{
    const char text[] = "0123456789abcdefghijklmnopqrstuvwxyz0123";   // 40 bytes, 10 words
    dsHASHER h;
    h.Init(32779, 12345);
    for (size_t i = 0; i < 40; i += 4) {
        int32_t w;
        // Copying the bytes avoids reading an int through a char pointer that may not be aligned
        // for it.
        memcpy(&w, text + i, 4);
        h.Add(w);
    }
    // Ten words use shifts 0 to 7 and then 0 and 1, which leaves 2 for the next one.
    EXPECT_EQ(h.shift, 2);
    EXPECT_EQ(h.Result(), dsStrHashText(text, 32779, 12345));

    // Init on a used hasher must clear both the accumulator and the shift, so one object can serve
    // several keys.
    h.Init(31, 7);
    EXPECT_EQ(h.accumulator, 0u);
    EXPECT_EQ(h.shift, 0);
    EXPECT_EQ(h.Result(), 0u);
}

// ---------------------------------------------------------------------------
// Primes

TEST(dsIsPrime, Table)
{
    struct CASE {
        int64_t n;
        bool prime;
    };
    const CASE cases[] = {
        {-7, true},
        {0, true},
        {1, true},
        {2, true},
        {3, true},
        {4, false},
        {9, false},
        {997, true},
        {999, false},
        {999983, true},
        {1000000, false},
        {1009 * 1009, false},   // the square of the first prime past the first list
        {1000003, true},
        {1431655777, true},
        {65521LL * 65521, false},   // the square of the largest prime below 2^16
        {4294967297LL, false},      // 641 * 6700417
        {65537LL * 65537, false},   // factor past the list
        {4294967311LL, true},       // the smallest prime above 2^32
        {1000000000039LL, true},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(dsIsPrime(c.n), c.prime) << c.n;
}

// The range crosses 1009 * 1009 = 1018081, the smallest composite with no prime factor below 1009.
// ASSERT stops at the first wrong answer instead of printing thousands.
TEST(dsIsPrime, AgreesWithTrialDivisionAroundTheFirstBound)
{
    for (int64_t n = 999000; n < 1021000; ++n)
        ASSERT_EQ(dsIsPrime(n), ReferenceIsPrime(n)) << n;
}

TEST(dsIsPrime, ValueAboveTheBoundRaisesIt)
{
    // Tests that ran earlier may already have raised the bound, so both outcomes are accepted
    // below: raised exactly to the value asked for, or left alone.
    int64_t before = dsPrimeListBound();
    EXPECT_TRUE(dsIsPrime(1000003));
    int64_t after = dsPrimeListBound();
    if (before < 1000003)
        EXPECT_EQ(after, 1000003);
    else
        EXPECT_EQ(after, before);
    EXPECT_TRUE(dsIsPrime(999983));   // below the bound: answered from the list
    EXPECT_EQ(dsPrimeListBound(), after);
}

TEST(dsNextPrime, Table)
{
    struct CASE {
        int64_t n, expected;
    };
    // A prime is returned unchanged (17), otherwise the search moves up: 24 passes 25 to 28 and
    // stops at 29. Results start at 1, so -5 and 0 give 1 although dsIsPrime accepts both.
    const CASE cases[] = {
        {4096, 4099}, {17, 17}, {-5, 1}, {0, 1}, {2, 2}, {4, 5}, {24, 29}, {1431655777, 1431655777}, {1000000, 1000003},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(dsNextPrime(c.n), c.expected) << c.n;
}

// Threads extend the list while others read it: every square of a prime up
// to 65521 must be found composite, which needs that prime in the list.
TEST(dsIsPrime, ConcurrentExtensionKeepsAnswersRight)
{
    std::vector<int64_t> primes;
    for (int64_t p = 2; p < 65536; ++p)
        if (ReferenceIsPrime(p))
            primes.push_back(p);

    constexpr int THREADS = 4;
    // Each thread counts in its own element, so no lock is needed, and the expectations run on the
    // main thread after the joins.
    std::vector<int> wrong(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // t is captured by value because the loop goes on changing it. The vectors are captured by
        // reference and outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            // Striding hands neighbouring primes to different threads (thread 0 gets 2, 11, 23),
            // so they ask for similar bounds at about the same time.
            for (size_t i = t; i < primes.size(); i += THREADS) {
                int64_t p = primes[i];
                if (!dsIsPrime(p) || dsIsPrime(p * p))
                    ++wrong[t];
                // 2p + 1 mixes primes and composites: 5 gives 11, 7 gives 15.
                if (dsIsPrime(p * 2 + 1) != ReferenceIsPrime(p * 2 + 1))
                    ++wrong[t];
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < THREADS; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// ---------------------------------------------------------------------------
// Byte and bit utilities

TEST(dsHashBytes31, HashesFromTheLastByteToTheFirst)
{
    struct CASE {
        const char* data;
        size_t length;
        uint32_t expected;
    };
    // In the last case the hash starts from 0x80 = 128, and 128 * 31 + 255 = 4223. Signed bytes
    // would give another value.
    const CASE cases[] = {
        {"", 0, 0},
        {"a", 1, 97},
        {"ab", 2, 3135},   // 98 * 31 + 97
        {"hello world", 11, 492632516},
        {"\xff\x80", 2, 4223},   // bytes unsigned
    };
    for (const CASE& c : cases)
        EXPECT_EQ(dsHashBytes31(c.data, c.length), c.expected) << c.data;
}

TEST(dsSwapElementBytes, ReversesEachWholeElement)
{
    struct CASE {
        size_t total, element;
        const char* expected;
    };
    // With 8 bytes and elements of 3, two elements are reversed and bytes 6 and 7 stay. Sizes 1
    // and 0 change nothing, and 0 must not lead to a division.
    const CASE cases[] = {
        {8, 4, "32107654"}, {8, 2, "10325476"}, {8, 8, "76543210"},
        {7, 2, "10325467"},   // the partial last element is left alone
        {8, 3, "21054367"}, {8, 1, "01234567"}, {8, 0, "01234567"},
    };
    for (const CASE& c : cases) {
        // The swap works in place, so each case needs a fresh copy. The ninth byte keeps the
        // terminator that EXPECT_STREQ relies on.
        char data[9] = "01234567";
        dsSwapElementBytes(data, c.total, c.element);
        EXPECT_STREQ(data, c.expected) << c.total << "/" << c.element;
    }
}

TEST(dsMixBits, Table)
{
    EXPECT_EQ(dsRotateRight(0x12345678u, 4), 0x81234567u);
    EXPECT_EQ(dsRotateRight(0x12345678u, 0), 0x12345678u);
    // A count of 32 must act like 0, although shifting a 32-bit value by 32 is undefined in C++.
    EXPECT_EQ(dsRotateRight(0x12345678u, 32), 0x12345678u);
    EXPECT_EQ(dsSquare(12), 144);

    struct CASE {
        uint32_t x, expected;
    };
    const CASE cases[] = {
        {0, 0}, {1, 0x12113121u}, {0x80000000u, 0x89089890u}, {0x12345678u, 0xefbe7eb7u}, {0xffffffffu, 0xffffffffu},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(dsMixBits(c.x), c.expected) << std::hex << c.x;
}

TEST(dsBISECT, Steps)
{
    struct CASE {
        int low, middle, high;
        bool upper;
        int newLow, newMiddle, newHigh;
    };
    // StepLower keeps the middle as the new high, while StepUpper excludes it. From 0, 5, 10 the
    // upper step gives low 6 and middle (6 + 10) / 2 = 8.
    const CASE cases[] = {
        {0, 5, 10, false, 0, 2, 5},
        {0, 5, 10, true, 6, 8, 10},
        {3, 3, 4, false, 3, 3, 3},   // low + 1 == high settles on low
        {3, 3, 4, true, 4, 4, 4},    // ... or on high
    };
    for (const CASE& c : cases) {
        dsBISECT b;
        b.low = c.low;
        b.middle = c.middle;
        b.high = c.high;
        if (c.upper)
            b.StepUpper();
        else
            b.StepLower();
        EXPECT_EQ(b.low, c.newLow);
        EXPECT_EQ(b.middle, c.newMiddle);
        EXPECT_EQ(b.high, c.newHigh);
    }

    dsBISECT b;
    b.Start(0, 10);
    EXPECT_EQ(b.middle, 5);
    EXPECT_FALSE(b.IsFinished());
    // Two adjacent values already count as finished, so a search that must end on a single value
    // has to loop on low < high, as the next test does.
    b.Start(3, 4);
    EXPECT_TRUE(b.IsFinished());
    b.Start(4, 4);
    EXPECT_TRUE(b.IsFinished());
}

TEST(dsBISECT, FindsTheSmallestValueMeetingATest)
{
    for (int target = 0; target <= 100; ++target) {
        dsBISECT b;
        b.Start(0, 100);
        int steps = 0;
        // The cap of 64 keeps a step that makes no progress from hanging the test. For target 3
        // the middles are 50, 25, 12, 6, 3, 1 and 2, seven steps in all.
        while (b.low < b.high && steps++ < 64) {
            if (b.middle >= target)
                b.StepLower();
            else
                b.StepUpper();
        }
        ASSERT_EQ(b.low, target);
        ASSERT_EQ(b.high, target);
    }
}

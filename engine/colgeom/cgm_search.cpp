// The vector search sorts by the projections of its keys (Compare computes
// the same float expressions, so the order is the one Compare gives): a
// radix sort of (projection bits, record) pairs for large sets, so records
// of equal projection keep record order. Weld does not walk bands of that
// order (keys on a plane or a grid share projections by the thousand: every
// key on a diagonal of a flat square grid projects alike), yet gives the
// clusters of the seed rule: without a tolerance it groups equal keys within
// each run of one projection; with one it finds each seed's neighbours in a
// hash of cells.
#include "engine/colgeom/cgm_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/ds/ds_arena.h"

namespace {

// Below this many records the projection sort is a comparison sort.
constexpr int32_t kSearchRadixMin = 1024;

// A buffer of at least this many bytes is asked for in one run of pages
// (dsPrefault) before it is written. The search's buffers are written once
// in an order that touches every page; a large mesh's arrays are fresh
// memory on each Build (the C library hands such blocks back to the system
// when they are freed), and a fault per page costs more than the sort does.
constexpr size_t kSearchPrefaultBytes = size_t(1) << 20;

// count elements left uninitialised (each is written before it is read),
// their pages taken in one run when large.
template <class T>
std::unique_ptr<T[]> SearchAllocate(size_t count)
{
    std::unique_ptr<T[]> block(new T[count]);
    if (count * sizeof(T) >= kSearchPrefaultBytes)
        dsPrefault(block.get(), count * sizeof(T));
    return block;
}

// The radix sort's working arrays (pairs and projection bits, 12 bytes a
// record), kept by each thread from one Build to the next: freed, a large
// mesh's arrays would come back as fresh pages on every Build, zeroed by
// the system page by page. Arrays for more than kSearchScratchKeep records
// are let go when the Build ends.
constexpr size_t kSearchScratchKeep = size_t(1) << 21;

struct SEARCH_RADIX_SCRATCH {
    std::unique_ptr<uint64_t[]> pairs;
    std::unique_ptr<uint32_t[]> bits;
    size_t capacity = 0;

    void Reserve(size_t count)
    {
        if (capacity >= count)
            return;
        Release();
        pairs = SearchAllocate<uint64_t>(count);
        bits = SearchAllocate<uint32_t>(count);
        capacity = count;
    }
    void Release()
    {
        pairs.reset();
        bits.reset();
        capacity = 0;
    }
};

thread_local SEARCH_RADIX_SCRATCH gSearchRadixScratch;

float SearchReadFloat(const void* key, int32_t k)
{
    float value;
    std::memcpy(&value, static_cast<const uint8_t*>(key) + size_t(k) * 4, 4);
    return value;
}

// The projection of a key onto the weights: the products summed in
// component order starting from +0 (so that a key projecting to -0 gives
// +0), the same float expression for every caller. Three components, the
// usual positions, unrolled.
inline float SearchProject(const float* weights, int32_t dimension, const void* key)
{
    float p = 0.0f;
    if (dimension == 3) {
        p += weights[0] * SearchReadFloat(key, 0);
        p += weights[1] * SearchReadFloat(key, 1);
        p += weights[2] * SearchReadFloat(key, 2);
        return p;
    }
    for (int32_t k = 0; k < dimension; ++k)
        p += weights[k] * SearchReadFloat(key, k);
    return p;
}

// The projection with the weights and the records' layout copied, for the
// sort's loops: held by value, nothing they store can change them, so they
// stay in registers.
struct SEARCH_PROJECTOR {
    float weights[cgmSEARCH_VLIST::MAX_DIMENSION];
    int32_t dimension;
    const uint8_t* keys;   // the first record's key
    int64_t stride;

    SEARCH_PROJECTOR(const cgmSEARCH_VLIST& search)
        : dimension(search.GetDimension()), keys(static_cast<const uint8_t*>(search.KeyOf(0))),
          stride(search.GetStride())
    {
        std::copy(search.GetWeights(), search.GetWeights() + cgmSEARCH_VLIST::MAX_DIMENSION, weights);
    }
    float operator()(int32_t record) const { return SearchProject(weights, dimension, keys + record * stride); }
};

// Unsigned bits that sort like the float (negative values below positive
// ones, -0 just below +0).
uint32_t SearchSortBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

// Whether bits of SearchSortBits stand for a finite value.
bool SearchFiniteBits(uint32_t bits)
{
    const uint32_t raw = (bits & 0x80000000u) ? bits & 0x7FFFFFFFu : ~bits;
    return (raw & 0x7F800000u) != 0x7F800000u;
}

// The digits of the radix sort of (bits << 32 | record) pairs: 11, 11 and
// 10 bits of the high word.
constexpr int32_t kRadixShifts[3] = {32, 43, 54};
constexpr uint32_t kRadixMasks[3] = {0x7FF, 0x7FF, 0x3FF};
constexpr size_t kRadixBuckets = 2048;

// Counts the three digits of a pair into counts (3 x kRadixBuckets).
void SearchRadixCount(uint64_t pair, uint32_t* counts)
{
    for (int32_t d = 0; d < 3; ++d)
        ++counts[size_t(d) * kRadixBuckets + ((pair >> kRadixShifts[d]) & kRadixMasks[d])];
}

// One stable scatter of n pairs by the digit (pair >> shift) & mask, with
// its counts: read(i) gives the i-th pair, write(at, pair) stores one. Two
// scatters at once, each its own chain of bucket updates: the first half
// forward from each bucket's start, the second half backward from its end.
// Still stable: in every bucket the first half's pairs come first, each half
// in its own order.
template <class READ, class WRITE>
void SearchRadixPass(size_t n, const uint32_t* count, int32_t shift, uint32_t mask, READ read, WRITE write)
{
    uint32_t begin[kRadixBuckets], end[kRadixBuckets];
    uint32_t sum = 0;
    for (uint32_t b = 0; b <= mask; ++b) {
        begin[b] = sum;
        sum += count[b];
        end[b] = sum;
    }
    const size_t front = (n + 1) / 2, back = n - front;
    for (size_t k = 0; k < back; ++k) {
        const uint64_t a = read(k), z = read(n - 1 - k);
        write(begin[(a >> shift) & mask]++, a);
        write(--end[(z >> shift) & mask], z);
    }
    if (front > back) {
        const uint64_t a = read(front - 1);
        write(begin[(a >> shift) & mask]++, a);
    }
}

// Sorts n pairs by their high word, stably, given the digit counts of
// SearchRadixCount, into records (the low words) and bits (the high words).
// The first pass reads the pairs from source(i) (the records' own data: no
// array of unsorted pairs is written); the passes then go back and forth
// between pairs and the two output arrays, so that the last one ends in
// them. A pass is skipped when every pair has the same digit.
template <class SOURCE>
void SearchRadixSort(SOURCE source, size_t n, const uint32_t* counts, uint64_t* pairs, int32_t* records, uint32_t* bits)
{
    auto readPairs = [pairs](size_t i) { return pairs[i]; };
    auto writePairs = [pairs](size_t at, uint64_t pair) { pairs[at] = pair; };
    auto readSplit = [records, bits](size_t i) { return uint64_t(bits[i]) << 32 | uint32_t(records[i]); };
    auto writeSplit = [records, bits](size_t at, uint64_t pair) {
        records[at] = int32_t(uint32_t(pair));
        bits[at] = uint32_t(pair >> 32);
    };
    const uint64_t firstPair = source(0);
    bool needed[3];
    int32_t passes = 0;
    for (int32_t d = 0; d < 3; ++d) {
        const uint32_t* count = counts + size_t(d) * kRadixBuckets;
        needed[d] = count[(firstPair >> kRadixShifts[d]) & kRadixMasks[d]] != n;   // not the same digit in all
        passes += needed[d] ? 1 : 0;
    }
    if (passes == 0) {
        for (size_t i = 0; i < n; ++i)
            writeSplit(i, source(i));
        return;
    }
    // An odd count of passes goes source, split, pairs, split; an even one
    // source, pairs, split.
    enum { FROM_SOURCE, FROM_PAIRS, FROM_SPLIT } from = FROM_SOURCE;
    bool toSplit = (passes & 1) != 0;
    for (int32_t d = 0; d < 3; ++d) {
        if (!needed[d])
            continue;
        const uint32_t* count = counts + size_t(d) * kRadixBuckets;
        const int32_t shift = kRadixShifts[d];
        const uint32_t mask = kRadixMasks[d];
        if (from == FROM_SOURCE) {
            if (toSplit)
                SearchRadixPass(n, count, shift, mask, source, writeSplit);
            else
                SearchRadixPass(n, count, shift, mask, source, writePairs);
        } else if (from == FROM_PAIRS) {
            SearchRadixPass(n, count, shift, mask, readPairs, writeSplit);
        } else {
            SearchRadixPass(n, count, shift, mask, readSplit, writePairs);
        }
        from = toSplit ? FROM_SPLIT : FROM_PAIRS;
        toSplit = !toSplit;
    }
}

// The least and greatest finite value of each of the first dimension key
// components over the search's records (1e38 and -1e38 when none). With the
// dimension fixed at compile time (fixed > 0, equal to dimension) the bounds
// stay in registers; fixed 0 takes dimension as it comes.
template <int32_t fixed>
void SearchKeyExtent(const cgmSEARCH& search, int32_t dimension, float* lo, float* hi)
{
    const int32_t dims = fixed > 0 ? fixed : dimension;
    float l[cgmSEARCH_VLIST::MAX_DIMENSION], h[cgmSEARCH_VLIST::MAX_DIMENSION];
    std::fill(l, l + dims, 1e38f);
    std::fill(h, h + dims, -1e38f);
    for (int32_t i = 0; i < search.GetCount(); ++i) {
        const void* key = search.KeyOf(i);
        for (int32_t k = 0; k < dims; ++k) {
            const float v = SearchReadFloat(key, k);
            if (std::isfinite(v)) {
                l[k] = std::min(l[k], v);
                h[k] = std::max(h[k], v);
            }
        }
    }
    std::copy(l, l + dims, lo);
    std::copy(h, h + dims, hi);
}

// Sorts the index by the search's Compare. A merge sort: a subclass's
// comparison need not be a strict weak order (a tolerance makes it
// intransitive), and a merge sort never steps outside the array on one
// that is not.
void SearchSortIndex(cgmSEARCH& search)
{
    int32_t* index = const_cast<int32_t*>(search.GetIndex());
    std::stable_sort(index, index + search.GetCount(), [&search](int32_t x, int32_t y) {
        return search.Compare(search.KeyOf(x), search.KeyOf(y), 0.0f) < 0;
    });
}

// The cells of a weld with a tolerance: cubes 32 tolerances wide over the
// first three key components, in an open-addressed table of the occupied
// cells, each with the first record in it. Two keys within the tolerance
// lie in the same or in neighbouring cells, and a key can only reach
// across a border it lies within the tolerance of (with a margin far above
// the rounding of the division).
class SEARCH_WELD_CELLS {
public:
    SEARCH_WELD_CELLS(int32_t records, float tolerance) : m_scale(1.0 / (double(tolerance) * kWidth))
    {
        size_t capacity = 16;
        while (capacity < size_t(records) + size_t(records) / 2)
            capacity *= 2;
        m_table.assign(capacity, -1);
        m_mask = capacity - 1;
    }
    // Far cells share the outermost one (their keys are still compared).
    int64_t Coordinate(float value) const
    {
        return int64_t(std::clamp(std::floor(double(value) * m_scale), -kLimit, kLimit));
    }
    // The cell offsets a key of this component (in cell) can reach: -1
    // when near the lower border, +1 when near the upper one.
    void Reach(float value, int64_t cell, int64_t& lo, int64_t& hi) const
    {
        const double inside = double(value) * m_scale - double(cell);
        const bool outermost = cell <= int64_t(-kLimit) || cell >= int64_t(kLimit);
        lo = outermost || inside <= kBorder ? -1 : 0;
        hi = outermost || inside >= 1.0 - kBorder ? 1 : 0;
    }
    // The head of the cell's chain, the cell made when new (head -1).
    int32_t& Insert(int64_t x, int64_t y, int64_t z)
    {
        for (size_t i = Hash(x, y, z) & m_mask;; i = (i + 1) & m_mask) {
            const int32_t index = m_table[i];
            if (index < 0) {
                m_table[i] = int32_t(m_cells.size());
                m_cells.push_back({x, y, z, -1});
                return m_cells.back().head;
            }
            CELL& c = m_cells[size_t(index)];
            if (c.x == x && c.y == y && c.z == z)
                return c.head;
        }
    }
    // The first record of the cell, -1 for an empty one.
    int32_t Find(int64_t x, int64_t y, int64_t z) const
    {
        for (size_t i = Hash(x, y, z) & m_mask;; i = (i + 1) & m_mask) {
            const int32_t index = m_table[i];
            if (index < 0)
                return -1;
            const CELL& c = m_cells[size_t(index)];
            if (c.x == x && c.y == y && c.z == z)
                return c.head;
        }
    }

private:
    static constexpr double kWidth = 32.0;
    static constexpr double kBorder = 1.0 / kWidth + 0.01;   // the tolerance in cells, and a margin
    static constexpr double kLimit = 1099511627776.0;        // 2^40 cells each way
    struct CELL {
        int64_t x, y, z;
        int32_t head;
    };
    static size_t Hash(int64_t x, int64_t y, int64_t z)
    {
        uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull;
        h ^= (h >> 29) + uint64_t(y) * 0xC2B2AE3D27D4EB4Full;
        h ^= (h >> 31) + uint64_t(z) * 0x165667B19E3779F9ull;
        return size_t(h ^ (h >> 32));
    }
    double m_scale;
    std::vector<int32_t> m_table;
    std::vector<CELL> m_cells;
    size_t m_mask = 0;
};

// The grouping of identical keys behind cgmSEARCH_VLIST::WeldIdentical:
// first[r] = the least record whose key equals r's (r itself when none or
// not finite). Identical keys project alike, so each run of one projection
// in the sorted index holds whole groups: sorted by the keys' values, a
// group is a stretch of equal keys, and its first record the least of them.
// With the dimension fixed at compile time (fixed > 0) the key compares are
// unrolled; fixed 0 takes the search's dimension.
template <int32_t fixed>
void SearchWeldIdentical(const cgmSEARCH_VLIST& search, int32_t* first)
{
    const int32_t n = search.GetCount();
    const int32_t dims = fixed > 0 ? fixed : search.GetDimension();
    const int32_t* index = search.GetIndex();
    const uint8_t* keys = static_cast<const uint8_t*>(search.KeyOf(0));
    const int64_t stride = search.GetStride();
    const SEARCH_PROJECTOR project(search);
    auto key = [keys, stride](int32_t r) { return keys + r * stride; };
    auto value = [&key](int32_t r, int32_t k) { return SearchReadFloat(key(r), k); };
    // Float compares: minus zero equals zero, a NaN equals nothing.
    auto less = [&](int32_t a, int32_t b) {
        for (int32_t k = 0; k < dims; ++k) {
            const float va = value(a, k), vb = value(b, k);
            if (va != vb)
                return va < vb;
        }
        return a < b;
    };
    auto same = [&](int32_t a, int32_t b) {
        for (int32_t k = 0; k < dims; ++k)
            if (value(a, k) != value(b, k))
                return false;
        return true;
    };
    auto finite = [&](int32_t r) {
        for (int32_t k = 0; k < dims; ++k)
            if (!std::isfinite(value(r, k)))
                return false;
        return true;
    };
    auto sortBitsAt = [&](int32_t position) { return SearchSortBits(project(index[position])); };
    // The index visits the records out of order: their keys and out slots
    // are asked for a few runs ahead.
    constexpr int32_t kAhead = 96;
    for (int32_t q = 0; q < kAhead && q < n; ++q) {
        __builtin_prefetch(key(index[q]));
        __builtin_prefetch(first + index[q], 1);
    }
    std::vector<int32_t> run;
    // A run's projection is worked out at the position that ends the run
    // before it (so once for each run), and only for the keys that differ
    // from the run's first: keys that compare equal project alike (their
    // products differ at most in the sign of a zero, and a sum from +0
    // never gives -0).
    uint32_t runBits = sortBitsAt(0);
    for (int32_t p = 0; p < n;) {
        const int32_t lead = index[p];
        int32_t end = p + 1;
        uint32_t nextBits = 0;
        bool mixed = false;   // a key of the run's projection that differs from the first
        for (; end < n; ++end) {
            __builtin_prefetch(key(index[std::min(end + kAhead, n - 1)]));
            __builtin_prefetch(first + index[std::min(end + kAhead, n - 1)], 1);
            if (same(lead, index[end]))
                continue;
            nextBits = sortBitsAt(end);
            if (nextBits != runBits)
                break;
            mixed = true;
        }
        if (!mixed && finite(lead)) {
            // The usual run: one key met once or several times. The run
            // lists its records in record order, so the first is the least.
            for (int32_t q = p; q < end; ++q)
                first[index[q]] = lead;
            p = end;
            runBits = nextBits;
            continue;
        }
        run.assign(index + p, index + end);
        for (const int32_t r : run)
            first[r] = r;
        // A key that is not finite projects to a value that is not (and
        // stays alone); a finite projection comes from finite keys only.
        if (!SearchFiniteBits(runBits))
            run.erase(std::remove_if(run.begin(), run.end(), [&](int32_t r) { return !finite(r); }), run.end());
        if (run.size() > 1)
            std::sort(run.begin(), run.end(), less);
        for (size_t i = 1; i < run.size(); ++i)
            if (same(run[i - 1], run[i]))
                first[run[i]] = first[run[i - 1]];
        p = end;
        runBits = nextBits;
    }
}

}   // namespace

cgmSEARCH::cgmSEARCH(int32_t keyOffset) : m_keyOffset(keyOffset) {}

cgmSEARCH::~cgmSEARCH() = default;

bool cgmSEARCH::Prepare(int32_t count, int32_t stride, const void* data, int32_t* indexBuffer, int32_t keyBytes,
                        bool fillIndex)
{
    // The base's Clear only: a vector search keeps its tolerance.
    cgmSEARCH::Clear();
    if (count < 0 ||
        (count > 0 && (!data || stride < 1 || m_keyOffset < 0 || int64_t(m_keyOffset) + keyBytes > stride)))
        return false;
    m_data = data;
    m_stride = stride;
    m_count = count;
    if (indexBuffer) {
        m_index = indexBuffer;
    } else {
        m_ownedIndex = SearchAllocate<int32_t>(size_t(count));
        m_index = m_ownedIndex.get();
        m_flags |= OWNS_INDEX;
    }
    if (fillIndex)
        for (int32_t i = 0; i < count; ++i)
            m_index[i] = i;
    return true;
}

int32_t cgmSEARCH::Build(int32_t count, int32_t stride, const void* data, int32_t* indexBuffer)
{
    if (!Prepare(count, stride, data, indexBuffer, 1))
        return 0;
    SearchSortIndex(*this);
    return 1;
}

int32_t cgmSEARCH::Clear()
{
    if (m_flags & OWNS_INDEX) {
        m_ownedIndex.reset();
        m_flags &= ~OWNS_INDEX;
    }
    m_index = nullptr;
    m_count = 0;
    m_stride = -1;
    m_data = nullptr;
    return 0;
}

int32_t cgmSEARCH::Find(const void* key, int32_t mode) const
{
    if (m_count <= 0 || mode < -1 || mode > 1)
        return -1;
    int32_t lo = 0, hi = m_count - 1;
    while (hi - lo > 1) {
        const int32_t mid = (lo + hi) / 2;
        const int32_t rc = Compare(KeyAt(mid), key, 0.0f);
        if (mode == 1 ? rc > 0 : rc >= 0)
            hi = mid;
        else
            lo = mid;
    }
    if (mode == -1)
        return lo;
    if (mode == 1)
        return hi;
    if (Compare(KeyAt(lo), key, 0.0f) == 0)
        return lo;
    if (Compare(KeyAt(hi), key, 0.0f) == 0)
        return hi;
    return -1;
}

cgmSEARCH_VLIST::cgmSEARCH_VLIST(int32_t keyOffset, int32_t dimension) : cgmSEARCH(keyOffset), m_dimension(dimension) {}

float cgmSEARCH_VLIST::Project(const void* key) const { return SearchProject(m_weights, m_dimension, key); }

int32_t cgmSEARCH_VLIST::Compare(const void* a, const void* b, float tolerance) const
{
    const float t = std::fabs(tolerance) < 1e-6f ? m_tolerance : tolerance;
    const float pa = Project(a), pb = Project(b);
    if (pb - t > pa)
        return -1;
    if (pa > pb + t)
        return 1;
    return 0;
}

int32_t cgmSEARCH_VLIST::Build(int32_t count, int32_t stride, const void* data, int32_t* indexBuffer)
{
    const int32_t dimension = m_dimension == -1 ? stride / 4 : m_dimension;
    if (dimension < 1 || dimension > MAX_DIMENSION ||
        !Prepare(count, stride, data, indexBuffer, 4 * dimension, count < kSearchRadixMin))
        return 0;
    m_dimension = dimension;

    std::fill(m_weights, m_weights + MAX_DIMENSION, 0.0f);
    m_weights[0] = 1.0f;
    if (count > 1) {
        float lo[MAX_DIMENSION], hi[MAX_DIMENSION];
        if (dimension == 3)
            SearchKeyExtent<3>(*this, dimension, lo, hi);
        else
            SearchKeyExtent<0>(*this, dimension, lo, hi);
        float sum = 0.0f;
        for (int32_t k = 0; k < dimension; ++k) {
            m_weights[k] = hi[k] >= lo[k] ? hi[k] - lo[k] : 0.0f;
            sum += m_weights[k] * m_weights[k];
        }
        if (sum > 1e-12f) {
            const float scale = 1.0f / std::sqrt(sum);
            for (int32_t k = 0; k < dimension; ++k)
                m_weights[k] *= scale;
        }
    }

    if (count < kSearchRadixMin) {
        std::vector<uint32_t> bits(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            bits[size_t(i)] = SearchSortBits(Project(KeyOf(i)));
        std::sort(m_index, m_index + count, [&bits](int32_t x, int32_t y) {
            const uint32_t bx = bits[size_t(x)], by = bits[size_t(y)];
            return bx != by ? bx < by : x < y;
        });
    } else {
        // The projections are worked out twice, for the counts and in the
        // first pass: three products a record cost less than writing and
        // reading back an array of them.
        const SEARCH_PROJECTOR project(*this);
        auto source = [project](size_t i) { return uint64_t(SearchSortBits(project(int32_t(i)))) << 32 | uint32_t(i); };
        std::vector<uint32_t> counts(3 * kRadixBuckets, 0);
        for (int32_t i = 0; i < count; ++i)
            SearchRadixCount(source(size_t(i)), counts.data());
        SEARCH_RADIX_SCRATCH& scratch = gSearchRadixScratch;
        scratch.Reserve(size_t(count));
        SearchRadixSort(source, size_t(count), counts.data(), scratch.pairs.get(), m_index, scratch.bits.get());
        if (scratch.capacity > kSearchScratchKeep)
            scratch.Release();
    }
    return 1;
}

int32_t cgmSEARCH_VLIST::Clear()
{
    cgmSEARCH::Clear();
    m_tolerance = 0.0f;
    std::fill(m_weights, m_weights + MAX_DIMENSION, 0.0f);
    return 0;
}

float cgmSEARCH_VLIST::DistanceSq(const void* a, const void* b) const
{
    float sum = 0.0f;
    for (int32_t k = 0; k < m_dimension; ++k) {
        const float d = SearchReadFloat(a, k) - SearchReadFloat(b, k);
        sum += d * d;
    }
    return sum;
}

float cgmSEARCH_VLIST::Distance(const void* a, const void* b) const { return std::sqrt(DistanceSq(a, b)); }

bool cgmSEARCH_VLIST::KeyFinite(const void* key) const
{
    for (int32_t k = 0; k < m_dimension; ++k)
        if (!std::isfinite(SearchReadFloat(key, k)))
            return false;
    return true;
}

void cgmSEARCH_VLIST::WeldIdentical(int32_t* first) const
{
    if (m_dimension == 3)
        SearchWeldIdentical<3>(*this, first);
    else
        SearchWeldIdentical<0>(*this, first);
}

int32_t cgmSEARCH_VLIST::Weld(int32_t* out)
{
    const int32_t n = m_count;
    if (n <= 0)
        return 0;
    const float t = m_tolerance > 0.0f ? m_tolerance : 0.0f;
    if (t == 0.0f) {
        // Without a tolerance a cluster is a group of identical keys: the
        // seed rule numbers them by their first records.
        WeldIdentical(out);
        int32_t cluster = 0;
        for (int32_t i = 0; i < n; ++i)
            out[i] = out[i] == i ? cluster++ : out[out[i]];
        return cluster;
    }
    std::fill(out, out + n, -1);
    const float limit = t * t;
    const int32_t hashed = std::min(m_dimension, 3);
    SEARCH_WELD_CELLS cells(n, t);

    // The records of each cell in a chain, in record order; a key that is
    // not finite joins nothing.
    std::vector<int32_t> next(static_cast<size_t>(n), -1);
    for (int32_t i = n - 1; i >= 0; --i) {
        const void* key = KeyOf(i);
        if (!KeyFinite(key))
            continue;
        int64_t c[3] = {0, 0, 0};
        for (int32_t k = 0; k < hashed; ++k)
            c[k] = cells.Coordinate(SearchReadFloat(key, k));
        int32_t& head = cells.Insert(c[0], c[1], c[2]);
        next[size_t(i)] = head;
        head = i;
    }

    // Each seed takes the records within the tolerance in its cell and in
    // the neighbouring cells across the borders it lies near.
    int32_t cluster = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (out[i] != -1)
            continue;
        out[i] = cluster;
        const void* key = KeyOf(i);
        if (KeyFinite(key)) {
            int64_t c[3] = {0, 0, 0}, lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
            for (int32_t k = 0; k < hashed; ++k) {
                const float v = SearchReadFloat(key, k);
                c[k] = cells.Coordinate(v);
                cells.Reach(v, c[k], lo[k], hi[k]);
            }
            for (int64_t dx = lo[0]; dx <= hi[0]; ++dx)
                for (int64_t dy = lo[1]; dy <= hi[1]; ++dy)
                    for (int64_t dz = lo[2]; dz <= hi[2]; ++dz)
                        for (int32_t r = cells.Find(c[0] + dx, c[1] + dy, c[2] + dz); r >= 0; r = next[size_t(r)])
                            if (r != i && DistanceSq(key, KeyOf(r)) <= limit)
                                out[r] = cluster;
        }
        ++cluster;
    }
    return cluster;
}

int32_t cgmSEARCH_VLIST::MatchEach(int32_t count, int32_t* out) const
{
    count = std::min(count, m_count);
    int32_t matched = 0;
    for (int32_t i = 0; i < count; ++i) {
        const void* key = KeyOf(i);
        const int32_t lo = Find(key, -1), hi = Find(key, 1);
        int32_t best = -1;
        float bestDistance = 2000000.0f;
        for (int32_t p = lo; p >= 0 && p <= hi; ++p) {
            const void* other = KeyAt(p);
            float distance = 0.0f;
            for (int32_t k = 0; k < m_dimension; ++k)
                distance = std::max(distance, std::fabs(SearchReadFloat(key, k) - SearchReadFloat(other, k)));
            if (distance < bestDistance) {
                bestDistance = distance;
                best = RecordAt(p);
            }
        }
        if (best >= 0 && bestDistance <= m_tolerance) {
            out[i] = best;
            ++matched;
        } else {
            out[i] = -1;
        }
    }
    return matched;
}

int32_t cgmSEARCH_INT::Build(int32_t count, int32_t stride, const void* data, int32_t* indexBuffer)
{
    const int32_t keyBytes = m_width == 1 || m_width == 2 || m_width == 4 ? m_width : 1;
    if (!Prepare(count, stride, data, indexBuffer, keyBytes))
        return 0;
    SearchSortIndex(*this);
    return 1;
}

int32_t cgmSEARCH_INT::Compare(const void* a, const void* b, float /*tolerance*/) const
{
    int32_t va = 0, vb = 0;
    switch (m_width) {
    case 1: va = *static_cast<const int8_t*>(a), vb = *static_cast<const int8_t*>(b); break;
    case 2: {
        int16_t x, y;
        std::memcpy(&x, a, 2);
        std::memcpy(&y, b, 2);
        va = x, vb = y;
        break;
    }
    case 4:
        std::memcpy(&va, a, 4);
        std::memcpy(&vb, b, 4);
        break;
    default: return 0;
    }
    return va < vb ? -1 : va > vb ? 1 : 0;
}

int32_t cgmCompareSecondWordUnsigned(const void* a, const void* b)
{
    uint32_t x, y;
    std::memcpy(&x, static_cast<const uint8_t*>(a) + 4, 4);
    std::memcpy(&y, static_cast<const uint8_t*>(b) + 4, 4);
    return x < y ? -1 : x > y ? 1 : 0;
}

int32_t cgmCompareSecondWordSigned(const void* a, const void* b)
{
    int32_t x, y;
    std::memcpy(&x, static_cast<const uint8_t*>(a) + 4, 4);
    std::memcpy(&y, static_cast<const uint8_t*>(b) + 4, 4);
    return x < y ? -1 : x > y ? 1 : 0;
}

// The vector search sorts by the projections of its keys, computed once in
// Build and kept (Compare computes the same float expressions, so the
// order is the one Compare gives): a radix sort of (projection bits,
// record) pairs for large sets, so records of equal projection keep record
// order. Weld walks the sorted projections outward from each seed instead
// of bisecting for it: the band it visits is the band of records that
// compare equal to the seed under three times the tolerance, which holds
// every record within the tolerance of it (the weights are at most unit
// length).
#include "engine/colgeom/cgm_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Below this many records the projection sort is a comparison sort.
constexpr int32_t kSearchRadixMin = 1024;

float SearchReadFloat(const void* key, int32_t k)
{
    float value;
    std::memcpy(&value, static_cast<const uint8_t*>(key) + size_t(k) * 4, 4);
    return value;
}

// Unsigned bits that sort like the float (negative values below positive
// ones, -0 just below +0).
uint32_t SearchSortBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

// Sorts (bits << 32 | record) pairs by their high word, stably: three
// passes of 11, 11 and 10 bits, each skipped when every pair has the same
// digit.
void SearchRadixSort(std::vector<uint64_t>& pairs)
{
    constexpr int32_t kShifts[3] = {32, 43, 54};
    constexpr uint32_t kMasks[3] = {0x7FF, 0x7FF, 0x3FF};
    std::vector<uint32_t> counts(3 * 2048, 0);
    for (const uint64_t p : pairs)
        for (int32_t d = 0; d < 3; ++d)
            ++counts[size_t(d) * 2048 + ((p >> kShifts[d]) & kMasks[d])];
    std::vector<uint64_t> other(pairs.size());
    for (int32_t d = 0; d < 3; ++d) {
        uint32_t* count = counts.data() + size_t(d) * 2048;
        if (count[(pairs[0] >> kShifts[d]) & kMasks[d]] == pairs.size())
            continue;
        uint32_t sum = 0;
        for (uint32_t b = 0; b <= kMasks[d]; ++b) {
            const uint32_t c = count[b];
            count[b] = sum;
            sum += c;
        }
        for (const uint64_t p : pairs)
            other[count[(p >> kShifts[d]) & kMasks[d]]++] = p;
        pairs.swap(other);
    }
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

}   // namespace

cgmSEARCH::cgmSEARCH(int32_t keyOffset) : m_keyOffset(keyOffset) {}

cgmSEARCH::~cgmSEARCH() = default;

bool cgmSEARCH::Prepare(int32_t count, int32_t stride, const void* data, int32_t* indexBuffer, int32_t keyBytes)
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
        m_ownedIndex.resize(size_t(count));
        m_index = m_ownedIndex.data();
        m_flags |= OWNS_INDEX;
    }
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
        m_ownedIndex.clear();
        m_ownedIndex.shrink_to_fit();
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

float cgmSEARCH_VLIST::Project(const void* key) const
{
    float p = 0.0f;
    for (int32_t k = 0; k < m_dimension; ++k)
        p += m_weights[k] * SearchReadFloat(key, k);
    return p;
}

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
    m_projections.clear();
    const int32_t dimension = m_dimension == -1 ? stride / 4 : m_dimension;
    if (dimension < 1 || dimension > MAX_DIMENSION || !Prepare(count, stride, data, indexBuffer, 4 * dimension))
        return 0;
    m_dimension = dimension;

    std::fill(m_weights, m_weights + MAX_DIMENSION, 0.0f);
    m_weights[0] = 1.0f;
    if (count > 1) {
        float sum = 0.0f;
        for (int32_t k = 0; k < dimension; ++k) {
            float lo = 1e38f, hi = -1e38f;
            for (int32_t i = 0; i < count; ++i) {
                const float v = SearchReadFloat(KeyOf(i), k);
                if (std::isfinite(v)) {
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            }
            m_weights[k] = hi >= lo ? hi - lo : 0.0f;
            sum += m_weights[k] * m_weights[k];
        }
        if (sum > 1e-12f) {
            const float scale = 1.0f / std::sqrt(sum);
            for (int32_t k = 0; k < dimension; ++k)
                m_weights[k] *= scale;
        }
    }

    m_projections.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        m_projections[size_t(i)] = Project(KeyOf(i));
    if (count < kSearchRadixMin) {
        std::sort(m_index, m_index + count, [this](int32_t x, int32_t y) {
            const uint32_t bx = SearchSortBits(m_projections[size_t(x)]);
            const uint32_t by = SearchSortBits(m_projections[size_t(y)]);
            return bx != by ? bx < by : x < y;
        });
    } else {
        std::vector<uint64_t> pairs(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            pairs[size_t(i)] = uint64_t(SearchSortBits(m_projections[size_t(i)])) << 32 | uint32_t(i);
        SearchRadixSort(pairs);
        for (int32_t p = 0; p < count; ++p)
            m_index[p] = int32_t(uint32_t(pairs[size_t(p)]));
    }
    return 1;
}

int32_t cgmSEARCH_VLIST::Clear()
{
    cgmSEARCH::Clear();
    m_tolerance = 0.0f;
    std::fill(m_weights, m_weights + MAX_DIMENSION, 0.0f);
    m_projections.clear();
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

int32_t cgmSEARCH_VLIST::Weld(int32_t* out)
{
    const int32_t n = m_count;
    if (n <= 0)
        return 0;
    std::fill(out, out + n, -1);
    const float t = m_tolerance, band = 3.0f * t, limit = t * t;
    // Position of each record, and the projections in sorted order.
    std::vector<int32_t> position(static_cast<size_t>(n));
    std::vector<float> sorted(static_cast<size_t>(n));
    for (int32_t p = 0; p < n; ++p) {
        position[size_t(m_index[p])] = p;
        sorted[size_t(p)] = m_projections[size_t(m_index[p])];
    }
    int32_t cluster = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (out[i] != -1)
            continue;
        out[i] = cluster;
        const float pi = m_projections[size_t(i)];
        if (std::isfinite(pi)) {
            const void* key = KeyOf(i);
            auto take = [&](int32_t p) {
                const int32_t r = m_index[p];
                if (r != i && DistanceSq(key, KeyOf(r)) <= limit)
                    out[r] = cluster;
            };
            // Compare (sorted record, seed) under the widened tolerance is
            // 0 exactly inside these bounds.
            for (int32_t p = position[size_t(i)] - 1; p >= 0 && !(pi - band > sorted[size_t(p)]); --p)
                take(p);
            for (int32_t p = position[size_t(i)] + 1; p < n && !(sorted[size_t(p)] > pi + band); ++p)
                take(p);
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

// The simulated cache is a value: the 23-entry history as a ring (so it
// never slides, whatever the length of a fan) and the 4-entry recent list.
// A fan is evaluated on a copy of it; the fan prices each candidate
// triangle without changing the cache and applies only the cheapest. For the fallback pick (fewest
// alive triangles, lowest index) the vertices sit in one min-heap per
// alive count, each re-entered when its count drops; stale entries are
// passed over when met.
#include "engine/colgeom/cgm_face_order.h"

#include <algorithm>
#include <bit>
#include <emmintrin.h>
#include <functional>
#include <vector>

namespace {

constexpr int32_t kOrderHistory = 23;
// The history's slots: one past the ring, always -1, so that it is searched
// in whole groups of four.
constexpr int32_t kOrderHistorySlots = 24;
constexpr int32_t kOrderRecent = 4;
using WEIGHTS = cgmFACE_ORDER_WEIGHTS;

struct ORDER_CACHE {
    int32_t history[kOrderHistorySlots];
    int32_t oldest = 0;             // ring position of the oldest history entry
    int32_t recent[kOrderRecent];   // oldest first

    ORDER_CACHE()
    {
        std::fill(history, history + kOrderHistorySlots, -1);
        std::fill(recent, recent + kOrderRecent, -1);
    }
    // Place of a vertex in the history, 0 the oldest; -1 when absent. A
    // vertex is in the history at most once (only a miss appends it).
    int32_t HistoryPlace(int32_t v) const
    {
        // A mask of the matches, four slots to a compare and no early exit:
        // every triangle priced asks this for each corner, so it is the
        // inner loop of the whole order.
        const __m128i key = _mm_set1_epi32(v);
        uint32_t mask = 0;
        for (int32_t j = 0; j < kOrderHistorySlots; j += 4) {
            const __m128i slots = _mm_loadu_si128(reinterpret_cast<const __m128i*>(history + j));
            mask |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(slots, key)))) << j;
        }
        mask &= (uint32_t(1) << kOrderHistory) - 1;
        if (!mask)
            return -1;
        const int32_t j = std::countr_zero(mask);
        return j >= oldest ? j - oldest : j + kOrderHistory - oldest;
    }
    int32_t RecentPlace(int32_t v) const { return PlaceIn(recent, v); }
    void AppendHistory(int32_t v)
    {
        history[oldest] = v;
        oldest = oldest + 1 == kOrderHistory ? 0 : oldest + 1;
    }

    // Applies a triangle (corners in the given order) and answers its cost.
    float Apply(const uint32_t* tri)
    {
        int32_t list[kOrderRecent];
        uint32_t appended[3];
        int32_t appendedCount = 0;
        const float cost = Price(tri, list, appended, appendedCount);
        std::copy(list, list + kOrderRecent, recent);
        for (int32_t i = 0; i < appendedCount; ++i)
            AppendHistory(int32_t(appended[i]));
        return cost;
    }
    // The cost Apply answers, the cache left as it is: a fan prices each
    // candidate this way and applies only the cheapest.
    float Cost(const uint32_t* tri) const
    {
        int32_t list[kOrderRecent];
        uint32_t appended[3];
        int32_t appendedCount = 0;
        return Price(tri, list, appended, appendedCount);
    }

    // The cost of a triangle on this cache. The recent list as it is after
    // the triangle goes to list, the corners the triangle appends to the
    // history (in their order) to appended. The cost reads the history only
    // as it was before the triangle.
    float Price(const uint32_t* tri, int32_t list[kOrderRecent], uint32_t appended[3], int32_t& appendedCount) const
    {
        int32_t position[3];   // 1-based place in the history, 0 absent
        bool handled[3];
        for (int32_t k = 0; k < 3; ++k)
            position[k] = HistoryPlace(int32_t(tri[k])) + 1;
        std::copy(recent, recent + kOrderRecent, list);
        int32_t recentMisses = 0;
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t place = PlaceIn(list, int32_t(tri[k]));
            handled[k] = place >= 0;
            if (place < 0)
                ++recentMisses;
            Touch(list, place, int32_t(tri[k]));
        }
        // A vertex misses when absent, or when the misses appended before it
        // pushed it out of the window.
        appendedCount = 0;
        for (bool more = true; more;) {
            more = false;
            for (int32_t k = 0; k < 3; ++k)
                if (!handled[k] && position[k] <= appendedCount) {
                    appended[appendedCount++] = tri[k];
                    handled[k] = true;
                    more = true;
                }
        }
        return WEIGHTS::MISS * float(appendedCount) + WEIGHTS::RECENT * float(recentMisses);
    }

    // The place of v in a recent list, -1 when absent.
    static int32_t PlaceIn(const int32_t* list, int32_t v)
    {
        for (int32_t i = 0; i < kOrderRecent; ++i)
            if (list[i] == v)
                return i;
        return -1;
    }
    // Moves the recent entry at place (the oldest when -1, dropping it) to
    // the newest place, holding v.
    static void Touch(int32_t* list, int32_t place, int32_t v)
    {
        // Each entry picked, not shifted in a loop of varying length (which
        // the compiler makes a call to memmove for a few bytes).
        const int32_t from = std::max(place, 0);
        int32_t moved[kOrderRecent];
        for (int32_t i = 0; i + 1 < kOrderRecent; ++i)
            moved[i] = i < from ? list[i] : list[i + 1];
        moved[kOrderRecent - 1] = v;
        std::copy(moved, moved + kOrderRecent, list);
    }

    // The rotation (0..2) of a triangle that best feeds the recent list:
    // the largest sum over corners i of (3 - i) (4 - j), j the corner's
    // place in the recent list; ties keep the earlier rotation.
    int32_t Orient(const uint32_t* tri) const
    {
        int32_t weight[3];   // 4 - the place in the recent list, 0 when absent
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t j = RecentPlace(int32_t(tri[k]));
            weight[k] = j >= 0 ? 4 - j : 0;
        }
        int32_t best = 0, bestScore = -1;
        for (int32_t r = 0; r < 3; ++r) {
            int32_t score = 0;
            for (int32_t i = 0; i < 3; ++i)
                score += (3 - i) * weight[(r + i) % 3];
            if (score > bestScore) {
                bestScore = score;
                best = r;
            }
        }
        return best;
    }
};

// One triangle of a fan and the rotation it is emitted in.
struct ORDER_STEP {
    int32_t triangle;
    int32_t rotation;
};

void OrderRotate(const uint32_t* tri, int32_t r, uint32_t out[3])
{
    for (int32_t i = 0; i < 3; ++i)
        out[i] = tri[(r + i) % 3];
}

class ORDER_OPTIMIZER {
public:
    ORDER_OPTIMIZER(int32_t triangleCount, const uint32_t* indices, int32_t vertexCount)
        : m_indices(indices), m_alive(size_t(triangleCount), 1), m_offsets(size_t(vertexCount) + 1, 0),
          m_aliveCount(size_t(vertexCount), 0)
    {
        // Each triangle once per distinct vertex.
        for (int32_t t = 0; t < triangleCount; ++t)
            ForDistinct(t, [this](int32_t v) { ++m_offsets[size_t(v) + 1]; });
        for (int32_t v = 0; v < vertexCount; ++v) {
            m_aliveCount[size_t(v)] = m_offsets[size_t(v) + 1];
            m_offsets[size_t(v) + 1] += m_offsets[size_t(v)];
        }
        m_list.assign(size_t(m_offsets[size_t(vertexCount)]), -1);
        std::vector<int32_t> fill(m_offsets.begin(), m_offsets.end() - 1);
        for (int32_t t = 0; t < triangleCount; ++t)
            ForDistinct(t, [&](int32_t v) { m_list[size_t(fill[size_t(v)]++)] = t; });
        int32_t most = 0;
        for (int32_t v = 0; v < vertexCount; ++v)
            most = std::max(most, m_aliveCount[size_t(v)]);
        // Vertices in index order make each heap a sorted, valid min-heap.
        m_byAlive.resize(size_t(most) + 1);
        for (int32_t v = 0; v < vertexCount; ++v)
            if (m_aliveCount[size_t(v)] > 0)
                m_byAlive[size_t(m_aliveCount[size_t(v)])].push_back(v);
        m_trianglesLeft = triangleCount;
    }

    void Run(dsVECTOR<uint32_t>& out)
    {
        uint32_t* written = out.Data();
        while (m_trianglesLeft > 0) {
            // The next fan: the best of the recent list's vertices, else of
            // the history's, else the vertex with the fewest alive triangles.
            int32_t v = BestOf(m_cache.recent, kOrderRecent);
            if (v < 0) {
                int32_t history[kOrderHistory];
                for (int32_t i = 0; i < kOrderHistory; ++i)
                    history[i] = m_cache.history[(m_cache.oldest + i) % kOrderHistory];
                v = BestOf(history, kOrderHistory);
            }
            if (v < 0) {
                m_bestCache = m_cache;
                m_bestFan.clear();
                Fan(Fewest(), m_bestCache, m_bestFan);
            }
            // The chosen fan as its evaluation ordered it.
            for (const ORDER_STEP& step : m_bestFan) {
                OrderRotate(m_indices + size_t(step.triangle) * 3, step.rotation, written);
                written += 3;
                Kill(step.triangle);
            }
            m_cache = m_bestCache;
        }
    }

private:
    template <class VISIT>
    void ForDistinct(int32_t t, VISIT visit) const
    {
        const uint32_t* tri = m_indices + size_t(t) * 3;
        visit(int32_t(tri[0]));
        if (tri[1] != tri[0])
            visit(int32_t(tri[1]));
        if (tri[2] != tri[0] && tri[2] != tri[1])
            visit(int32_t(tri[2]));
    }

    // Prices the alive triangles of v on cache, cheapest first: cache ends
    // as after them, fan lists them (with their rotations) in that order.
    // Answers the fan's total cost.
    float Fan(int32_t v, ORDER_CACHE& cache, std::vector<ORDER_STEP>& fan)
    {
        m_candidates.clear();
        // The candidates' corners are asked for as they are found: a
        // shuffled mesh's triangles lie far apart, and the pricing below
        // would otherwise wait for each in turn.
        for (int32_t i = m_offsets[size_t(v)]; i < m_offsets[size_t(v) + 1]; ++i)
            if (m_alive[size_t(m_list[size_t(i)])]) {
                m_candidates.push_back(m_list[size_t(i)]);
                __builtin_prefetch(m_indices + size_t(m_list[size_t(i)]) * 3);
            }
        float total = 0.0f;
        while (!m_candidates.empty()) {
            size_t best = 0;
            int32_t bestRotation = 0;
            float bestCost = 0.0f;
            for (size_t c = 0; c < m_candidates.size(); ++c) {
                const uint32_t* tri = m_indices + size_t(m_candidates[c]) * 3;
                uint32_t rotated[3];
                const int32_t rotation = cache.Orient(tri);
                OrderRotate(tri, rotation, rotated);
                const float cost = cache.Cost(rotated);
                if (c == 0 || cost < bestCost) {
                    best = c;
                    bestRotation = rotation;
                    bestCost = cost;
                }
            }
            uint32_t chosen[3];
            OrderRotate(m_indices + size_t(m_candidates[best]) * 3, bestRotation, chosen);
            cache.Apply(chosen);
            fan.push_back({m_candidates[best], bestRotation});
            total += bestCost;
            m_candidates[best] = m_candidates.back();
            m_candidates.pop_back();
        }
        return total;
    }

    void Kill(int32_t t)
    {
        m_alive[size_t(t)] = 0;
        --m_trianglesLeft;
        ForDistinct(t, [this](int32_t v) {
            int32_t& n = m_aliveCount[size_t(v)];
            if (--n > 0) {
                std::vector<int32_t>& heap = m_byAlive[size_t(n)];
                heap.push_back(v);
                std::push_heap(heap.begin(), heap.end(), std::greater<int32_t>());
            }
        });
    }

    // The vertex with the fewest alive triangles, the lowest index among them.
    int32_t Fewest()
    {
        for (size_t n = 1; n < m_byAlive.size(); ++n) {
            std::vector<int32_t>& heap = m_byAlive[n];
            while (!heap.empty() && m_aliveCount[size_t(heap.front())] != int32_t(n)) {
                std::pop_heap(heap.begin(), heap.end(), std::greater<int32_t>());
                heap.pop_back();
            }
            if (!heap.empty())
                return heap.front();
        }
        return -1;
    }

    // The lowest score among the given vertices with alive triangles, -1
    // when none has any; the winner's fan and the cache after it are kept.
    int32_t BestOf(const int32_t* vertices, int32_t count)
    {
        int32_t best = -1;
        float bestScore = 0.0f;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t v = vertices[i];
            if (v < 0 || m_aliveCount[size_t(v)] == 0)
                continue;
            ORDER_CACHE trial = m_cache;
            m_trialFan.clear();
            const float fan = Fan(v, trial, m_trialFan);
            const int32_t place = m_cache.HistoryPlace(v);
            const float age = float(place < 0 ? kOrderHistory : place);
            const float score = fan * WEIGHTS::FAN / (WEIGHTS::MISS + WEIGHTS::RECENT) -
                                WEIGHTS::ALIVE * float(m_aliveCount[size_t(v)]) +
                                WEIGHTS::AGE * age / float(kOrderHistory);
            if (best < 0 || score < bestScore) {
                best = v;
                bestScore = score;
                m_bestFan.swap(m_trialFan);
                m_bestCache = trial;
            }
        }
        return best;
    }

    const uint32_t* m_indices;
    std::vector<uint8_t> m_alive;     // per triangle
    std::vector<int32_t> m_offsets;   // vertex v's triangles: m_list[m_offsets[v] .. m_offsets[v + 1] - 1]
    std::vector<int32_t> m_list;
    std::vector<int32_t> m_aliveCount;             // per vertex
    std::vector<std::vector<int32_t>> m_byAlive;   // per alive count: a min-heap of vertices (some stale)
    int32_t m_trianglesLeft = 0;
    std::vector<int32_t> m_candidates;
    ORDER_CACHE m_cache, m_bestCache;
    std::vector<ORDER_STEP> m_trialFan, m_bestFan;
};

bool OrderIndicesValid(int64_t indexCount, const uint32_t* indices, int32_t vertexCount)
{
    if (indexCount < 0 || (indexCount > 0 && !indices) || vertexCount < 0)
        return false;
    for (int64_t i = 0; i < indexCount; ++i)
        if (indices[i] >= uint32_t(vertexCount))
            return false;
    return true;
}

}   // namespace

bool cgmOptimizeTriangleOrder(int32_t triangleCount, const uint32_t* indices, int32_t vertexCount,
                              dsVECTOR<uint32_t>& out)
{
    out.Clear();
    const int64_t indexCount = 3 * int64_t(triangleCount);
    if (indexCount > INT32_MAX || !OrderIndicesValid(indexCount, indices, vertexCount))
        return false;
    out.Resize(int32_t(indexCount));
    if (indexCount > 0)
        ORDER_OPTIMIZER(triangleCount, indices, vertexCount).Run(out);
    return true;
}

int32_t cgmRemapVerticesByFirstUse(int32_t indexCount, uint32_t* indices, int32_t vertexCount,
                                   dsVECTOR<int32_t>& newToOld)
{
    newToOld.Clear();
    if (!OrderIndicesValid(indexCount, indices, vertexCount))
        return -1;
    std::vector<int32_t> firstUse(static_cast<size_t>(vertexCount), -1);
    int32_t used = 0;
    for (int32_t i = 0; i < indexCount; ++i)
        if (firstUse[indices[i]] < 0)
            firstUse[indices[i]] = used++;
    // Unused vertices take the first numbers, the used ones follow.
    std::vector<int32_t> oldToNew(static_cast<size_t>(vertexCount));
    newToOld.Resize(vertexCount);
    int32_t unused = 0;
    for (int32_t v = 0; v < vertexCount; ++v) {
        const int32_t number = firstUse[size_t(v)] < 0 ? unused++ : vertexCount - used + firstUse[size_t(v)];
        oldToNew[size_t(v)] = number;
        newToOld[number] = v;
    }
    for (int32_t i = 0; i < indexCount; ++i)
        indices[i] = uint32_t(oldToNew[indices[i]]);
    return used;
}

int32_t cgmStripToList(int32_t indexCount, const uint16_t* strip, dsVECTOR<uint16_t>& out)
{
    out.Clear();
    if (!strip || indexCount < 3)
        return 0;
    for (int32_t j = 2; j < indexCount; ++j) {
        const uint16_t a = strip[j - 2], b = strip[j - 1], c = strip[j];
        if (a == b || b == c || a == c)
            continue;
        if (j % 2 == 0) {
            out.Push(a);
            out.Push(b);
        } else {
            out.Push(b);
            out.Push(a);
        }
        out.Push(c);
    }
    return out.Count();
}

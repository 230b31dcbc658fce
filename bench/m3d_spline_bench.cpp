// Speed of spline evaluation beside glm, the library a user would otherwise
// pick: 64-key linear 1D and 3D, Hermite and quaternion splines evaluated at
// random times by m3dSPL::Evaluate (unpacked and packed keys) and, for the
// linear 1D and Hermite kinds, through an m3dSPL_READER, and the same
// keys evaluated with glm (a binary search over the key times, then
// glm::mix, glm::hermite of glm/gtx/spline.hpp or glm::slerp). Items are
// evaluations.
//
// Each pass evaluates the same 4,096 times in the same order, an order a
// branch predictor learns: glm's binary search then runs as if every
// branch were known in advance, which ours (a guess from the end times and
// a step or two, no branch on where a query falls) does not depend on. The
// rows marked "fresh" draw each pass's 4,096 times from the next window of
// 1,048,576 (the same times on both sides), an order too long to learn, as
// times from many channels and frames are. The "uneven" rows space the keys
// unevenly, where our first guess is often a few keys off and its steps
// branch as unpredictably as the binary search.
#include <benchmark/benchmark.h>

#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_spline.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/spline.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kKeys = 64;
constexpr int kQueries = 4096;

// Every row is run as 15 repetitions of 0.1 s (in the random order of the
// repetitions of all rows that ./dev bench asks for), not 3 of 0.5 s: on a
// shared machine one process's passes run at one speed for a few seconds,
// then at about twice that time for a few more, for code of many loads and
// branches such as this (a chain of dependent arithmetic hardly changes).
// Short repetitions spread each row's samples over the whole run, so that
// ours and glm's are drawn from the same stretches of it; "min", the fastest
// repetition's time (of a rate, the least rate), is each side's speed when
// the machine leaves the core alone.
void Sampled(benchmark::internal::Benchmark* b)
{
    b->Repetitions(15)->MinTime(0.1)->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

// Key i at time i, or (uneven) the keys 0.2 to 1.8 time units apart, spread
// over the same 0 .. 63, as keys thinned by a reduction are; components from
// the generator (quaternions normalised; with oneAxis turns about the z axis
// only, whose x and y stay 0).
std::unique_ptr<m3dSPL> MakeSpline(int kind, bool packed, bool uneven = false, float errPack = 1e-4f,
                                   bool oneAxis = false)
{
    m3dRAND r{57};
    std::unique_ptr<m3dSPL> s(m3dSplCreate(kind, kKeys));
    float times[kKeys] = {};
    for (int i = 1; i < kKeys; ++i)
        times[i] = times[i - 1] + (uneven ? r.NextFloatRange(0.2f, 1.8f) : 1.0f);
    const float spread = float(kKeys - 1) / times[kKeys - 1];
    float key[16];
    for (int i = 0; i < kKeys; ++i) {
        key[0] = uneven ? times[i] * spread : float(i);
        float length = 0.0f;
        for (int j = 0; j < s->GetComponentCount(); ++j) {
            key[j + 1] = r.NextFloatSym(10.0f);
            if (oneAxis && (j == 1 || j == 2))
                key[j + 1] = 0.0f;
            length += key[j + 1] * key[j + 1];
        }
        if (kind == 7)
            for (int j = 0; j < 4; ++j)
                key[j + 1] /= std::sqrt(length);
        s->SetKeyRaw(i, key);
    }
    if (packed) {
        s->PackSpline(m3dSPL_PACK_PARAMS(m3dSPL_PACK_PARAMS::CHUNKS, 1e-5f, errPack, 0.005f));
        if (!(s->GetFlags() & m3dSPL::FLAG_PACKED))
            return nullptr;
    }
    return s;
}

constexpr int kFreshTimes = 1 << 20;

std::vector<float> MakeTimes(int count = kQueries)
{
    m3dRAND r{11};
    std::vector<float> out(static_cast<size_t>(count));
    for (float& t : out)
        t = r.NextFloatMax(float(kKeys - 1));
    return out;
}

// The times of one pass: the same 4,096 each pass, or (fresh) the next
// window of the long list.
class TIMES {
public:
    explicit TIMES(bool fresh) : m_times(MakeTimes(fresh ? kFreshTimes : kQueries)) {}
    const float* Next()
    {
        const float* t = m_times.data() + m_next;
        m_next = (m_next + kQueries) % m_times.size();
        return t;
    }

private:
    std::vector<float> m_times;
    size_t m_next = 0;
};

// One pass of spline evaluations, out of line on both sides (SplinePass,
// GlmPass) so that an instruction count takes the loop alone: under
// valgrind --tool=callgrind, the pass's inclusive cost over its calls
// (callgrind_annotate --tree=caller), each call kQueries evaluations.
[[gnu::noinline]] void SplinePass(const m3dSPL& s, const float* times, float* out)
{
    for (int i = 0; i < kQueries; ++i)
        s.Evaluate(times[i], out + size_t(i) * 4);
}

void EvaluateSpline(benchmark::State& state, int kind, bool packed, bool fresh = false, bool uneven = false,
                    float errPack = 1e-4f, bool oneAxis = false)
{
    std::unique_ptr<m3dSPL> s = MakeSpline(kind, packed, uneven, errPack, oneAxis);
    if (!s) {
        state.SkipWithError("the keys did not pack");
        return;
    }
    TIMES passes(fresh);
    std::vector<float> out(size_t(kQueries) * 4);
    for (auto _ : state) {
        SplinePass(*s, passes.Next(), out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
    if (packed)
        state.counters["key_bytes"] = float(s->GetDataSize());
}

void BM_SplineLinear1D(benchmark::State& state) { EvaluateSpline(state, 0, false); }
void BM_SplineLinear1DPacked(benchmark::State& state) { EvaluateSpline(state, 0, true); }
void BM_SplineLinear3D(benchmark::State& state) { EvaluateSpline(state, 2, false); }
void BM_SplineLinear3DPacked(benchmark::State& state) { EvaluateSpline(state, 2, true); }
void BM_SplineHermite(benchmark::State& state) { EvaluateSpline(state, 3, false); }
void BM_SplineHermitePacked(benchmark::State& state) { EvaluateSpline(state, 3, true); }
void BM_SplineQuat(benchmark::State& state) { EvaluateSpline(state, 7, false); }
void BM_SplineQuatPacked(benchmark::State& state) { EvaluateSpline(state, 7, true); }
BENCHMARK(BM_SplineLinear1D)->Apply(Sampled);
BENCHMARK(BM_SplineLinear1DPacked)->Apply(Sampled);
BENCHMARK(BM_SplineLinear3D)->Apply(Sampled);
BENCHMARK(BM_SplineLinear3DPacked)->Apply(Sampled);
BENCHMARK(BM_SplineHermite)->Apply(Sampled);
BENCHMARK(BM_SplineHermitePacked)->Apply(Sampled);
// Packed with a tolerance that lets some of the chunks' components keep
// 8-bit deltas beside 16-bit ones: most segments then lie in chunks of mixed
// layouts, whose keys are read one component at a time (the Hermite keys in
// 3 chunks, 1 of the common layout; the quaternions in 6, 1 of it).
void BM_SplineHermitePackedMixed(benchmark::State& state) { EvaluateSpline(state, 3, true, false, false, 0.06f); }
void BM_SplineQuatPackedMixed(benchmark::State& state) { EvaluateSpline(state, 7, true, false, false, 0.006f); }
BENCHMARK(BM_SplineHermitePackedMixed)->Apply(Sampled);
BENCHMARK(BM_SplineQuatPackedMixed)->Apply(Sampled);
// Turns about one axis: two of the quaternions' components constant, so
// that no chunk is of the common layout.
void BM_SplineQuatPackedOneAxis(benchmark::State& state) { EvaluateSpline(state, 7, true, false, false, 1e-4f, true); }
BENCHMARK(BM_SplineQuatPackedOneAxis)->Apply(Sampled);
void BM_SplineLinear1DFresh(benchmark::State& state) { EvaluateSpline(state, 0, false, true); }
void BM_SplineHermiteFresh(benchmark::State& state) { EvaluateSpline(state, 3, false, true); }
void BM_SplineLinear1DUnevenFresh(benchmark::State& state) { EvaluateSpline(state, 0, false, true, true); }
void BM_SplineHermiteUnevenFresh(benchmark::State& state) { EvaluateSpline(state, 3, false, true, true); }
BENCHMARK(BM_SplineQuat)->Apply(Sampled);
BENCHMARK(BM_SplineQuatPacked)->Apply(Sampled);
BENCHMARK(BM_SplineLinear1DFresh)->Apply(Sampled);
BENCHMARK(BM_SplineHermiteFresh)->Apply(Sampled);
BENCHMARK(BM_SplineLinear1DUnevenFresh)->Apply(Sampled);
BENCHMARK(BM_SplineHermiteUnevenFresh)->Apply(Sampled);

// The same through an m3dSPL_READER made once per run: the evaluation
// without the per-call set-up (the kind, whether the keys are read in place,
// the end keys).
[[gnu::noinline]] void ReaderPass(const m3dSPL_READER& reader, const float* times, float* out)
{
    for (int i = 0; i < kQueries; ++i)
        reader.Evaluate(times[i], out + size_t(i) * 4);
}

void EvaluateReader(benchmark::State& state, int kind)
{
    std::unique_ptr<m3dSPL> s = MakeSpline(kind, false);
    const m3dSPL_READER reader(*s);
    const std::vector<float> times = MakeTimes();
    std::vector<float> out(size_t(kQueries) * 4);
    for (auto _ : state) {
        ReaderPass(reader, times.data(), out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_SplineLinear1DReader(benchmark::State& state) { EvaluateReader(state, 0); }
void BM_SplineHermiteReader(benchmark::State& state) { EvaluateReader(state, 3); }
BENCHMARK(BM_SplineLinear1DReader)->Apply(Sampled);
BENCHMARK(BM_SplineHermiteReader)->Apply(Sampled);

// The glm side: the same keys in arrays, the segment by binary search over
// the key times (held at the ends like the splines), then glm's blend.
// Hermite tangents are per time unit: each is stored multiplied by the
// length of the segment it shapes (the outgoing one by the next segment's,
// the incoming one by the previous one's), so that glm::hermite over the
// segment parameter draws the same curve (a multiplication by 1 for keys one
// unit apart).
template <class KEY, class BLEND, class VALUE>
[[gnu::noinline]] void GlmPass(const float* keyTimes, const KEY* keys, BLEND blend, const float* times, VALUE* out)
{
    for (int i = 0; i < kQueries; ++i) {
        const float x = times[i];
        const float* it = std::upper_bound(keyTimes, keyTimes + kKeys, x);
        if (it == keyTimes) {
            out[i] = blend(keys[0], keys[0], 0.0f);
            continue;
        }
        if (it == keyTimes + kKeys) {
            out[i] = blend(keys[kKeys - 1], keys[kKeys - 1], 0.0f);
            continue;
        }
        const ptrdiff_t k = it - keyTimes - 1;
        const float u = (x - keyTimes[k]) / (keyTimes[k + 1] - keyTimes[k]);
        out[i] = blend(keys[k], keys[k + 1], u);
    }
}

template <class KEY, class BLEND>
void EvaluateGlm(benchmark::State& state, int kind, BLEND blend, bool fresh = false, bool uneven = false)
{
    std::unique_ptr<m3dSPL> s = MakeSpline(kind, false, uneven);
    std::vector<float> keyTimes(kKeys);
    std::vector<KEY> keys(kKeys);
    for (int i = 0; i < kKeys; ++i) {
        float key[16];
        s->GetKey(i, key);
        keyTimes[size_t(i)] = key[0];
        if (kind == 3) {
            if (i > 0)
                key[2] *= key[0] - s->GetKeyTime(i - 1);
            if (i + 1 < kKeys)
                key[3] *= s->GetKeyTime(i + 1) - key[0];
        }
        std::memcpy(&keys[size_t(i)], key + 1, sizeof(KEY));
    }
    TIMES passes(fresh);
    std::vector<decltype(blend(keys[0], keys[0], 0.0f))> out(kQueries);
    for (auto _ : state) {
        GlmPass(keyTimes.data(), keys.data(), blend, passes.Next(), out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

struct HERMITE_KEY {
    glm::vec1 value, in, out;
};

float GlmMix(float a, float b, float u) { return glm::mix(a, b, u); }
// Keys one time unit apart: the tangents per time unit are the curve's.
glm::vec1 GlmHermite(const HERMITE_KEY& a, const HERMITE_KEY& b, float u)
{
    return glm::hermite(a.value, a.out, b.value, b.in, u);
}

void BM_GlmMix1D(benchmark::State& state) { EvaluateGlm<float>(state, 0, GlmMix); }
void BM_GlmMix1DFresh(benchmark::State& state) { EvaluateGlm<float>(state, 0, GlmMix, true); }
void BM_GlmMix3D(benchmark::State& state)
{
    EvaluateGlm<glm::vec3>(state, 2, [](const glm::vec3& a, const glm::vec3& b, float u) { return glm::mix(a, b, u); });
}
void BM_GlmHermite(benchmark::State& state) { EvaluateGlm<HERMITE_KEY>(state, 3, GlmHermite); }
void BM_GlmHermiteFresh(benchmark::State& state) { EvaluateGlm<HERMITE_KEY>(state, 3, GlmHermite, true); }
void BM_GlmMix1DUnevenFresh(benchmark::State& state) { EvaluateGlm<float>(state, 0, GlmMix, true, true); }
void BM_GlmHermiteUnevenFresh(benchmark::State& state) { EvaluateGlm<HERMITE_KEY>(state, 3, GlmHermite, true, true); }
void BM_GlmSlerp(benchmark::State& state)
{
    // m3dQUAT and glm::quat both store {w, x, y, z} here (glm's default
    // layout puts x first, so the keys are rebuilt from their components).
    EvaluateGlm<glm::vec4>(state, 7, [](const glm::vec4& a, const glm::vec4& b, float u) {
        return glm::slerp(glm::quat(a[0], a[1], a[2], a[3]), glm::quat(b[0], b[1], b[2], b[3]), u);
    });
}
BENCHMARK(BM_GlmMix1D)->Apply(Sampled);
BENCHMARK(BM_GlmMix3D)->Apply(Sampled);
BENCHMARK(BM_GlmHermite)->Apply(Sampled);
BENCHMARK(BM_GlmSlerp)->Apply(Sampled);
BENCHMARK(BM_GlmMix1DFresh)->Apply(Sampled);
BENCHMARK(BM_GlmHermiteFresh)->Apply(Sampled);
BENCHMARK(BM_GlmMix1DUnevenFresh)->Apply(Sampled);
BENCHMARK(BM_GlmHermiteUnevenFresh)->Apply(Sampled);

}   // namespace

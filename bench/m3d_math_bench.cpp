// Speed of the hot 3D math operations beside glm, the library a user would
// otherwise pick: the 4x4 product, the point-array transform, the general
// inverse and the ray test against a box (glm has no box type, so the usual
// slab test on glm::vec3 stands beside it, alone and after the same test of
// an origin inside the box that ours makes), also with a ray set up once for
// eight boxes; the quaternion product, vector
// rotation, spherical interpolation and conversion to a 3x3 matrix beside
// glm::quat; the two-sided ray-triangle test beside glm::intersectRayTriangle.
// Oriented-box overlap, the oriented-box ray test and the box fitted to
// 1,000 points have no glm counterpart and stand alone. Each benchmark works
// through an array of inputs so that nothing folds away; items are
// products, points, inverses, rays, box pairs or fits.
//
// The ray rows repeat 1,024 rays in a pattern of period 660 each pass, an
// order a branch predictor learns: the peer's branches on where a ray
// falls then cost nothing, while ours has none to learn. The rows marked
// "fresh" take each pass's 1,024 rays from the next window of 262,144
// random rays of the same spread (the same rays on both sides), an order
// too long to learn, as the rays of a game are.
#include <benchmark/benchmark.h>

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_ray.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/intersect.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kMatrices = 256;
constexpr int kPoints = 10000;
constexpr int kRays = 1024;

// Placed and scaled matrices with a little variety.
std::vector<m3dMATR> MakeMatrices()
{
    std::vector<m3dMATR> out(kMatrices);
    for (int i = 0; i < kMatrices; ++i)
        out[i].SetPosEulerScale(float(i), float(i % 7) - 3.0f, 0.5f * float(i), float(i * 13 % 360),
                                float(i * 7 % 170) - 85.0f, float(i * 29 % 360), 1.0f + 0.01f * float(i % 5), 1.0f,
                                0.75f);
    return out;
}

std::vector<glm::mat4> ToGlm(const std::vector<m3dMATR>& in)
{
    // Same 16 floats: glm's columns hold what the row-vector matrix keeps in
    // its rows, so M * v in glm is v * M here.
    std::vector<glm::mat4> out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        std::memcpy(glm::value_ptr(out[i]), &in[i].m[0][0], sizeof(float) * 16);
    return out;
}

void BM_MatrixMul(benchmark::State& state)
{
    auto a = MakeMatrices(), b = MakeMatrices(), out = MakeMatrices();
    std::rotate(b.begin(), b.begin() + 1, b.end());
    for (auto _ : state) {
        for (int i = 0; i < kMatrices; ++i)
            m3dMATR::Mul(a[i], b[i], out[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrices);
}
BENCHMARK(BM_MatrixMul);

// The same product in plain scalar code.
void BM_MatrixMulScalar(benchmark::State& state)
{
    auto a = MakeMatrices(), b = MakeMatrices(), out = MakeMatrices();
    std::rotate(b.begin(), b.begin() + 1, b.end());
    for (auto _ : state) {
        for (int i = 0; i < kMatrices; ++i)
            m3dMATR::MulAliased(a[i], b[i], out[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrices);
}
BENCHMARK(BM_MatrixMulScalar);

void BM_GlmMatrixMul(benchmark::State& state)
{
    auto m = MakeMatrices();
    auto a = ToGlm(m);
    std::rotate(m.begin(), m.begin() + 1, m.end());
    auto b = ToGlm(m), out = a;
    for (auto _ : state) {
        for (int i = 0; i < kMatrices; ++i)
            out[i] = b[i] * a[i];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrices);
}
BENCHMARK(BM_GlmMatrixMul);

std::vector<m3dV> MakePoints()
{
    std::vector<m3dV> out(kPoints);
    for (int i = 0; i < kPoints; ++i)
        out[i] = {float(i % 100) * 0.1f, float(i % 37) - 18.0f, float(i) * 0.001f};
    return out;
}

void BM_TransformPoints(benchmark::State& state)
{
    const m3dMATR M = MakeMatrices()[17];
    auto src = MakePoints(), dst = src;
    for (auto _ : state) {
        M.TransformPoints(kPoints, src.data(), sizeof(m3dV), dst.data(), sizeof(m3dV));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TransformPoints);

void BM_GlmTransformPoints(benchmark::State& state)
{
    const glm::mat4 M = ToGlm(MakeMatrices())[17];
    auto pts = MakePoints();
    std::vector<glm::vec3> src(kPoints), dst(kPoints);
    std::memcpy(src.data(), pts.data(), sizeof(m3dV) * kPoints);
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i)
            dst[i] = glm::vec3(M * glm::vec4(src[i], 1.0f));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_GlmTransformPoints);

void BM_Invert(benchmark::State& state)
{
    auto m = MakeMatrices(), out = m;
    for (auto _ : state) {
        for (int i = 0; i < kMatrices; ++i)
            benchmark::DoNotOptimize(m[i].Invert(out[i]));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrices);
}
BENCHMARK(BM_Invert);

void BM_GlmInverse(benchmark::State& state)
{
    auto m = ToGlm(MakeMatrices()), out = m;
    for (auto _ : state) {
        for (int i = 0; i < kMatrices; ++i)
            out[i] = glm::inverse(m[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrices);
}
BENCHMARK(BM_GlmInverse);

struct RAY {
    m3dV origin, dir;
};

// Rays from outside towards the unit box, about two in three of them hitting.
// Each pass tests the same 1,024 in the same order, a pattern of hits and
// misses repeating every 660 rays: a test that branches on the answer has
// its branches learnt here. The random-order rows (MakeFreshRays) measure
// the same tests where the answer cannot be foreseen.
std::vector<RAY> MakeRays()
{
    std::vector<RAY> out(kRays);
    for (int i = 0; i < kRays; ++i) {
        m3dV origin = {float(i % 11) - 5.0f, float(i % 5) - 2.0f, -4.0f - float(i % 3)};
        m3dV target = {0.5f + 0.3f * float(i % 4) - 0.45f, 0.5f + 0.25f * float(i % 6) - 0.6f, 0.5f};
        m3dV dir = target - origin;
        dir.NormalizeOrUp();
        out[i] = {origin, dir};
    }
    return out;
}

constexpr int kFreshRays = 1 << 18;

// Random rays of MakeRays' spread: origins over the same ranges, targets
// about the unit box.
std::vector<RAY> MakeFreshRays()
{
    m3dRAND r{23};
    std::vector<RAY> out(kFreshRays);
    for (RAY& ray : out) {
        ray.origin = {r.NextFloatSym(5.0f), r.NextFloatSym(2.0f), -4.0f - r.NextFloatMax(2.0f)};
        const m3dV target = {r.NextFloatRange(0.05f, 0.95f), r.NextFloatRange(-0.1f, 1.15f), 0.5f};
        ray.dir = target - ray.origin;
        ray.dir.NormalizeOrUp();
    }
    return out;
}

// The rays of one pass: MakeRays' each pass, or (fresh) the next window of
// MakeFreshRays'.
template <class T>
class RAY_PASSES {
public:
    RAY_PASSES(bool fresh, T (*convert)(const RAY&))
    {
        const std::vector<RAY> rays = fresh ? MakeFreshRays() : MakeRays();
        m_rays.reserve(rays.size());
        for (const RAY& r : rays)
            m_rays.push_back(convert(r));
    }
    const T* Next()
    {
        const T* p = m_rays.data() + m_next;
        m_next = (m_next + kRays) % m_rays.size();
        return p;
    }

private:
    std::vector<T> m_rays;
    size_t m_next = 0;
};

RAY SameRay(const RAY& r) { return r; }

void BoxIntersectRay(benchmark::State& state, bool fresh)
{
    const m3dBOX box = {{0, 0, 0}, {1, 1, 1}};
    RAY_PASSES<RAY> passes(fresh, SameRay);
    for (auto _ : state) {
        const RAY* rays = passes.Next();
        int hits = 0;
        for (int i = 0; i < kRays; ++i) {
            float dist;
            hits += box.IntersectRay(rays[i].origin, rays[i].dir, 100.0f, nullptr, &dist, nullptr);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}
void BM_BoxIntersectRay(benchmark::State& state) { BoxIntersectRay(state, false); }
void BM_BoxIntersectRayFresh(benchmark::State& state) { BoxIntersectRay(state, true); }
BENCHMARK(BM_BoxIntersectRay);
BENCHMARK(BM_BoxIntersectRayFresh);

// The slab test: entry distance of the ray into [lo, hi], or -1.
float GlmSlab(const glm::vec3& lo, const glm::vec3& hi, const glm::vec3& o, const glm::vec3& d, float maxDist)
{
    glm::vec3 inv = 1.0f / d;
    glm::vec3 t0 = (lo - o) * inv, t1 = (hi - o) * inv;
    glm::vec3 tNear = glm::min(t0, t1), tFar = glm::max(t0, t1);
    float enter = glm::max(glm::max(tNear.x, tNear.y), glm::max(tNear.z, 0.0f));
    float leave = glm::min(glm::min(tFar.x, tFar.y), tFar.z);
    return enter <= leave && enter <= maxDist ? enter : -1.0f;
}

// The slab test above after the test m3dBOX::IntersectRay makes first:
// whether the origin lies in the box grown by 1e-4 (an entry distance of 0).
// The slab test alone leaves that out, so this is the peer doing the same
// work.
float GlmSlabOrInside(const glm::vec3& lo, const glm::vec3& hi, const glm::vec3& o, const glm::vec3& d, float maxDist)
{
    const glm::vec3 e(1e-4f);
    if (glm::all(glm::lessThan(lo - e, o)) && glm::all(glm::lessThan(o, hi + e)))
        return 0.0f;
    return GlmSlab(lo, hi, o, d, maxDist);
}

struct GLM_RAY {
    glm::vec3 origin, dir;
};

GLM_RAY ToGlmRay(const RAY& r) { return {{r.origin.x, r.origin.y, r.origin.z}, {r.dir.x, r.dir.y, r.dir.z}}; }

template <bool kInsideTest>
void GlmSlabRay(benchmark::State& state, bool fresh = false)
{
    const glm::vec3 lo(0.0f), hi(1.0f);
    RAY_PASSES<GLM_RAY> passes(fresh, ToGlmRay);
    for (auto _ : state) {
        const GLM_RAY* rays = passes.Next();
        int hits = 0;
        for (int i = 0; i < kRays; ++i)
            hits += (kInsideTest ? GlmSlabOrInside(lo, hi, rays[i].origin, rays[i].dir, 100.0f)
                                 : GlmSlab(lo, hi, rays[i].origin, rays[i].dir, 100.0f)) >= 0.0f;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}
void BM_GlmSlabRay(benchmark::State& state) { GlmSlabRay<false>(state); }
void BM_GlmSlabRayInside(benchmark::State& state) { GlmSlabRay<true>(state); }
void BM_GlmSlabRayInsideFresh(benchmark::State& state) { GlmSlabRay<true>(state, true); }
BENCHMARK(BM_GlmSlabRay);
BENCHMARK(BM_GlmSlabRayInside);
BENCHMARK(BM_GlmSlabRayInsideFresh);

// One ray against several boxes, as a tree walk tests it: each ray is set
// up once (m3dBOX_RAY, its reciprocals) inside the timed loop, then tested
// against eight boxes about the unit box. Beside it the slab test above per
// pair, and the slab test with the reciprocals taken once per ray.
constexpr int kRayBoxes = 8;

std::vector<m3dBOX> MakeRayBoxes()
{
    std::vector<m3dBOX> out(kRayBoxes);
    for (int k = 0; k < kRayBoxes; ++k) {
        const m3dV lo = {0.3f * float(k % 3) - 0.3f, 0.25f * float(k % 4) - 0.4f, 0.2f * float(k % 2)};
        out[k] = {lo, lo + m3dV{0.6f + 0.1f * float(k % 5), 0.5f + 0.15f * float(k % 3), 0.7f}};
    }
    return out;
}

void BoxIntersectRayPrepared(benchmark::State& state, bool fresh)
{
    const std::vector<m3dBOX> boxes = MakeRayBoxes();
    RAY_PASSES<RAY> passes(fresh, SameRay);
    for (auto _ : state) {
        const RAY* rays = passes.Next();
        int hits = 0;
        for (int i = 0; i < kRays; ++i) {
            const m3dBOX_RAY ray(rays[i].origin, rays[i].dir);
            for (const m3dBOX& box : boxes) {
                float dist;
                hits += box.IntersectRay(ray, 100.0f, nullptr, &dist, nullptr);
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kRays * kRayBoxes);
}
void BM_BoxIntersectRayPrepared(benchmark::State& state) { BoxIntersectRayPrepared(state, false); }
void BM_BoxIntersectRayPreparedFresh(benchmark::State& state) { BoxIntersectRayPrepared(state, true); }
BENCHMARK(BM_BoxIntersectRayPrepared);
BENCHMARK(BM_BoxIntersectRayPreparedFresh);

// The slab test with the reciprocal of the direction given.
float GlmSlabInv(const glm::vec3& lo, const glm::vec3& hi, const glm::vec3& o, const glm::vec3& inv, float maxDist)
{
    glm::vec3 t0 = (lo - o) * inv, t1 = (hi - o) * inv;
    glm::vec3 tNear = glm::min(t0, t1), tFar = glm::max(t0, t1);
    float enter = glm::max(glm::max(tNear.x, tNear.y), glm::max(tNear.z, 0.0f));
    float leave = glm::min(glm::min(tFar.x, tFar.y), tFar.z);
    return enter <= leave && enter <= maxDist ? enter : -1.0f;
}

template <bool kInverseOnce>
void GlmSlabRayBoxes(benchmark::State& state, bool fresh = false)
{
    std::vector<glm::vec3> lo(kRayBoxes), hi(kRayBoxes);
    const std::vector<m3dBOX> boxes = MakeRayBoxes();
    for (int k = 0; k < kRayBoxes; ++k) {
        lo[k] = {boxes[k].min.x, boxes[k].min.y, boxes[k].min.z};
        hi[k] = {boxes[k].max.x, boxes[k].max.y, boxes[k].max.z};
    }
    RAY_PASSES<GLM_RAY> passes(fresh, ToGlmRay);
    for (auto _ : state) {
        const GLM_RAY* rays = passes.Next();
        int hits = 0;
        for (int i = 0; i < kRays; ++i) {
            const glm::vec3 inv = 1.0f / rays[i].dir;
            for (int k = 0; k < kRayBoxes; ++k)
                hits += (kInverseOnce ? GlmSlabInv(lo[k], hi[k], rays[i].origin, inv, 100.0f)
                                      : GlmSlab(lo[k], hi[k], rays[i].origin, rays[i].dir, 100.0f)) >= 0.0f;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kRays * kRayBoxes);
}
void BM_GlmSlabRayBoxes(benchmark::State& state) { GlmSlabRayBoxes<false>(state); }
void BM_GlmSlabRayBoxesInverse(benchmark::State& state) { GlmSlabRayBoxes<true>(state); }
void BM_GlmSlabRayBoxesFresh(benchmark::State& state) { GlmSlabRayBoxes<false>(state, true); }
BENCHMARK(BM_GlmSlabRayBoxes);
BENCHMARK(BM_GlmSlabRayBoxesInverse);
BENCHMARK(BM_GlmSlabRayBoxesFresh);

// --- quaternions ---------------------------------------------------------

constexpr int kQuats = 256;

// Unit turns about varied axes; the same values for both libraries.
std::vector<m3dQUAT> MakeQuats(int salt)
{
    std::vector<m3dQUAT> out(kQuats);
    for (int i = 0; i < kQuats; ++i) {
        m3dV axis = {float((i * 7 + salt) % 11) - 5.0f, float((i * 3 + salt) % 7) - 3.0f + 0.5f,
                     float((i * 5 + salt) % 13) - 6.0f};
        out[i].SetAxisAngleDeg(float((i * 37 + salt * 11) % 350) + 5.0f, axis.NormalizeOrUp());
    }
    return out;
}

std::vector<glm::quat> ToGlm(const std::vector<m3dQUAT>& in)
{
    std::vector<glm::quat> out;
    out.reserve(in.size());
    for (const m3dQUAT& q : in)
        out.emplace_back(q.w, q.x, q.y, q.z);
    return out;
}

void BM_QuatMul(benchmark::State& state)
{
    auto a = MakeQuats(1), b = MakeQuats(2), out = MakeQuats(3);
    for (auto _ : state) {
        for (int i = 0; i < kQuats; ++i)
            m3dQUAT::Mul(a[i], b[i], out[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuats);
}
BENCHMARK(BM_QuatMul);

void BM_GlmQuatMul(benchmark::State& state)
{
    auto a = ToGlm(MakeQuats(1)), b = ToGlm(MakeQuats(2)), out = ToGlm(MakeQuats(3));
    for (auto _ : state) {
        for (int i = 0; i < kQuats; ++i)
            out[i] = a[i] * b[i];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuats);
}
BENCHMARK(BM_GlmQuatMul);

void BM_QuatRotate(benchmark::State& state)
{
    auto q = MakeQuats(4);
    std::vector<m3dV> v(kQuats), out(kQuats);
    for (int i = 0; i < kQuats; ++i)
        v[i] = {float(i % 17) - 8.0f, float(i % 5), 0.25f * float(i)};
    for (auto _ : state) {
        for (int i = 0; i < kQuats; ++i)
            q[i].Rotate(v[i], out[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuats);
}
BENCHMARK(BM_QuatRotate);

void BM_GlmQuatRotate(benchmark::State& state)
{
    auto q = ToGlm(MakeQuats(4));
    std::vector<glm::vec3> v(kQuats), out(kQuats);
    for (int i = 0; i < kQuats; ++i)
        v[i] = {float(i % 17) - 8.0f, float(i % 5), 0.25f * float(i)};
    for (auto _ : state) {
        for (int i = 0; i < kQuats; ++i)
            out[i] = q[i] * v[i];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuats);
}
BENCHMARK(BM_GlmQuatRotate);

void BM_QuatSlerp(benchmark::State& state)
{
    auto a = MakeQuats(5), b = MakeQuats(6), out = MakeQuats(7);
    for (auto _ : state) {
        for (int i = 0; i < kQuats; ++i)
            m3dQUAT::Slerp(a[i], b[i], float(i & 15) * (1.0f / 16.0f), out[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuats);
}
BENCHMARK(BM_QuatSlerp);

void BM_GlmQuatSlerp(benchmark::State& state)
{
    auto a = ToGlm(MakeQuats(5)), b = ToGlm(MakeQuats(6)), out = ToGlm(MakeQuats(7));
    for (auto _ : state) {
        for (int i = 0; i < kQuats; ++i)
            out[i] = glm::slerp(a[i], b[i], float(i & 15) * (1.0f / 16.0f));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuats);
}
BENCHMARK(BM_GlmQuatSlerp);

void BM_QuatToMatrix3(benchmark::State& state)
{
    auto q = MakeQuats(8);
    std::vector<m3dMATR> out(kQuats);
    for (auto _ : state) {
        for (int i = 0; i < kQuats; ++i)
            q[i].ToMatrix3(out[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuats);
}
BENCHMARK(BM_QuatToMatrix3);

void BM_GlmQuatToMat3(benchmark::State& state)
{
    auto q = ToGlm(MakeQuats(8));
    std::vector<glm::mat3> out(kQuats);
    for (auto _ : state) {
        for (int i = 0; i < kQuats; ++i)
            out[i] = glm::mat3_cast(q[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuats);
}
BENCHMARK(BM_GlmQuatToMat3);

// --- rays against triangles, oriented boxes, fitting -------------------

constexpr int kTriangles = 1024;

struct TRI_RAY {
    m3dV t0, t1, t2, origin, dir;
};

// Triangles of varied shape and facing with a ray each, aimed so that
// about half of them hit (either face).
std::vector<TRI_RAY> MakeTriangleRays()
{
    m3dRAND rnd;
    rnd.state = 5;
    auto pt = [&](float r) { return m3dV{rnd.NextFloatSym(r), rnd.NextFloatSym(r), rnd.NextFloatSym(r)}; };
    std::vector<TRI_RAY> out(kTriangles);
    for (TRI_RAY& c : out) {
        c.t0 = pt(2);
        c.t1 = pt(2);
        c.t2 = pt(2);
        const float u = rnd.NextFloatRange(-0.4f, 1.0f), v = rnd.NextFloatRange(-0.4f, 1.0f);
        const m3dV target = c.t0 + (c.t1 - c.t0) * u + (c.t2 - c.t0) * v;
        c.origin = pt(6);
        c.dir = target - c.origin;
        c.dir.NormalizeOrUp();
    }
    return out;
}

void BM_RayTriangle(benchmark::State& state)
{
    auto cases = MakeTriangleRays();
    for (auto _ : state) {
        int hits = 0;
        for (const TRI_RAY& c : cases) {
            float t;
            int side;
            hits += m3dRayTriangle(c.origin, c.dir, c.t0, c.t1, c.t2, &t, &side);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_RayTriangle);

void BM_GlmIntersectRayTriangle(benchmark::State& state)
{
    auto cases = MakeTriangleRays();
    struct GLM_CASE {
        glm::vec3 t0, t1, t2, origin, dir;
    };
    auto g = [](const m3dV& v) { return glm::vec3(v.x, v.y, v.z); };
    std::vector<GLM_CASE> glmCases;
    for (const TRI_RAY& c : cases)
        glmCases.push_back({g(c.t0), g(c.t1), g(c.t2), g(c.origin), g(c.dir)});
    for (auto _ : state) {
        int hits = 0;
        for (const GLM_CASE& c : glmCases) {
            glm::vec2 bary;
            float t;
            hits += glm::intersectRayTriangle(c.origin, c.dir, c.t0, c.t1, c.t2, bary, t);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_GlmIntersectRayTriangle);

constexpr int kBoxes = 512;

// Turned boxes of varied size scattered so that about half the pairs
// (i, i + 1) overlap.
std::vector<m3dOBOX> MakeOBoxes()
{
    m3dRAND rnd;
    rnd.state = 9;
    std::vector<m3dOBOX> out(kBoxes + 1);
    for (m3dOBOX& b : out) {
        m3dQUAT q;
        q.SetAxisAngleDeg(rnd.NextFloatRange(0, 180),
                          m3dV{rnd.NextFloatSym(1), rnd.NextFloatSym(1), rnd.NextFloatSym(1)}.NormalizeOrUp());
        m3dMATR M;
        q.ToMatrix(M);
        M.m[3][0] = rnd.NextFloatSym(2);
        M.m[3][1] = rnd.NextFloatSym(2);
        M.m[3][2] = rnd.NextFloatSym(2);
        b.SetFromMatrix(M, rnd.NextFloatRange(0.3f, 2), rnd.NextFloatRange(0.3f, 2), rnd.NextFloatRange(0.3f, 2));
    }
    return out;
}

void BM_OBoxIntersects(benchmark::State& state)
{
    auto boxes = MakeOBoxes();
    for (auto _ : state) {
        int hits = 0;
        for (int i = 0; i < kBoxes; ++i)
            hits += boxes[i].Intersects(boxes[i + 1]);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_OBoxIntersects);

void BM_OBoxIntersectRay(benchmark::State& state)
{
    auto boxes = MakeOBoxes();
    auto rays = MakeRays();
    for (auto _ : state) {
        int hits = 0;
        for (int i = 0; i < kBoxes; ++i) {
            float dist;
            hits += boxes[i].IntersectRay(rays[i].origin, rays[i].dir, 100.0f, nullptr, &dist, nullptr);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_OBoxIntersectRay);

void BM_OBoxFitPoints1000(benchmark::State& state)
{
    // A turned, flattened cloud: the closed-form path with distinct axes.
    m3dRAND rnd;
    rnd.state = 3;
    m3dQUAT q;
    q.SetAxisAngleDeg(35, m3dV{1, 2, -1}.NormalizeOrUp());
    std::vector<m3dV> pts(1000);
    for (m3dV& p : pts) {
        q.Rotate({rnd.NextFloatSym(4), rnd.NextFloatSym(2), rnd.NextFloatSym(0.5f)}, p);
        p += m3dV{10, 0, -5};
    }
    for (auto _ : state) {
        m3dOBOX box;
        box.FitPoints(pts.data(), int(pts.size()));
        benchmark::DoNotOptimize(box);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OBoxFitPoints1000);

}   // namespace

// Speed of the hot 3D math operations beside glm, the library a user would
// otherwise pick: the 4x4 product, the point-array transform, the general
// inverse and the ray test against a box (glm has no box type, so the usual
// slab test on glm::vec3 stands beside it); the quaternion product, vector
// rotation, spherical interpolation and conversion to a 3x3 matrix beside
// glm::quat. Each benchmark works through an
// array of inputs so that nothing folds away; items are products, points,
// inverses or rays.
#include <benchmark/benchmark.h>

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quat.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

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

void BM_BoxIntersectRay(benchmark::State& state)
{
    const m3dBOX box = {{0, 0, 0}, {1, 1, 1}};
    auto rays = MakeRays();
    for (auto _ : state) {
        int hits = 0;
        for (const RAY& r : rays) {
            float dist;
            hits += box.IntersectRay(r.origin, r.dir, 100.0f, nullptr, &dist, nullptr);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_BoxIntersectRay);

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

void BM_GlmSlabRay(benchmark::State& state)
{
    const glm::vec3 lo(0.0f), hi(1.0f);
    auto rays = MakeRays();
    std::vector<glm::vec3> origins(kRays), dirs(kRays);
    for (int i = 0; i < kRays; ++i) {
        origins[i] = {rays[i].origin.x, rays[i].origin.y, rays[i].origin.z};
        dirs[i] = {rays[i].dir.x, rays[i].dir.y, rays[i].dir.z};
    }
    for (auto _ : state) {
        int hits = 0;
        for (int i = 0; i < kRays; ++i)
            hits += GlmSlab(lo, hi, origins[i], dirs[i], 100.0f) >= 0.0f;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_GlmSlabRay);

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

}   // namespace

// The flush stream's step: 64 streams of 256 points stepped one frame
// (1/60 s) with droSFX_FLUSH::SimulatePoints: the move, the gravity
// sample, the spacing spring, the slowing and the ageing.
//
// Beside it, the same step written over arrays of glm::vec3. Each
// iteration starts every stream from the same points (a copy, in both), so
// one iteration is one frame of the 64 streams.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>

#include <cmath>
#include <vector>

#include "game/fx/dro_sfx_flush.h"

namespace {

constexpr int kFlushStreams = 64;
constexpr int kFlushPoints = 256;
constexpr float kFlushStep = 1.0f / 60.0f;
// The class defaults the stream reads without a description.
constexpr float kFlushDistance = 0.2f;
// Only this value is read from the class's header. The others are literals, so a changed default
// must be repeated here or the two loops stop doing the same work.
constexpr float kFlushBreak = droFLUSH_BREAK_DEFAULT;
constexpr float kFlushNoBreak = 0.5f;
constexpr float kFlushLife = 1.5f;
constexpr float kFlushAccel = 50.0f;
constexpr float kFlushDecel = 50.0f;
constexpr float kFlushDensity = 0.5f;

m3dV FlushBenchGravity(const m3dV&) { return m3dV{0.0f, -9.81f, 0.0f}; }
glm::vec3 GlmFlushBenchGravity(const glm::vec3&) { return glm::vec3(0.0f, -9.81f, 0.0f); }

// A stream along +x, oldest first, slightly stretched so the spring works;
// gravity was sampled 0.1 s ago at some points and not yet at others.
std::vector<droFLUSH_POINT> FlushBenchStream(int s)
{
    std::vector<droFLUSH_POINT> points(kFlushPoints);
    for (int i = 0; i < kFlushPoints; ++i) {
        droFLUSH_POINT& p = points[size_t(i)];
        // Counts down from 255 to 0, so index 0 is the oldest point, at x = 53.55 with an age of
        // about 1.195 s, and the last one is new, at the origin of x.
        const float k = float(kFlushPoints - 1 - i);
        p.position = m3dV{0.21f * k, 1.0f + 0.001f * float(s), 0.01f * float(i % 3)};
        p.previous = p.position;
        p.velocity = m3dV{8.0f, 0.5f, 0.0f};
        p.acceleration = m3dV{0.0f, -kFlushAccel, 0.0f};
        p.age = 1.2f * k / float(kFlushPoints);
        // Odd points are 0.1 s past their last sample. One step makes that about 0.117 s, still
        // under the 0.3 s limit in GlmFlushSample, so they skip the gravity call there.
        p.gravityAge = i % 2 ? p.age - 0.1f : droFLUSH_UNSAMPLED;
    }
    return points;
}

void BM_FlushStreamStep(benchmark::State& state)
{
    droSFX_FLUSH::SetGravity(&FlushBenchGravity);
    std::vector<droSFX_FLUSH> flushes(kFlushStreams);
    std::vector<std::vector<droFLUSH_POINT>> starts;
    for (int s = 0; s < kFlushStreams; ++s) {
        starts.push_back(FlushBenchStream(s));
        flushes[size_t(s)].Points().Reserve(kFlushPoints);
    }
    for (auto _ : state) {
        for (int s = 0; s < kFlushStreams; ++s) {
            dsVECTOR<droFLUSH_POINT>& points = flushes[size_t(s)].Points();
            // std::copy does not grow its target, so the stream must have its full 256 points
            // again before the copy.
            points.Resize(kFlushPoints);
            std::copy(starts[size_t(s)].begin(), starts[size_t(s)].end(), points.begin());
            flushes[size_t(s)].SimulatePoints(kFlushStep);
            benchmark::DoNotOptimize(points.Data());
        }
        benchmark::ClobberMemory();
    }
    // The gravity function is set for the whole class, so it is cleared before other benchmarks
    // run.
    droSFX_FLUSH::SetGravity(nullptr);
    state.SetItemsProcessed(state.iterations() * kFlushStreams * kFlushPoints);
}
BENCHMARK(BM_FlushStreamStep);

struct GLM_FLUSH_POINT {
    glm::vec3 position, previous, velocity, acceleration;
    float age, lastStep, gravityAge;
};
using GLM_FLUSH_GRAVITY = glm::vec3 (*)(const glm::vec3&);

void GlmFlushSample(GLM_FLUSH_POINT& p, GLM_FLUSH_GRAVITY gravity)
{
    if (p.age - p.gravityAge <= 0.3f)
        return;
    const glm::vec3 g = gravity(p.position);
    const float length = glm::length(g);
    // Only the direction of gravity counts: (0, -9.81, 0) becomes (0, -50, 0). A vector of nearly
    // no length gives no acceleration instead of a division by zero.
    p.acceleration = length * length < 1e-12f ? glm::vec3(0.0f) : g / length * kFlushAccel;
    p.gravityAge = p.age;
}

void GlmFlushStep(std::vector<GLM_FLUSH_POINT>& points, float dt, GLM_FLUSH_GRAVITY gravity)
{
    for (GLM_FLUSH_POINT& p : points) {
        p.previous = p.position;
        p.lastStep = dt;
        p.age += dt;
        // The position moves with the old velocity and the velocity changes with the old
        // acceleration, so a gravity sample taken below first acts in the next step.
        p.position += p.velocity * dt;
        p.velocity += p.acceleration * dt;
        GlmFlushSample(p, gravity);
    }
    // Written as j + 1 < size because size - 1 would wrap around on an empty stream. The loop
    // advances j itself, as a break starts again at 0.
    for (size_t j = 0; j + 1 < points.size();) {
        const glm::vec3 d = points[j + 1].position - points[j].position;
        const float length = glm::length(d);
        if (length > kFlushBreak && points[j].age > kFlushNoBreak) {
            // Drops the older part of the stream, up to and including point j. The point after the
            // gap becomes index 0, and its pair with the next point has not been handled yet, so
            // restarting at 0 skips nothing.
            points.erase(points.begin(), points.begin() + std::ptrdiff_t(j + 1));
            j = 0;
            continue;
        }
        if (length > kFlushDistance) {
            // Each end takes a quarter of the excess: at a gap of 0.21, both points move 0.0025
            // and the gap closes to 0.205. The points move in place, so the next pair already sees
            // the shift.
            const float e = (length - kFlushDistance) * (kFlushDensity / length) * 0.5f;
            points[j].position += d * e;
            if (points[j + 1].age > 0.0f)
                points[j + 1].position -= d * e;
        }
        ++j;
    }
    // The newest point, at the end, is not slowed. The others lose 50 / 60, about 0.83, of speed
    // per step.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const float speed = glm::length(points[i].velocity);
        const glm::vec3 n = speed > 0.0f ? points[i].velocity / speed : glm::vec3(0.0f, 1.0f, 0.0f);
        points[i].velocity += n * (-kFlushDecel * dt);
    }
    size_t dead = 0;
    // Counts from the front only, which relies on the oldest-first order. The oldest bench point
    // reaches about 1.21 s, below the 1.5 s life, so nothing expires in this benchmark.
    while (dead < points.size() && points[dead].age > kFlushLife)
        ++dead;
    points.erase(points.begin(), points.begin() + std::ptrdiff_t(dead));
}

void BM_GlmFlushStreamStep(benchmark::State& state)
{
    std::vector<std::vector<GLM_FLUSH_POINT>> streams(kFlushStreams);
    std::vector<std::vector<GLM_FLUSH_POINT>> starts(kFlushStreams);
    for (int s = 0; s < kFlushStreams; ++s) {
        for (const droFLUSH_POINT& p : FlushBenchStream(s)) {
            const auto v = [](const m3dV& a) { return glm::vec3(a.x, a.y, a.z); };
            starts[size_t(s)].push_back(GLM_FLUSH_POINT{v(p.position), v(p.previous), v(p.velocity), v(p.acceleration),
                                                        p.age, p.lastStep, p.gravityAge});
        }
        // Reserved before timing, so the assign in the loop reuses this memory; erasing points
        // does not give it back.
        streams[size_t(s)].reserve(kFlushPoints);
    }
    for (auto _ : state) {
        for (int s = 0; s < kFlushStreams; ++s) {
            std::vector<GLM_FLUSH_POINT>& points = streams[size_t(s)];
            points.assign(starts[size_t(s)].begin(), starts[size_t(s)].end());
            GlmFlushStep(points, kFlushStep, &GlmFlushBenchGravity);
            benchmark::DoNotOptimize(points.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFlushStreams * kFlushPoints);
}
BENCHMARK(BM_GlmFlushStreamStep);

}   // namespace

// The grass entity's frame: 512 batches of 10 x 10 on a 32 x 16 grid, two
// cameras walking across them (each moving 0.5 a frame, so the active
// batches are measured again every frame and the inactive ones a few at a
// time). Each iteration is the update's distances (grsGRASS::
// UpdateDistances), the active list (UpdateActive) and the frame callback
// (FrameCallback: the wind states, the draw list and every active batch's
// constant block refreshed and handed to the grass pass's table).
//
// Beside it, the same work as a plain loop over glm boxes: every batch's
// distance to both cameras (the coarse sphere, then the oriented box), its
// fade, and for the batches within range the seven constant rows written.
// Items are batches.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/env/grass/grs_entity.h"
#include "engine/env/services/grs_system.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"

namespace {

constexpr int32_t kColumns = 32;
constexpr int32_t kRows = 16;
constexpr int32_t kBatches = kColumns * kRows;
constexpr float kSide = 10.0f;
constexpr float kStep = 0.5f;

grsBATCH Batch(int32_t i)
{
    grsBATCH batch;
    batch.flags = grsBATCH_WIND;
    batch.origin[0] = float(i % kColumns) * kSide;
    batch.origin[1] = float(i / kColumns) * kSide;
    batch.edgeA[0] = kSide;
    batch.edgeB[1] = kSide;
    batch.maxY = 2.0f;
    const float anim[5] = {1.0f, 1.0f, 2.0f, 5.0f, 20.0f};
    std::copy(anim, anim + 5, batch.anim);
    batch.UpdateQuantBox();
    batch.packed.Resize(64);
    return batch;
}

// Where camera c stands at frame f: walking along x, wrapping at the
// grid's end, the second a row behind the first.
m3dV CameraAt(int32_t c, int64_t f)
{
    const float span = float(kColumns) * kSide;
    const float x = std::fmod(float(f) * kStep + float(c) * 37.0f, span);
    return {x, 1.5f, 40.0f + float(c) * 60.0f};
}

struct GRASS_SETUP {
    std::unique_ptr<grsGRASS> grass;

    GRASS_SETUP()
    {
        gsFRAME_STATE::SetFrameTime(1.0f / 60.0f);
        gsClearCameras();
        gsAddCamera();
        gsAddCamera();
        grass = std::make_unique<grsGRASS>();
        grsBATCH_LIST batches;
        for (int32_t i = 0; i < kBatches; ++i)
            batches.Push(Batch(i));
        grass->AdoptBatches(std::move(batches));
    }
};

GRASS_SETUP& Setup()
{
    static GRASS_SETUP* setup = new GRASS_SETUP;   // lives to the end of the program
    return *setup;
}

void BM_GrassFrame(benchmark::State& state)
{
    GRASS_SETUP& s = Setup();
    int64_t frame = 0;
    int64_t active = 0;
    for (auto _ : state) {
        for (int32_t c = 0; c < 2; ++c)
            gsGetCamera(c)->SetPositionV(CameraAt(c, frame));
        s.grass->UpdateDistances();
        s.grass->UpdateActive();
        s.grass->FrameCallback();
        gsFRAME_STATE::IncrementFrameCounter();
        active += s.grass->GetActiveCount();
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * kBatches);
    state.counters["active"] = benchmark::Counter(double(active) / double(std::max<int64_t>(frame, 1)));
}
BENCHMARK(BM_GrassFrame);

// The plain loop's batch: its box frame, fade range, wind values and rows.
struct PLAIN_BATCH {
    glm::vec3 corner;
    glm::vec3 axisA, axisB;
    glm::vec3 extent;
    glm::vec4 sphere;
    float fadeStart, fadeEnd;
    float anim[5];
    float distance, fade;
    glm::vec4 rows[7];
};

float PlainBoxDistance(const PLAIN_BATCH& b, const glm::vec3& p)
{
    const glm::vec3 d = p - b.corner;
    const glm::vec3 along = {glm::dot(d, b.axisA), d.y, glm::dot(d, b.axisB)};
    const glm::vec3 gap = glm::max(glm::max(-along, along - b.extent), glm::vec3(0.0f));
    return glm::length(gap);
}

void BM_GlmGrassLoop(benchmark::State& state)
{
    std::vector<PLAIN_BATCH> batches(kBatches);
    for (int32_t i = 0; i < kBatches; ++i) {
        const grsBATCH b = Batch(i);
        PLAIN_BATCH& p = batches[size_t(i)];
        p.corner = {b.origin[0], b.minY, b.origin[1]};
        p.axisA = {1, 0, 0};
        p.axisB = {0, 0, 1};
        p.extent = {kSide, b.maxY - b.minY, kSide};
        const glm::vec3 centre = {b.origin[0] + kSide, (b.minY + b.maxY) * 0.5f, b.origin[1] + kSide};
        p.sphere = glm::vec4(centre, glm::length(centre - p.corner));
        p.fadeStart = b.fadeStart;
        p.fadeEnd = b.fadeEnd;
        std::copy(b.anim, b.anim + 5, p.anim);
    }
    int64_t frame = 0;
    int64_t active = 0;
    for (auto _ : state) {
        glm::vec3 cameras[2];
        for (int32_t c = 0; c < 2; ++c) {
            const m3dV at = CameraAt(c, frame);
            cameras[c] = {at.x, at.y, at.z};
        }
        const float clock = float(frame) / 60.0f;
        for (PLAIN_BATCH& b : batches) {
            float d = 2000000.0f;
            for (const glm::vec3& camera : cameras) {
                const float reach = b.sphere.w + b.fadeEnd;
                const glm::vec3 off = camera - glm::vec3(b.sphere);
                if (glm::dot(off, off) > reach * reach)
                    continue;
                const float to = PlainBoxDistance(b, camera);
                if (to <= b.fadeEnd)
                    d = std::min(d, to);
            }
            b.distance = d;
            b.fade = d <= b.fadeStart ? 1.0f : std::clamp((b.fadeEnd - d) / (b.fadeEnd - b.fadeStart), 0.0f, 1.0f);
            if (d > b.fadeEnd)
                continue;
            ++active;
            b.rows[0] = {b.fadeStart, b.fadeEnd - b.fadeStart, 0, 0};
            b.rows[1] = glm::vec4(b.corner, 0);
            b.rows[2] = glm::vec4(b.corner + b.extent, 0);
            b.rows[3] = {0, 0, 0, b.anim[2] * clock};
            b.rows[4] = {b.anim[0] * 0.1f, b.anim[1] * 0.1f, b.anim[0] * 0.01f, 0};
            b.rows[5] = {b.anim[3], 1.0f / (b.anim[4] - b.anim[3]), 0, 0};
            b.rows[6] = {0, 0, 1, 0};
        }
        benchmark::DoNotOptimize(batches.data());
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * kBatches);
    state.counters["active"] = benchmark::Counter(double(active) / double(std::max<int64_t>(frame, 1)));
}
BENCHMARK(BM_GlmGrassLoop);

}   // namespace

BENCHMARK_MAIN();

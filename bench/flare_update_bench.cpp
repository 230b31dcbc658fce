// The flares' frame on the null device: 500 flares of two textures spread
// in front of one camera, in view and seen. Each iteration is the manager's
// frame update (gsFLARE_MNG::UpdateFlares: the frame intensity, the
// attachment, the fade, blink and flash timers) and the view's draw
// (gsFLARE_MNG::DrawView: each flare's size, colour and fade, its quad
// projected and batched by texture, the batches drawn).
//
// Beside it, the same per-flare work as a plain loop over glm vectors: the
// fade timer stepped, the normalised distance, the size and colour curves
// (two keys each), the fade alpha, the position projected with the
// view-projection and the four corners written. Items are flares.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/d3d_rend_driver.h"
#include "engine/draw/vid_imm_draw.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_startup.h"
#include "engine/env/env_flares.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gs_video.h"
#include "engine/render/gsr_renderer.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"
#include "platform/d3d9/d3d9_null.h"

namespace {

constexpr int kFlares = 500;
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr float kFrameTime = 1.0f / 60.0f;

// The flare's place: a fixed scatter 5 to 45 ahead of the camera at the
// origin (looking along -z), inside its view.
m3dV FlarePlace(int i)
{
    const auto u = uint32_t(i) * 2654435761u;
    const float depth = 5.0f + float(u % 4001u) / 100.0f;
    const float x = (float((u >> 8) % 1001u) / 1000.0f - 0.5f) * depth;
    const float y = (float((u >> 16) % 1001u) / 1000.0f - 0.5f) * depth * 0.5f;
    return {x, y, -depth};
}

// The video, the renderer and the flares, made once for the program.
struct FLARE_SETUP {
    gsrRENDERER* renderer = nullptr;
    std::unique_ptr<gsFLARE_MNG> manager;
    m3dCAMERA camera;
    bool ready = false;

    FLARE_SETUP()
    {
        setenv("TVX_VIDEO", "null", 1);
        dsDataRuntimeInit();
        dsEVENT_MGR::Create();
        psLoaderCreate();
        if (!apConfigCreateGlobal("bench_flare_update.cfg", true))
            return;
        apConfigSetInt("Video", "VIDEO_SizeX", kWidth);
        apConfigSetInt("Video", "VIDEO_SizeY", kHeight);
        d3dInstallRenderDriverFactory();
        renderer = new gsrRENDERER;
        gsrSetRenderer(renderer);
        if (!gsVideoStart() || !gsVideoSetMode(gsVIDEO_APPLY_KEEP) || !renderer->Init())
            return;
        static_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D())->SetRecording(false, false);
        // One scene for every draw of the program: the frame's own work
        // (its start and end) is not the flares'.
        vidGetDriver()->BeginScene();
        camera.SetViewport(0.0f, 0.0f, float(kWidth), float(kHeight));
        camera.SetAspect(float(kHeight) / float(kWidth));
        gsFRAME_STATE::SetFrameTime(kFrameTime);
        manager = std::make_unique<gsFLARE_MNG>();
        txmTEXTURE* textures[2] = {txmGetManager()->GetTexture("bench_flare_a", txmFLAG_GENERATED, true),
                                   txmGetManager()->GetTexture("bench_flare_b", txmFLAG_GENERATED, true)};
        for (int i = 0; i < kFlares; ++i) {
            auto desc = std::make_unique<gsFLARE_DESC>();
            desc->texture.Assign(textures[i % 2]);
            auto* flare = new gsFLARE(std::move(desc));
            flare->SetPosition(FlarePlace(i));
            flare->View(0).flags |= gsFLARE_VIEW_IN_VIEW | gsFLARE_VIEW_VISIBLE;
            flare->View(0).shownVisibility = flare->View(0).targetVisibility = 1.0f;
            flare->View(0).distance = (FlarePlace(i) - camera.GetPosition()).Length();
            manager->AddFlare(flare);
        }
        ready = true;
    }
};

FLARE_SETUP& Setup()
{
    static FLARE_SETUP* setup = new FLARE_SETUP;   // lives to the end of the program
    return *setup;
}

// The plain loop's flare: what the update and the draw read and write.
struct PLAIN_FLARE {
    glm::vec3 position;
    float fadeTimer;
    float shownVisibility;
    uint16_t queryInterval;
};

struct PLAIN_WORLD {
    std::vector<PLAIN_FLARE> flares;
    std::vector<vidIMM_VERTEX> quads;
    glm::mat4 viewProjection;
    glm::vec3 eye;
    glm::vec3 direction;
    float nearOverWindow;
};

PLAIN_WORLD MakePlainWorld(const FLARE_SETUP& s)
{
    PLAIN_WORLD world;
    for (int i = 0; i < kFlares; ++i) {
        const m3dV at = FlarePlace(i);
        world.flares.push_back({{at.x, at.y, at.z}, 0.0f, 1.0f, 0});
    }
    world.quads.resize(size_t(kFlares) * 4);
    m3dMATR m;
    s.renderer->GetRenderDriver()->GetCameraMatrices(s.camera, nullptr, nullptr, &m);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            world.viewProjection[c][r] = m.m[r][c];
    const m3dV& eye = s.camera.GetPosition();
    world.eye = {eye.x, eye.y, eye.z};
    const m3dV& direction = s.camera.GetDirection();
    world.direction = {direction.x, direction.y, direction.z};
    world.nearOverWindow = s.camera.GetNear() / s.camera.GetWindowRect()[2];
    return world;
}

// One frame of the plain loop with the defaults' values: size 1 to 1.5
// and white over the distance 1 to 60, fade 0.2, oriented along +y (the
// quad turned along the projected axis, its height stretched by how far the
// axis lies across the view), brightness 1.
void PlainFrame(PLAIN_WORLD& world)
{
    constexpr float fade = 0.2f;
    const float m = float(kWidth) * 0.5f;
    const float o = float(kHeight) * 0.5f;
    const glm::vec3 axis(0.0f, 1.0f, 0.0f);
    const auto project = [&world](const glm::vec3& at) {
        const glm::vec4 clip = glm::vec4(at, 1.0f) * world.viewProjection;
        return glm::vec3(clip) / (clip.w > 0.0f ? clip.w : 1.0f);
    };
    const auto channel = [](float v) { return uint32_t(std::clamp(v, 0.0f, 255.0f)); };
    vidIMM_VERTEX* out = world.quads.data();
    for (PLAIN_FLARE& f : world.flares) {
        f.fadeTimer = std::max(0.0f, f.fadeTimer - kFrameTime);
        const float d = glm::length(f.position - world.eye);
        const float u = std::clamp((d - 1.0f) / 59.0f, 0.0f, 1.0f);
        const float size = 1.0f + 0.5f * u;
        const float w = float(kWidth) * world.nearOverWindow * size / (d + 0.001f);
        const float along = std::fabs(glm::dot(axis, world.direction));
        constexpr float stretching = 1.0f;
        const float h = w * (stretching + (1.0f - stretching) * std::clamp((along - 0.4f) / 0.4f, 0.0f, 1.0f));
        const float a = std::clamp(1.0f - f.fadeTimer / fade, 0.0f, 1.0f) * f.shownVisibility;
        f.queryInterval =
            uint16_t(std::max(0.0f, std::trunc(std::clamp(w * h / 262144.0f, 0.125f, 1.0f) * 8.0f / 1.5f)));
        const glm::vec4 colour = glm::mix(glm::vec4(255.0f), glm::vec4(255.0f), u);
        const uint32_t argb = channel(colour.a * a) << 24 | channel(colour.r * colour.a * a / 255.0f) << 16 |
                              channel(colour.g * colour.a * a / 255.0f) << 8 |
                              channel(colour.b * colour.a * a / 255.0f);
        const glm::vec3 p = project(f.position);
        glm::vec2 turn = (glm::vec2(project(f.position + axis)) - glm::vec2(p)) * glm::vec2(m, o);
        const float length = glm::length(turn);
        turn = length > 0.0f ? turn / length : glm::vec2(0.0f, 1.0f);
        const glm::vec2 corners[4] = {
            {-w * 0.5f, h * 0.5f}, {-w * 0.5f, -h * 0.5f}, {w * 0.5f, -h * 0.5f}, {w * 0.5f, h * 0.5f}};
        const glm::vec2 uv[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
        for (int c = 0; c < 4; ++c) {
            const glm::vec2 k = corners[c];
            const glm::vec2 turned(k.x * turn.y + k.y * turn.x, k.y * turn.y - k.x * turn.x);
            out[c] = {p.x + turned.x / m, p.y + turned.y / o, p.z, argb, uv[c].x, uv[c].y};
        }
        out += 4;
    }
}

void BM_FlareUpdateAndDraw(benchmark::State& state)
{
    FLARE_SETUP& s = Setup();
    if (!s.ready) {
        state.SkipWithError("the null-device video did not start");
        return;
    }
    vidREND_DRIVER& driver = *s.renderer->GetRenderDriver();
    for (auto _ : state) {
        s.manager->ResetFrameCounter();
        s.manager->UpdateFlares(kFrameTime);
        s.manager->DrawView(driver, s.camera, 0, kWidth, kHeight);
    }
    state.SetItemsProcessed(state.iterations() * kFlares);
}
BENCHMARK(BM_FlareUpdateAndDraw);

void BM_UpdateFlares(benchmark::State& state)
{
    FLARE_SETUP& s = Setup();
    if (!s.ready) {
        state.SkipWithError("the null-device video did not start");
        return;
    }
    for (auto _ : state) {
        s.manager->ResetFrameCounter();
        s.manager->UpdateFlares(kFrameTime);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFlares);
}
BENCHMARK(BM_UpdateFlares);

void BM_GlmFlareLoop(benchmark::State& state)
{
    FLARE_SETUP& s = Setup();
    if (!s.ready) {
        state.SkipWithError("the null-device video did not start");
        return;
    }
    PLAIN_WORLD world = MakePlainWorld(s);
    for (auto _ : state) {
        PlainFrame(world);
        benchmark::DoNotOptimize(world.quads.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFlares);
}
BENCHMARK(BM_GlmFlareLoop);

}   // namespace

// 1,000 running static streamers of 20 points each built as crosses (80
// vertices of 24 bytes a strand) and drawn the way a frame draws them
// (sfxDrawStreamers: the strands of one description share a batch, written
// straight into the device's vertex and index rings), beside a plain memcpy
// of the same vertex bytes into the same places (a batch of 78 strands a
// lock of the rings, as the frame fills them); BM_StreamerBuildEach draws
// each streamer on its own (BuildAndDraw: a batch each),
// BM_StreamerBuildWithCamera the frame seen by a camera. The driver is the
// running game's (made by the Direct3D factory, keeping no record of its
// immediate draws) over the null device with its log off.
// BM_StreamerDriverDraw times the copying draws particles take (the
// driver's scratch copied into the rings and drawn), batches of the same
// size. BM_StreamerMemcpyOneStrand copies one strand's bytes to the start
// of the buffer a thousand times (the bytes stay in the first-level cache:
// no frame writes that way).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <cstdlib>

#include "engine/draw/d3d_rend_driver.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_startup.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gs_video.h"
#include "engine/render/gsr_renderer.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_dyn_geom.h"
#include "engine/video/vid_pass.h"
#include "platform/d3d9/d3d9_null.h"

namespace {

constexpr int kStrands = 1000;
constexpr int kPoints = 20;
constexpr int kVerticesPerStrand = 4 * kPoints;
constexpr int kTrianglesPerStrand = 4 * (kPoints - 1);

// The null-device video with the renderer's driver, one scene open for
// every draw of the program.
struct STREAMER_VIDEO {
    STREAMER_VIDEO()
    {
        setenv("TVX_VIDEO", "null", 1);
        dsDataRuntimeInit();
        dsEVENT_MGR::Create();
        psLoaderCreate();
        if (!apConfigCreateGlobal("bench_sfx_streamer.cfg", true))
            return;
        d3dInstallRenderDriverFactory();
        renderer = new gsrRENDERER;
        gsrSetRenderer(renderer);
        if (!gsVideoStart() || !gsVideoSetMode(gsVIDEO_APPLY_KEEP) || !renderer->Init())
            return;
        static_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D())->SetRecording(false, false);
        vidGetDriver()->BeginScene();
        driver = renderer->GetRenderDriver();
    }
    gsrRENDERER* renderer = nullptr;
    vidREND_DRIVER* driver = nullptr;   // null when the video did not start
};

// Strand k's points: in a row of 40 strands, each point leaning `shift`
// further along x.
void PlaceStrand(sfx_static_streamer& strip, size_t k, float shift)
{
    const int sx = int(k) % 40;
    const int sz = int(k) / 40;
    for (int i = 0; i < kPoints; ++i)
        strip.SetPosition(i, m3dV{float(sx) + shift * float(i), float(i) * 0.5f, float(sz) + 0.1f * float(i % 3)});
}

struct SETUP {
    SETUP()
    {
        RegisterAllPasses();
        desc.shape = sfxSHAPE_CROSS;
        psLOADER loader;
        desc.Load(loader.ParseText(dsSTRING("width = [0, 0.1, 1, 0.1]\n"), "beam", "", "mem"));
        vidMTL_PASS_LIST passes;
        vidAppendPassRef(passes, vidPASS_INDEX_BASE, nullptr);
        desc.TakeMaterial(passes);
        for (int s = 0; s < kStrands; ++s) {
            strips.push_back(std::make_unique<sfx_static_streamer>(&desc, dsSTRID("beam")));
            sfx_static_streamer& strip = *strips.back();
            strip.Resize(kPoints);
            PlaceStrand(strip, size_t(s), 0.0f);
            strip.Commit();
            strip.Start();
        }
        source.resize(size_t(kVerticesPerStrand) * sizeof(sfxSTREAMER_VERTEX));
    }

    STREAMER_VIDEO video;   // first: the descriptions load over its data runtime
    sfxSTATIC_STREAMER_DESC desc;
    std::vector<std::unique_ptr<sfx_static_streamer>> strips;
    std::vector<uint8_t> source;
};

SETUP& Setup()
{
    static SETUP* setup = new SETUP;
    return *setup;
}

// The running driver, or null with the benchmark skipped.
vidREND_DRIVER* BenchDriver(benchmark::State& state)
{
    vidREND_DRIVER* driver = Setup().video.driver;
    if (!driver || !vidGetDynGeom())
        state.SkipWithError("the null-device video did not start");
    return driver && vidGetDynGeom() ? driver : nullptr;
}

// Frames of every strand drawn through the streamer pass, seen by the
// camera (or none), with `before` run ahead of each frame.
template <typename BEFORE>
void DrawFrames(benchmark::State& state, const m3dCAMERA* camera, BEFORE before)
{
    SETUP& s = Setup();
    vidREND_DRIVER* driver = BenchDriver(state);
    if (!driver)
        return;
    const sfxSTREAMER_PASS pass{driver, camera, 0, false};
    for (auto _ : state) {
        before(s);
        sfxDrawStreamers(pass, 0.0f);
    }
    state.SetBytesProcessed(state.iterations() * kStrands * int64_t(s.source.size()));
}

void BM_StreamerBuild(benchmark::State& state)
{
    DrawFrames(state, nullptr, [](SETUP&) {});
}
BENCHMARK(BM_StreamerBuild)->Unit(benchmark::kMicrosecond);

// The same frame seen by a camera some way off (a game's view: crosses fade
// just in front of the camera, so a frame with a camera asks whether any
// strand comes near it).
void BM_StreamerBuildWithCamera(benchmark::State& state)
{
    m3dCAMERA camera;
    camera.SetPosition(20.0f, 5.0f, -20.0f);
    camera.LookAt(m3dV{20.0f, 5.0f, 12.0f});
    DrawFrames(state, &camera, [](SETUP&) {});
}
BENCHMARK(BM_StreamerBuildWithCamera)->Unit(benchmark::kMicrosecond);

// The same frame with every strand's points moved and committed before it
// (as a ray follows its ends): each strand's frames are made again.
void BM_StreamerBuildChanged(benchmark::State& state)
{
    int frame = 0;
    DrawFrames(state, nullptr, [&frame](SETUP& s) {
        const float shift = 0.01f * float(++frame & 1);
        for (size_t k = 0; k < s.strips.size(); ++k) {
            PlaceStrand(*s.strips[k], k, shift);
            s.strips[k]->Commit();
        }
    });
}
BENCHMARK(BM_StreamerBuildChanged)->Unit(benchmark::kMicrosecond);

void BM_StreamerBuildEach(benchmark::State& state)
{
    SETUP& s = Setup();
    vidREND_DRIVER* running = BenchDriver(state);
    if (!running)
        return;
    vidREND_DRIVER& driver = *running;
    const sfxSTREAMER_PASS pass{&driver, nullptr, 0, false};
    for (auto _ : state) {
        for (const auto& strip : s.strips)
            strip->BuildAndDraw(pass);
    }
    state.SetBytesProcessed(state.iterations() * kStrands * int64_t(s.source.size()));
}
BENCHMARK(BM_StreamerBuildEach)->Unit(benchmark::kMicrosecond);

// The strands a batch holds: as many as the scratch buffers take.
int StrandsPerBatch(const vidREND_DRIVER::SCRATCH& scratch)
{
    const int byVertices = std::min(scratch.vertexBytes / int(sizeof(sfxSTREAMER_VERTEX)), 65536) / kVerticesPerStrand;
    const int byIndices = scratch.indexBytes / 6 / kTrianglesPerStrand;
    return std::min(byVertices, byIndices);
}

void BM_StreamerMemcpy(benchmark::State& state)
{
    SETUP& s = Setup();
    vidREND_DRIVER* running = BenchDriver(state);
    if (!running)
        return;
    vidDRIVER_DYNGEOM_BUFFER* geometry = vidGetDynGeom();
    const int perBatch = StrandsPerBatch(running->LockScratch());
    for (auto _ : state) {
        for (int done = 0; done < kStrands;) {
            const int batch = std::min(perBatch, kStrands - done);
            // The batch's bytes locked in the vertex ring where the frame
            // puts them (a lock at the ring's end restarts it and fails once).
            vidDYNGEOM_SLOT* slot = geometry->Begin(nullptr);
            const uint32_t count = uint32_t(batch * kVerticesPerStrand);
            void* memory = nullptr;
            int32_t offset = -1;
            if (geometry->LockVertices(slot, sizeof(sfxSTREAMER_VERTEX), count, &offset, &memory) ||
                geometry->LockVertices(slot, sizeof(sfxSTREAMER_VERTEX), count, &offset, &memory)) {
                auto* out = static_cast<uint8_t*>(memory);
                for (int i = 0; i < batch; ++i)
                    std::memcpy(out + size_t(i) * s.source.size(), s.source.data(), s.source.size());
                benchmark::DoNotOptimize(memory);
                geometry->UnlockVertices(slot, 0);
            }
            geometry->End(slot);
            done += batch;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kStrands * int64_t(s.source.size()));
}
BENCHMARK(BM_StreamerMemcpy)->Unit(benchmark::kMicrosecond);

void BM_StreamerDriverDraw(benchmark::State& state)
{
    SETUP& s = Setup();
    vidREND_DRIVER* running = BenchDriver(state);
    if (!running)
        return;
    vidREND_DRIVER& driver = *running;
    const vidREND_DRIVER::SCRATCH scratch = driver.LockScratch();
    const int perBatch = StrandsPerBatch(scratch);
    int failures = 0;
    for (auto _ : state) {
        for (int done = 0; done < kStrands; done += perBatch) {
            const int batch = std::min(perBatch, kStrands - done);
            failures += driver.DrawTriangles(scratch.vertices, batch * kVerticesPerStrand, scratch.indices,
                                             batch * kTrianglesPerStrand, vidFORMAT_COLOURED,
                                             vidFORMAT_COLOURED_VARIANT, vidMakeTag("SFXS"))
                            ? 0
                            : 1;
        }
    }
    if (failures)
        state.SkipWithError("a batch did not reach the device");
    state.SetBytesProcessed(state.iterations() * kStrands * int64_t(s.source.size()));
}
BENCHMARK(BM_StreamerDriverDraw)->Unit(benchmark::kMicrosecond);

void BM_StreamerMemcpyOneStrand(benchmark::State& state)
{
    SETUP& s = Setup();
    vidREND_DRIVER* running = BenchDriver(state);
    if (!running)
        return;
    vidREND_DRIVER& driver = *running;
    for (auto _ : state) {
        for (int i = 0; i < kStrands; ++i) {
            const vidREND_DRIVER::SCRATCH scratch = driver.LockScratch();
            std::memcpy(scratch.vertices, s.source.data(), s.source.size());
            benchmark::DoNotOptimize(scratch.vertices);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kStrands * int64_t(s.source.size()));
}
BENCHMARK(BM_StreamerMemcpyOneStrand)->Unit(benchmark::kMicrosecond);

}   // namespace

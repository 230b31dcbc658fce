// Texture uploads beside the copy they amount to: UploadLevels of a
// 2048 x 2048 DXT5 chain (ten levels, down to 4 x 4) into a device texture
// of the null device, which keeps every level's bytes, and memcpy of the
// same bytes into one buffer, the limit. The driver runs on the default
// null adapter with the device's call log and snapshots off. Figures in
// docs/benchmarks.md.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/picture/pct_picture.h"
#include "engine/video/d3d9/d3d_adapter.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/d3d9/d3d_texture.h"
#include "platform/d3d9/d3d9_null.h"

namespace {

constexpr int32_t kSide = 2048;
constexpr int32_t kLevels = 10;
constexpr int32_t kFormat = 17;   // "XT5", DXT5 on the device

struct UPLOAD_WORLD {
    UPLOAD_WORLD()
    {
        dsDataRuntimeInit();
        system = new d3d9NULL_SYSTEM();
        driver = d3dCreateAdapterDriver(system, 0, D3DDEVTYPE_HAL);
        if (!driver || d3dBuildModeList(*driver) <= 0 || !driver->StartDriver())
            return;
        const int32_t mode = driver->FindBestMode(800, 600);
        if (mode < 0 || !driver->SetMode(mode, nullptr, 0, 0) || !driver->Open())
            return;
        system->SetRecording(false, false);
        picture = pctPICTURE::CreateWithFormat(kFormat, kSide, kSide, kLevels);
        if (!picture)
            return;
        const int64_t size = pctPICTURE::ImageSize(picture);
        for (int64_t i = 0; i < size; ++i)
            picture->images[0][i] = uint8_t(i * 13 + i / 509);
        texture = new txmD3D_TEX("bench_upload");
        if (!texture->Create(kSide, kSide, kLevels, kFormat, 1, 1))
            return;
        bytes = size;
        ready = true;
    }
    ~UPLOAD_WORLD()
    {
        delete texture;
        pctPICTURE::Delete(picture);
        delete driver;
        system->Release();
    }
    d3d9NULL_SYSTEM* system = nullptr;
    d3dDRIVER* driver = nullptr;
    pctPICTURE* picture = nullptr;
    txmD3D_TEX* texture = nullptr;
    int64_t bytes = 0;
    bool ready = false;
};

UPLOAD_WORLD& World()
{
    static UPLOAD_WORLD world;
    return world;
}

void BM_UploadLevels(benchmark::State& state)
{
    UPLOAD_WORLD& world = World();
    if (!world.ready) {
        state.SkipWithError("the null device's driver did not start");
        return;
    }
    for (auto _ : state) {
        const bool done = world.texture->UploadLevels(world.picture);
        benchmark::DoNotOptimize(done);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * world.bytes);
}
BENCHMARK(BM_UploadLevels)->Unit(benchmark::kMicrosecond);

void BM_Memcpy(benchmark::State& state)
{
    UPLOAD_WORLD& world = World();
    if (!world.ready) {
        state.SkipWithError("the null device's driver did not start");
        return;
    }
    std::vector<uint8_t> target(size_t(world.bytes));
    for (auto _ : state) {
        std::memcpy(target.data(), world.picture->images[0], target.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * world.bytes);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

}   // namespace

// Object render data: the render driver's PrepareObjectBuffers and
// BuildRecords over 10,000 objects (24 vertices, 12 faces, two parts, one
// colour pass and the fallback pass) beside memcpy of the same stream bytes
// (faces and positions, 360 bytes an object) into one buffer, the limit any
// upload can reach. The device is the recording null device with its log
// and snapshots off; the buffer manager is rebuilt between iterations with
// the timer paused (chunk space comes back only then).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/draw/vid_ord.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/video/d3d9/d3d_vbuf_mng.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_fvf_descr.h"
#include "engine/video/vid_pass.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/support/byte_pass.h"

namespace {

constexpr int kObjects = 10000;
constexpr int kVertices = 24;
constexpr int kFaces = 12;

// A pass of fixed render flags with one-byte records.
class BenchPass final : public tvxtest::BYTE_PASS {
public:
    explicit BenchPass(uint8_t renderFlags) : BYTE_PASS("bench", renderFlags) {}
    // Ignores the object, features and record, so each part drawn with either pass gets the same
    // shader key and state, and key building costs next to nothing in the timed loop.
    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK&, const vidPASS_OBJ&,
                        vidSHADER_FEATURES, const vidRENDER_BLOCK&, const vidPASS_PLATFORM&, const void*,
                        uint8_t) const override
    {
        state.cull = 1;
        key.words[0] = 1;
    }
};

// The render driver with the device always ready (no running video driver:
// the bench drives the buffer manager's device directly).
class BenchRenderDriver final : public vidREND_DRIVER {
public:
    bool IsDeviceReady() const override { return true; }
};

// Builds one object that passes through no device or manager, so both benchmarks can use it. The
// seed shifts only the x coordinates; faces and parts are the same for every object.
m3dOBJECT* BenchObject(int seed)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->CreateGeometry();
    o->ResizePositions(kVertices);
    o->ResizeFaces(kFaces);
    for (int v = 0; v < kVertices; ++v)
        o->SetVertex(v, m3dV{float(v + seed), float(2 * v), float(3 * v)});
    // Each face starts two vertices after the last one. The modulo matters only for the final
    // corner: face 11 gives 22, 23 and 24 % 24 = 0, which keeps the index inside the 24 vertices.
    for (int f = 0; f < kFaces; ++f)
        for (int c = 0; c < 3; ++c)
            o->SetFaceVertexIndex(f, c, (2 * f + c) % kVertices);
    m3dGEOM_PARTS* parts = o->NewParts();
    parts->Resize(2);
    for (int p = 0; p < 2; ++p) {
        // Splits the faces evenly: part 0 takes faces 0 to 5, part 1 starts at 1 * 12 / 2 = 6 and
        // takes 6 to 11. An odd kFaces would leave the last face in no part.
        parts->items[p]->firstFace = uint16_t(p * kFaces / 2);
        parts->items[p]->faceCount = uint16_t(kFaces / 2);
    }
    // Comes last, when the face indices and both parts' face ranges are set.
    o->UpdatePartVertexRanges();
    return o;
}

void BM_PrepareAndBuildRecords(benchmark::State& state)
{
    d3d9NULL_SYSTEM* system = new d3d9NULL_SYSTEM();
    d3d9DEVICE* device = nullptr;
    system->CreateWindowedDevice(&device);
    system->SetRecording(false, false);
    BenchPass colour(vidRENDER_FLAG_MAIN), fallback(vidRENDER_FLAG_DEPTH | vidRENDER_FLAG_SHADOW_MAP);
    vidSetPass(3, &colour);
    vidSetPass(vidPASS_INDEX_ZFILL, &fallback);
    {
        // The inner scope destroys the manager, format table and render driver before the device
        // is released below.
        d3dVBUF_MNG manager(device);
        manager.Init();
        vidSetVbufManager(&manager);
        vidFVF_TABLE formats;
        vidSetFormatTable(&formats);
        BenchRenderDriver render;

        vidMTL_VARIANT variant;
        const uint8_t zero = 0;
        variant.passCount = 1;
        variant.slots[0].pass = 3;
        // The data index is made for pass 3, the same index the slot names and the colour pass is
        // registered under. The record is a single zero byte, shared by all objects.
        variant.slots[0].data = uint16_t(FindOrAddPassData(&zero, 3));
        std::vector<m3dOBJECT*> objects;
        for (int i = 0; i < kObjects; ++i) {
            m3dOBJECT* o = BenchObject(i);
            vidORD* ord = vidORD::Ensure(o);
            for (int p = 0; p < ord->partCount; ++p) {
                vidMtlPutVariant(ord->parts[p]->variants, ord->parts[p]->variantCount, variant);
                ord->parts[p]->currentVariant = 0;
            }
            objects.push_back(o);
        }
        int64_t unbuilt = 0;
        for (auto _ : state) {
            // Only these two calls per object are timed, buffers first and records second.
            for (m3dOBJECT* o : objects) {
                render.PrepareObjectBuffers(o);
                render.BuildRecords(o, 1);
            }
            state.PauseTiming();
            for (m3dOBJECT* o : objects) {
                // Counts an object unless all three bits of 0x700 are set: 0x300 counts, 0x700
                // does not. It must be read before the flags are zeroed two lines down.
                unbuilt += (o->stateFlags & 0x700) != 0x700;
                render.ReleaseObjectBuffers(o);
                // Clears every state bit, so the next iteration starts with none left over from
                // this one.
                o->stateFlags = 0;
            }
            manager.RebuildAll(nullptr, 0);
            state.ResumeTiming();
        }
        // The count runs over all iterations, so one unprepared object in any of them fails the
        // benchmark.
        if (unbuilt)
            state.SkipWithError("an object was not prepared");
        state.counters["objects/s"] =
            benchmark::Counter(double(state.iterations()) * kObjects, benchmark::Counter::kIsRate);
        for (m3dOBJECT* o : objects)
            m3dOBJECT::Destroy(o);
        // The globals point at locals of this scope, so they are reset before those locals are
        // destroyed.
        vidSetFormatTable(nullptr);
        vidSetVbufManager(nullptr);
        ClearDrawData();
    }
    // The registered passes are locals too and are dropped before the function returns.
    vidClearPasses();
    device->Release();
    system->Release();
}
BENCHMARK(BM_PrepareAndBuildRecords)->Unit(benchmark::kMillisecond);

void BM_MemcpyStreams(benchmark::State& state)
{
    std::vector<m3dOBJECT*> objects;
    for (int i = 0; i < kObjects; ++i)
        objects.push_back(BenchObject(i));
    // A face is three 2-byte indices and a position three floats: 12 * 6 = 72 and 24 * 12 = 288
    // bytes.
    const size_t faceBytes = size_t(kFaces) * 6, positionBytes = size_t(kVertices) * 12;
    std::vector<uint8_t> target(size_t(kObjects) * (faceBytes + positionBytes));
    for (auto _ : state) {
        uint8_t* at = target.data();
        for (m3dOBJECT* o : objects) {
            std::memcpy(at, o->GetStream(m3dSTREAM_FACES), faceBytes);
            at += faceBytes;
            std::memcpy(at, o->GetStream(m3dSTREAM_POSITIONS), positionBytes);
            at += positionBytes;
        }
        // Keeps the compiler from dropping copies whose result is never read.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.counters["objects/s"] =
        benchmark::Counter(double(state.iterations()) * kObjects, benchmark::Counter::kIsRate);
    for (m3dOBJECT* o : objects)
        m3dOBJECT::Destroy(o);
}
BENCHMARK(BM_MemcpyStreams)->Unit(benchmark::kMillisecond);

}   // namespace

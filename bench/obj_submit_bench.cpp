// Render item submission on sorted runs beside the same items sent with
// every state: 20,000 items of 256 objects drawing with 200 state sets
// (drawn from 8 kinds, 16 vertex shaders, 8 pixel shaders, 32 materials and
// 4 vertex formats), about 100 items a set, sorted in the
// state order of the main draw list (kind, pixel shader, vertex shader,
// material, format, object), as the frame's merge leaves them. objSubmitItems
// sends only what changes between neighbours; the plain loop sends each
// item's shaders, material, format and streams before its draw, as a caller
// without change masks would. Both drive d3dDRIVER_INTERFACE on the null
// device with its log and snapshots off; the device calls per item are
// counted once, with the log on. Figures in docs/benchmarks.md.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/draw/obj_submit.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "platform/d3d9/d3d9_null.h"
#include "platform/d3d9/d3d9_shader_blob.h"

namespace {

constexpr int kItems = 20000;
constexpr int kVertexShaders = 16, kPixelShaders = 8, kMaterials = 32, kFormats = 4, kObjects = 256;
constexpr int kStateSets = 200;

d3d9VERTEX_SHADER* gBenchVs[kVertexShaders] = {};
d3d9PIXEL_SHADER* gBenchPs[kPixelShaders] = {};
vidRENDER_STATE gBenchMaterials[kMaterials];
int gBenchObjects[kObjects];

d3d9VERTEX_SHADER* BenchVs(int32_t word) { return gBenchVs[word]; }
d3d9PIXEL_SHADER* BenchPs(int32_t word, int32_t) { return gBenchPs[word]; }
const vidRENDER_STATE* BenchMaterial(uint16_t material, uint8_t* group)
{
    *group = uint8_t(material & 1);
    return &gBenchMaterials[material];
}
bool BenchDraw(const vidDIP&, vidDRAW_RECORD& out)
{
    out.primitiveCount = 2;
    out.vertexCount = 4;
    return true;
}

struct BENCH_SUBMIT {
    d3d9NULL_SYSTEM* system = nullptr;
    d3d9DEVICE* device = nullptr;
    d3dDRIVER_INTERFACE* driver = nullptr;
    std::vector<vidDIP> items;

    BENCH_SUBMIT()
    {
        system = new d3d9NULL_SYSTEM();
        system->CreateWindowedDevice(&device);
        for (uint8_t i = 0; i < kVertexShaders; ++i) {
            const std::vector<uint8_t> blob = d3d9BuildShaderBlob(0, {}, &i, 1);
            device->CreateVertexShader(blob.data(), blob.size(), &gBenchVs[i]);
        }
        for (uint8_t i = 0; i < kPixelShaders; ++i) {
            const std::vector<uint8_t> blob = d3d9BuildShaderBlob(1, {}, &i, 1);
            device->CreatePixelShader(blob.data(), blob.size(), &gBenchPs[i]);
        }
        for (int i = 0; i < kMaterials; ++i) {
            gBenchMaterials[i].blend = uint8_t(i % 3);
            gBenchMaterials[i].cull = uint8_t(i % 2);
            gBenchMaterials[i].zWrite = uint8_t(i % 4 != 0);
        }
        driver = new d3dDRIVER_INTERFACE(device, nullptr);
        driver->ResetCache();
        driver->Reset();
        objSUBMIT_SERVICES services;
        services.vertexShader = BenchVs;
        services.pixelShader = BenchPs;
        services.materialState = BenchMaterial;
        services.drawRecord = BenchDraw;
        objSetSubmitServices(services);
        vidInitDrawLists(1);
        uint16_t index = 0;
        objAppendDrawRecord(0, index);
        vidSwapClearDrawLists();

        std::mt19937 random(99);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
        // The scene's state sets: each item draws with one of them.
        std::vector<vidDIP> sets(kStateSets);
        for (vidDIP& set : sets) {
            set.kind = uint8_t(pick(8));
            set.state1 = pick(kVertexShaders);
            set.state2 = pick(kPixelShaders);
            set.stateA = uint16_t(pick(kMaterials));
            set.stateB = uint16_t(pick(kFormats));
            set.flags = 0;
            set.layout = 0;
        }
        items.resize(kItems);
        for (vidDIP& item : items) {
            item = sets[size_t(pick(kStateSets))];
            item.object = &gBenchObjects[pick(kObjects)];
        }
        std::sort(items.begin(), items.end(), [](const vidDIP& a, const vidDIP& b) {
            if (a.kind != b.kind)
                return a.kind < b.kind;
            if (a.state2 != b.state2)
                return a.state2 < b.state2;
            if (a.state1 != b.state1)
                return a.state1 < b.state1;
            if (a.stateA != b.stateA)
                return a.stateA < b.stateA;
            if (a.stateB != b.stateB)
                return a.stateB < b.stateB;
            return a.object < b.object;
        });
        system->SetRecording(false, false);
    }
    ~BENCH_SUBMIT()
    {
        vidFreeDrawLists();
        objSetSubmitServices({});
        delete driver;
        for (auto* s : gBenchVs)
            s->Release();
        for (auto* s : gBenchPs)
            s->Release();
        device->Release();
        system->Release();
    }

    int32_t Submit()
    {
        driver->ResetState();
        return objSubmitItems(*driver, items.data(), 0, kItems, objPASS_STATE{}, m3dV{0, 0, 0}, kIdentity);
    }
    // Every item's state, then its draw.
    int32_t SendEveryState()
    {
        driver->ResetState();
        const vidDRAW_RECORD_LIST& layouts = vidDrawnLayouts(0);
        for (const vidDIP& item : items) {
            uint8_t group = 0;
            driver->ApplyMaterialState(*BenchMaterial(item.stateA, &group));
            driver->SetVertexShader(BenchVs(item.state1));
            driver->SetPixelShader(BenchPs(item.state2, item.word));
            driver->SetVertexFormat(vidGetVertexDecl(item.stateB), 0, 0);
            vidSTREAM_LIST list;
            (void)layouts[item.layout];
            driver->SetStreams(list);
            vidDRAW_RECORD record;
            BenchDraw(item, record);
            driver->DrawIndexed(record);
        }
        return kItems;
    }
    // Device calls per item of one pass, counted with the log on.
    template <class F>
    double DeviceCallsPerItem(F pass)
    {
        system->SetRecording(true, false);
        system->ClearLog();
        pass();
        const double calls = double(system->Log().size()) / kItems;
        system->ClearLog();
        system->SetRecording(false, false);
        return calls;
    }

    const m3dMATR kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
};

BENCH_SUBMIT& Bench()
{
    static BENCH_SUBMIT bench;
    return bench;
}

void BM_SubmitSortedRuns(benchmark::State& state)
{
    BENCH_SUBMIT& b = Bench();
    state.counters["device_calls_per_item"] = b.DeviceCallsPerItem([&] { b.Submit(); });
    for (auto _ : state)
        benchmark::DoNotOptimize(b.Submit());
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_SubmitSortedRuns)->Unit(benchmark::kMicrosecond);

void BM_SendEveryState(benchmark::State& state)
{
    BENCH_SUBMIT& b = Bench();
    state.counters["device_calls_per_item"] = b.DeviceCallsPerItem([&] { b.SendEveryState(); });
    for (auto _ : state)
        benchmark::DoNotOptimize(b.SendEveryState());
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_SendEveryState)->Unit(benchmark::kMicrosecond);

}   // namespace

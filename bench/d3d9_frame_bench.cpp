// One frame of the video driver's shape on the two backends of the device
// interface: begin the scene, clear the 1280 x 720 back buffer and its
// depth, end the scene, issue an event query and wait for it (the driver's
// frame fence), present. On the OpenGL device headless (EGL surfaceless on
// Mesa: llvmpipe where no GPU driver is there, as on CI) and, beside it, on
// the null device with its log and snapshots off. Figures in
// docs/benchmarks.md.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/d3d9/d3d9_gl_system.h"
#include "platform/d3d9/d3d9_null.h"

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;

void Frame(benchmark::State& state, d3d9NULL_SYSTEM* system)
{
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = kWidth, params.BackBufferHeight = kHeight, params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD, params.Windowed = 1, params.EnableAutoDepthStencil = 1;
    params.AutoDepthStencilFormat = D3DFMT_D24S8, params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    d3d9DEVICE* device = nullptr;
    d3d9QUERY* fence = nullptr;
    if (system->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device) !=
            D3D_OK ||
        device->CreateQuery(D3DQUERYTYPE_EVENT, &fence) != D3D_OK) {
        state.SkipWithError("no device");
        if (device)
            device->Release();
        return;
    }
    uint32_t colour = 0;
    for (auto _ : state) {
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u | colour++, 1.0f,
                      0);
        device->EndScene();
        fence->Issue(D3DISSUE_END);
        while (fence->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
        }
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    fence->Release();
    device->Release();
}

void BM_ClearAndPresentOpenGl(benchmark::State& state)
{
    std::string error;
    d3d9GL_SYSTEM* system = d3d9GL_SYSTEM::Create(error);
    if (!system) {
        state.SkipWithError(("no OpenGL 4.5 core context: " + error).c_str());
        return;
    }
    state.SetLabel(system->GetBackendName());
    Frame(state, system);
    system->Release();
}
BENCHMARK(BM_ClearAndPresentOpenGl)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ClearAndPresentNull(benchmark::State& state)
{
    auto* system = new d3d9NULL_SYSTEM();
    system->SetRecording(false, false);
    Frame(state, system);
    system->Release();
}
BENCHMARK(BM_ClearAndPresentNull)->Unit(benchmark::kMicrosecond)->UseRealTime();

}   // namespace

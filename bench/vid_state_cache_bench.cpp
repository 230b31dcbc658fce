// The render-state cache beside the device interface it filters: one
// stream of a million mixed calls (blend, depth, cull and colour-write
// states, texture bindings with their sampler states, vertex and pixel
// constants), nine in ten of them repeating the last call of their kind,
// played through d3dDRIVER_INTERFACE and, as the same device calls every
// time, straight to the device interface. Both run on the null device with
// its log and snapshots off; constants are flushed every 64 calls, as draws
// would. Figures in docs/benchmarks.md.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/txm_texture.h"
#include "platform/d3d9/d3d9_null.h"

namespace {

// Builds one pseudo-random list of state-setting calls and times playing it by two routes: through
// the filtering cache and as raw device calls. Both benchmarks read the same constant stream,
// built on first use, but each run constructs its own null device and textures, so no device state
// passes between them. A stream entry holds unreduced operands, and each benchmark's switch brings
// them into range for its kind by modulo or mask. The two switches must stay in step, or the
// timings stop comparing the same work.
constexpr size_t kCalls = 1000000;
constexpr uint32_t kTextures = 8;

// kKinds stays last because it is the count: it sizes the table of last calls and bounds the
// random draw. A new kind needs a case in both switches, which have no default and would skip it
// while still counting it as an item.
enum BENCH_KIND : uint8_t { kBlend, kDepth, kCull, kColorWrite, kTexture, kVsConstant, kPsConstant, kKinds };

// The meaning of a, b and c depends on kind; value is read for the two constant kinds only, as the
// register's first component.
struct BENCH_CALL {
    uint8_t kind;
    uint8_t a, b, c;
    float value;
};

// Answers with constants, so host state cannot vary between iterations.
struct BENCH_HOST : vidINTERFACE_HOST {
    uint32_t GetStateFlags() const override { return 0x400; }
    bool IsStencilRequested() const override { return true; }
    int32_t GetAnisotropyLevel() const override { return 2; }
    void CountDraw(uint32_t) override {}
};

// The stream: each call repeats the last of its kind nine times in ten.
std::vector<BENCH_CALL> MakeStream()
{
    // The fixed seed gives the same stream on every run of a build. The distributions' algorithms
    // are left to the standard library, so another library may yield a different one.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> kindOf(0, kKinds - 1), byte(0, 255), tenth(0, 9);
    BENCH_CALL last[kKinds] = {};
    // Tags each entry with its kind, which zero-filling alone would leave as kBlend. Calls before
    // a kind's first redraw then use zero operands, such as texture 0 on sampler 0.
    for (int kind = 0; kind < kKinds; ++kind)
        last[kind] = {uint8_t(kind), 0, 0, 0, 0.0f};
    std::vector<BENCH_CALL> stream;
    stream.reserve(kCalls);
    for (size_t i = 0; i < kCalls; ++i) {
        int kind = kindOf(random);
        // A redraw can still land on the same state once reduced: for kCull, a going from 4 to 7
        // gives 1 both times modulo 3. Real changes are therefore somewhat rarer than one in ten.
        if (tenth(random) == 0) {
            BENCH_CALL& call = last[kind];
            call.a = uint8_t(byte(random));
            call.b = uint8_t(byte(random));
            call.c = uint8_t(byte(random));
            call.value = float(byte(random));
        }
        stream.push_back(last[kind]);
    }
    return stream;
}

struct BENCH_WORLD {
    BENCH_WORLD()
    {
        system = new d3d9NULL_SYSTEM();
        system->SetRecording(false, false);
        system->CreateWindowedDevice(&device);
        for (uint32_t i = 0; i < kTextures; ++i) {
            textures.push_back(new txmTEXTURE("bench"));
            d3d9TEXTURE* made = nullptr;
            // Four levels are the full chain of an 8 x 8 texture: 8, 4, 2, 1. The reference
            // returned here is the one the destructor releases.
            device->CreateTexture(8, 8, 4, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &made);
            textures.back()->deviceTexture = made;
            textures.back()->mipLevels = 4;
            // Odd textures are sRGB, so switching between an odd and an even one on a sampler also
            // changes its sRGB state.
            textures.back()->flags = i & 1 ? txmFLAG_SRGB : 0;
        }
    }
    ~BENCH_WORLD()
    {
        for (txmTEXTURE* texture : textures) {
            texture->deviceTexture->Release();
            delete texture;
        }
        device->Release();
        system->Release();
    }
    d3d9NULL_SYSTEM* system = nullptr;
    d3d9DEVICE* device = nullptr;
    std::vector<txmTEXTURE*> textures;
};

const std::vector<BENCH_CALL>& Stream()
{
    static const std::vector<BENCH_CALL> stream = MakeStream();
    return stream;
}

void BM_StateCache(benchmark::State& state)
{
    BENCH_WORLD world;
    BENCH_HOST host;
    // Declared after world and host, so it is destroyed before them and the pointers it receives
    // stay valid for its whole life.
    d3dDRIVER_INTERFACE cache(world.device, &host);
    cache.ResetCache();
    // Fetched before the timed loop, so generating the stream is not measured.
    const std::vector<BENCH_CALL>& stream = Stream();
    for (auto _ : state) {
        size_t n = 0;
        for (const BENCH_CALL& call : stream) {
            float reg[4] = {call.value, 1.0f, 2.0f, 3.0f};
            switch (call.kind) {
            case kBlend: cache.SetBlend(call.a % 14, call.b % 9); break;
            case kDepth: cache.SetDepth(call.a & 1, call.b & 1, call.c % 5); break;
            case kCull: cache.SetCull(call.a % 3); break;
            case kColorWrite: cache.SetColorWrite(call.a & 1, call.a & 2, call.a & 4, call.a & 8); break;
            case kTexture: cache.SetTexture(world.textures[call.a % kTextures], call.b % 16, call.c & 7, -1); break;
            case kVsConstant: cache.SetVSConstants(call.a % 64, reg, 1); break;
            case kPsConstant: cache.SetPSConstants(call.a % 32, reg, 1); break;
            }
            // Flushes after calls 64, 128 and so on. Since 1,000,000 is 64 x 15,625, the last call
            // of a pass also flushes, and no constants are left pending for the next iteration.
            if ((++n & 63) == 0)
                cache.FlushConstants();
        }
        benchmark::ClobberMemory();
    }
    // An item is one stream entry, not one device call: on the direct route a blend entry makes
    // seven device calls and a texture entry nine.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}

// The device calls the cache would make on a change, made every time.
void BM_StraightToDevice(benchmark::State& state)
{
    BENCH_WORLD world;
    d3d9DEVICE* device = world.device;
    const std::vector<BENCH_CALL>& stream = Stream();
    static const uint32_t kFuncs[5] = {D3DCMP_LESSEQUAL, D3DCMP_EQUAL, D3DCMP_LESS, D3DCMP_GREATEREQUAL,
                                       D3DCMP_GREATER};
    for (auto _ : state) {
        for (const BENCH_CALL& call : stream) {
            float reg[4] = {call.value, 1.0f, 2.0f, 3.0f};
            switch (call.kind) {
            case kBlend:
                device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
                // The offsets keep the factors within Direct3D 9's blend values, which start at 1.
                // For a = 16 the source is 2 + 7 = 9, the destination 8, and blending is off
                // because 16 % 14 is 2.
                device->SetRenderState(D3DRS_SRCBLEND, 2 + call.a % 9);
                device->SetRenderState(D3DRS_DESTBLEND, 1 + call.a % 9);
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, call.a % 14 != 2);
                device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 1);
                device->SetRenderState(D3DRS_SRCBLENDALPHA, 1 + call.b % 9);
                device->SetRenderState(D3DRS_DESTBLENDALPHA, 2 + call.b % 7);
                break;
            case kDepth:
                device->SetRenderState(D3DRS_ZWRITEENABLE, call.a & 1);
                // Direct3D 9 writes no depth while ZENABLE is off, so either bit turns it on: a =
                // 1, b = 0 enables both writing and Z.
                device->SetRenderState(D3DRS_ZENABLE, (call.a | call.b) & 1);
                device->SetRenderState(D3DRS_ZFUNC, kFuncs[call.c % 5]);
                break;
            case kCull: device->SetRenderState(D3DRS_CULLMODE, 1 + call.a % 3); break;
            case kColorWrite:
                for (D3DRENDERSTATETYPE s : {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2,
                                             D3DRS_COLORWRITEENABLE3})
                    device->SetRenderState(s, call.a & 15);
                break;
            case kTexture: {
                uint32_t sampler = call.b % 16;
                txmTEXTURE* texture = world.textures[call.a % kTextures];
                device->SetSamplerState(sampler, D3DSAMP_SRGBTEXTURE, (texture->flags & txmFLAG_SRGB) != 0);
                device->SetTexture(sampler, texture->deviceTexture);
                device->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
                device->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
                device->SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
                device->SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
                device->SetSamplerState(sampler, D3DSAMP_MIPFILTER, call.c & 2 ? D3DTEXF_POINT : D3DTEXF_LINEAR);
                device->SetSamplerState(sampler, D3DSAMP_MAXANISOTROPY, 1);
                device->SetSamplerState(sampler, D3DSAMP_MIPMAPLODBIAS, 0);
                break;
            }
            case kVsConstant: device->SetVertexShaderConstantF(call.a % 64, reg, 1); break;
            case kPsConstant: device->SetPixelShaderConstantF(call.a % 32, reg, 1); break;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}

// One iteration plays the whole stream, so a reported 5 ms means 5 ns per entry.
BENCHMARK(BM_StateCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StraightToDevice)->Unit(benchmark::kMillisecond);

}   // namespace

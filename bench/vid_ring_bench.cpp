// Per-frame geometry through the vertex ring: the buffer manager's WriteRing
// of 10,000 writes of 48 to 256 bytes per frame (each a no-overwrite lock,
// a copy and an unlock; the ring reset and the frame presented after each
// frame), the same pieces copied in batches of 100 under one LockRing each,
// the device's own part of those writes (its calls made straight on the
// ring's buffer), and memcpy of the same writes into one plain buffer, the
// limit any ring can reach. The device is the recording null device with
// its log and snapshots off, so the lock costs only what the layer and the
// device's own bookkeeping cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/video/d3d9/d3d_buffer.h"
#include "engine/video/d3d9/d3d_vbuf_mng.h"
#include "platform/d3d9/d3d9_null.h"

namespace {

constexpr int kWritesPerFrame = 10000;
// Pieces per lock in the batched form.
constexpr size_t kRingBatch = 100;

// Sizes in multiples of 4 from 48 to 256 (about 1.5 MB a frame, which the
// 1.5 MiB vertex ring takes at alignment 4 without a restart).
std::vector<uint32_t> FrameSizes()
{
    std::mt19937 random(11);
    std::uniform_int_distribution<uint32_t> pick(12, 64);
    std::vector<uint32_t> sizes(kWritesPerFrame);
    for (uint32_t& size : sizes)
        size = pick(random) * 4;
    return sizes;
}

// The null device, logging nothing, and a manager with its rings.
struct RING_BENCH_DEVICE {
    RING_BENCH_DEVICE()
    {
        system->CreateWindowedDevice(&device);
        system->SetRecording(false, false);
        manager = std::make_unique<d3dVBUF_MNG>(device);
        manager->Init();
    }
    ~RING_BENCH_DEVICE()
    {
        manager.reset();
        if (device)
            device->Release();
        system->Release();
    }
    void EndFrame()
    {
        manager->ResetRings();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    // Fails the benchmark on a failed write or an overwrite the device saw.
    void Report(benchmark::State& state, int failures, uint64_t bytes) const
    {
        if (failures)
            state.SkipWithError("the ring restarted within a frame");
        if (!system->Overwrites().empty())
            state.SkipWithError("a no-overwrite lock went over bytes of its frame");
        state.SetBytesProcessed(int64_t(bytes));
        state.SetItemsProcessed(int64_t(state.iterations()) * kWritesPerFrame);
    }

    d3d9NULL_SYSTEM* system = new d3d9NULL_SYSTEM();
    d3d9DEVICE* device = nullptr;
    std::unique_ptr<d3dVBUF_MNG> manager;
};

void BM_WriteRing(benchmark::State& state)
{
    RING_BENCH_DEVICE ring;
    const std::vector<uint32_t> sizes = FrameSizes();
    const std::vector<uint8_t> source(256, 0x3C);
    int failures = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        for (uint32_t size : sizes) {
            failures += ring.manager->WriteRing(vidBUF_VERTEX, source.data(), size, 4) < 0;
            bytes += size;
        }
        ring.EndFrame();
    }
    ring.Report(state, failures, bytes);
}
BENCHMARK(BM_WriteRing)->Unit(benchmark::kMicrosecond);

// The pieces of one draw written under one lock: LockRing of the batch's
// bytes, the pieces copied one after another, one UnlockRing.
void BM_LockRingPerBatch(benchmark::State& state)
{
    RING_BENCH_DEVICE ring;
    const std::vector<uint32_t> sizes = FrameSizes();
    std::vector<uint32_t> batchBytes;
    for (size_t first = 0; first < sizes.size(); first += kRingBatch) {
        uint32_t total = 0;
        for (size_t i = first; i < first + kRingBatch && i < sizes.size(); ++i)
            total += sizes[i];
        batchBytes.push_back(total);
    }
    const std::vector<uint8_t> source(256, 0x3C);
    int failures = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        for (size_t batch = 0; batch < batchBytes.size(); ++batch) {
            void* target = nullptr;
            if (ring.manager->LockRing(&target, vidBUF_VERTEX, batchBytes[batch], 4) < 0 || !target) {
                ++failures;
                continue;
            }
            uint8_t* at = static_cast<uint8_t*>(target);
            for (size_t i = batch * kRingBatch; i < (batch + 1) * kRingBatch && i < sizes.size(); ++i) {
                std::memcpy(at, source.data(), sizes[i]);
                at += sizes[i];
            }
            ring.manager->UnlockRing(vidBUF_VERTEX, 0);
            bytes += batchBytes[batch];
        }
        ring.EndFrame();
    }
    ring.Report(state, failures, bytes);
}
BENCHMARK(BM_LockRingPerBatch)->Unit(benchmark::kMicrosecond);

// The device's own part of each ring write: the same 10,000 writes as
// BM_WriteRing made straight on the ring's vertex buffer, with the calls
// WriteRing makes of the device (the cooperative-level test, a no-overwrite
// lock, the copy, the unlock) and none of the manager's cursor work. What
// BM_WriteRing costs beyond this is the manager's.
void BM_DeviceLockOnly(benchmark::State& state)
{
    RING_BENCH_DEVICE ring;
    const std::vector<uint32_t> sizes = FrameSizes();
    const std::vector<uint8_t> source(256, 0x3C);
    d3d9VERTEX_BUFFER* buffer = static_cast<d3dBUFFER*>(ring.manager->GetRingBuffer(vidBUF_VERTEX))->vertexBuffer;
    int failures = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        uint32_t used = 0;
        for (uint32_t size : sizes) {
            void* target = nullptr;
            const uint32_t flags = used == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
            if (!d3d9Succeeded(ring.device->TestCooperativeLevel()) ||
                !d3d9Succeeded(buffer->Lock(used, size, &target, flags))) {
                ++failures;
                continue;
            }
            std::memcpy(target, source.data(), size);
            buffer->Unlock();
            used += size;
            bytes += size;
        }
        ring.EndFrame();
    }
    ring.Report(state, failures, bytes);
}
BENCHMARK(BM_DeviceLockOnly)->Unit(benchmark::kMicrosecond);

void BM_MemcpyIntoOneBuffer(benchmark::State& state)
{
    const std::vector<uint32_t> sizes = FrameSizes();
    const std::vector<uint8_t> source(256, 0x3C);
    std::vector<uint8_t> target(0x180000);
    uint64_t bytes = 0;
    for (auto _ : state) {
        uint32_t used = 0;
        for (uint32_t size : sizes) {
            std::memcpy(target.data() + used, source.data(), size);
            used += size;
        }
        bytes += used;
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(bytes));
    state.SetItemsProcessed(int64_t(state.iterations()) * kWritesPerFrame);
}
BENCHMARK(BM_MemcpyIntoOneBuffer)->Unit(benchmark::kMicrosecond);

}   // namespace

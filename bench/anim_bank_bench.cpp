// Animation banks: a generated bank of 240 sequences and 340 paths loaded
// from memory, beside an fread of its bytes from a file; and the ordered
// containers' name lookup beside std::lower_bound over the same sorted
// vector of names (the schema's names and their variants).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/anim/anm_bank.h"
#include "engine/anim/anm_containers.h"
#include "engine/anim/anm_startup.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/geom/obj_template_chunks.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/os/os_heap.h"

namespace {

constexpr int32_t kSequences = 240;
constexpr int32_t kPaths = 340;
constexpr int32_t kKeys = 16;

int32_t Bits(float f)
{
    int32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// A bank of kSequences sequences and kPaths paths, each path with splines
// of kKeys keys for its translation and rotation.
std::vector<uint8_t> BankBytes()
{
    fioFILE_MEM f;
    f.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    fioCHUNK list;
    f.BeginChunk(animBANK_CHUNK_SEQUENCES, &list);
    f.WriteSwapped(&kSequences, 4, 4);
    for (int32_t i = 0; i < kSequences; ++i) {
        objTEMPLATE_MATERIAL m;
        m.name = ("sequence_" + std::to_string(i)).c_str();
        m.startFrame = float(i * 30);
        m.endFrame = float(i * 30 + 29);
        m.values[2] = Bits(1.0f);
        m.SetMarker(0, i * 30 + 10, "&step");
        objWriteTemplateMaterial(f, m);
    }
    f.EndChunk(&list);
    f.BeginChunk(animBANK_CHUNK_PATHS, &list);
    f.WriteSwapped(&kPaths, 4, 4);
    for (int32_t p = 0; p < kPaths; ++p) {
        const std::string name = p == 0 ? "ROOT" : "bone_" + std::to_string(p);
        fioWriteString(&f, name.c_str(), int32_t(name.size()));
        objTRACK track;
        track.posSpline = m3dSplCreate(2, kKeys);
        track.rotSpline = m3dSplCreate(7, kKeys);
        for (int32_t k = 0; k < kKeys; ++k) {
            const float pos[4] = {float(k * 480), float(k), float(p), 0.0f};
            const float rot[5] = {float(k * 480), 1.0f, 0.0f, 0.0f, 0.0f};
            track.posSpline->SetKeyRaw(k, pos);
            track.rotSpline->SetKeyRaw(k, rot);
        }
        track.flags = objTRACK_POS | objTRACK_ROT;
        track.Write(f);
        f.WriteEndChunk();
    }
    f.EndChunk(&list);
    // The bank's end marker: a bank without one is refused as cut short.
    f.WriteEndChunk();
    f.Close();
    return std::vector<uint8_t>(f.GetBuffer(), f.GetBuffer() + f.GetSize());
}

// A checksum over what a load builds: each sequence's name, frames, length,
// flags and event tags, each path's name and its splines' kinds and keys
// (the same bank must give the same figure whatever the reader's path).
uint64_t BankChecksum(const animLOADED_BANK& bank)
{
    uint64_t sum = 1469598103934665603ull;
    auto mix = [&](const void* data, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i)
            sum = (sum ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    };
    auto text = [&](const char* t) { mix(t, std::strlen(t) + 1); };
    for (const m3dANIM_RANGE& range : bank.ranges) {
        text(range.name.CStr());
        mix(&range.startFrame, 4);
        mix(&range.endFrame, 4);
        mix(&range.duration, 4);
        mix(&range.flags, sizeof range.flags);
        for (const m3dANIM_EVENT& event : range.events) {
            mix(&event.frame, 4);
            text(event.text.CStr());
            for (const dsSTRID& tag : event.tags)
                text(tag.GetStr());
        }
    }
    for (int32_t i = 0; i < bank.paths.Count(); ++i) {
        text(bank.paths[i].CStr());
        const objTRACK& track = bank.clip.tracks[i];
        mix(&track.flags, sizeof track.flags);
        for (const m3dSPL* spline : {track.posSpline, track.rotSpline, track.scaleSpline, track.visSpline}) {
            const int32_t kind = spline ? spline->GetKind() : -1;
            mix(&kind, 4);
            if (spline)
                mix(spline->GetData(), size_t(spline->GetDataSize()));
        }
    }
    return sum;
}

void BM_LoadBank(benchmark::State& state)
{
    animInit();
    std::vector<uint8_t> bytes = BankBytes();
    animBANK_REGISTRY registry;
    const int64_t allocationsBefore = dsHeapGetAllocationCount();
    for (auto _ : state) {
        fioFILE_MEM file;
        file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
        const int32_t index = registry.LoadBankFromStream("bench", nullptr, file);
        benchmark::DoNotOptimize(index);
        registry.Clear();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    // Heap allocations a load makes (the bank's and the reader's).
    state.counters["allocations"] =
        benchmark::Counter(double(dsHeapGetAllocationCount() - allocationsBefore), benchmark::Counter::kAvgIterations);
    // What one load builds, outside the timed loop (the low 32 bits, which
    // a counter's double keeps exactly).
    fioFILE_MEM file;
    file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    const int32_t index = registry.LoadBankFromStream("bench", nullptr, file);
    const animLOADED_BANK* bank = index >= 0 ? registry.GetBank(index) : nullptr;
    state.counters["checksum"] = bank ? double(BankChecksum(*bank) & 0xffffffffu) : -1.0;
    registry.Clear();
}
BENCHMARK(BM_LoadBank)->UseRealTime();

void BM_FreadBank(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = BankBytes();
    char path[] = "/tmp/anim_bank_bench_XXXXXX";
    const int fd = mkstemp(path);
    std::FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!out) {
        state.SkipWithError("no temporary file");
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    std::vector<uint8_t> in(bytes.size());
    for (auto _ : state) {
        std::FILE* file = std::fopen(path, "rb");
        const size_t read = file ? std::fread(in.data(), 1, in.size(), file) : 0;
        if (file)
            std::fclose(file);
        benchmark::DoNotOptimize(read);
    }
    std::remove(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_FreadBank)->UseRealTime();

// The schema's names and variants of them, sorted.
dsVECTOR<dsSTRING> SortedNames()
{
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    dsVECTOR<dsSTRING> names;
    for (const dsVECTOR<dsSTRING>* list : {&schema.boolNames, &schema.floatNames, &schema.stringNames})
        for (const dsSTRING& n : *list)
            for (const char* suffix : {"", "_MP", "_ALT", "_2"})
                animInsertSortedName(names, (std::string(n.CStr()) + suffix).c_str());
    return names;
}

void BM_SchemaFind(benchmark::State& state)
{
    animInit();
    const dsVECTOR<dsSTRING> names = SortedNames();
    int64_t found = 0;
    for (auto _ : state)
        for (const dsSTRING& n : names)
            found += animFindSortedName(names, n.CStr());
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations()) * names.Count());
}
BENCHMARK(BM_SchemaFind)->UseRealTime();

void BM_StdLowerBound(benchmark::State& state)
{
    animInit();
    const dsVECTOR<dsSTRING> names = SortedNames();
    auto less = [](const dsSTRING& a, const char* b) { return std::strcmp(a.CStr(), b) < 0; };
    int64_t found = 0;
    for (auto _ : state)
        for (const dsSTRING& n : names) {
            const dsSTRING* at = std::lower_bound(names.begin(), names.end(), n.CStr(), less);
            found += at != names.end() && std::strcmp(at->CStr(), n.CStr()) == 0 ? at - names.begin() : -1;
        }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations()) * names.Count());
}
BENCHMARK(BM_StdLowerBound)->UseRealTime();

}   // namespace

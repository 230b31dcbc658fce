// Package reading: a generated package of 64 MiB in 10,000 blocks read by
// the preload manager (LoadPackage) with handlers that only take each
// block's bytes, unfiltered and filtered by a list naming every block,
// beside a plain read of the same file with fread in 64 KiB pieces.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/level/gs_package_file.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/ps/ps_loader.h"
#include "tests/support/memory_config.h"

namespace {

// A package file is written once to a temporary folder and shared by the three rows. The two
// manager rows differ only in the filter flag and go through ReadPackage, where the overridden
// block handler adds up the bytes it receives; that sum is checked after the loop, so a run that
// lost blocks reports an error instead of a good speed. The fread row opens the same file without
// the manager.
constexpr int kBlocks = 10000;
constexpr int64_t kPackageBytes = 64 << 20;
// The division truncates: 67,108,864 / 10,000 gives 6,710, so the blocks hold 67,100,000 bytes,
// 8,864 short of 64 MiB.
constexpr int32_t kBlockSize = int32_t(kPackageBytes / kBlocks);

// Takes every block's bytes and does nothing with them.
class TAKING_PRELOAD : public gsPRELOAD_MNG {
public:
    // The buffer only grows, so with equal blocks it is allocated once and then reused. An empty
    // block skips the read and adds nothing.
    bool ProcessBlock(const char*, int, fioFILE& stream) override
    {
        const int32_t size = stream.GetSize();
        if (int32_t(m_buffer.size()) < size)
            m_buffer.resize(size_t(size));
        taken += size > 0 ? stream.Read(m_buffer.data(), size) : 0;
        return true;
    }
    // Never reset between loads; the check in ReadPackage expects the total over all iterations.
    int64_t taken = 0;

private:
    std::vector<char> m_buffer;
};

struct PACKAGE {
    std::string folder;
    std::string path;
    psSECTION list;
    PACKAGE()
    {
        dsDataRuntimeInit();
        psLoaderCreate();
        folder = "/tmp/tvx_package_bench_" + std::to_string(getpid());
        std::remove(folder.c_str());
        mkdir(folder.c_str(), 0755);
        path = folder + "/level.q3dpak";
        dsVECTOR<gsPACKAGE_ENTRY> entries;
        dsVECTOR<dsVECTOR<uint8_t>> blocks;
        std::vector<uint8_t> bytes(static_cast<size_t>(kBlockSize));
        uint32_t seed = 7;
        std::string text = "Templates = [";
        for (int i = 0; i < kBlocks; ++i) {
            gsPACKAGE_ENTRY e;
            char name[32];
            std::snprintf(name, sizeof name, "block%05d", i);
            e.name = name;
            e.kind = 12;
            // Entry i and block i are pushed in the same pass, which keeps the two lists matched
            // by index.
            entries.Push(e);
            for (uint8_t& b : bytes) {
                seed = seed * 1664525u + 1013904223u;
                // The top byte is taken because the low bits of a generator modulo 2^32 repeat
                // after short periods. The fixed seed gives the same bytes on each run.
                b = uint8_t(seed >> 24);
            }
            dsVECTOR<uint8_t> block;
            block.InsertRange(0, bytes.data(), int32_t(bytes.size()));
            blocks.Push(block);
            text += std::string(i ? ", \"" : "\"") + name + "\"";
        }
        text += "]\n";
        const dsVECTOR<uint8_t> package = gsWritePackage(entries, blocks);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            std::fwrite(package.Data(), 1, size_t(package.Count()), f);
            std::fclose(f);
        }
        list = psLOADER::Get()->ParseText(dsSTRING(text.c_str()), nullptr, nullptr, "bench list");
    }
    ~PACKAGE()
    {
        // The file goes first, since rmdir removes only an empty folder.
        std::remove(path.c_str());
        rmdir(folder.c_str());
    }
};

PACKAGE& Package()
{
    // A static object rather than a heap one, so its destructor runs at normal exit and deletes
    // the temporary file.
    static PACKAGE package;
    return package;
}

void ReadPackage(benchmark::State& state, bool filtered)
{
    PACKAGE& package = Package();
    tvxtest::MEMORY_CONFIG config;
    config.SetInt("Preload.usePaks", 1, false);
    config.SetString("Preload.pathPaks", package.folder.c_str(), false);
    TAKING_PRELOAD preload;
    preload.ReadConfigFrom(&config);
    for (auto _ : state) {
        // Set in the unfiltered row as well, so both rows carry this cost.
        preload.SetCurrentList(package.list);
        if (preload.LoadPackage("level", filtered) != gsPACKAGE_LOADED)
            state.SkipWithError("the package did not load");
    }
    if (preload.taken != int64_t(state.iterations()) * kBlocks * kBlockSize)
        state.SkipWithError("blocks missing");
    // Counts block contents only, the same figure in all three rows. The cast comes first to keep
    // the product in 64 bits: 33 iterations already make 2,214,300,000, beyond a 32-bit int.
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlocks * kBlockSize);
}

void BM_PackageReadUnfiltered(benchmark::State& state) { ReadPackage(state, false); }
BENCHMARK(BM_PackageReadUnfiltered)->Unit(benchmark::kMillisecond);

void BM_PackageReadFiltered(benchmark::State& state) { ReadPackage(state, true); }
BENCHMARK(BM_PackageReadFiltered)->Unit(benchmark::kMillisecond);

// The limit: the same file read front to back.
void BM_PlainFread(benchmark::State& state)
{
    PACKAGE& package = Package();
    std::vector<char> buffer(64 << 10);
    for (auto _ : state) {
        FILE* f = std::fopen(package.path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("cannot open the package");
            break;
        }
        // Stops at the first short piece, which is the end of the file or an empty read if the
        // size is a multiple of 65,536.
        while (std::fread(buffer.data(), 1, buffer.size(), f) == buffer.size()) {
        }
        std::fclose(f);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlocks * kBlockSize);
}
BENCHMARK(BM_PlainFread)->Unit(benchmark::kMillisecond);

}   // namespace

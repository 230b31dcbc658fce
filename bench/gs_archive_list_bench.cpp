// Archive lists: the preload manager's LoadList in archive mode for a list
// of 5,000 texture names, every entry found in the archive, inflated and
// handed to a handler that only takes its bytes, beside the limit: the same
// entries' packed bytes read from the file and inflated by zlib's one-shot
// uncompress into a buffer reused across entries.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/zlib_entries.h"
#include "engine/archive/arc_archive.h"
#include "engine/archive/arc_writer.h"
#include "engine/ds/ds_startup.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/ps/ps_loader.h"
#include "tests/support/memory_config.h"

namespace {

constexpr int kNames = 5000;
constexpr size_t kEntrySize = 8 * 1024;

// Parses list blocks into the current list and takes every other block's
// bytes.
class TAKING_PRELOAD : public gsPRELOAD_MNG {
public:
    bool ProcessBlock(const char* name, int kind, fioFILE& stream) override
    {
        const int32_t size = stream.GetSize();
        if (int32_t(m_buffer.size()) < size + 1)
            m_buffer.resize(size_t(size) + 1);
        const int32_t read = size > 0 ? stream.Read(m_buffer.data(), size) : 0;
        if (kind == 0) {
            m_buffer[size_t(read)] = 0;
            m_currentList = psLOADER::Get()->ParseText(dsSTRING(m_buffer.data()), nullptr, nullptr, name);
        } else {
            taken += read;
        }
        return true;
    }
    int64_t taken = 0;

private:
    std::vector<char> m_buffer;
};

struct ARCHIVE {
    std::string folder;
    std::string path;
    ARCHIVE()
    {
        dsDataRuntimeInit();
        psLoaderCreate();
        arcCreateManager();
        folder = "/tmp/tvx_archive_list_bench_" + std::to_string(getpid());
        mkdir(folder.c_str(), 0755);
        path = folder + "/main.q3darc";
        arcWRITER writer;
        std::string error;
        std::string list = "Textures = [";
        uint32_t seed = 99;
        static const char* const kWords[] = {"texel ", "0.5 ", "mip ", "\n", "255 ", "alpha ", "wall_", "12 "};
        for (int i = 0; i < kNames; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "tex%04d", i);
            std::string data;
            while (data.size() < kEntrySize) {
                seed = seed * 1664525u + 1013904223u;
                data += kWords[(seed >> 16) % 8];
            }
            data.resize(kEntrySize);
            writer.Add(6, name, std::vector<unsigned char>(data.begin(), data.end()), error);
            list += std::string(i ? ", \"" : "\"") + name + "\"";
        }
        list += "]\n";
        writer.Add(0, "level", std::vector<unsigned char>(list.begin(), list.end()), error);
        const std::vector<unsigned char> bytes = writer.Bytes();
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    ~ARCHIVE()
    {
        arcDestroyManager();
        std::remove(path.c_str());
        rmdir(folder.c_str());
    }
};

ARCHIVE& Archive()
{
    static ARCHIVE archive;
    return archive;
}

void BM_ArchiveLoadList(benchmark::State& state)
{
    ARCHIVE& archive = Archive();
    tvxtest::MEMORY_CONFIG config;
    config.SetInt("Preload.useArc", 1, false);
    config.SetString("Preload.arcPath", archive.folder.c_str(), false);
    config.SetString("Preload.arcName", "main.q3darc", false);
    config.SetString("Preload.arcNameLoc", "", false);
    TAKING_PRELOAD preload;
    if (!preload.ReadConfigFrom(&config)) {
        state.SkipWithError("the archive did not open");
        return;
    }
    for (auto _ : state)
        if (!preload.LoadList("level"))
            state.SkipWithError("the list did not load");
    if (preload.taken != int64_t(state.iterations()) * kNames * int64_t(kEntrySize))
        state.SkipWithError("entries missing");
    state.SetBytesProcessed(int64_t(state.iterations()) * kNames * int64_t(kEntrySize));
}
BENCHMARK(BM_ArchiveLoadList)->Unit(benchmark::kMillisecond);

// The limit: the texture entries' packed bytes at their offsets, inflated
// by uncompress; the offsets come from opening the archive once.
void BM_ZlibUncompressListedEntries(benchmark::State& state)
{
    ARCHIVE& archive = Archive();
    arcARCHIVE* a = arcGetManager()->Open(archive.path.c_str());
    if (!a) {
        state.SkipWithError("the archive did not open");
        return;
    }
    std::vector<arcENTRY> entries;
    for (const arcENTRY& e : a->GetEntries())
        if ((e.bucket & 0xFF) == 6)
            entries.push_back(e);
    arcGetManager()->Release(a);
    ZlibUncompressEntries(state, archive.path, entries, kEntrySize);
    state.SetBytesProcessed(int64_t(state.iterations()) * kNames * int64_t(kEntrySize));
}
BENCHMARK(BM_ZlibUncompressListedEntries)->Unit(benchmark::kMillisecond);

}   // namespace

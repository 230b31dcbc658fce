// Archive reading: opening an archive of 1,000 entries (100 MB unpacked)
// and reading every entry through its entry stream, beside the limit: the
// same packed streams read from the same file and inflated by zlib's
// one-shot uncompress into a buffer reused across entries.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/zlib_entries.h"
#include "engine/archive/arc_archive.h"
#include "engine/archive/arc_writer.h"

namespace {

constexpr int kEntries = 1000;
constexpr size_t kEntrySize = 100 * 1000;

struct ARCHIVE_FILE {
    std::string path;
    ARCHIVE_FILE()
    {
        path = "/tmp/tvx_arc_bench_" + std::to_string(getpid()) + ".q3darc";
        arcWRITER w;
        std::string error;
        uint32_t seed = 12345;
        for (int i = 0; i < kEntries; ++i) {
            // Text-like content: words from a small table, so it packs about
            // as well as the game's scripts and tables do.
            static const char* const kWords[] = {"entity ", "position ", "0.25 ", "template ", "level1 ",
                                                 "\n",      "light ",    "1024 ", "shadow ",   "crate_"};
            std::string data;
            while (data.size() < kEntrySize) {
                seed = seed * 1664525u + 1013904223u;
                data += kWords[(seed >> 16) % 10];
            }
            data.resize(kEntrySize);
            w.Add(uint32_t(i % 256), "entry" + std::to_string(i), std::vector<unsigned char>(data.begin(), data.end()),
                  error);
        }
        const std::vector<unsigned char> bytes = w.Bytes();
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    ~ARCHIVE_FILE() { std::remove(path.c_str()); }
};

ARCHIVE_FILE& File()
{
    static ARCHIVE_FILE file;
    return file;
}

void BM_ArchiveReadEveryEntry(benchmark::State& state)
{
    ARCHIVE_FILE& file = File();
    arcCreateManager();
    std::vector<unsigned char> out(kEntrySize);
    for (auto _ : state) {
        arcARCHIVE* a = arcGetManager()->Open(file.path.c_str());
        for (size_t i = 0; i < a->GetEntries().size(); ++i) {
            arcENTRY_STREAM* s = a->OpenEntry(int32_t(i));
            s->Read(out.data(), s->GetSize());
            arcCloseStream(s);
        }
        arcGetManager()->Release(a);
        benchmark::DoNotOptimize(out.data());
    }
    arcDestroyManager();
    state.SetBytesProcessed(int64_t(state.iterations()) * kEntries * int64_t(kEntrySize));
}
BENCHMARK(BM_ArchiveReadEveryEntry)->Unit(benchmark::kMillisecond);

// The limit: each entry's packed bytes read from the file at its offset and
// inflated by uncompress; the offsets come from opening the archive once.
void BM_ZlibUncompressEveryEntry(benchmark::State& state)
{
    ARCHIVE_FILE& file = File();
    arcCreateManager();
    arcARCHIVE* a = arcGetManager()->Open(file.path.c_str());
    std::vector<arcENTRY> entries = a->GetEntries();
    arcGetManager()->Release(a);
    arcDestroyManager();
    ZlibUncompressEntries(state, file.path, entries, kEntrySize);
    state.SetBytesProcessed(int64_t(state.iterations()) * kEntries * int64_t(kEntrySize));
}
BENCHMARK(BM_ZlibUncompressEveryEntry)->Unit(benchmark::kMillisecond);

}   // namespace

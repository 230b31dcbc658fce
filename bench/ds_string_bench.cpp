// Speed of the reference-counted string: copies, short appends and the
// scratch-string formatting path with results released or kept.
#include <benchmark/benchmark.h>

#include "engine/ds/ds_string.h"

// A copy is one pointer copy and one count increment.
static void BM_StringCopy(benchmark::State& state)
{
    dsSTRING source("Level.pathCommonPS");
    for (auto _ : state) {
        dsSTRING copy(source);
        benchmark::DoNotOptimize(copy.CStr());
    }
}
BENCHMARK(BM_StringCopy);

static void BM_StringCopyEmpty(benchmark::State& state)
{
    dsSTRING source;
    for (auto _ : state) {
        dsSTRING copy(source);
        benchmark::DoNotOptimize(copy.CStr());
    }
}
BENCHMARK(BM_StringCopyEmpty);

// Build a key and append a short text: one allocation and one exact-size
// reallocation.
static void BM_StringAppendShort(benchmark::State& state)
{
    for (auto _ : state) {
        dsSTRING key("Section");
        key.Append(".key");
        benchmark::DoNotOptimize(key.CStr());
    }
}
BENCHMARK(BM_StringAppendShort);

// Appending to a string with room reserved: in place, no allocation.
static void BM_StringAppendShortReserved(benchmark::State& state)
{
    dsSTRING text(nullptr, 0, 0);
    text.Reserve(1 << 16);
    for (auto _ : state) {
        if (text.Length() > (1 << 16) - 8)
            text.Clear();
        text.Append(".key");
        benchmark::DoNotOptimize(text.CStr());
    }
}
BENCHMARK(BM_StringAppendShortReserved);

// Each result is released before the next call: the scratch block is reused.
static void BM_StrFormatReleased(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        dsSTRING result = dsStrFormat("%s.%s%d", "Section", "key", ++i);
        benchmark::DoNotOptimize(result.CStr());
    }
}
BENCHMARK(BM_StrFormatReleased);

// Each result is kept for a while: every call needs a fresh block.
static void BM_StrFormatKept(benchmark::State& state)
{
    constexpr int kKept = 64;
    dsSTRING results[kKept];
    int i = 0;
    for (auto _ : state) {
        results[i % kKept] = dsStrFormat("%s.%s%d", "Section", "key", i);
        benchmark::DoNotOptimize(results[i % kKept].CStr());
        ++i;
    }
}
BENCHMARK(BM_StrFormatKept);

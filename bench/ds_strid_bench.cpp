// String ids: interning of new and of existing texts and lookup-only finds,
// on one and four threads, beside a baseline of a
// std::unordered_map<std::string, const char*> under one std::mutex (with
// string_view lookups, so the baseline allocates only when it inserts).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/ds/ds_strid.h"

namespace {

// Keep this a power of two: the loops below index with & (kExisting - 1), so counter 4097 wraps to
// text 1, while any other size would leave some names unread.
constexpr int kExisting = 4096;   // names already interned, as after start-up

// The is_transparent tag together with std::equal_to<> lets find take a string_view; without
// either one the lookups below would not compile, since a string_view does not convert to
// std::string implicitly.
struct SV_HASH {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

class BASELINE {
public:
    const char* Intern(const char* text)
    {
        std::lock_guard<std::mutex> hold(mutex);
        auto it = map.find(std::string_view(text));
        if (it == map.end()) {
            it = map.emplace(std::string(text), nullptr).first;
            // The pointer is taken from the key stored in the map, not from the caller's text.
            // unordered_map never moves its nodes, even when it rehashes, and nothing here erases,
            // so the pointer stays valid as long as the map.
            it->second = it->first.c_str();
        }
        return it->second;
    }
    const char* Find(const char* text)
    {
        std::lock_guard<std::mutex> hold(mutex);
        auto it = map.find(std::string_view(text));
        return it == map.end() ? nullptr : it->second;
    }

private:
    std::mutex mutex;
    std::unordered_map<std::string, const char*, SV_HASH, std::equal_to<>> map;
};

std::vector<std::string>& ExistingTexts()
{
    // Built once, on the first call, and shared by all threads and runs. The trailing number makes
    // each text unique: i = 100 gives "Section3.propertyName100".
    static std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        char buffer[64];
        for (int i = 0; i < kExisting; ++i) {
            snprintf(buffer, sizeof buffer, "Section%d.propertyName%d", i % 97, i);
            t.emplace_back(buffer);
        }
        return t;
    }();
    return texts;
}

// A text never produced before in this run: "fresh_name_<thread>_<counter in hex>".
struct NEW_TEXT {
    // Room for the longest case: 11 characters of prefix, up to 11 for an int, an underscore, 8
    // digits and the terminator make 32.
    char text[40];
    // Points into this object's own text, so a copied NEW_TEXT would write its digits into the
    // original.
    char* digits;

    explicit NEW_TEXT(int thread)
    {
        int n = snprintf(text, sizeof text, "fresh_name_%d_", thread);
        digits = text + n;
    }
    // Rewrites only the eight digits after the prefix, so 0x1f ends in "0000001f". The same buffer
    // is returned each time, and the next call overwrites the previous text.
    const char* Make(uint32_t counter)
    {
        static const char hex[] = "0123456789abcdef";
        for (int i = 7; i >= 0; --i, counter >>= 4)
            digits[i] = hex[counter & 15];
        digits[8] = 0;
        return text;
    }
};

dsSTRID_TABLE* g_freshTable;
BASELINE* g_freshBaseline;
BASELINE* g_existingBaseline;

void SetUpExisting(const benchmark::State&)
{
    for (const std::string& t : ExistingTexts())
        dsSTRID_TABLE::Get().Intern(t.c_str());
    dsSTRID_TABLE::Get().DetachThread();
    // Set-up runs before every run, but the baseline is filled only once and then kept for the
    // later ones.
    if (!g_existingBaseline) {
        g_existingBaseline = new BASELINE;
        for (const std::string& t : ExistingTexts())
            g_existingBaseline->Intern(t.c_str());
    }
}

void SetUpFresh(const benchmark::State&)
{
    // NEW_TEXT counters restart at 0 in every run, so a table kept from an earlier run would
    // already hold the texts and the loop would measure lookups instead of inserts.
    g_freshTable = new dsSTRID_TABLE;
    g_freshBaseline = new BASELINE;
}

void TearDownFresh(const benchmark::State&)
{
    delete g_freshTable;
    delete g_freshBaseline;
    g_freshTable = nullptr;
    g_freshBaseline = nullptr;
}

// --- interning texts already in the table --------------------------------

void BM_StrIdInternExisting(benchmark::State& state)
{
    const std::vector<std::string>& texts = ExistingTexts();
    // Staggers the threads, which start at texts 0, 977, 1954 and 2931, so they do not walk the
    // same names in step.
    uint32_t i = static_cast<uint32_t>(state.thread_index()) * 977u;
    for (auto _ : state) {
        dsSTRID id(texts[i++ & (kExisting - 1)].c_str());
        benchmark::DoNotOptimize(id);
    }
    dsSTRID_TABLE::Get().DetachThread();
    state.SetItemsProcessed(state.iterations());
}

void BM_MapInternExisting(benchmark::State& state)
{
    const std::vector<std::string>& texts = ExistingTexts();
    uint32_t i = static_cast<uint32_t>(state.thread_index()) * 977u;
    for (auto _ : state)
        benchmark::DoNotOptimize(g_existingBaseline->Intern(texts[i++ & (kExisting - 1)].c_str()));
    state.SetItemsProcessed(state.iterations());
}

// --- lookup-only finds of texts in the table ------------------------------

void BM_StrIdFind(benchmark::State& state)
{
    const std::vector<std::string>& texts = ExistingTexts();
    uint32_t i = static_cast<uint32_t>(state.thread_index()) * 977u;
    for (auto _ : state) {
        dsSTRID id(texts[i++ & (kExisting - 1)].c_str(), true);
        benchmark::DoNotOptimize(id);
    }
    dsSTRID_TABLE::Get().DetachThread();
    state.SetItemsProcessed(state.iterations());
}

void BM_MapFind(benchmark::State& state)
{
    const std::vector<std::string>& texts = ExistingTexts();
    uint32_t i = static_cast<uint32_t>(state.thread_index()) * 977u;
    for (auto _ : state)
        benchmark::DoNotOptimize(g_existingBaseline->Find(texts[i++ & (kExisting - 1)].c_str()));
    state.SetItemsProcessed(state.iterations());
}

// --- interning new texts (a fresh table per run) --------------------------

void BM_StrIdInternNew(benchmark::State& state)
{
    // The thread index is part of each text, so no two threads intern the same one.
    NEW_TEXT fresh(state.thread_index());
    uint32_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_freshTable->Intern(fresh.Make(n)));
        // True after every 256th text, which makes 195 updates per thread in a run of 50000.
        if ((++n & 255) == 0)
            g_freshTable->Update();   // the once-a-frame quiescent point
    }
    // Each thread detaches here, before TearDownFresh deletes the table.
    g_freshTable->DetachThread();
    state.SetItemsProcessed(state.iterations());
}

void BM_MapInternNew(benchmark::State& state)
{
    NEW_TEXT fresh(state.thread_index());
    uint32_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(g_freshBaseline->Intern(fresh.Make(n++)));
    state.SetItemsProcessed(state.iterations());
}

}   // namespace

BENCHMARK(BM_StrIdInternExisting)->Setup(SetUpExisting)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MapInternExisting)->Setup(SetUpExisting)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_StrIdFind)->Setup(SetUpExisting)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MapFind)->Setup(SetUpExisting)->Threads(1)->Threads(4)->UseRealTime();
// Capped iterations (per thread) keep the fresh tables at start-up sizes,
// where the engine interns most of its texts.
BENCHMARK(BM_StrIdInternNew)
    ->Setup(SetUpFresh)
    ->Teardown(TearDownFresh)
    ->Threads(1)
    ->Threads(4)
    ->Iterations(50000)
    ->UseRealTime();
// The cap matches the string id run, so both tables end with the same number of texts: 50000 on
// one thread, 200000 on four.
BENCHMARK(BM_MapInternNew)
    ->Setup(SetUpFresh)
    ->Teardown(TearDownFresh)
    ->Threads(1)
    ->Threads(4)
    ->Iterations(50000)
    ->UseRealTime();

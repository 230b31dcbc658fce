// Parameter-script parsing throughput: psPARSER::Parse on a generated text of
// about 1, 10 and 100 MB, beside rapidjson's Document::Parse on the same data
// written as JSON. Both sides build their whole tree and free it in each
// iteration, so the three sizes show how the time grows with the tree.
// rapidjson runs twice: with its default allocator (the C library's heap,
// which in this process keeps the pages of freed blocks, as the engine heap
// sets it up to at start-up: os_heap.cpp) and with a base allocator that
// keeps the blocks it is given back for the next document, as the reader's
// arena keeps its chunks; the two now differ little. The counter
// peak_x_text is the most memory a parse held at once beyond the text
// itself (which the caller holds), over the text's size: for ours the peaks
// of the engine heap and of the arenas added together, for rapidjson
// (memory kept) what its allocator held. Two more rows read the
// same data as a game loads its files: the 1 MB text through the loader
// (whose include pass runs first), and a 2 KB text beside rapidjson, where
// what a parse costs beyond the reading shows. The free rows time only the
// release of the 1 and 10 MB trees (the parse before each is not timed):
// the share of a parse row that the walk over the tree takes, measured on
// its own, where a change to the walk shows above the noise of the parse.
//
// A second group parses the shapes that grow one section or one list without
// bound, at 100,000 and 1,000,000 entries: flat keys, sections of one key,
// one array of numbers, and old-format sections with CR LF lines. Linear
// reading shows as a time per entry that stays level from the first size to
// the second.
//
// The data: a deterministic list of entities, each a section of ints, reals,
// quoted strings (some with escapes), flags, number arrays, string arrays,
// an array of small sections and two levels of nested sections, the shape of
// a game's parameter files. The parameter-script text uses the usual layout
// ("key = value" lines, tab indent); the JSON is written compactly apart
// from one line per key.
//
// The rapidjson rows are built where rapidjson's header compiles
// (TVX_BENCH_RAPIDJSON, bench/CMakeLists.txt): Debian's version of it does
// not compile with clang 19.
#include <benchmark/benchmark.h>

#if TVX_BENCH_RAPIDJSON
#include <rapidjson/document.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ds/ds_arena.h"
#include "engine/ds/ds_startup.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_thread.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace {

// A small deterministic generator (64-bit LCG, high bits out), so the text
// is the same on every machine and library.
class DATA_RANDOM {
public:
    uint32_t Next()
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(m_state >> 33);
    }
    int Range(int lo, int hi) { return lo + static_cast<int>(Next() % uint32_t(hi - lo + 1)); }

private:
    uint64_t m_state = 0x2545F4914F6CDD1Dull;
};

const char* const kWords[] = {"rail",   "plasma", "grunt",  "drone", "crate", "door", "lift", "console",
                              "beacon", "turret", "shield", "relay", "hatch", "vent", "core", "probe"};

// Writes the same values into both texts. Keys in PS are bare words; in JSON
// they are quoted. Nesting is tracked by the caller through `depth`.
struct TWIN_WRITER {
    std::string ps;
    std::string json;
    DATA_RANDOM random;

    void Indent(int depth) { ps.append(size_t(depth), '\t'); }

    // Starts "key = " / "\"key\":"; `first` tells JSON whether a comma goes before.
    void Key(int depth, const char* key, bool first)
    {
        Indent(depth);
        ps += key;
        ps += " = ";
        if (!first)
            json += ",\n";
        json += '"';
        json += key;
        json += "\":";
    }

    void Int(int value)
    {
        const std::string text = std::to_string(value);
        ps += text;
        json += text;
    }

    // A real with a few decimals; written identically in both formats.
    void Real()
    {
        char text[32];
        const int whole = random.Range(-5000, 5000);
        std::snprintf(text, sizeof text, "%d.%03d", whole, random.Range(0, 999));
        ps += text;
        json += text;
    }

    // A quoted string; one in eight carries an escaped quote and a tab.
    void String()
    {
        std::string text = kWords[random.Next() % 16];
        text += '_';
        text += kWords[random.Next() % 16];
        if (random.Next() % 8 == 0)
            text += "\\\"mk\\\"\\t2";
        ps += '"' + text + '"';
        json += '"' + text + '"';
    }

    void Flag()
    {
        const bool on = random.Next() & 1;
        ps += on ? "yes" : "no";
        json += on ? "true" : "false";
    }

    // Opens a value that is a section / object.
    void Open()
    {
        ps += "{\n";
        json += '{';
    }
    void Close(int depth)
    {
        Indent(depth);
        ps += "}";
        json += '}';
    }
    void EndLine() { ps += '\n'; }

    void NumberArray(int count)
    {
        ps += "[ ";
        json += '[';
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                ps += ", ";
                json += ',';
            }
            if (i & 1)
                Int(random.Range(-100000, 100000));
            else
                Real();
        }
        ps += " ]";
        json += ']';
    }

    void StringArray(int count)
    {
        ps += "[ ";
        json += '[';
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                ps += ", ";
                json += ',';
            }
            String();
        }
        ps += " ]";
        json += ']';
    }

    // A section of a few scalar keys at `depth`, with `nest` more levels below.
    void Section(int depth, int nest)
    {
        Open();
        EndLine();
        const int keys = random.Range(3, 6);
        for (int k = 0; k < keys; ++k) {
            char key[16];
            std::snprintf(key, sizeof key, "k%d", k);
            Key(depth, key, k == 0);
            switch (random.Next() % 4) {
            case 0: Int(random.Range(-1000000, 1000000)); break;
            case 1: Real(); break;
            case 2: String(); break;
            default: Flag(); break;
            }
            EndLine();
        }
        if (nest > 0) {
            Key(depth, "inner", false);
            Section(depth + 1, nest - 1);
            EndLine();
        }
        Close(depth - 1);
    }

    void Entity(int index)
    {
        char name[32];
        std::snprintf(name, sizeof name, "entity_%06d", index);
        Key(0, name, index == 0);
        Open();
        EndLine();
        Key(1, "class", true);
        String();
        EndLine();
        Key(1, "health", false);
        Int(random.Range(1, 5000));
        EndLine();
        Key(1, "scale", false);
        Real();
        EndLine();
        Key(1, "active", false);
        Flag();
        EndLine();
        Key(1, "position", false);
        NumberArray(3);
        EndLine();
        Key(1, "samples", false);
        NumberArray(random.Range(4, 16));
        EndLine();
        Key(1, "tags", false);
        StringArray(random.Range(1, 4));
        EndLine();
        Key(1, "waypoints", false);
        ps += "[\n";
        json += '[';
        const int points = random.Range(1, 3);
        for (int p = 0; p < points; ++p) {
            if (p > 0) {
                ps += ",\n";
                json += ',';
            }
            Indent(2);
            Section(3, 0);
        }
        ps += "\n";
        Indent(1);
        ps += "]";
        json += ']';
        EndLine();
        Key(1, "physics", false);
        Section(2, 2);
        EndLine();
        Close(0);
        EndLine();
    }
};

struct TEXTS {
    std::string ps;
    std::string json;
};

// What parsing needs of the engine's start-up.
void StartEngine()
{
    static const bool started = [] {
        osSetThreadIndex(0);
        dsDataRuntimeInit();
        return true;
    }();
    (void)started;
}

// The texts of whole entities until the parameter script holds at least
// `bytes`, made once per size.
const TEXTS& TextsOfBytes(size_t bytes)
{
    static std::unordered_map<size_t, TEXTS> texts;
    TEXTS& t = texts[bytes];
    if (t.ps.empty()) {
        StartEngine();
        TWIN_WRITER w;
        w.json = "{";
        for (int i = 0; w.ps.size() < bytes; ++i)
            w.Entity(i);
        w.json += "}";
        t = TEXTS{std::move(w.ps), std::move(w.json)};
    }
    return t;
}

// The texts of about `megabytes` MB of parameter script (1, 10 or 100).
const TEXTS& Texts(int megabytes) { return TextsOfBytes(size_t(megabytes) << 20); }

// One untimed parse first: the key names enter the process-wide string
// table once (the first parse of a text interns them), and the allocators
// have their memory, so that a size run once is timed like one run often.
void WarmUp(const std::string& text)
{
    psPARSER parser;
    psSECTION root;
    parser.Parse(text.data(), text.data() + text.size(), root);
}

// The most memory one parse of `text` held at once beyond what the engine
// heap and the arenas held before it: the sum of their two peaks (an upper
// bound, as they need not peak together).
int64_t ParsePeakBytes(const std::string& text)
{
    dsHeapResetPeak();
    dsArenaResetPeak();
    const int64_t heap = dsHeapGetBytesInUse();
    const int64_t chunks = dsArenaChunksInUse();
    int64_t peak;
    {
        psPARSER parser;
        psSECTION root;
        parser.Parse(text.data(), text.data() + text.size(), root);
        peak = dsHeapGetPeakBytesInUse() - heap + (dsArenaChunksPeak() - chunks) * int64_t(dsARENA_CHUNK_BYTES);
    }
    return peak;
}

// The timed loop of the parse rows: the text parsed into a new tree each
// iteration (a refused text ends the row with the reader's message).
void ParseEachIteration(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        psPARSER parser;
        psSECTION root;
        if (!parser.Parse(text.data(), text.data() + text.size(), root)) {
            state.SkipWithError(parser.GetError().CStr());
            break;
        }
        benchmark::DoNotOptimize(root.Count());
    }
}

#if TVX_BENCH_RAPIDJSON
// The same for rapidjson's Document::Parse of the JSON text.
void ParseJsonEachIteration(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        if (document.HasParseError()) {
            state.SkipWithError("JSON does not parse");
            break;
        }
        benchmark::DoNotOptimize(document.MemberCount());
    }
}
#endif

void BM_psPARSER_Parse(benchmark::State& state)
{
    const std::string& text = Texts(int(state.range(0))).ps;
    WarmUp(text);
    ParseEachIteration(state, text);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["text_MB"] = double(text.size()) / (1 << 20);
    state.counters["peak_x_text"] = double(ParsePeakBytes(text)) / double(text.size());
}

// Freeing the tree of a parse alone (the parse is not timed): the part of
// a parse row's time that the walk over the tree takes.
void BM_psSECTION_FreeTree(benchmark::State& state)
{
    const std::string& text = Texts(int(state.range(0))).ps;
    WarmUp(text);
    for (auto _ : state) {
        state.PauseTiming();
        psSECTION root;
        std::string error;
        {
            psPARSER parser;
            if (!parser.Parse(text.data(), text.data() + text.size(), root))
                error = parser.GetError().CStr();
        }
        state.ResumeTiming();
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        root.Release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

#if TVX_BENCH_RAPIDJSON
// A base allocator for rapidjson's pool and parse stack that keeps the
// blocks it is given back and hands them out again, and counts the bytes it
// has handed out (the blocks kept for reuse not counted). One thread.
class KEPT_ALLOCATOR {
public:
    static const bool kNeedFree = true;

    void* Malloc(size_t size)
    {
        if (size == 0)
            return nullptr;
        std::vector<void*>& kept = Kept()[size];
        char* block;
        if (!kept.empty()) {
            block = static_cast<char*>(kept.back());
            kept.pop_back();
        } else {
            block = static_cast<char*>(std::malloc(kHeader + size));
            if (block == nullptr)
                return nullptr;
            *reinterpret_cast<size_t*>(block) = size;
        }
        s_held += int64_t(size);
        if (s_held > s_peak)
            s_peak = s_held;
        return block + kHeader;
    }
    void* Realloc(void* original, size_t originalSize, size_t newSize)
    {
        if (original != nullptr && newSize <= originalSize)
            return original;
        void* grown = Malloc(newSize);
        if (grown != nullptr && original != nullptr)
            std::memcpy(grown, original, originalSize);
        Free(original);
        return grown;
    }
    static void Free(void* block)
    {
        if (block == nullptr)
            return;
        char* start = static_cast<char*>(block) - kHeader;
        const size_t size = *reinterpret_cast<size_t*>(start);
        s_held -= int64_t(size);
        Kept()[size].push_back(start);
    }

    static inline int64_t s_held = 0;
    static inline int64_t s_peak = 0;

private:
    static constexpr size_t kHeader = 16;
    static std::unordered_map<size_t, std::vector<void*>>& Kept()
    {
        static std::unordered_map<size_t, std::vector<void*>> kept;
        return kept;
    }
};

using KEPT_DOCUMENT =
    rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<KEPT_ALLOCATOR>, KEPT_ALLOCATOR>;

void BM_rapidjson_KeptMemory(benchmark::State& state)
{
    const std::string& text = Texts(int(state.range(0))).json;
    {
        KEPT_DOCUMENT warm;
        warm.Parse(text.data(), text.size());
    }
    for (auto _ : state) {
        KEPT_DOCUMENT document;
        document.Parse(text.data(), text.size());
        if (document.HasParseError()) {
            state.SkipWithError("JSON does not parse");
            break;
        }
        benchmark::DoNotOptimize(document.MemberCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["text_MB"] = double(text.size()) / (1 << 20);
    KEPT_ALLOCATOR::s_peak = KEPT_ALLOCATOR::s_held;
    const int64_t before = KEPT_ALLOCATOR::s_held;
    {
        KEPT_DOCUMENT document;
        document.Parse(text.data(), text.size());
    }
    state.counters["peak_x_text"] = double(KEPT_ALLOCATOR::s_peak - before) / double(text.size());
}

void BM_rapidjson_Document_Parse(benchmark::State& state)
{
    const std::string& text = Texts(int(state.range(0))).json;
    {
        rapidjson::Document warm;
        warm.Parse(text.data(), text.size());
    }
    ParseJsonEachIteration(state, text);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["text_MB"] = double(text.size()) / (1 << 20);
}
#endif

// The 1 MB text as the game loads a file: through the loader, whose include
// pass runs over the text before the reader does.
void BM_psLOADER_ParseText(benchmark::State& state)
{
    const std::string& source = Texts(int(state.range(0))).ps;
    const dsSTRING text(source.data(), int(source.size()));
    WarmUp(source);
    const bool ownLoader = psLOADER::Get() == nullptr;
    if (ownLoader)
        psLoaderCreate();
    for (auto _ : state) {
        psSECTION root = psLOADER::Get()->ParseText(text, "", "", "bench.ps");
        if (root.IsNull()) {
            state.SkipWithError(psLOADER::Get()->GetError().CStr());
            break;
        }
        benchmark::DoNotOptimize(root.Count());
    }
    if (ownLoader)
        psLoaderDestroy();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

// A text of about `state.range(0)` KB, the size of most of the files a game
// loads (a class, a setting, a level's list): what a parse costs beyond the
// reading, its setting up and tearing down, counts here as it does not at
// a megabyte. Each side as above, with its default allocator.
void BM_psPARSER_SmallText(benchmark::State& state)
{
    const std::string& text = TextsOfBytes(size_t(state.range(0)) << 10).ps;
    WarmUp(text);
    ParseEachIteration(state, text);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["text_KB"] = double(text.size()) / (1 << 10);
}

#if TVX_BENCH_RAPIDJSON
void BM_rapidjson_SmallText(benchmark::State& state)
{
    const std::string& text = TextsOfBytes(size_t(state.range(0)) << 10).json;
    ParseJsonEachIteration(state, text);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["text_KB"] = double(text.size()) / (1 << 10);
}
#endif

// Shapes of the scaling group.
enum SHAPE {
    SHAPE_FLAT_KEYS,    // "key_N = N" lines in the root
    SHAPE_SECTIONS,     // "s_N { v = N }" lines in the root
    SHAPE_ARRAY,        // "a = [ 0 1 2 ... ]"
    SHAPE_OLD_FORMAT,   // "[sec_N]" and "v = N" lines, CR LF
};

const char* const kShapeNames[] = {"flat_keys", "sections", "array", "old_format"};

// The text of `count` entries of `shape`, made once per shape and count.
const std::string& ShapeText(int shape, int count)
{
    static std::string texts[4][2];
    std::string& text = texts[shape][count == 100000 ? 0 : 1];
    if (text.empty()) {
        StartEngine();
        char line[64];
        if (shape == SHAPE_ARRAY)
            text = "a = [";
        for (int i = 0; i < count; ++i) {
            switch (shape) {
            case SHAPE_FLAT_KEYS: std::snprintf(line, sizeof line, "key_%d = %d\n", i, i); break;
            case SHAPE_SECTIONS: std::snprintf(line, sizeof line, "s_%d { v = %d }\n", i, i); break;
            case SHAPE_ARRAY: std::snprintf(line, sizeof line, " %d", i); break;
            default: std::snprintf(line, sizeof line, "[sec_%d]\r\nv = %d\r\n", i, i); break;
            }
            text += line;
        }
        if (shape == SHAPE_ARRAY)
            text += " ]\n";
    }
    return text;
}

void BM_psPARSER_Scaling(benchmark::State& state)
{
    const int shape = int(state.range(0));
    const int count = int(state.range(1));
    const std::string& text = ShapeText(shape, count);
    state.SetLabel(kShapeNames[shape]);
    WarmUp(text);
    ParseEachIteration(state, text);
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    state.counters["ns_per_entry"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The rows that carry an aim take the median of more repetitions than the
// three `./dev bench` asks for: on a shared machine one binary's times move
// by tens of percent between minutes, and a ratio near its aim needs the
// two sides sampled across more of them (the repetitions of all rows are
// run in random order).
constexpr int kAimRepetitions = 9;

// The parse rows' sizes: the text's size in MB. Three sizes show how the
// time grows with the size of the tree.
void ParseSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kAimRepetitions);
}

}   // namespace

BENCHMARK(BM_psPARSER_Parse)->Apply(ParseSizes);
#if TVX_BENCH_RAPIDJSON
BENCHMARK(BM_rapidjson_Document_Parse)->Apply(ParseSizes);
#endif
// A fixed count of frees: a tree freed whole takes microseconds, and the
// untimed parse before each would otherwise be repeated until the frees
// alone add up to the minimum time.
BENCHMARK(BM_psSECTION_FreeTree)->Arg(1)->Arg(10)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();
#if TVX_BENCH_RAPIDJSON
BENCHMARK(BM_rapidjson_KeptMemory)->Apply(ParseSizes);
#endif
BENCHMARK(BM_psLOADER_ParseText)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Argument: the text's size in KB.
BENCHMARK(BM_psPARSER_SmallText)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
#if TVX_BENCH_RAPIDJSON
BENCHMARK(BM_rapidjson_SmallText)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif
// Arguments: the shape, the number of entries.
BENCHMARK(BM_psPARSER_Scaling)
    ->ArgsProduct({{SHAPE_FLAT_KEYS, SHAPE_SECTIONS, SHAPE_ARRAY, SHAPE_OLD_FORMAT}, {100000, 1000000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kAimRepetitions);

// Parameter-script parsing throughput: psPARSER::Parse on a generated text of
// about 10 MB (and 1 MB), beside rapidjson's Document::Parse on the same data
// written as JSON. Both sides build their whole tree and free it in each
// iteration.
//
// The data: a deterministic list of entities, each a section of ints, reals,
// quoted strings (some with escapes), flags, number arrays, string arrays,
// an array of small sections and two levels of nested sections, the shape of
// a game's parameter files. The parameter-script text uses the usual layout
// ("key = value" lines, tab indent); the JSON is written compactly apart
// from one line per key.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "ds/ds_startup.h"
#include "os/os_thread.h"
#include "ps/ps_section.h"
#include "ps/ps_text_reader.h"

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

const char* const kWords[] = {"rail", "plasma", "grunt", "drone", "crate", "door", "lift", "console",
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

// The texts of about `megabytes` MB of parameter script (1 or 10), made once.
const TEXTS& Texts(int megabytes)
{
    static TEXTS texts[2];
    TEXTS& t = texts[megabytes == 1 ? 0 : 1];
    if (t.ps.empty()) {
        // What parsing needs of the engine's start-up.
        osSetThreadIndex(0);
        dsDataRuntimeInit();
        TWIN_WRITER w;
        w.json = "{";
        for (int i = 0; w.ps.size() < (size_t(megabytes) << 20); ++i)
            w.Entity(i);
        w.json += "}";
        t = TEXTS{std::move(w.ps), std::move(w.json)};
    }
    return t;
}

void BM_psPARSER_Parse(benchmark::State& state)
{
    const std::string& text = Texts(int(state.range(0))).ps;
    for (auto _ : state) {
        psPARSER parser;
        psSECTION root;
        if (!parser.Parse(text.data(), text.data() + text.size(), root)) {
            state.SkipWithError(parser.GetError().CStr());
            break;
        }
        benchmark::DoNotOptimize(root.Count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["text_MB"] = double(text.size()) / (1 << 20);
}

void BM_rapidjson_Document_Parse(benchmark::State& state)
{
    const std::string& text = Texts(int(state.range(0))).json;
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        if (document.HasParseError()) {
            state.SkipWithError("JSON does not parse");
            break;
        }
        benchmark::DoNotOptimize(document.MemberCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["text_MB"] = double(text.size()) / (1 << 20);
}

} // namespace

// Argument: the text's size in MB. Two sizes show how the time grows with
// the size of the tree.
BENCHMARK(BM_psPARSER_Parse)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_rapidjson_Document_Parse)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

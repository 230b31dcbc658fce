// Script compile time against the number of names: locals in one
// function (each declared with an initial value and then read once, so
// every declaration and every use looks a name up among the locals in
// scope), global variables and functions of one class (each added to the
// class's table of names, which is searched for it first).
//
//   BM_SslCompile_Locals/N     compiling a function of N locals (20,000,
//                              40,000, 200,000), the text made once
//   BM_SslCompile_Globals/N    compiling N "var gI : int" (40,000, 400,000)
//   BM_SslCompile_Functions/N  compiling N one-line functions (40,000,
//                              400,000)
//
// The time per name should stay flat as N grows (the complexity line the
// benchmark prints fits N).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/ds/ds_startup.h"
#include "engine/os/os_thread.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

// "func main : int", N locals "vI" with their values, the sum of all of
// them returned.
std::string LocalsScript(int count)
{
    std::string text = "func main : int\n  var sum : int = 0\n";
    char line[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "  var v%d : int = %d\n", i, i % 1000);
        text += line;
    }
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "  sum := sum + v%d\n", i);
        text += line;
    }
    text += "  return sum\nend\n";
    return text;
}

// N global variables "var gI : int".
std::string GlobalsScript(int count)
{
    std::string text;
    char line[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "var g%d : int\n", i);
        text += line;
    }
    return text;
}

// N functions "fI", each returning its number.
std::string FunctionsScript(int count)
{
    std::string text;
    char line[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "func f%d : int\n  return %d\nend\n", i, i % 1000);
        text += line;
    }
    return text;
}

sslSystem& System()
{
    static sslSystem* system = [] {
        osSetThreadIndex(0);
        dsDataRuntimeInit();
        sslSystem* s = new sslSystem();   // lives to the end of the process
        s->Init();
        return s;
    }();
    return *system;
}

// Compiles the text into a new class each turn.
void CompileEachTurn(benchmark::State& state, const std::string& text)
{
    sslSystem& system = System();
    for (auto _ : state) {
        const sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
        if (!cls.ParseScript(text.c_str(), nullptr).IsOk()) {
            std::fprintf(stderr, "bench_ssl_compile: the script does not compile\n");
            std::abort();
        }
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SslCompile_Locals(benchmark::State& state)
{
    CompileEachTurn(state, LocalsScript(static_cast<int>(state.range(0))));
}

void BM_SslCompile_Globals(benchmark::State& state)
{
    CompileEachTurn(state, GlobalsScript(static_cast<int>(state.range(0))));
}

void BM_SslCompile_Functions(benchmark::State& state)
{
    CompileEachTurn(state, FunctionsScript(static_cast<int>(state.range(0))));
}

}   // namespace

BENCHMARK(BM_SslCompile_Locals)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_SslCompile_Globals)->Arg(40000)->Arg(400000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_SslCompile_Functions)->Arg(40000)->Arg(400000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

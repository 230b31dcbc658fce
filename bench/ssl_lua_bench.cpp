// Script language speed beside Lua 5.4: the same small programs written in
// both languages, each compiled once and then run per iteration.
//
//   Fib        recursive fib(27): script calls and integer arithmetic
//   Loop       10 million steps of a counted loop with integer arithmetic
//   Concat     a string built by appending 100,000 one-character pieces
//   Method     1 million method calls on an object that update its state,
//              each passing a local and a member of the object
//
// Compare the pairs BM_Ssl_X and BM_Lua_X; the ratio ours / Lua is the
// figure to watch.
#include <benchmark/benchmark.h>

#include "bench/ssl_lua_programs.h"

namespace {

using namespace sslbench;

void BM_Ssl_Fib(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Ssl().Call("fib", 27).AsInt());
}
void BM_Lua_Fib(benchmark::State& state)
{
    for (auto _ : state)
        LuaCall("fib", 27);
}
void BM_Ssl_Loop(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Ssl().Call("loop", 10000000).AsInt());
}
void BM_Lua_Loop(benchmark::State& state)
{
    for (auto _ : state)
        LuaCall("loop", 10000000);
}
void BM_Ssl_Concat(benchmark::State& state)
{
    for (auto _ : state)
        Ssl().Call("concat", 100000);
}
void BM_Lua_Concat(benchmark::State& state)
{
    for (auto _ : state)
        LuaCall("concat", 100000);
}
void BM_Ssl_Method(benchmark::State& state)
{
    for (auto _ : state)
        Ssl().Call("calls", 1000000);
}
void BM_Lua_Method(benchmark::State& state)
{
    for (auto _ : state)
        LuaCall("calls", 1000000);
}

}   // namespace

BENCHMARK(BM_Ssl_Fib)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Lua_Fib)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ssl_Loop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Lua_Loop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ssl_Concat)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Lua_Concat)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ssl_Method)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Lua_Method)->Unit(benchmark::kMillisecond)->Iterations(3);

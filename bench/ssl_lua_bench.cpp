// Script language speed beside Lua 5.4: the same small programs written in
// both languages, each compiled once and then run per iteration.
//
//   Fib        recursive fib(27): script calls and integer arithmetic
//   Loop       10 million steps of a counted loop with integer arithmetic
//   Concat     a string built by appending 100,000 one-character pieces
//   Method     1 million method calls on an object that update its state,
//              each passing a local and a member of the object
//   Floats     3 million steps of a loop of float arithmetic on locals
//   Calls3     1 million calls of a three-argument function in a while loop
//   Chain      a string built by 20,000 appends of a chain of three pieces
//              (s := s + "a" + "b" + "c")
//   Start      a process that runs an empty script, start to end: the ssl
//              tool on a script whose main does nothing, lua5.4 on an empty
//              file (wall time); built where the lua5.4 interpreter is
//
// Compare the pairs BM_Ssl_X and BM_Lua_X; the ratio ours / Lua is the
// figure to watch.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "bench/ssl_lua_programs.h"

extern char** environ;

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
void BM_Ssl_Floats(benchmark::State& state)
{
    for (auto _ : state)
        Ssl().Call("floats", 3000000);
}
void BM_Lua_Floats(benchmark::State& state)
{
    for (auto _ : state)
        LuaCall("floats", 3000000);
}
void BM_Ssl_Calls3(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Ssl().Call("calls3", 1000000).AsInt());
}
void BM_Lua_Calls3(benchmark::State& state)
{
    for (auto _ : state)
        LuaCall("calls3", 1000000);
}
void BM_Ssl_Chain(benchmark::State& state)
{
    for (auto _ : state)
        Ssl().Call("chain", 20000);
}
void BM_Lua_Chain(benchmark::State& state)
{
    for (auto _ : state)
        LuaCall("chain", 20000);
}

#if defined(TVX_LUA_TOOL)
// A file of `text` in the temporary folder for as long as the object lives.
struct SCRIPT_FILE {
    SCRIPT_FILE(const char* suffix, const char* text) : path(std::string("/tmp/bench_ssl_lua_XXXXXX") + suffix)
    {
        const int fd = mkstemps(path.data(), static_cast<int>(std::strlen(suffix)));
        if (fd < 0)
            Die("cannot make a script file");
        const ssize_t size = static_cast<ssize_t>(std::strlen(text));
        const bool written = write(fd, text, static_cast<size_t>(size)) == size;
        close(fd);
        if (!written)
            Die("cannot write a script file");
    }
    ~SCRIPT_FILE() { unlink(path.c_str()); }
    SCRIPT_FILE(const SCRIPT_FILE&) = delete;
    SCRIPT_FILE& operator=(const SCRIPT_FILE&) = delete;

    std::string path;
};

// Runs the program to its end; it must exit with 0.
void RunProcess(const char* program, const char* first, const char* second)
{
    char* const argv[] = {const_cast<char*>(program), const_cast<char*>(first), const_cast<char*>(second), nullptr};
    pid_t pid;
    int status = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Die("a start-up run failed");
}

void BM_Ssl_Start(benchmark::State& state)
{
    static const SCRIPT_FILE script(".ssl", "func main\nend\n");
    for (auto _ : state)
        RunProcess(TVX_SSL_TOOL, "run", script.path.c_str());
}
void BM_Lua_Start(benchmark::State& state)
{
    static const SCRIPT_FILE script(".lua", "");
    for (auto _ : state)
        RunProcess(TVX_LUA_TOOL, script.path.c_str(), nullptr);
}

#endif

}   // namespace

BENCHMARK(BM_Ssl_Fib)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Lua_Fib)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ssl_Loop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Lua_Loop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ssl_Concat)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Lua_Concat)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ssl_Method)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Lua_Method)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ssl_Floats)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Lua_Floats)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ssl_Calls3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Lua_Calls3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ssl_Chain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Lua_Chain)->Unit(benchmark::kMillisecond)->Iterations(3);
#if defined(TVX_LUA_TOOL)
BENCHMARK(BM_Ssl_Start)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();
BENCHMARK(BM_Lua_Start)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();
#endif

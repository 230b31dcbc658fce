// One call of one program of the script-language-beside-Lua comparison, for
// instruction counts that do not depend on the machine's load:
//
//   valgrind --tool=callgrind --callgrind-out-file=/dev/null build/release/bench/bench_ssl_lua_count ssl fib 20
//
// Run it once with n and once with n = 0 and subtract: the difference is
// the program's own count (set-up, compilation and the call's entry cancel
// out). Sides: ssl, lua. Programs: fib, loop, concat, calls, floats,
// calls3, chain.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/ssl_lua_programs.h"

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "ssl") != 0 && std::strcmp(argv[1], "lua") != 0)) {
        std::fprintf(stderr, "usage: bench_ssl_lua_count ssl|lua fib|loop|concat|calls|floats|calls3|chain N\n");
        return 2;
    }
    const char* program = argv[2];
    const int n = std::atoi(argv[3]);
    if (std::strcmp(argv[1], "ssl") == 0) {
        sslbench::SSL_SIDE& side = sslbench::Ssl();
        const dsDATA result = side.Call(program, n);
        std::printf("%d\n", result.GetType() == &dsGetIntType() ? result.AsInt() : 0);
    } else {
        sslbench::Lua();
        sslbench::LuaCall(program, n);
        std::printf("done\n");
    }
    return 0;
}

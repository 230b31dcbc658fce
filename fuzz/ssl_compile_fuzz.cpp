// Fuzz target for the script lexer and compiler: any text either compiles
// or reports an error, with no read outside the input, no crash, no hang
// and no unbounded recursion. Each input is compiled as a class script into
// a fresh class, as a standalone function, and read token by token by a
// lexer bounded by the input's length (the bytes carry no terminating NUL).
// Nothing compiled is run: a script may loop for ever by design.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/ds/ds_startup.h"
#include "engine/os/os_sysinfo.h"
#include "engine/os/os_thread.h"
#include "engine/ssl/ssl_compiler.h"
#include "engine/ssl/ssl_lex.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

sslSystem* g_system = nullptr;

// Every token of `size` bytes at `data`; errors end the walk. The walk is
// bounded: each token but "EOF" consumes at least one byte.
void LexBounded(const char* data, size_t size)
{
    sslLEX lex(data, static_cast<int>(size));
    try {
        for (size_t i = 0; i <= size + 1; ++i) {
            lex.Next((i & 1) != 0);
            if (lex.Is(TK_EOF))
                return;
        }
    } catch (const sslERROR&) {
        return;
    }
    std::fprintf(stderr, "ssl_compile_fuzz: the lexer made more tokens than there are bytes\n");
    std::abort();
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    osSetThreadIndex(0);
    osSetMainThreadId(osGetCurrentThreadId());
    osPlatformInit();
    dsDataRuntimeInit();
    g_system = new sslSystem();
    g_system->Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    // Exactly the input's bytes, so that a read past the end is caught.
    char* bytes = static_cast<char*>(std::malloc(size ? size : 1));
    std::memcpy(bytes, data, size);
    LexBounded(bytes, size);
    std::free(bytes);

    const std::string text(reinterpret_cast<const char*>(data), size);
    sslCLASS_REF cls = g_system->CreateClass(sslCLASS_REF());
    const sslRESULT r = cls.ParseScript(text.c_str(), nullptr);
    if (r.code != 0 && r.code != 1 && r.code != 3 && r.code != 4 && r.code != 5) {
        std::fprintf(stderr, "ssl_compile_fuzz: unexpected status %d\n", r.code);
        std::abort();
    }
    sslSTANDALONE_FUNC function;
    g_system->CompileFunction(text.c_str(), function, nullptr);
    return 0;
}

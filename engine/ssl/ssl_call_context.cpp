/*
 * Holds one file-local byte behind a getter and a setter; their thread assertion also passes while
 * the main thread id is 0.
 */
#include "engine/ssl/ssl_call_context.h"

#include <cassert>

#include "engine/os/os_thread.h"

namespace {

uint8_t gCallContext = 0;

[[maybe_unused]] bool OnMainThread()
{
    return osGetMainThreadId() == 0 || osGetCurrentThreadId() == osGetMainThreadId();
}

}   // namespace

uint8_t sslGetCallContextByte()
{
    assert(OnMainThread());
    return gCallContext;
}

void sslSetCallContextByte(uint8_t value)
{
    assert(OnMainThread());
    gCallContext = value;
}

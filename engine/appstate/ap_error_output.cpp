/*
 * Writes error texts to stderr, flushed on every call.
 */
#include "engine/appstate/ap_error_output.h"

#include <cstdio>
#include <cstring>

void apPrintErrorText(const char* text)
{
    // Empty text must stop here, as the length minus 1 below would wrap.
    if (!text || !*text)
        return;
    std::fputs(text, stderr);
    if (text[std::strlen(text) - 1] != '\n')
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

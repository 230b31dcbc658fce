/*
 * Converts identifiers to and from hexadecimal text; a failed parse leaves none.
 */
#include "engine/ds/ds_id64.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

bool dsID64::Parse(const char* text)
{
    Reset();
    if (text == nullptr) {
        return false;
    }
    char* end = nullptr;
    // strtoull never clears errno, so a stale ERANGE would reject valid text.
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 16);
    if (end == text || errno == ERANGE) {
        return false;
    }
    Set(uint64_t(v));
    return true;
}

dsSTRING dsID64::Format() const
{
    // Sixteen digits at most, plus the terminator.
    char text[20];
    std::snprintf(text, sizeof text, "%" PRIx64, Get());
    return dsSTRING(text);
}

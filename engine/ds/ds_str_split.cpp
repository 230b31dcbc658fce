/*
 * Scans the text once, left to right, copying out each run between separators.
 */
#include "engine/ds/ds_str_split.h"

#include <cstring>

void dsStrSplit(const dsSTRING& text, const char* separators, dsVECTOR<dsSTRING>& out)
{
    const char* chars = text.CStr();
    const int length = text.Length();
    int start = 0;
    for (int i = 0; i <= length; ++i) {
        // strchr also matches the set's terminator, so without the zero test a zero byte inside
        // the text would cut it.
        const bool cut = i == length || (separators && chars[i] != 0 && std::strchr(separators, chars[i]));
        if (!cut)
            continue;
        if (i > start)
            out.Push(dsSTRING(chars + start, i - start));
        start = i + 1;
    }
}

#include "engine/proptext/obj_affix_alias.h"

#include <cstring>

#include "engine/ds/ds_vector.h"

namespace {

struct AFFIX_ALIAS {
    dsSTRING name;
    dsSTRING value;
};

// Released at program exit with the strings of every pair.
dsVECTOR<AFFIX_ALIAS> g_aliases;

// Position of the first alias whose name is not below name (byte-wise).
int LowerBound(const char* name, int length)
{
    int low = 0;
    int high = g_aliases.Count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        const dsSTRING& key = g_aliases[mid].name;
        const int common = key.Length() < length ? key.Length() : length;
        int order = std::memcmp(key.CStr(), name, static_cast<size_t>(common));
        if (order == 0)
            order = key.Length() - length;
        if (order < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

const dsSTRING* Find(const char* name, int length)
{
    const int i = LowerBound(name, length);
    if (i < g_aliases.Count() && g_aliases[i].name.Length() == length &&
        std::memcmp(g_aliases[i].name.CStr(), name, static_cast<size_t>(length)) == 0)
        return &g_aliases[i].value;
    return nullptr;
}

int FindFrom(const dsSTRING& s, const char* pattern, int start)
{
    return start <= s.Length() ? s.FindSubstring(pattern, start) : -1;
}

}   // namespace

bool objAddAffixAlias(const dsSTRING& name, const dsSTRING& value)
{
    if (name.IsEmpty())
        return false;
    const int i = LowerBound(name.CStr(), name.Length());
    if (i < g_aliases.Count() && g_aliases[i].name == name)
        return false;   // the first value inserted keeps its place
    return g_aliases.Insert(i, AFFIX_ALIAS{name, value});
}

void objClearAffixAliases() { g_aliases = dsVECTOR<AFFIX_ALIAS>(); }

int objGetAffixAliasCount() { return g_aliases.Count(); }

const dsSTRING* objFindAffixAlias(const char* name)
{
    return name ? Find(name, static_cast<int>(std::strlen(name))) : nullptr;
}

void objExpandAffixAliases(dsSTRING& s)
{
    if (g_aliases.IsEmpty())
        return;
    int t = s.FindSubstring("&x");
    if (t < 0)
        return;
    const char* text = s.CStr();
    const int length = s.Length();
    dsSTRING result(2 * length);
    int c = 0;
    bool replaced = false;
    while (t >= 0) {
        result.Insert(result.Length(), text + c, t - c);
        int e = FindFrom(s, "&", t + 2);
        if (e < 0)
            e = length;
        // The token's name runs from its 'x' up to the next '&' (or the end).
        if (const dsSTRING* value = Find(text + t + 1, e - t - 1)) {
            result += *value;
            c = e;   // the closing '&' is copied with the following text
            replaced = true;
        } else {
            c = t;   // the token is copied unchanged
        }
        t = FindFrom(s, "&x", t + 2);
    }
    result.Insert(result.Length(), text + c, length - c);
    if (replaced) {
        result.Compact();
        s = result;
    }
}

// Deep equality of sections and arrays.
#include "engine/ps/ps_section_equal.h"

#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"

namespace {

// Nested sections and arrays deeper than this compare unequal, so that a
// tree that holds itself cannot recurse without end.
constexpr int kMaxEqualDepth = 64;

bool SectionsEqualAt(const psSECTION& a, const psSECTION& b, int depth);
bool ArraysEqualAt(const psARRAY& a, const psARRAY& b, int depth);

// Same type, then sections and arrays in depth, other values by Compare.
bool ValuesEqualAt(const dsDATA& a, const dsDATA& b, int depth)
{
    if (a.GetType() != b.GetType())
        return false;
    if (a.GetType() == &psGetSectionType())
        return SectionsEqualAt(psSECTION::FromData(a), psSECTION::FromData(b), depth + 1);
    if (a.GetType() == &psGetArrayType()) {
        psARRAY x, y;
        psDataToArray(a, x);
        psDataToArray(b, y);
        return ArraysEqualAt(x, y, depth + 1);
    }
    return a.Compare(b) == 0;
}

// The index of b's first own key of that name; -1 when none.
int FindOwnKeyByName(const psSECTION& section, dsSTRID name)
{
    const int count = section.Count();
    for (int i = 0; i < count; ++i)
        if (section.GetKeyName(i) == name)
            return i;
    return -1;
}

bool SectionsEqualAt(const psSECTION& a, const psSECTION& b, int depth)
{
    if (depth > kMaxEqualDepth)
        return false;
    if (a.IsNull() || a.IsEmpty())
        return b.IsNull() || b.IsEmpty();
    if (b.IsNull())
        return false;
    const int count = a.Count();
    if (count != b.Count())
        return false;
    for (int i = 0; i < count; ++i) {
        const int j = FindOwnKeyByName(b, a.GetKeyName(i));
        if (j < 0 || !ValuesEqualAt(a.GetValueAt(i), b.GetValueAt(j), depth))
            return false;
    }
    return true;
}

bool ArraysEqualAt(const psARRAY& a, const psARRAY& b, int depth)
{
    if (depth > kMaxEqualDepth)
        return false;
    const int count = a.Count();
    if (count != b.Count())
        return false;
    for (int i = 0; i < count; ++i)
        if (!ValuesEqualAt(a.Get(i), b.Get(i), depth))
            return false;
    return true;
}

}   // namespace

bool psSectionsEqual(const psSECTION& a, const psSECTION& b) { return SectionsEqualAt(a, b, 0); }

bool psArraysEqual(const psARRAY& a, const psARRAY& b) { return ArraysEqualAt(a, b, 0); }

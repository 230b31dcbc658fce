// The ordered containers of the animation projects: growable vectors kept
// sorted by name (byte-wise, unsigned), by interned id or by address
// (unsigned), searched by bisection; the linear name search of the
// registration lists; and the two name searches of the template schema.
//
// A find answers the element's position, -1 when absent (and, asked for,
// the position it would be inserted at: the lower bound). A find-or-insert
// answers the position of the match, or inserts a copy of the given
// element at the lower bound, the elements after it moving up by one.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

// -1 when a sorts before b (byte-wise, unsigned; a prefix sorts first),
// otherwise 1 when they differ, 0 when equal. Null counts as empty.
int32_t animNameOrder(const char* a, const char* b);

// Bisection of a vector sorted by the names nameOf gives (a const char*).
template <class T, class NAME>
int32_t animSortedFind(const dsVECTOR<T>& sorted, const char* name, NAME nameOf, int32_t* insertAt = nullptr)
{
    int32_t lo = 0;
    int32_t hi = sorted.Count();
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (animNameOrder(nameOf(sorted[mid]), name) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (insertAt)
        *insertAt = lo;
    return lo < sorted.Count() && animNameOrder(nameOf(sorted[lo]), name) == 0 ? lo : -1;
}

template <class T, class NAME>
int32_t animSortedInsert(dsVECTOR<T>& sorted, const T& element, NAME nameOf)
{
    int32_t at = 0;
    const int32_t found = animSortedFind(sorted, nameOf(element), nameOf, &at);
    if (found >= 0)
        return found;
    sorted.Insert(at, element);
    return at;
}

// The same over a vector sorted by an unsigned value keyOf gives (an
// interned id's or an object's address).
template <class T, class KEY>
int32_t animSortedFindKey(const dsVECTOR<T>& sorted, uintptr_t key, KEY keyOf, int32_t* insertAt = nullptr)
{
    int32_t lo = 0;
    int32_t hi = sorted.Count();
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (keyOf(sorted[mid]) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (insertAt)
        *insertAt = lo;
    return lo < sorted.Count() && keyOf(sorted[lo]) == key ? lo : -1;
}

template <class T, class KEY>
int32_t animSortedInsertKey(dsVECTOR<T>& sorted, const T& element, KEY keyOf)
{
    int32_t at = 0;
    const int32_t found = animSortedFindKey(sorted, keyOf(element), keyOf, &at);
    if (found >= 0)
        return found;
    sorted.Insert(at, element);
    return at;
}

// A sorted table of names.
int32_t animFindSortedName(const dsVECTOR<dsSTRING>& names, const char* name, int32_t* insertAt = nullptr);
int32_t animInsertSortedName(dsVECTOR<dsSTRING>& names, const char* name);

// The first name equal to name at or after start; -1 when none (also for a
// start outside the list).
int32_t animFindNameFrom(const dsVECTOR<dsSTRING>& names, const char* name, int32_t start);

// The position of "IS_FAKE" / "IS_FAKE_SET" in a list of bool parameter
// names; -1 when absent.
int32_t animFindIsFake(const dsVECTOR<dsSTRING>& boolNames);
int32_t animFindIsFakeSet(const dsVECTOR<dsSTRING>& boolNames);

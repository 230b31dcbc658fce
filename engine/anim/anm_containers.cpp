// The ordered containers' name comparison and name searches.
#include "engine/anim/anm_containers.h"

int32_t animNameOrder(const char* a, const char* b)
{
    const int c = std::strcmp(a ? a : "", b ? b : "");
    // strcmp promises only the sign of its result, so it is reduced here to exactly -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {

const char* ContainerNameOf(const dsSTRING& s) { return s.CStr(); }

}   // namespace

int32_t animFindSortedName(const dsVECTOR<dsSTRING>& names, const char* name, int32_t* insertAt)
{
    return animSortedFind(names, name, ContainerNameOf, insertAt);
}

int32_t animInsertSortedName(dsVECTOR<dsSTRING>& names, const char* name)
{
    // A name already in the table adds nothing and yields its position. Inserting "b" into "a",
    // "c" bisects to 1, so "c" moves up to 2.
    return animSortedInsert(names, dsSTRING(name ? name : ""), ContainerNameOf);
}

int32_t animFindNameFrom(const dsVECTOR<dsSTRING>& names, const char* name, int32_t start)
{
    // A negative start scans from the first name; one at or past the end skips the loop.
    for (int32_t i = start < 0 ? 0 : start; i < names.Count(); ++i)
        if (animNameOrder(names[i].CStr(), name) == 0)
            return i;
    return -1;
}

int32_t animFindIsFake(const dsVECTOR<dsSTRING>& boolNames) { return animFindNameFrom(boolNames, "IS_FAKE", 0); }

int32_t animFindIsFakeSet(const dsVECTOR<dsSTRING>& boolNames) { return animFindNameFrom(boolNames, "IS_FAKE_SET", 0); }

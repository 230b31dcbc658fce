/*
 * Maps physical category type names to ranks by comparing interned ids against a table built on
 * first call.
 */
#include "engine/phys/phys_globals.h"

namespace {

struct RANK_NAMES {
    dsSTRID names[physRANK_NAME_COUNT] = {dsSTRID("superlightObj"), dsSTRID("lightObj"), dsSTRID("averageObj"),
                                          dsSTRID("heavyObj"), dsSTRID("aiBoss")};
};

const RANK_NAMES& RankNames()
{
    static const RANK_NAMES names;
    return names;
}

// Parallel to the names by index: entry 4, "aiBoss", repeats the rank of entry 3, "heavyObj", so a
// name added or moved must change both tables alike.
constexpr int32_t kRanks[physRANK_NAME_COUNT] = {physRANK_SUPERLIGHT, physRANK_LIGHT, physRANK_AVERAGE, physRANK_HEAVY,
                                                 physRANK_HEAVY};

}   // namespace

dsSTRID physGetRankName(int index)
{
    return index >= 0 && index < physRANK_NAME_COUNT ? RankNames().names[index] : dsSTRID();
}

int32_t physCategoryTypeRank(dsSTRID type)
{
    const RANK_NAMES& names = RankNames();
    for (int i = 0; i < physRANK_NAME_COUNT; ++i)
        if (type == names.names[i])
            return kRanks[i];
    return physRANK_NONE;
}

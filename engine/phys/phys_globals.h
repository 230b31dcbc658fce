// Registered names and globals of the physics game systems that their
// readers share: the two cosines of the ragdoll code and the rank names of
// physical category types. The names are made once, on first use, and live
// to the end of the program (string ids never die). The empty text's id,
// looked up or not, is the null id (dsSTRID()): it needs no global.
//
// The rank of a category type: 1 "superlightObj", 2 "lightObj", 3
// "averageObj", 4 "heavyObj" and "aiBoss", 0 for any other name.
//
// Any thread: the ids are made under the static initialisation guard.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"

// cos(0.017453293 rad) and cos(0.5235988 rad).
inline constexpr float physCOS_1_DEGREE = 0.9998477f;
inline constexpr float physCOS_30_DEGREES = 0.8660254f;

// The category type ranks.
enum physCATEGORY_RANK : int32_t {
    physRANK_NONE = 0,
    physRANK_SUPERLIGHT = 1,
    physRANK_LIGHT = 2,
    physRANK_AVERAGE = 3,
    physRANK_HEAVY = 4,
};

// The five rank names, in the order above ("aiBoss" last).
inline constexpr int physRANK_NAME_COUNT = 5;
dsSTRID physGetRankName(int index);
// The rank of a category type name (compared as interned ids).
int32_t physCategoryTypeRank(dsSTRID type);

// FARM_PARAMS: the farm parameters of an entity class or of a placed
// object, read from a "farm" parameter section.
//
// The farm destroys a farmed entity while no player is near it or can see
// it and creates it again when one comes close. These parameters say how:
//   FARM_DISTANCE  created within radCreate of a viewer, farmed out beyond
//                  radDestroy of every viewer (set with FARM_PVS whenever a
//                  radius is given)
//   FARM_PVS       "isFarmPVS": creation waits until the place is visible
//   FARM_FROM_SECTION  read from a parameter section
//   FARM_DESTROY_ON_FARM  "isDestroyOnFarm"
// A radius of -1 means none.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"

class psSECTION;

enum : uint32_t {
    FARM_DISTANCE = 0x1,
    FARM_PVS = 0x2,
    FARM_FROM_SECTION = 0x4,
    FARM_DESTROY_ON_FARM = 0x8,
};

struct FARM_PARAMS {
    uint32_t flags = 0;
    float radCreate = -1.0f;
    float radDestroy = -1.0f;
    dsSTRID farmGroup;

    // Reads the keys of a "farm" section into `params`, each defaulting to
    // the value the params hold: "radCreate" and "radDestroy"; when either
    // is 0 or more, radDestroy is raised to radCreate + 10 when radCreate
    // exceeds it and FARM_DISTANCE | FARM_PVS are set; then "isFarmPVS" and
    // "isDestroyOnFarm" (a missing key keeps its bit) and "farmGroup"; last
    // FARM_FROM_SECTION. A null section reads nothing and sets no bit.
    static void Read(const psSECTION& section, FARM_PARAMS& params);
};

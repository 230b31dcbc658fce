// The grass types: the process-wide table of the level's grass types (the
// grass entity "dro_grass" fills it from its description) and the
// generator that places grass instances from the level's grass domains.
//
// A type gets the next use slot when the generator first uses it; the used
// types' model items, loaded in use-slot order, form the list that a
// block's type slot indexes (grs_data.h). Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class grsBLOCK_LIST;

struct grsTYPE {
    dsSTRING name;
    int32_t useSlot = -1;   // -1 while not in use
    bool modelLoaded = false;

    // 1 when the type's model is (or was already) loaded, its mesh items
    // appended to the grass model items; 0 when it cannot be loaded.
    int32_t LoadModel();
};

struct grsTYPE_TABLE {
    dsVECTOR<grsTYPE> types;
    int32_t usedCount = 0;   // the next use slot
};

grsTYPE_TABLE& grsGetTypeTable();
// Empties the table (level end, tests).
void grsClearTypeTable();

// Fills the block list from the level's grass domains: blocks with their
// instances in memory and instance file offset -1. The number of blocks.
int32_t grsGenerate(grsBLOCK_LIST& blocks);

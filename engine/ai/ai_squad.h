// "ai_squad": the entity class of level squads, which tie an AI group to
// fronts. Its description adds one byte and seven words after the entity's
// fields; the squad's first own flag word starts at 1. Fronts, the group
// link and the squad script functions come with the AI groups.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"

class aiSQUAD_DESC : public entity {
public:
    // The mask of "ai_squad".
    void GetClassMask(dsCLASS_MASK& out) const override;
    static dsCLASS_MASK& ClassMask();

    uint8_t byteField = 0;
    int32_t words[7] = {0, 0, 0, 0, 0, 0, 0};
};

class aiSQUAD : public entENTITY {
public:
    uint32_t squadFlags = 1;
};

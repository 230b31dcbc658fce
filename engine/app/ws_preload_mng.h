// The shared-world layer's preload manager: the level system's preload
// manager with the names of the shared world's resource categories.
//
// Main thread only.
#pragma once

#include "engine/level/gs_preload_mng.h"

class wsPRELOAD_MNG : public gsPRELOAD_MNG {
public:
    wsPRELOAD_MNG() = default;
    ~wsPRELOAD_MNG() override = default;

    // The name of resource category `index` ("SceneData" for 1, ...,
    // "AnimBank" for 31); "" for 0, for a negative index and for 32 or more.
    static const char* GetCategoryName(int index);
};

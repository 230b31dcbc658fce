// The shared-world layer's preload manager: the level system's preload
// manager with the game's own block kinds 22 to 31.
//
// Main thread only.
#pragma once

#include "engine/level/gs_preload_mng.h"

class wsPRELOAD_MNG : public gsPRELOAD_MNG {
public:
    wsPRELOAD_MNG() = default;
    ~wsPRELOAD_MNG() override = default;

    // The base's names for kinds 0 to 21; "SceneGrs" for 22, ..., "AnimBank"
    // for 31; "" for every other kind.
    const char* GetKindName(int kind) const override;

    // Handles kinds 22 to 31 and hands every other kind to the base. True
    // unless a block's owner fails to read it: a "SceneAnimbin" block whose
    // count or names run past its end or whose "fsm_" entry the route
    // cache refuses (fsmTRANS_CACHE::ReadBlock: each such entry fills the
    // cache under its name), or a file-cache record that cannot be stored.
    // Kinds whose owner this program does not have yet are accepted unread.
    bool ProcessBlock(const char* name, int kind, fioFILE& stream) override;
};

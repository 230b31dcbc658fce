// The preload manager: the lists of data loaded ahead of the levels.
//
// One instance, created with the other singletons before start-up and
// reached through gsGetPreloadMng.
//
// The least the shell needs: the object and its global. The level subsystem
// builds the preload lists in place.
#pragma once

class gsPRELOAD_MNG {
public:
    gsPRELOAD_MNG() = default;
    gsPRELOAD_MNG(const gsPRELOAD_MNG&) = delete;
    gsPRELOAD_MNG& operator=(const gsPRELOAD_MNG&) = delete;
    virtual ~gsPRELOAD_MNG() = default;
};

gsPRELOAD_MNG* gsGetPreloadMng();
void gsSetPreloadMng(gsPRELOAD_MNG* manager);

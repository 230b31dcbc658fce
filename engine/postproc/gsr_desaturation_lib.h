// The desaturation effect library: named camera desaturations (records of
// kind PP_DESATURATION), the one applied to each of the two views, and the
// name of the one applied now.
//
// Applying an effect hands its record to the post-processing store for
// the view (0 or 1; -1: both) and makes it that view's current effect;
// stopping a view asks the store to stop the kind there and forgets its
// current effect.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_strid.h"
#include "engine/postproc/gsr_pp_params.h"

class gsrPOSTPROC;

class gsrDESATURATION_LIB {
public:
    // Effects of the store `store` (not owned).
    explicit gsrDESATURATION_LIB(gsrPOSTPROC& store) : m_store(store) {}

    // Adds the effect, or replaces the record of one of that name; the
    // empty name is refused.
    void AddEffect(dsSTRID name, const gsrPP_DESATURATION_PARAMS& record);
    bool HasEffect(dsSTRID name) const;
    // False, nothing changed, for an unknown name or a view outside -1..1.
    bool Apply(dsSTRID name, int32_t view);
    // Nothing for a view outside -1..1.
    void Stop(int32_t view);
    // View 0's current effect, else view 1's; the empty id when neither
    // view has one.
    dsSTRID GetCurrentName() const;
    // Every effect and current name forgotten (the store is not told).
    void Clear();

private:
    struct EFFECT {
        dsSTRID name;
        gsrPP_DESATURATION_PARAMS record;
    };
    const EFFECT* Find(dsSTRID name) const;

    gsrPOSTPROC& m_store;
    std::vector<EFFECT> m_effects;
    dsSTRID m_current[2];
};

// The library of the process's store (gsrGetPostProc).
gsrDESATURATION_LIB& gsrGetDesaturationLib();

// cdtCURSOR_FILTER: the player cursor's default collision filter (query
// flags 0, every group but bit 13, collision type 32, the objects bullets
// hit). Besides the standard acceptance it refuses every instance whose
// name is, letter for letter, one of the names the cursor's description
// lists under "ignoreNames" (plr_cursor.h). The cursor that builds it sets
// `cursor` and the ignored instance (its owner's). Refine filters that
// settings name for the cursor derive from it and keep this test first.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/col/cdt_filter.h"

class plrCURSOR;

inline constexpr uint32_t cdtCURSOR_GROUP_MASK = 0xFFFFDFFFu;
inline constexpr uint64_t cdtCURSOR_TYPE_MASK = 32;

class cdtCURSOR_FILTER : public cdtFILTER {
public:
    cdtCURSOR_FILTER() : cdtFILTER(0, cdtCURSOR_GROUP_MASK, cdtCURSOR_TYPE_MASK) {}

    // The cursor's ignore list, then cdtFILTER's acceptance.
    bool AcceptInstance(objINSTANCE* instance) override;

    // The cursor that uses the filter (it owns the filter, so the filter
    // never outlives it); null until the cursor sets it.
    plrCURSOR* cursor = nullptr;
};

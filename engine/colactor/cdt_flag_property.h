// The collision-flag property (cdtFLAG_PROPERTY): the collision flag names
// of an entity (string ids such as "cdt_fl_spec_shield", the energy shield
// that never blocks a view), kept sorted. Filters ask it of a hit entity.
//
// Its description keys and its class registration are not built yet: the
// owner adds its flags.
//
// Main thread only.
#pragma once

#include <vector>

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_strid.h"
#include "engine/os/os_stand_in.h"

class iaIACTOR;

TVX_STAND_IN("cdtFLAG_PROPERTY", "the collision-flag property reads no flags from a description and is not a "
                                 "registered class: its owner adds the flags");
class cdtFLAG_PROPERTY : public propBASE {
public:
    bool HasFlag(dsSTRID flag) const;
    // Adds the flag once; the empty id is refused.
    void AddFlag(dsSTRID flag);
    void RemoveFlag(dsSTRID flag);
    int32_t FlagCount() const { return int32_t(m_flags.size()); }

private:
    std::vector<dsSTRID> m_flags;   // sorted by the id's text address
};

// The first collision-flag property of the entity's property tree; null
// without one.
cdtFLAG_PROPERTY* cdtFindFlagProperty(iaIACTOR* entity);

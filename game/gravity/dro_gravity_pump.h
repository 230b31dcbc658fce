// The area gravity pump: what a pump asks for (droPUMP_REQUEST) and the
// collision filter by which pumps and the gravity-link weapon find the
// gravity objects around a point (droPUMP_FILTER). The pump itself is the
// gravity manager's PumpArea (dro_gravity_mng.h).
//
// Main thread only.
#pragma once

#include <set>
#include <string>

#include "engine/col/cdt_filter.h"
#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_vector.h"

class iaIACTOR;

// What one pump acts on. The record owns its weak references and the set.
struct droPUMP_REQUEST {
    // Pumped whether or not it is in range.
    dsWEAK_REF<iaIACTOR> target;
    // The pumper: never pumped itself; its team decides the team filter.
    dsWEAK_REF<iaIACTOR> owner;
    m3dV position = {0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    // The physical category types a pump accepts; empty accepts every one.
    std::set<std::string> acceptedCategories;
    // Only the target is considered.
    bool noAreaQuery = false;
    bool noTeamFilter = true;
};

// Query flags 16 (no physics world), every group, collision type 32, the
// mode bit 0x20; refuses the second ignored instance and every instance
// whose entity is not a gravity object (entFLAG_GRAVITY_OBJECT), else the
// base instance test.
class droPUMP_FILTER : public cdtFILTER {
public:
    explicit droPUMP_FILTER(objINSTANCE* ignored = nullptr);

    bool AcceptInstance(objINSTANCE* instance) override;

    objINSTANCE* secondIgnoredInstance = nullptr;
};

// The area gravity pump: what a pump asks for (droPUMP_REQUEST), the
// collision filters by which pumps, the gravity-link weapon and the game AI
// find the gravity objects around a point (droPUMP_FILTER,
// droWEIGHTLESS_FILTER) and the bodies of an entity by their distance to a
// point (droCollectBodyDistances). The pump itself is the gravity manager's
// PumpArea (dro_gravity_mng.h, dro_gravity_pump.cpp): it collects the
// bodies of the sphere and the target nearest first and hands each, by
// category and limit, to its property's pump of one body. With the team
// filter on, in single player and co-op ("IsMP" off, or "IsCoop" on) it
// spares every entity whose game information names a team other than
// "NEUTRAL" that is not the owner team's enemy (engine/mpgame mpg_teams.h;
// an owner without one counts as "NEUTRAL"); in a match nobody is spared.
// A pulling pump (a negative amount) with the area query stirs the grass
// around it (grsAddDisturber).
//
// Main thread only.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/col/cdt_filter.h"
#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_vector.h"
#include "game/gravity/grav_body.h"

class entENTITY;
class iaIACTOR;
class propGRAVITY;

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
    // The team filter is off ("UseGravityPump" turns it off).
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

// droPUMP_FILTER that also needs every body of the entity's gravity
// property weightless (or none listed).
class droWEIGHTLESS_FILTER : public droPUMP_FILTER {
public:
    using droPUMP_FILTER::droPUMP_FILTER;

    bool AcceptInstance(objINSTANCE* instance) override;
};

// A body a pump may reach, with its distance to the pump.
struct droPUMP_BODY {
    float distance = 0.0f;
    dsREF_PTR<gravBODY> body;
    // Weak: pumping a body runs scripts, which may end another entity
    // of the list.
    dsWEAK_REF<propGRAVITY> property;
};

// The distance from the point to the box, as the pump measures it: 0
// inside.
float droBoxDistance(const m3dOBOX& box, const m3dV& point);

// Inserts every listed body of the entity's gravity property into `list`,
// kept in ascending distance (an equal distance goes in front of the one it
// meets): the distance from the point to the body's box, or to the
// entity's position for a box without size. Nothing without the property.
void droCollectBodyDistances(entENTITY* entity, const m3dV& point, std::vector<droPUMP_BODY>& list);

// The gravity link's target tests: what makes a candidate object a target
// the player may grab, and the cylinder search round the aim ray that finds
// small objects the ray itself passes by.
//
// AcceptTarget's rules, in order (gvlAcceptTarget):
// 1. a live hit on a live, not dead entity;
// 2. the team: a target whose game-information team is not "NEUTRAL" must
//    be an enemy (relation 1) of the user's team (the null team for a user
//    without one); friend (2), neutral (0) and unlisted pairs are refused;
//    a target without game information or of team "NEUTRAL" skips the rule;
// 3. a gravity property whose body for the hit node the link may hold for
//    the user;
// 4. within the grab cone: from the aim origin (the weapon's attack focus
//    raised 0.5 along the camera's up axis), the direction to the body's
//    position at most "manipulatorGrabAngle" degrees off the camera's
//    forward axis;
// 5. the body's category "defaultObj", or one the user's equipment
//    ("prop_grap_mng") unlocks;
// 6. the hit point within the category's "manipulatorGrabMaxDist";
// 7. line of sight from the origin (moved 2.5 towards the hit point while
//    the user is in cover, use flag "hideout") to the hit point, the hit
//    entity's own instance left out.
//
// The cylinder search: the instances within the radius of the segment (at
// most 63), each gravity body's box within the radius (its exact distance
// from the segment); candidates sorted by (1 - priority) x distance /
// radius x focus distance / segment length, the category's
// "manipulatorPriority" being the priority; the first that AcceptTarget
// takes wins.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/colactor/ent_hit_info.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_vector.h"

class cdtFILTER;
class iaIACTOR;
class objINSTANCE;
class propGRAP_MNG;
class wpnGRAVLINK;

inline constexpr int32_t gvlCYLINDER_MOST = 63;

// Row `row` of the matrix as a vector (0 x, 1 y (up), 2 z (forward), 3 the
// position).
inline m3dV gvlMatrixRow(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }
inline constexpr float gvlNO_DISTANCE = 2000000.0f;

// Whether the point lies within `angleDeg` of the forward axis seen from
// the origin (a point at the origin counts as straight up).
bool gvlInGrabCone(const m3dV& origin, const m3dV& point, const m3dV& forward, float angleDeg);
// Rule 2 for the two teams: `targetTeam` null or "NEUTRAL" passes.
bool gvlTeamAllows(dsSTRID userTeam, dsSTRID targetTeam, bool targetHasTeam);
// Rule 5: "defaultObj" passes; otherwise the equipment (null: none) must
// list the category.
bool gvlCategoryUnlocked(dsSTRID category, const propGRAP_MNG* equipment);
// The shortest distance between the segment and the box (0 when they
// meet).
float gvlSegmentBoxDistance(const m3dV& from, const m3dV& to, const m3dOBOX& box);

// A candidate of the cylinder search.
struct gvlCANDIDATE {
    objINSTANCE* instance = nullptr;
    int32_t part = -1;
    m3dV reference{0.0f, 0.0f, 0.0f};
    float key = 0.0f;
};
// Sorted by key; a candidate for an instance and part already listed is
// not added again; of equal keys the earlier stays first.
void gvlInsertCandidate(dsVECTOR<gvlCANDIDATE>& list, const gvlCANDIDATE& candidate);

// What AcceptTarget works with.
struct gvlAIM {
    const wpnGRAVLINK* weapon = nullptr;
    iaIACTOR* user = nullptr;
    // The camera's placement: rows 1 up, 2 forward, 3 position.
    m3dMATR camera;
};

// Rules 1 to 7 for the hit.
bool gvlAcceptTarget(const entHIT_INFO& target, const gvlAIM& aim);

// The cylinder search from the camera along its forward axis for
// `length`, within `radius`, through `filter`: the first candidate that
// AcceptTarget takes goes into `target` (true); false and `target` cleared
// when none. `candidates` is scratch.
bool gvlCylinderSearch(const gvlAIM& aim, float length, float radius, cdtFILTER* filter, entHIT_INFO& target,
                       dsVECTOR<gvlCANDIDATE>& candidates);

// Reach parameters and the reach test: whether a character stands where it
// can use a place of a usable (a smart object's entry, a place checker's
// target): near enough to the place's start point, facing its way,
// approaching from its side, with nothing in between.
//
// smtREACH_PARAMS is read from a parameter section; every key defaults to
// the record's current value, so a section names only what it changes:
//
//   placeChecker {
//       nameStartPoint = "#name#/use_point"   // the three points (below)
//       nameObstaclePoint1 = ""  nameObstaclePoint2 = ""
//       distReach = 1.5                       // at most this far (0: any distance)
//       angleReach = 45                       // facing within this of the place's forward
//       angleSegment = 60                     // approaching within this of its back axis
//       distAngleSegmentIgnore = 0.3          // no approach test this near
//       useBBox = false                       // measure against the start object's box
//       isCheckObstacle2User = false  isCheckObstacle2Point = false
//       alwaysReachable = false  calcFromCenter = false
//       constraintOrient = false  constraintPos = false  isInertiaIgnored = false
//   }
//
// Defaults: the user must stand within 1e-6 of the start point; the angles
// (2,000,000) are off: an angle of 180 or more switches its test off.
// "constraintOrient", "constraintPos" and "isInertiaIgnored" are kept for
// the record's users; the test does not read them.
//
// Point names are relative to the usable through the marker "#name#" at
// their start (ResolveByName, ResolveOnEntity).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/gs_obj_path.h"
#include "engine/col/cdt_result.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class cdtFILTER;
class objINSTANCE;
class psSECTION;

// The flag bits of smtREACH_PARAMS::flags.
enum : uint8_t {
    smtREACH_CONSTRAINT_ORIENT = 0x01,
    smtREACH_CONSTRAINT_POS = 0x02,
    smtREACH_OBSTACLE_TO_USER = 0x04,
    smtREACH_OBSTACLE_TO_POINT = 0x08,
    smtREACH_USE_BBOX = 0x10,
    smtREACH_ALWAYS = 0x20,
    smtREACH_INERTIA_IGNORED = 0x40,
    smtREACH_FROM_CENTRE = 0x80,
};

// The test's mode bits: 1 the distance and angle tests (and the obstacle
// test toward the user), 4 the obstacle test between the two points, 8
// obstacle tests through fresh queries of the caches (without it a
// cache's stored result answers).
enum : uint32_t {
    smtREACH_MODE_PLACE = 1,
    smtREACH_MODE_POINTS = 4,
    smtREACH_MODE_FRESH = 8,
};

// A user's obstacle record: the filter a fresh query goes through (null:
// the test's own world filter) and the result of the last query.
struct smtREACH_CACHE {
    cdtFILTER* filter = nullptr;
    cdtRESULT hit;
};

// What the caller knows of the user's pose: the direction it means to face
// and its centre point ("calcFromCenter").
struct smtPOSE_HINT {
    m3dV direction;
    m3dV centre;
};

class smtREACH_PARAMS {
public:
    // The marker of names relative to the usable.
    static constexpr const char* NAME_MARKER = "#name#";

    virtual ~smtREACH_PARAMS() = default;

    // Reads the keys above; absent keys keep their values ("alwaysReachable"
    // too). Always true.
    bool Read(const psSECTION& section);
    // Each non-empty name given replaces the stored one; then each stored
    // name is resolved as a scene path (gsOBJ_PATH::SetByPath): a name with
    // the marker as the base name followed by the name past the marker
    // ("#name#/node": "base/node"), any other the base name alone. A name
    // that resolves to nothing leaves its point empty.
    void ResolveByName(const char* start, const char* obstacle1, const char* obstacle2, const char* baseName);
    // The same replacement; then each stored name is resolved on the
    // instance: the marker, one separator and a node name name that node
    // (gsOBJ_PATH::SetByNodeName); any other name, the empty one and the
    // marker alone included, the instance as a whole.
    void ResolveOnEntity(const char* start, const char* obstacle1, const char* obstacle2, objINSTANCE* instance);

    gsOBJ_PATH startPoint;
    gsOBJ_PATH obstaclePoint1;
    gsOBJ_PATH obstaclePoint2;
    uint8_t flags = 0;
    float distReach = 1e-6f;
    float angleReach = 2000000.0f;
    float angleSegment = 2000000.0f;
    float distAngleSegmentIgnore = 0.0f;
    dsSTRING nameStartPoint;
    dsSTRING nameObstaclePoint1;
    dsSTRING nameObstaclePoint2;
};

// The one place a record names an entity's instance or node by: the
// resolution of ResolveOnEntity for one name.
void smtResolvePathOnEntity(gsOBJ_PATH& path, const dsSTRING& name, objINSTANCE* instance);

// Whether the user (its instance; `hint` optional) reaches the record's
// start point: the record and the mode decide which tests run, in this
// order, the first failing one answering false:
// - "alwaysReachable": true;
// - the user's point is its instance's position, or with "calcFromCenter"
//   and a hint the hint's centre;
// - facing (mode 1, angleReach below 180): the hint's direction flattened
//   (y 0), else the user's forward axis, within angleReach of the start's
//   forward axis;
// - "useBBox" with mode 1: the distance to the start object's box at most
//   distReach, and the box centre within 60 degrees of the start's forward
//   as seen from the user (a user at the centre, or no start object,
//   fails); nothing further;
// - else with mode 1: the distance to the start at most distReach (0: any),
//   and beyond distAngleSegmentIgnore (with angleSegment below 180) the
//   user within angleSegment of the start's back axis;
// - "isCheckObstacle2User" with mode 1: nothing between a point one unit
//   above the user and one 0.2 above the start (`userCache`);
// - "isCheckObstacle2Point" with mode 4: nothing between the two obstacle
//   points (`pointsCache`).
// Without a cache an obstacle test queries the collision world, ignoring
// the user's instance and the start's object. An empty start point
// measures from the identity.
bool smtReachTest(smtREACH_CACHE* pointsCache, smtREACH_CACHE* userCache, smtREACH_PARAMS& params, objINSTANCE* user,
                  const smtPOSE_HINT* hint, uint32_t mode);
// The same test from matrices the caller has already read (the start's,
// with its object, and the user's), as a caller that reads them once for
// many tests does.
bool smtReachTestAt(smtREACH_CACHE* pointsCache, smtREACH_CACHE* userCache, smtREACH_PARAMS& params,
                    const m3dMATR& start, objINSTANCE* startObject, const m3dMATR& user, objINSTANCE* userInstance,
                    const smtPOSE_HINT* hint, uint32_t mode);
// True at once when the record's start point is empty or its object is
// gone; otherwise smtReachTest.
bool smtReachTestIfPlaced(smtREACH_CACHE* pointsCache, smtREACH_CACHE* userCache, smtREACH_PARAMS& params,
                          objINSTANCE* user, const smtPOSE_HINT* hint, uint32_t mode);

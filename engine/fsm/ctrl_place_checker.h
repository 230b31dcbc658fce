// The place checker: how near a usable's user stands to the place it is
// used from, and how well the user's camera sees it.
//
// The controller class "ctrl_place_checker" is "ctrl_plain" with a
// ctrlPLACE_CHECKER_INFO. When it is attached to its owner it publishes the
// record as "place_checker_info" in the owner's context and aims it at the
// owner entity's 3D instance.
//
// The condition "place_checker" runs in a context chained to that owner's
// (a controller of the same usable): it takes the record from the parent
// context's own values and the user record from "user". The matrices of
// the user (its entity's instance) and of the target, and the distance
// between them (from the user record's centre point with
// "calcFromCenter"), are read at most once per frame and user, whatever
// the number of conditions sharing the record. The condition reads a reach
// record of its own from its section (engine/fsm/smt_reach.h: "distReach",
// default 0.000001, the user must stand at the target; "angleReach",
// "calcFromCenter" ...) and is false where the reach test of those
// matrices fails (its distance and angle tests; the user record's
// direction and centre are the pose hint), and with "isNeedShootray" when
// the segment from the user's eye point (ctrlSetEyePointSource; one unit
// above the user without a source or an answer) to just short of the
// target hits something. When the context has a "camera" and a
// "post_trigger_priority", the priority becomes round(100 (d + a a)), d
// falling from 1 at distance 0 to 0 at 10 and a from 1 straight ahead of
// the camera to 0 at 90 degrees off its axis.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/gs_obj_path.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/smt_reach.h"
#include "engine/m3d/m3d_matrix.h"

class iaIACTOR;
struct useUSER;

struct ctrlPLACE_CHECKER_INFO {
    gsOBJ_PATH target;
    float distance = 2000000.0f;
    int32_t frame = -1;
    m3dMATR targetMatrix;   // the identity until computed
    m3dMATR userMatrix;     // likewise
    const useUSER* user = nullptr;
};

class ctrlPLACE_CHECKER : public ctrlPLAIN {
public:
    // Publishes the record in `parent` and aims it at the owner entity's
    // instance, then attaches as every controller does.
    bool Attach(ctrlCONTEXT* parent) override;

    ctrlPLACE_CHECKER_INFO& GetInfo() { return m_info; }

private:
    ctrlPLACE_CHECKER_INFO m_info;
};

class ctrlCOND_PLACE_CHECKER : public ctrlCONDITION_DESC {
public:
    // The distance and angle priority ranges.
    static constexpr float kPriorityDistance = 10.0f;
    static constexpr float kPriorityAngle = 90.0f;

    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    uint8_t isNeedShootray = 0;
    smtREACH_PARAMS reach;
};

// Brings the record's matrices and distance (from the user entity's
// instance, or with `fromCentre` from the user record's centre) up to date
// for the frame and user: computed at most once per frame and user. False
// when the user's point is unknown (no instance and not from the centre).
bool ctrlRefreshPlaceInfo(ctrlPLACE_CHECKER_INFO& info, const useUSER& user, bool fromCentre);

// The eye point of a user entity: true with the point, false when it has
// none. The body state machine installs it (engine/body).
using ctrlEYE_POINT_SOURCE = bool (*)(const iaIACTOR* user, m3dV& out);
// Replaces the source (null: none).
void ctrlSetEyePointSource(ctrlEYE_POINT_SOURCE source);

// The use priority of a placement for a player entity: from its local
// player's game camera, round(remap(distance, 0..10 -> 100..0) + remap(angle
// off the camera's axis, 0..90 -> 100..0)). 0 for no local player, no such
// camera, an empty placement or one whose object is gone.
int32_t ctrlPlaceCheckerPriority(const iaIACTOR* player, gsOBJ_PATH& placement);

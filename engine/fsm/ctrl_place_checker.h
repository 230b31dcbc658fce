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
// context's own values and the user record from "user". The distance from
// the user (the user entity's position, or with "calcFromCenter" the user
// record's centre point) to the target is computed at most once per frame
// and user, whatever the number of conditions sharing the record. The
// condition is false beyond "distReach" (default 0.000001: the user must
// stand at the target), and with "isNeedShootray" when the segment from the
// user's eyes to just short of the target hits something. When the context
// has a "camera" and a "post_trigger_priority", the priority becomes
// round(100 (d + a a)), d falling from 1 at distance 0 to 0 at 10 and a
// from 1 straight ahead of the camera to 0 at 90 degrees off its axis.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/gs_obj_path.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/m3d/m3d_matrix.h"

class iaIACTOR;
struct useUSER;

struct ctrlPLACE_CHECKER_INFO {
    gsOBJ_PATH target;
    float distance = 2000000.0f;
    int32_t frame = -1;
    m3dMATR targetMatrix;   // the identity until computed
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

    uint8_t calcFromCenter = 0;
    uint8_t isNeedShootray = 0;
    float distReach = 0.000001f;
};

// The use priority of a placement for a player entity: from its local
// player's game camera, round(remap(distance, 0..10 -> 100..0) + remap(angle
// off the camera's axis, 0..90 -> 100..0)). 0 for no local player, no such
// camera, an empty placement or one whose object is gone.
int32_t ctrlPlaceCheckerPriority(const iaIACTOR* player, gsOBJ_PATH& placement);

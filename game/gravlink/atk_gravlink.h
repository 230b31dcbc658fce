// The gravity link's attack "atk_gravlink" (under "atk_plr"): pump shots,
// pushes and shockwaves, shaped by the weapon (wpnGRAVLINK::PrepareAttack).
//
// Keys after the player attack's (each read with the value already held as
// default):
//   pumpShotDist (40)            how far a shot reaches: its aim result's
//                                distance, with atkSHOT_CONTEXT::FLAG_TIMED
//   angleAimAssist (0), angleAimAssistMinizoom (0)
//   isShockwave, isWlnShockwave, isPush (false)
//
// The shot needs no preparation of its own: neither the camera cast nor
// the spread of the player attack applies. Its rays pass the shooter and
// the shooter's shield (the shield manager's first living shield of the
// shooter).
//
// The weapon's preparation of a gravlink attack, after the weapon's own:
// - a push ("isPush"): with a held object, strength = "pushObjSpeedCoef" x
//   the held category's "pushSpeed", FLAG_STRENGTH_SET while |strength| is
//   at least 1e-6; gravity = the magnitude of the first body of the user's
//   gravity property, FLAG_GRAVITY_SET (a user without one sets nothing);
// - a shockwave ("isShockwave"): from the user's position (origin and
//   direction given, the aim result a point hit there), along the user's
//   forward axis ("isWlnShockwave") or the gravity direction of its first
//   gravity body (none: the prepared direction stays); a user without an
//   instance keeps the prepared shot;
// - every shot: the aim result's distance "pumpShotDist", FLAG_TIMED.
//
// Main thread only.
#pragma once

#include "engine/m3d/m3d_vector.h"
#include "engine/player/ws_plr_weapon.h"

class iaIACTOR;

class atkGRAVLINK_DESC : public wsATK_PLR {
public:
    // The out point's value while no aim-assist point was found.
    static constexpr float NO_POINT = 888.888f;
    // The search reach of AimAssistDirection.
    static constexpr float AIM_ASSIST_DIST = 50.0f;

    // The player attack's keys, then the six above.
    void ReadParams(const psSECTION& section) override;
    // Nothing: the weapon aimed the shot.
    void ApplySpread(atkSHOT_CONTEXT& context) override;
    // The shot filter of the gravity link (wpnGravlinkFilter): the shooter's
    // instance and its shield's refused.
    cdtFILTER& GetRayFilter(entENTITY* shooter) override;

    // The direction towards the aim-assist point of a local player's view:
    // a search of its camera (by local index) for the best enemy within
    // `angle` degrees and AIM_ASSIST_DIST; the unit direction from `origin`
    // to the point found, else `direction`. `point` (optional) gets the
    // point, or NO_POINT in each coordinate when none was found (also for a
    // player who is not local or has no camera).
    static m3dV AimAssistDirection(const m3dV& direction, iaIACTOR* player, float angle, const m3dV& origin,
                                   m3dV* point);

    float pumpShotDist = 40.0f;
    float angleAimAssist = 0.0f;
    float angleAimAssistMinizoom = 0.0f;
    bool isShockwave = false;
    bool isWlnShockwave = false;
    bool isPush = false;
};

// Registers "atk_gravlink" under "atk_plr" in the attack registry; true
// when it is registered or there is no registry, false when "atk_plr" is
// missing.
bool atkRegisterGravlinkAttack();

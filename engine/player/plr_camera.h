// plrCAMERA: the player camera property (class "plr_camera", found on a
// player entity by its class, actor/prop_find.h), as far as other
// subsystems steer it: the gravity code turns the camera's up axis to the
// gravity's up.
//
// Main thread only.
#pragma once

#include "engine/actor/prop_base.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_stand_in.h"

class plrCAMERA_DESC : public propDESC {
public:
    // The "plr_camera" kind mask.
    const dsCLASS_MASK& GetClassMask() const override;
};

TVX_STAND_IN("plrCAMERA", "the player camera property: keeps the up axis it is told to turn to and the speed; "
                          "no camera moves");
class plrCAMERA : public propBASE {
public:
    // The speed of the up axis's turn after a change of gravity, and how
    // long aim assistance then pauses (seconds).
    static constexpr float GRAVITY_UP_SPEED = 2.0f;
    static constexpr float GRAVITY_AIM_PAUSE = 3.0f;

    // Starts turning the camera's up axis to `up` (a unit vector) at
    // `speed`; a later call replaces the target.
    virtual void TurnUpAxis(const m3dV& up, float speed);
    // The gravity handler of the player's body ("gravity__normal" and
    // "gravity__high"): `record` starts with the new gravity vector, whose
    // negation is the new up. When it normalises the up axis turns to it
    // at GRAVITY_UP_SPEED, it becomes the stored up and aim assistance
    // pauses for GRAVITY_AIM_PAUSE; nothing for a null record or a vector
    // too short to normalise.
    void OnGravityChange(const void* record);

    const m3dV& GetTargetUp() const { return m_targetUp; }
    float GetUpSpeed() const { return m_upSpeed; }
    // The up of the last gravity: the world up at the start.
    const m3dV& GetStoredUp() const { return m_storedUp; }
    // Seconds aim assistance stays paused; 0 at the start.
    float GetAimPauseTimer() const { return m_aimPause; }

private:
    m3dV m_targetUp = {0.0f, 1.0f, 0.0f};
    m3dV m_storedUp = {0.0f, 1.0f, 0.0f};
    float m_upSpeed = 0.0f;
    float m_aimPause = 0.0f;
};

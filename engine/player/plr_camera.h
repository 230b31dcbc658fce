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
    // Starts turning the camera's up axis to `up` (a unit vector) at
    // `speed`; a later call replaces the target.
    virtual void TurnUpAxis(const m3dV& up, float speed);

    const m3dV& GetTargetUp() const { return m_targetUp; }
    float GetUpSpeed() const { return m_upSpeed; }

private:
    m3dV m_targetUp = {0.0f, 1.0f, 0.0f};
    float m_upSpeed = 0.0f;
};

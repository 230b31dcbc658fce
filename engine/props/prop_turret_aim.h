// "turret_aim": the aiming property of a mounted turret, the owner of the
// character that mans it (the body state "turret_ctrl").
//
// The character's body placement is attached to it; ComputeAim takes the
// yaw of the placement's forward axis about the turret's up axis, measured
// from the turret's own forward (positive toward its x axis) and clamped to
// the turret's range ("angleYawMin" to "angleYawMax", degrees, -60 and 60 by
// default); the aim fraction is that yaw's place in the range, 0 at the
// minimum and 1 at the maximum. The character's manual animation plays at
// the fraction, so its arms follow the turret. A forward axis parallel to
// the turret's up keeps the last aim.
//
// Main thread only.
#pragma once

#include "engine/actor/gs_obj_path.h"
#include "engine/actor/prop_base.h"
#include "engine/os/ds_class_mask.h"

// What a turret answers of its reach; the turret property implements it.
class propTURRET_REACH {
public:
    virtual ~propTURRET_REACH() = default;
    // Whether turning its angles could bring its aim onto the point.
    virtual bool CanAim(const m3dV& point) const = 0;
};

class propTURRET_AIM_DESC : public propENT_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    // "angleYawMin" and "angleYawMax"; a pair out of order is swapped, a
    // value that is not finite keeps the previous one.
    void ReadParams(const psSECTION& section, const char* context) override;

    float angleYawMin = -60.0f;
    float angleYawMax = 60.0f;

    static dsCLASS_MASK s_classMask;
};

class propTURRET_AIM : public propENT {
public:
    // The placement whose forward the turret follows; a copy is kept.
    void AttachBody(const gsOBJ_PATH& placement);
    // Nothing attached from now on (the fraction stays).
    void DetachBody();
    // The aim from the attached placement: false, and the fraction kept,
    // without a placement, without the turret's own instance, or when the
    // forward axis is parallel to the turret's up.
    bool ComputeAim();
    // Where the aim sits in the range, 0 to 1; 0.5 before the first aim.
    float GetAimFraction() const { return m_fraction; }
    // The clamped yaw of the last aim, degrees.
    float GetAimYaw() const { return m_yaw; }
    // The owner's turret's CanAim; without a turret, whether the direction
    // from the turret's instance to the point has its yaw within the range
    // (both ends included): false without the turret's instance and for a
    // point straight above or below it.
    bool CanAim(const m3dV& point) const;

private:
    // The clamped yaw of the direction in the turret's frame; false for one
    // along the turret's up, or without the instance.
    bool YawOf(const m3dV& direction, bool fromPosition, float& yaw, bool& inRange) const;

    gsOBJ_PATH m_body;
    bool m_attached = false;
    float m_yaw = 0.0f;
    float m_fraction = 0.5f;
};

// The first "turret_aim" of the tree (depth first, the root itself when it
// is one); null for none or before registration.
propTURRET_AIM* propFindTurretAim(propBASE* root);
// Registers "turret_aim" under "prop_ent" in the property brand; true when
// it is there afterwards, and when there is no property brand at all
// (a program without properties); false when the brand lacks "prop_ent".
bool propRegisterTurretAim();

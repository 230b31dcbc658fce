// The condition "smt_check_clear_sphere" (registry "ctrl_conditions"): the
// space before the user is free.
//
// Keys, after the condition keys: "offsetForwActive", "offsetUpActive",
// "radiusActive" (floats, 0). The centre is the user entity's position plus
// the forward direction times offsetForwActive plus its up axis times
// offsetUpActive. Forward is the user record's direction normalised (the
// entity's forward axis when that is too short), then laid flat by
// dropping its vertical part without normalising again: a user aiming
// steeply up or down reaches less far forward. True when no collision
// object overlaps the sphere of radiusActive there (radius 0: the point);
// false without a user entity or its instance.
//
// Main thread only.
#pragma once

#include "engine/fsm/ctrl_desc.h"

struct m3dV;
struct useUSER;

inline constexpr const char useCOND_CLEAR_SPHERE_CLASS[] = "smt_check_clear_sphere";

class useCOND_CLEAR_SPHERE : public ctrlCONDITION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    // The centre of the tested sphere for the user; false without its
    // entity's instance.
    bool GetCentre(const useUSER& user, m3dV& centre) const;

    float offsetForwActive = 0.0f;
    float offsetUpActive = 0.0f;
    float radiusActive = 0.0f;
};

// Registers "smt_check_clear_sphere" under "base" in "ctrl_conditions".
// False without the registry.
bool useRegisterClearSphereCondition();

// What the weapon states and the aim search read of a character's body
// property (its "fsm" property of the body kind): the point shots start from
// while the body holds its weapon, and the body's two shape parts, between
// which aim assistance aims at the character.
//
// The body property offers them by deriving from wsBODY_POINTS; a body that
// does not behaves as one without a valid point and without shape parts:
// shots start where the weapon puts them, and targets are aimed at by their
// aim heights (AI units) or their centre.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_stand_in.h"

class iaIACTOR;

// The body flag: the weapon-origin point is valid.
inline constexpr uint32_t wsBODY_WEAPON_ORIGIN_VALID = 0x8000;

class wsBODY_POINTS {
public:
    virtual ~wsBODY_POINTS() = default;
    // The body's flags word (wsBODY_WEAPON_ORIGIN_VALID among them).
    virtual uint32_t GetBodyFlags() const = 0;
    // The weapon-origin point in the world; meaningful while the flag is set.
    virtual m3dV GetWeaponOrigin() const = 0;
    // The world positions of the two shape parts; false when the body has
    // not both.
    virtual bool GetShapeParts(m3dV& first, m3dV& second) const = 0;
};

TVX_STAND_IN("wsFindBodyPoints", "the body property does not offer its weapon-origin point and shape parts yet: "
                                 "shots start where the weapon puts them, targets are aimed at by their aim heights");
// The first property of the actor's tree (depth first) that offers the
// points: the body property; null when none does.
wsBODY_POINTS* wsFindBodyPoints(iaIACTOR* actor);
// The weapon-origin point of the actor's body when its flag marks it valid;
// false (out unchanged) otherwise.
bool wsGetWeaponOrigin(iaIACTOR* actor, m3dV& out);

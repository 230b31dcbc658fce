// The close-range attacks of the registry "attacks": `atk_melee_base`, a
// strike that may start at an offset from the attacker's skeleton root, and
// `atk_melee`, which looks for the best target in a cone in front of it.
// Both keep atkDESC's Attack (the copy, the spread, the trail rule) and
// strike in their own Dispatch.
//
// `atk_melee_base` reads the atk_base keys, then "orgShootRoot" (a vector
// in the space of the attacker's node "ROOT"; only when present). Its
// strike works on a copy of the shot: with a shoot root and a shooter whose
// instance has a node "ROOT", the origin is that offset taken through the
// node's unscaled world matrix and the direction the node's forward (z)
// axis; the aim becomes a point-only hit at the origin; the copy goes to the
// dispatcher. A missing shooter, root node or key leaves origin and
// direction as the shot gave them.
//
// `atk_melee` reads those, then "coneDist" (2), "coneAngle" (50, degrees
// from the strike direction), "dirShift" (1: the cone's apex lies that far
// back along the direction) and "inclInstList" (names appended: the
// instances that block the line to a target, besides the static world).
// Its strike (on a copy, the shoot root applied):
//   - the candidates are the instances (at most 99) a sphere of radius
//     coneDist (for any angle below 90 degrees) swept from the apex over
//     coneDist meets, the attacker's own left out;
//   - in their order: one whose centre lies beyond coneAngle, or that has
//     no surface within coneDist of the apex, is passed over; the shield
//     "sfx_gravity_armor_shield" is taken at once and ends the search;
//     another without a health property is passed over; the rest score
//     distance / coneDist x 0.6 + angle / coneAngle x 0.4 (2,000,000 more
//     while their health is dying or dead) and the lowest score wins, the
//     earlier one on a tie;
//   - a sphere of radius 0.1 swept from the apex to the winner (or, without
//     one, over coneDist) that meets the static world or a listed instance
//     ends the strike with no hit when there is a winner; without one, what
//     it meets is the hit. The hit goes to the dispatcher as the aim.
//
// Main thread only, as the attacks are.
#pragma once

#include <cstdint>

#include "engine/attack/atk_desc.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class psSECTION;

class atkMELEE_BASE : public atkDESC {
public:
    // The atk_base keys, then "orgShootRoot".
    void ReadParams(const psSECTION& section) override;
    // The strike of the top on a copy of the shot.
    void Dispatch(atkSHOT_CONTEXT& context) override;
    // Origin and direction from the attacker's root node (see the top).
    void ApplyShootRoot(atkSHOT_CONTEXT& context) const;

    m3dV orgShootRoot{0.0f, 0.0f, 0.0f};
    bool hasShootRoot = false;
};

class atkMELEE : public atkMELEE_BASE {
public:
    // The base's keys, then "coneDist", "coneAngle", "dirShift" and
    // "inclInstList".
    void ReadParams(const psSECTION& section) override;
    // The cone search of the top.
    void Dispatch(atkSHOT_CONTEXT& context) override;

    // One candidate as the search weighs it.
    struct CANDIDATE {
        float angle = 0.0f;      // of its centre from the strike direction, degrees
        bool hasHit = false;     // it has a surface within coneDist of the apex
        float distance = 0.0f;   // of that surface from the apex
        bool isShield = false;
        bool hasHealth = false;
        bool healthDown = false;   // its health is dying or dead
    };
    // The index of the winning candidate in `candidates` (in the query's
    // order) by the rules of the top, or -1 when none counts.
    int32_t PickTarget(const CANDIDATE* candidates, int32_t count) const;

    float coneDist = 2.0f;
    float coneAngle = 50.0f;
    float dirShift = 1.0f;
    dsVECTOR<dsSTRING> includedInstanceNames;
};

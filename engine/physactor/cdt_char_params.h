// cdtCHAR_PARAMS: the collision parameters of a character.
//
// A character description's parameters hold one record (bfsmBODY_PARAMS,
// engine/body, read from its "cdtParams" section); every collision part of a
// body built from the description copies it (cdt_char.h), and each
// move request carries one. cdtReadCharParams reads the keys of a section;
// a missing key keeps the field's value, so the defaults are the
// initialisers below.
//
// Any thread; a record belongs to one at a time.
#pragma once

class psSECTION;

struct cdtCHAR_PARAMS {
    float radCdt = 0.5f;              // "radCdt": the collision radius
    float radCdtAnim = 0.5f;          // "radCdtAnim": the radius while animated
    float heightCdtAnim = 1.5f;       // "heightCdtAnim": the height while animated
    float radCdtSafe = 0.2f;          // "radCdtSafe": the safe radius
    bool checkFloorCrash = true;      // "checkFloorCrash"
    float charPhysWeight = 0.0f;      // "charPhysWeight": the character's physics weight
    bool notifyStandOnPhys = false;   // "notifyStandOnPhys": tell when standing on a physics body
    float wpnPointDistMin = 0.0f;     // "wpnPointDistMin": the weapon point's least distance
    bool neverSkipBodies = false;     // "neverSkipBodies"
    float distSkipFloor = 0.0f;       // "distSkipFloor": the floor skip distance
    bool isPushAnyObjects = false;    // "isPushAnyObjects"

    bool operator==(const cdtCHAR_PARAMS& other) const = default;
};

// Reads the eleven keys of `section` into `params` (floats with the float
// getter, the bytes with the bool getter); a missing key keeps its field,
// and a null section changes nothing.
void cdtReadCharParams(cdtCHAR_PARAMS& params, const psSECTION& section);

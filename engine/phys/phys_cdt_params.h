// physCDT_PARAMS: the collision parameters of a character's body.
//
// A body description's parameters hold one record (bfsmBODY_PARAMS,
// engine/body); every collision part of a body built from the description
// copies it (phys_char_cdt.h). Read reads the keys of the body section; a
// missing key keeps the field's value.
//
// Any thread; a record belongs to one at a time.
#pragma once

class psSECTION;

struct physCDT_PARAMS {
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

    // Reads the eleven keys of `section`; a missing key keeps its field.
    void Read(const psSECTION& section);

    bool operator==(const physCDT_PARAMS& other) const = default;
};

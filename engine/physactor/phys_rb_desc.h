// physRB_HKX_DESC: the rigid-body physics description of an entity class
// whose physics is a set of rigid bodies from a physics asset: how the
// bodies are made and behave (physRB_PARAMS, handed to the body set), the
// corpse or hanging body left behind and the actor the bodies attach to.
// Built with its defaults with the class description, filled once from the
// class's parameter section and shared read-only by every entity of the
// class.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/phys/phys_rb_params.h"

class psSECTION;

struct physRB_HKX_DESC {
    float impactSoundSpeed = 3.0f;
    float hitMinVelocity = 0.0f;
    // 0 default, 1 super-light, 2 light, 3 average, 4 heavy.
    int32_t hitMinObjType = 0;
    float radialImpulse = -1.0f;
    dsSTRING corpseName;    // the companion's template (or class)
    dsSTRING corpseClass;   // the companion's class
    dsSTRING createPoint;   // the object the companion is made at
    dsSTRING posInCorpse;   // the companion's object placed there
    dsSTRING attachToActor;
    dsVECTOR<dsSTRING> bodyToAttach;
    dsVECTOR<dsSTRING> attachTo;   // per attached body, the actor's node
    // Per ball constraint to the companion: this instance's body object,
    // the companion's, the anchor object and the companion's pivot object.
    dsVECTOR<dsSTRING> rbObjThis;
    dsVECTOR<dsSTRING> rbObjCorpse;
    dsVECTOR<dsSTRING> posBallConstr;
    dsVECTOR<dsSTRING> corpsePoint;
    dsVECTOR<dsSTRING> watchOBBs;   // object paths whose boxes the set watches
    physRB_PARAMS params;

    // Fills the description from a class section. Sub-sections "common",
    // "name", "animation", "ai", "hiding", "term", "rigid", "events",
    // "destr", "motion", "wind", "subsystem" and "attach" are read in this
    // order (a missing one keeps its keys' values); a missing key keeps
    // the value it has, a flag key sets or clears its bit. Arrays are
    // appended to the lists.
    void Read(const psSECTION& section);
};

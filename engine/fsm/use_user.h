// The user record: the character a use processor works for, as the
// controllers it runs see it (the context value "user").
//
// The processor fills the owner, its state-machine property, the flags and
// the context; the owner's own code (its input and movement) fills the input
// table, the direction vector and the centre point. The controller
// conditions read them: "place_checker" the owner's position or the centre
// point, the direction conditions the direction vector.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class ctrlCONTEXT;
class entENTITY;
class iaIACTOR;
class inpACTION_LIST;
class propFSM;

struct useUSER_ENTRY {
    int32_t word = 0;
    dsWEAK_REF<iaIACTOR> ref;
};

struct useUSER {
    entENTITY* owner = nullptr;
    // The owner's state-machine property; null until level start.
    propFSM* fsm = nullptr;
    // The effective flags of the processor's context.
    STRID_FLAGS* flags = nullptr;
    // The user's input actions; null until the owner's code sets them.
    inpACTION_LIST* inputTable = nullptr;
    // The player handle (none yet: a player's index when it is one).
    int32_t player = -1;
    m3dV direction = {0.0f, 0.0f, 0.0f};
    m3dV forward = {0.0f, 0.0f, 1.0f};
    m3dV forward2 = {0.0f, 0.0f, 1.0f};
    // A world position the owner's code keeps (the body's centre).
    m3dV centre = {0.0f, 0.0f, 0.0f};
    ctrlCONTEXT* context = nullptr;
    dsVECTOR<useUSER_ENTRY> entries;
};

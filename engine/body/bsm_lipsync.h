// The body's side of lip sync: the phoneme player of a body is set up with
// the face bones of the character's appearance; a player the mover's face
// controller may hold (bfsmMOVER::face, weakly).
//
// Main thread.
#pragma once

#include "engine/anim/anm_lipsync.h"
#include "engine/ds/ds_ref.h"

class bfsmBODY;

class bfsmFACE_PLAYER : public animLIPSYNC_PLAYER, public dsWEAK_TARGET {};

// Initialises the player for the body's instance with its appearance's
// face bones (none without an instance).
void bfsmInitLipSync(animLIPSYNC_PLAYER& player, const bfsmBODY& body);

// The body's side of lip sync: the phoneme player of a body is set up with
// the face bones of the character's appearance.
//
// Main thread.
#pragma once

class animLIPSYNC_PLAYER;
class bfsmBODY;

// Initialises the player for the body's instance with its appearance's
// face bones (none without an instance).
void bfsmInitLipSync(animLIPSYNC_PLAYER& player, const bfsmBODY& body);

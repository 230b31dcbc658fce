// The game AI's registration: the AI brain classes and allies ("CreateAlly").
//
// The brain classes are a stand-in (they register nothing yet); the
// registration starts the game's AI manager (dro_kv_ai.h) and gives the
// AI's body controller the reader of the body's collision radius.
//
// Main thread only.
#pragma once

class propFSM;

// False on failure.
bool droRegisterAiBrains();

// The collision radius ("radCdt") of a body state machine's body; false
// for another machine or one without a body yet.
bool droReadBodyRadius(const propFSM& body, float& radius);

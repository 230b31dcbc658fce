// The game AI's registration: the AI brain classes and allies ("CreateAlly").
//
// The brain classes are a stand-in (they register nothing yet); the
// registration starts the game's AI manager (dro_kv_ai.h).
//
// Main thread only.
#pragma once

// False on failure.
bool droRegisterAiBrains();

// The game AI's registration: the AI brain classes and allies ("CreateAlly").
//
// It registers the game's unit class "kv_brain" on "ai_brain" (units
// droAI_UNIT, descriptions droAI_DESC, a class-mask bit of its own); the
// other brain classes and "CreateAlly" are a stand-in yet. The registration
// starts the game's AI manager (dro_kv_ai.h) and gives the
// AI's body controller the reader of the body's collision radius; the
// game's behaviour classes join the engine's factory table
// (droRegisterGameBehaviours, dro_bhv_zero_shoot.h).
//
// Main thread only.
#pragma once

class propFSM;

inline constexpr const char* droKV_BRAIN_CLASS = "kv_brain";

// "kv_brain" and the game's AI manager; false on failure. Without the
// "ai_brain" class (a registry without the AI) no brain class registers.
bool droRegisterAiBrains();
// "kv_brain" on "ai_brain" alone; false without "ai_brain".
bool droRegisterKvBrain();

// The collision radius ("radCdt") of a body state machine's body; false
// for another machine or one without a body yet.
bool droReadBodyRadius(const propFSM& body, float& radius);

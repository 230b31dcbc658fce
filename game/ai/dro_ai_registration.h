// The game AI's registration: the AI brain classes and the co-op ally.
//
// In this order: the game's AI manager class "KV_AI" on "A8"; the game unit
// class "kv_brain" on "ai_brain" (units droAI_UNIT, descriptions droAI_DESC,
// a class-mask bit of its own); the turret's brain "kv_tur_base_c" on
// "ai_brain" (dro_tur_brain.h, a bit of its own); "kv_hound" on "ai_brain"
// and "kv_brute_base", "kv_butcher", "slave_driver" on "kv_brain"
// (dro_ai_brains.h, kv_brain's mask). The game's behaviour classes join the
// engine's factory table (droRegisterGameBehaviours, dro_bhv_zero_shoot.h),
// the one KV_AI is made and installed (droStartGameAi, dro_kv_ai.h) and
// "CreateAlly (name : string)" is bound on the script's global class. The
// AI's body controller gets the reader of the body's collision radius.
//
// Main thread only.
#pragma once

class propFSM;

inline constexpr const char* droKV_BRAIN_CLASS = "kv_brain";

// Everything above; false on failure. Without the "ai_brain" class (a
// registry without the AI) no brain class registers.
bool droRegisterAiBrains();
// "kv_brain" on "ai_brain" alone; false without "ai_brain".
bool droRegisterKvBrain();
// The six brain classes in order; false without "ai_brain" or when one does
// not register.
bool droRegisterBrainClasses();

// The collision radius ("radCdt") of a body state machine's body; false
// for another machine or one without a body yet.
bool droReadBodyRadius(const propFSM& body, float& radius);

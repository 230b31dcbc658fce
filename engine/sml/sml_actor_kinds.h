// The rule-language kinds actor programs use: the conditions "State",
// "ActionFrame", "AnimEvent" and "Material" and the actions "PlaySound",
// "PlaySoundVolume", "MuteSound", "SetSndParams" and "StartAnim".
//
// "State" is complete: its one argument is a state name, resolved to the
// name's number in the class description's state-name table when the
// program compiles; at run time it is true when the actor's state bit of
// that number is set (numbers of 64 and beyond test false). The actor
// library, which sits above this one, hands the two operations it needs.
// Until the animation, material and sound systems exist the other
// conditions answer false and the other actions do nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

class dscDESC;

// What "State" needs of the actor library.
struct smlACTOR_ACCESS {
    // The number of the state name in the description's table, adding the
    // name when missing; -1 when `desc` is no actor description.
    int32_t (*addStateName)(dscDESC* desc, const char* name) = nullptr;
    // Whether the actor (the program's context) has the state bit set.
    bool (*testStateBit)(void* actor, int32_t bit) = nullptr;
};

// Registers the kinds in the process-wide registry (sml_registry.h); a
// kind already registered is kept. False when `access` lacks an operation
// or a registration fails.
bool smlRegisterActorKinds(const smlACTOR_ACCESS& access);

// The rule-language kinds actor programs use: the conditions "State",
// "ActionFrame", "AnimEvent" and "Material" and the actions "PlaySound",
// "PlaySoundVolume", "MuteSound", "SetSndParams", "StartAnim" and
// "DbgPrint".
//
// Each kind compiles a call's argument texts into a few words kept with
// the program (a refusal leaves code 3 in the result and appends nothing
// the run could misread) and runs against the program's context, the
// actor. Words per kind, in order:
//   State            position of the state name in the class's table
//   ActionFrame      event number (27 "first", 30 "last", else the decimal
//                    value); manager id cache (0); sequence index cache
//                    (-1); the sequence name's bytes with terminator,
//                    padded to whole words
//   AnimEvent        one name index per argument
//   Material         mask cache (0); mask state (0 unbuilt, 1 built, 2 a
//                    name the material database does not know); one name
//                    index per argument
//   PlaySound(Volume) sound handle (0: the class has no such sound);
//                    locator name index; the gain's bits
//   MuteSound        sound handle; 1 when the second argument is "now"
//   SetSndParams     the two level indexes (0 low, 1 medium, 2 high)
//   StartAnim        manager id cache; sequence index cache; the name
//   DbgPrint         show form ("show_msg", text): -1, text index; else
//                    text index, throttle flag (0 for a second argument
//                    "loop", else 1)
// A name index is a position in the kinds' one list of interned names
// (program words stay 32 bits wide); texts of "DbgPrint" live in a list of
// their own. Caches are written back into the program's words.
//
// This library sits below the actors, the animation side and physics, so
// what a kind needs of the actor reaches it through operations those
// libraries hand over: the actor library smlACTOR_ACCESS at registration,
// the animation properties smlANIM_ACCESS, the physics side
// smlMATERIAL_ACCESS. A missing operation reads as "the actor has none of
// it": the condition does not hold, the action does nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

class dscDESC;

// The null sound handle: the class has no sound of that name.
constexpr int32_t smlNO_SOUND = 0;

// What the kinds need of the actor library.
struct smlACTOR_ACCESS {
    // The number of the state name in the description's table, adding the
    // name when missing; -1 when `desc` is no actor description.
    int32_t (*addStateName)(dscDESC* desc, const char* name) = nullptr;
    // Whether the actor (the program's context) has the state bit set.
    bool (*testStateBit)(void* actor, int32_t bit) = nullptr;
    // The handle of the class's sound of that name; smlNO_SOUND when none.
    int32_t (*findSound)(dscDESC* desc, dsSTRID name) = nullptr;
    // Plays the sound on the actor at the locator (the null id: the
    // actor's own place) with a linear gain.
    void (*playSound)(void* actor, int32_t sound, float gain, dsSTRID locator) = nullptr;
    // Mutes the actor's sound, at once with `now`.
    void (*muteSound)(void* actor, int32_t sound, bool now) = nullptr;
    // The level of a level name: 0 "low", 1 "medium", 2 "high", -1 none.
    int32_t (*levelOfText)(const char* text) = nullptr;
    // Stores the actor's two sound levels.
    void (*setSoundLevels)(void* actor, int32_t first, int32_t second) = nullptr;
    // Shows the text as the actor's "ShowMsg" does.
    void (*showMsg)(void* actor, const char* text) = nullptr;
};

// What the kinds need of the actor's animation manager. A sequence index
// is the manager's animation index; -2 a banked sequence, -1 none.
struct smlANIM_ACCESS {
    // The actor's manager when it has one holding animations; else null.
    void* (*getManager)(void* actor) = nullptr;
    // The manager's id: never 0, different for every manager made.
    uint32_t (*managerId)(const void* manager) = nullptr;
    // The index of the sequence of that name, as above.
    int32_t (*findSequence)(const void* manager, const char* name) = nullptr;
    // Whether the manager's sequence `index` has that name.
    bool (*sequenceHasName)(const void* manager, int32_t index, const char* name) = nullptr;
    // Whether the last update recorded `event` for sequence `index`.
    bool (*isEventRaised)(const void* manager, int32_t index, int32_t event) = nullptr;
    // Whether the name is among the animation events of the last update.
    bool (*hasEvent)(const void* manager, dsSTRID name) = nullptr;
    // Plays sequence `index` from its start on every layer.
    void (*play)(void* manager, int32_t index) = nullptr;
};

// What "Material" needs of physics and the material database.
struct smlMATERIAL_ACCESS {
    // The material indexes the actor touches now (the record rebuilt first
    // when marked dirty) into `out`; false when the actor has no contact
    // record.
    bool (*contactMaterials)(void* actor, dsVECTOR<int32_t>& out) = nullptr;
    // The database's index of the material of that name; -1 when unknown.
    int32_t (*findMaterial)(dsSTRID name) = nullptr;
};

// Registers the ten kinds in the process-wide registry (sml_registry.h),
// "PlaySound" and "PlaySoundVolume" as two objects of one kind. A name
// already registered keeps its first object; `codes` (when given) receives
// each name's registration code in the order above (0 registered, 5 there
// already). False when `access` lacks the state operations or a
// registration fails for another reason.
bool smlRegisterActorKinds(const smlACTOR_ACCESS& access, dsVECTOR<int32_t>* codes = nullptr);

// Hand over the animation and material operations; the kinds use the
// latest from their next run on.
void smlSetAnimAccess(const smlANIM_ACCESS& access);
void smlSetMaterialAccess(const smlMATERIAL_ACCESS& access);

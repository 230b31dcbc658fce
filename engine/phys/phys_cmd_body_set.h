// Operations on a body set and their creators.
//
// Each creator builds an operation and submits it to the set
// (physCMD::SubmitToSet, which holds the set weakly): applied at once while
// physics objects may be touched directly, else at the next post-step
// pass; an operation whose set was deleted meanwhile (with its instance,
// or released) does nothing.
// A null set submits nothing. An operation that names a part finds its body
// by the instance's node of that name (physBODY_SET::FindBodyByName) and
// does nothing when no body answers to it. What the operations do to the
// bodies goes through the bodies' own operations (phys_cmd_body.h).
//
// The "axis rule" on a body b with unit axis a and value v: its angular
// velocity w becomes w - a (a . w) + a v (the part along a becomes v, the
// rest stays); nothing for an axis that cannot be normalised.
//
// Any thread for the creators; applied on the main thread.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class physBODY;
class physBODY_SET;

// The part's freeze step (physBODY::SetFrozenLater) with the flag.
void physCmdPartFreeze(physBODY_SET* set, bool frozen, const char* path);
// The part's constraints off.
void physCmdPartConstraintsOff(physBODY_SET* set, const char* path);
// The set's named-constraint switch: on a breakable set
// (physDESTRUCTIBLE::EnableConstraintByName) the first constraint of that
// exact name not yet in the state asked for goes into, respectively out
// of, the world. Any other set, or a name no constraint has: nothing.
void physCmdConstraintOn(physBODY_SET* set, const char* name);
void physCmdConstraintOff(physBODY_SET* set, const char* name);
// The part's body flag 0x8000 (no wind) cleared, or set.
void physCmdPartMarkClear(physBODY_SET* set, const char* path);
void physCmdPartMarkSet(physBODY_SET* set, const char* path);
// The set's runtime flag 0x8000 (hide when watched) becomes whenWatched,
// the part enters the switch-out list and its release timer runs from
// seconds.
void physCmdPartHideTimer(physBODY_SET* set, const char* path, float seconds, bool whenWatched);
// The part leaves the set (physBODY::Release).
void physCmdPartRelease(physBODY_SET* set, const char* path);
// The body of the instance's node of that name (physBODY_SET::FindBodyByPart
// from the node): a breakable body that can still break gets a break
// request at the centre of its world bounds with no impulse; any other body
// leaves the set (physBODY::Release).
void physCmdPartRemove(physBODY_SET* set, const char* path);
// The part's link gets the follow value (physBODY_LINK::followTarget) and
// link flag 0x40.
void physCmdPartFollow(physBODY_SET* set, const char* path, int32_t value);
// The set's MakeDynamicFrom for the body (held weakly: nothing once dead).
void physCmdDynamicFrom(physBODY_SET* set, physBODY* body);
// The part becomes physics-driven (its motion restored), respectively
// animation-driven; a frozen part (body flag 0x08) is left alone.
void physCmdPartToPhys(physBODY_SET* set, const char* path);
void physCmdPartToAnim(physBODY_SET* set, const char* path);

// Only a set of exactly one body whose first node exists moves: every body
// is moved by the change that takes that node's world matrix to m (nothing
// when the node's matrix cannot be inverted), its velocities zeroed, it is
// deactivated and gets body flag 0x10; the set gets runtime flag 0x2000.
void physCmdSetMove(physBODY_SET* set, const m3dMATR& m);
// The set's MakeAnimated, respectively MakePhysical.
void physCmdSetAnimated(physBODY_SET* set);
void physCmdSetPhysical(physBODY_SET* set);
// The set's OpenActorWindow for the body (held weakly: nothing once dead).
void physCmdOpenWindow(physBODY_SET* set, physBODY* body);
// The set's throw timer restarts: its actor window opens for its first body
// and the set gets its thrown mark (the owner's next contact reports a
// throw). Nothing for a set without bodies.
void physCompoundThrowTimer(physBODY_SET* set);

// The first body's linear velocity.
void physCmdFirstLinVel(physBODY_SET* set, const m3dV& velocity);
// The axis rule on the first body.
void physCmdFirstAngAxis(physBODY_SET* set, const m3dV& axis, float value);
// The axis rule on the first body about its own x, y or z axis (the row of
// its transform) for a text starting with "x", "y" or "z"; any other text
// does nothing.
void physCmdFirstAngLocal(physBODY_SET* set, const char* axis, float value);
// Every body's linear velocity, then quality kind 2.
void physCmdAllLinVel(physBODY_SET* set, const m3dV& velocity);
// Every body's freeze step with the flag.
void physCmdAllFreeze(physBODY_SET* set, bool frozen);

// The part's angular velocity: the third row of the world matrix of the
// node axisPath names, normalised ((0, 1, 0) when it names none), times
// value.
void physCmdPartAngTowards(physBODY_SET* set, const char* path, const char* axisPath, float value);
// The part's linear velocity: the third row of the world matrix of the node
// dirPath names, normalised ((0, 1, 0) when it names none), times speed;
// its spin a random direction (three draws in [-0.5, 0.5) of the global
// generator, normalised) times spin.
void physCmdPartVelTowards(physBODY_SET* set, const char* path, const char* dirPath, float speed, float spin);
// The part's linear velocity: a random direction within spread degrees of
// the base axis ((0, 1, 0) for mode 0, else row mode - 1 of the instance's
// matrix for modes 1-3) times speed; its spin as physCmdPartVelTowards.
void physCmdPartVelRandom(physBODY_SET* set, const char* path, int32_t axisMode, float speed, float spin, float spread);

// The physics code's entry points into an entity: the events of its
// breakable and flexible bodies.
//
// Each finds the entity's physics property (propFindPhys over the entity's
// property container: every plain property's subtree in list order, then
// every named property's, then the container itself when it is of class
// "phys") and raises the matching script event on it: a propPHYS through
// its FireBreakHappened, FireFlexibleBreak or FireAreaCleared
// (phys_prop.h), a container of that class directly.
// An entity without a physics property raises nothing.
//
// The entry points keep no state; they run on the caller's thread (the
// main thread, like the entities).
#pragma once

class entENTITY;
class physBREAK_LISTENER;
class propBASE;

// The entity's physics property; null for a null entity or one without.
propBASE* physFindProperty(entENTITY* entity);

// Raises "BREAK_HAPPENED(nmb : int)" with nmb (and sets the entity's state
// bit "BREAK_HAPPENED"); then, with or without a physics property, hands
// the listener to the physics system's break notification (when a physics
// system exists).
void physRaiseBreakHappened(entENTITY* entity, int nmb, physBREAK_LISTENER* listener);
// Raises "OnFlexibleBreak". The physics code calls it when its own counter,
// lowered by the amount of each of its calls, reaches 0 or less.
void physRaiseFlexibleBreak(entENTITY* entity);
// Raises "OnAreaCleared(nmb : int)" with nmb.
void physRaiseAreaCleared(entENTITY* entity, int nmb);

// "phys": the physics property of an entity, the property through which the
// physics code reaches the entity's scripts.
//
// Its description binds the property's script events by signature text on
// the script class and keeps their member indices:
//   "BREAK_HAPPENED(nmb : int)"      a breakable body of the entity broke;
//   "OnFlexibleBreak"                a flexible body gave way;
//   "OnAreaCleared(nmb : int)"       an area of the body was cleared.
// Raising one hands the index and the parameters to the property's script
// object; "BREAK_HAPPENED" also sets the owner's state bit of that name.
//
// The least the physics entry points need (phys/phys_events.h): the class
// with its mask (propKIND_PHYS, so that propFindPhys finds it), its events
// and the state bit. The physics game systems build the bodies, the
// collision events and the saved state in place.
//
// Main thread only.
#pragma once

#include "engine/actor/prop_base.h"

// The events of the physics property, by slot of the description.
enum physEVENT : int { physEVENT_BREAK_HAPPENED, physEVENT_FLEXIBLE_BREAK, physEVENT_AREA_CLEARED, physEVENT_COUNT };

// The signature text of an event.
const char* physEventSignature(physEVENT event);

class propPHYS_DESC : public propDESC {
public:
    propPHYS_DESC();

    // The mask of "phys" (propKIND_PHYS).
    const dsCLASS_MASK& GetClassMask() const override;
    // The entity class mask.
    const dsCLASS_MASK& GetOwnerMask() const override;
    // The propDESC build, then the events bound on the class built (an
    // event the class already has keeps its member).
    bool BuildClass(bool argument, bool force) override;

    // The member index of an event; -1 before the class was built.
    int GetEventIndex(physEVENT event) const { return m_events[event]; }

private:
    int m_events[physEVENT_COUNT];
};

class propPHYS : public propENT {};

// Raises the event on the script object of a property of class "phys" (a
// propPHYS, or a container of that class) with the value as its one
// parameter, or with none for a null value. The member index is the
// property's physics description's, or, without one bound, the script
// class's member of the event's name. Nothing without a script object or a
// member. For physEVENT_BREAK_HAPPENED the owner's state bit
// "BREAK_HAPPENED" is set afterwards (only bits 0 to 63 exist).
void physRaisePropertyEvent(propBASE* property, physEVENT event, const int* value);

// Registers "phys" under "prop_ent" in the property registry. True;
// nothing when the registry does not exist.
bool propRegisterPhys();

// The named sensors of a user: what the user's conditions have found, by
// name (the victim a finishing-move selector picked, for one), for the use
// actions that act on it.
//
// A user's slots live in its processor's controller context (the context
// value "fatalitySensors", made on first use); each holds a weak reference,
// so an entity gone reads as none and clears its slot.
//
// Main thread only.
#pragma once

#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"

class ctrlCONTEXT;
struct ctrlCONTEXT_KEY;
class entENTITY;

struct useSENSOR_SLOT {
    dsSTRID name;
    dsWEAK_REF<entENTITY> entity;
};

struct useSENSORS {
    std::vector<useSENSOR_SLOT> slots;

    // The slot of the name; null when absent.
    useSENSOR_SLOT* Find(dsSTRID name);
    // Writes the entity into the slot, made at the end when absent.
    void Write(dsSTRID name, entENTITY* entity);
};

// The context key "fatalitySensors" (registered at start-up).
const ctrlCONTEXT_KEY& useSensorKey();
// The user's slots in the context, made on first use; null for a context
// made before the key.
useSENSORS* useUserSensors(ctrlCONTEXT& context);
// The entity of the slot, checked: an entity removed clears the slot and
// answers null; null for no slot.
entENTITY* useSensorEntity(useSENSORS& sensors, dsSTRID name);

// The level's objects: the templates its object records name and the
// entities the loader creates for them.
//
// The object records are the scene's instance records (objSCENE::
// instanceRecords): name, template name, placement, parameter section. A
// record's class is its section's "class" (empty: its template's). The
// records are read from the last to the first. A record whose class is
// host-only (class flag iaDESC_SYNC_NO_CREATE_ON_CLIENT) is deferred until
// gsLevelCreateHostObjects, which creates the deferred records only when
// the event variable "IsHost" is true (or was never set: a game without a
// network is its own host). A record with a template but no class at all
// (its template names none either) is placed as a plain instance: static
// scenery with no actor.
//
// A record whose class has a handler in the class handler registry
// (gs_class_handler_registry.h) is neither an entity nor farmed: its
// instance is placed with the record's parameters and handed to the
// handler, and removed from the scene again when the handler does not keep
// it. A class name the registry cannot hold (empty, too long) finds no
// handler and the record loads as before.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/obj/obj_scene_instances.h"

class entENTITY;
class objSCENE;
class objTEMPLATE;

// A deferred object record: a copy of the record and its index.
struct gsLEVEL_DEFERRED_RECORD {
    objINSTANCE_RECORD record;
    int32_t index = -1;
};
using gsLEVEL_DEFERRED_RECORDS = dsVECTOR<gsLEVEL_DEFERRED_RECORD>;

// The template name a record or a caller gives without a trailing ".tpl".
dsSTRING gsLevelTemplateName(const char* name);

// What the class handlers kept of one level's records: per class, in the
// order the classes were first met.
struct gsLEVEL_HANDLED_CLASS {
    dsSTRING className;
    int32_t count = 0;
};
using gsLEVEL_HANDLED_CLASSES = dsVECTOR<gsLEVEL_HANDLED_CLASS>;
// "level: class handlers took N objects (flare 2, navaid 1)" with N the
// sum; "level: class handlers took 0 objects" for none.
dsSTRING gsLevelHandledLine(const gsLEVEL_HANDLED_CLASSES& handled);

// Creates what the scene's object records ask for (deferring the host-only
// ones into `deferred`, emptied first), pumping the loading screen once per
// record that reaches creation; counts in `handled` (emptied first, when
// given) what the class handlers kept. True.
bool gsLevelCreateObjects(objSCENE& scene, gsLEVEL_DEFERRED_RECORDS& deferred,
                          gsLEVEL_HANDLED_CLASSES* handled = nullptr);
// With "IsHost" true: creates the deferred records' entities and sends
// message 1015 to those that are live. True, also when nothing is created.
bool gsLevelCreateHostObjects(objSCENE& scene, const gsLEVEL_DEFERRED_RECORDS& deferred);
// The entity of one record on a new instance of the template (an empty
// object name becomes "dynamic"); the instance takes the record's index and
// flags. Null when the class makes none.
entENTITY* gsLevelCreateEntity(objSCENE& scene, objTEMPLATE* tpl, int32_t index, const objINSTANCE_RECORD& record);
// Orders the scene's lights into large ones and a grid of small ones.
void gsLevelPrepareLights(objSCENE& scene);

// Entity creation: every entity comes to exist through these routines.
//
// A creation turns a class name, a 3D template name and the instance
// parameters into an instance in the scene and an entity bound to it,
// started by the actor manager. The class description is shared, or, when
// the instance brings parameters of its own, copied for the instance
// ("unsharing", entUnshareDesc).
//
// The creation steps (entCreateFromParams; R the creation record, P its
// instance parameters):
//   1. template "-": nothing is created;
//   2. the template is looked up in the template library; none: null;
//   3. an empty class name becomes the template's class (none: null);
//   4. the class is looked up in the actor registry; none: null;
//   5. the template's parameters are merged under P's own (P's keys win),
//      once per parameter record;
//   6. the description: entUnshareDesc, else the class's own;
//   7. the instance is created in the scene and named after the template;
//   8. entAttachToInstance builds and starts the entity;
//   9. the instance applies P's body part.
// Every failed step leaves nothing behind: no entity and no instance.
//
// Multiplayer: a class whose first syncable property description says
// "MPIsManaged" is network-managed. On a machine in a synchronised world
// (APP_SYNC_WORLD) that is not applying the host's state
// (APP_APPLYING_HOST_STATE) such a class is not created: the request goes
// to the world synchronisation (mp/mp_world_sync.h) instead.
//
// Script functions bound on the global script object by entInitEntities:
//   CreateEntity (nameClass, nameTrk, nameEntity = "", nameTpl = "",
//                 syncCreate = false) : object
//   TermByUID(uid), IsInstName(name) : bool, FindInstName(name) : object,
//   HasSubstring(str, sub) : bool, PathName(str) : string,
//   TermArea(actor, object) : bool
//
// Main thread only. The two creation globals (the network id and the
// synchronised-creation flag) hold values only during a creation and are
// restored around nested creations.
#pragma once

#include <cstdint>

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_string.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"

class BRAND_ENTRY;
class fioFILE;
class entENTITY;
class entity;
class objSCENE;
struct lvlTEMPLATE;

// The instance parameters of a creation: the object library's record
// (matrix, name, parameters, animation) and what entities add. Save and
// Load keep it in a chunk list: the object library's list, then 240 (empty,
// when there is a creation marker), 241 (the level index, 16 bits) and the
// end mark. The marker itself, a run-time address, is not kept: Load
// passes over 240 and leaves the marker as it is.
struct entINST_PARAMS : objINST_PARAMS {
    // The object library's list is written with its parameter section.
    // False when the file flagged a write error.
    virtual bool Save(fioFILE* file) const;
    // False, with the file's read error set, for a cut or malformed list.
    virtual bool Load(fioFILE* file);

    bool merged = false;           // the template's parameters are merged in
    intptr_t creationMarker = 0;   // copied into the entity when it is bound
    int16_t levelIndex = -1;       // the level loader's index; -1 at run time
};

// The creation record, built on the stack by each creator.
struct entCREATE_PARAMS {
    // The class name and parameters as given, handle and network id -1.
    // The template is the given text when non-empty, else the class's
    // "nameTpl" (entDefaultTemplate).
    entCREATE_PARAMS(const char* className, const char* templateName, entINST_PARAMS* params, intptr_t initData);

    dsSTRING templateName;   // "-": nothing is to be created
    dsSTRING className;      // empty: the template's class
    entINST_PARAMS* params = nullptr;
    intptr_t initData = 0;   // the data of the entity's iaMSG_INIT
    int32_t handle = -1;     // -1: the entity takes the next free handle
    int32_t netId = -1;      // -1: its synchronised properties allocate one
};

// The general entry point: a creation record, then the creation steps.
entENTITY* entCreateEntity(objSCENE* scene, const char* className, const char* templateName, entINST_PARAMS* params,
                           intptr_t initData);
// The creation steps for a prepared record; a given template skips the
// lookup (steps 1 and 2).
entENTITY* entCreateFromParams(objSCENE* scene, entCREATE_PARAMS& record, lvlTEMPLATE* tpl);
// The managed creation on the global scene: in a synchronised world a
// network-managed class is sent as "evtEntCreate" (the record as "data")
// and gives null; else the creation steps, then the script handler
// "onManagedCreate" with `list` plus "clientId".
entENTITY* entCreateManaged(const char* className, entINST_PARAMS* params, intptr_t initData,
                            dsVECTOR_PARAM_LIST& list);
// Builds the entity of the record's class bound to the instance (null:
// none) and starts it. Null when the class builds nothing (the instance is
// removed) or the start fails.
entENTITY* entAttachToInstance(objINSTANCE* instance, entity* desc, const entCREATE_PARAMS& record);
// A service entity of the registered entity class `className` (its tree
// parsed first): on an instance of the current scene's empty template, named
// after the class and hidden, and disabled too when `disabled`; without a
// scene, an entity without an instance. Null when the class is no entity
// class or the entity does not start (entAttachToInstance).
entENTITY* entCreateServiceEntity(const char* className, bool disabled);
// A private description for an instance section; null when the class's
// description is to be shared.
entity* entUnshareDesc(const psSECTION& section, BRAND_ENTRY* classEntry, const lvlTEMPLATE* tpl, const char* context);
// The start step; false when the manager refused the start or the entity's
// termination was queued meanwhile.
bool entStartEntity(entENTITY* entity, const entCREATE_PARAMS& record);
// The class's "nameTpl"; empty for an empty or unknown class.
dsSTRING entDefaultTemplate(const char* className);
// The network id of the creation under way; -1 outside creations.
int32_t entGetCreationNetId();
// The synchronised-creation flag: set by CreateEntity's syncCreate for the
// time of its creation. The first syncable property constructed while it is
// set takes it (entTakeSyncCreate answers it and clears it).
bool entTakeSyncCreate();
void entSetSyncCreate(bool on);
// The template name that description readers may ask for while entUnshareDesc
// makes a private description; empty otherwise.
const dsSTRING& entGetUnshareTemplateName();
// Whether the class's first syncable property description says
// "MPIsManaged".
bool entIsNetworkManaged(BRAND_ENTRY* classEntry);

// Calls the script handler "onManagedCreate" of the entity's class, when it
// has one, with the list plus "clientId" (the local client's index).
void entCallManagedCreate(entENTITY* entity, dsVECTOR_PARAM_LIST& list);

// The script function CreateEntity: in a synchronised world a
// network-managed class is sent as "evtCreateEntity" and gives null; else
// the instance is named nameEntity (at most 127 characters) or
// "_created_entity_N" (N counts from 1 for the whole program), placed at
// the track nameTrk when it resolves, and created with the template nameTpl
// (the class's own when empty).
entENTITY* entScriptCreateEntity(const dsSTRING& nameClass, const dsSTRING& nameTrk, const dsSTRING& nameEntity,
                                 const dsSTRING& nameTpl, bool syncCreate);
// The instance parameters of a scripted creation: named nameEntity (cut
// to 127 characters) or "_created_entity_N" with N from ++counter, placed
// at the track nameTrk when it resolves.
entINST_PARAMS entScriptInstanceParams(const dsSTRING& nameEntity, const dsSTRING& nameTrk, int32_t& counter);

// The script function texts.
// "PathName": the text up to and including its last '|'; the text itself
// when it has none or ends with it.
dsSTRING entPathName(const char* text);
// "HasSubstring": case-sensitive; an empty sub is always found.
bool entHasSubstring(const char* text, const char* sub);
// "TermArea": terminates at once the entities whose unprotected bodies lie
// in the area of the actor's instance (or its node `object`); their other
// bodies are removed. True always.
bool entTermArea(const char* actorName, const char* objectName);

// Registers the entity classes and binds the seven script functions; false
// without the actor registry or when a binding fails.
bool entRegisterCreation();

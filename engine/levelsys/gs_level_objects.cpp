/*
 * Turns the scene's instance records into live objects. gsLevelCreateObjects walks the records and
 * passes each to CreateRecord, which finds its template and class and then gives it to a class
 * handler, places it as scenery, defers it, leaves it to the farm or creates an entity.
 * gsLevelCreateHostObjects works through the list that the first pass deferred, so it has to run
 * after it. Both get their templates from gsLEVEL::GetTemplate, which reads missing ones from disk
 * and remembers the names that failed.
 */
#include "engine/levelsys/gs_level_objects.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_farm.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ds/ds_event.h"
#include "engine/fio/fio_dir_cache.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fnm_name.h"
#include "engine/level/gs_class_handler_registry.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_level_object_prep.h"
#include "engine/level/gs_level_template_load.h"
#include "engine/level/lvl_template_library.h"
#include "engine/levelsys/gs_level_system.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/os/os_file.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_stand_in.h"

#include <cerrno>
#include <strings.h>

#include <cstdint>
#include <cstring>

namespace {
// Longest object name an entity takes.
constexpr int kObjectNameMax = 127;
// The extension of template files.
constexpr const char* kTemplateExtension = ".tpl";

void PumpLoading() { apKeepAliveDuringLoad(-1.0f); }

// The record's class: its section's "class", else its template's.
dsSTRING RecordClass(const objINSTANCE_RECORD& record, const lvlTEMPLATE* tpl)
{
    dsSTRING className;
    if (!record.script.IsNull())
        className = record.script.GetStringDef("class", dsSTRING());
    if (className.IsEmpty() && tpl)
        className = tpl->className;
    return className;
}

// Parses the class's description tree before returning the entry, because callers go on to read
// flags from its prototype. Null for an empty or unknown class and when there is no actor brand.
BRAND_ENTRY* FindClass(const dsSTRING& className)
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || className.IsEmpty())
        return nullptr;
    BRAND_ENTRY* entry = brand->FindDesc(className.CStr());
    if (entry)
        brand->ParseDescTree(entry);
    return entry;
}

// A null entry, or a prototype that is not an iactor, counts as not host-only, so a record of an
// unknown class is not deferred.
bool IsHostOnly(const BRAND_ENTRY* entry)
{
    const auto* desc = entry ? dynamic_cast<const iactor*>(entry->prototype.Get()) : nullptr;
    return desc && (desc->GetFlags() & iaDESC_SYNC_NO_CREATE_ON_CLIENT) != 0;
}

bool IsRigidBody(const BRAND_ENTRY* entry)
{
    const auto* desc = entry ? dynamic_cast<const entity*>(entry->prototype.Get()) : nullptr;
    return desc && desc->HasFlag(entDESC_RIGID_BODY);
}

// Shared by both creation passes and by gsLevelCreateEntity, so the farm and the entity see the
// same values. Index 32767 is passed on as it is, 32768 becomes -1.
void FillParams(const objINSTANCE_RECORD& record, int32_t index, entINST_PARAMS& params)
{
    params.name = record.keyName.Substr(0, kObjectNameMax);
    params.templateName = record.thirdName;
    params.matrix = record.matrix;
    params.section = record.script;
    params.paramsPresent = !record.script.IsNull();
    // Only the bits in objINST_CREATE_KEPT pass through; the record's other flags are dropped.
    params.flags = record.flags & objINST_CREATE_KEPT;
    // The instance keeps a 16-bit index; records beyond it have none.
    params.levelIndex = index >= 0 && index <= INT16_MAX ? int16_t(index) : int16_t(-1);
}

// The farm takes the record over (creates it when it is near).
bool FarmTakes(const objINSTANCE_RECORD& record, const dsSTRING& className, const lvlTEMPLATE* tpl,
               const entINST_PARAMS& params)
{
    entFARM_LEVEL_OBJECT object;
    object.className = className;
    object.templateName = record.thirdName;
    object.section = record.script;
    // Points at the caller's params, which must therefore live until the admit call returns.
    object.params = &params;
    return entFarmAdmitLevelObject(object, tpl);
}

// Static scenery: a shown instance with the record's name and placement
// (and its parameters, for an object type's handler).
objINSTANCE* PlaceInstance(objSCENE& scene, objTEMPLATE* tpl, const objINSTANCE_RECORD& record, bool withParams = false)
{
    objINSTANCE* instance = scene.CreateInstance(tpl, nullptr);
    if (!instance)
        return nullptr;
    if (!record.keyName.IsEmpty())
        instance->SetName(record.keyName.CStr());
    instance->SetTemplateName(tpl->name.CStr());
    instance->SetMatrix(record.matrix);
    if (withParams && !record.script.IsNull())
        instance->SetParams(record.script);
    instance->Show();
    // Its lighting flags, light sets and texture animations, once.
    gsApplyInstanceLightingFlags(instance);
    return instance;
}

// Adds one to the class's entry, or appends an entry at the first meeting, which keeps the list in
// that order: flare, navaid, flare gives flare 2, navaid 1. Does nothing when the caller wants no
// counts.
void CountHandled(gsLEVEL_HANDLED_CLASSES* handled, const dsSTRING& className)
{
    if (!handled)
        return;
    for (gsLEVEL_HANDLED_CLASS& entry : *handled)
        if (entry.className == className) {
            ++entry.count;
            return;
        }
    gsLEVEL_HANDLED_CLASS& entry = (*handled)[handled->Push(gsLEVEL_HANDLED_CLASS())];
    entry.className = className;
    entry.count = 1;
}

// Creates one record: host-only classes are deferred.
void CreateRecord(objSCENE& scene, gsLEVEL& level, int32_t index, const objINSTANCE_RECORD& record,
                  gsLEVEL_DEFERRED_RECORDS& deferred, gsLEVEL_HANDLED_CLASSES* handled)
{
    // An empty template name yields the scene's default template, not null, so such a record still
    // goes on; the later checks on thirdName sort it out.
    objTEMPLATE* tpl = level.GetTemplate(record.thirdName.CStr(), false);
    if (!tpl)
        return;
    const lvlTEMPLATE* libraryTpl = lvlTEMPLATE_LIBRARY::Get().Find(tpl->name.CStr());
    // libraryTpl may be null here; the class then comes from the record's section alone.
    const dsSTRING className = RecordClass(record, libraryTpl);
    // A class a system claims (a flare): its placed instance is the
    // handler's, or goes again when the handler does not keep it.
    if (gsCLASS_HANDLER* handler = gsCLASS_HANDLER_REGISTRY::Find(className.CStr(), size_t(className.Length()))) {
        // Whether or not the instance could be placed, a record with a handler ends here and never
        // reaches the entity path.
        if (objINSTANCE* instance = PlaceInstance(scene, tpl, record, true)) {
            if (handler->TakeInstance(instance))
                CountHandled(handled, className);
            else
                scene.RemoveInstance(instance);
        }
        PumpLoading();
        return;
    }
    BRAND_ENTRY* entry = FindClass(className);
    if (className.IsEmpty()) {
        // A record that names neither a class nor a template makes nothing.
        if (!record.thirdName.IsEmpty()) {
            PlaceInstance(scene, tpl, record);
            PumpLoading();
        }
        return;
    }
    // Without a template name the rigid body would be built on the default template, so the record
    // is dropped.
    if (IsRigidBody(entry) && record.thirdName.IsEmpty())
        return;
    // Tested before the farm is asked, so a host-only record is offered to the farm only by
    // gsLevelCreateHostObjects. The record is copied whole, with its index, because that pass does
    // not go back to the scene's records.
    if (IsHostOnly(entry)) {
        gsLEVEL_DEFERRED_RECORD& copy = deferred[deferred.Push(gsLEVEL_DEFERRED_RECORD())];
        copy.record = record;
        copy.index = index;
        return;
    }
    entINST_PARAMS params;
    FillParams(record, index, params);
    if (!FarmTakes(record, className, libraryTpl, params))
        gsLevelCreateEntity(scene, tpl, index, record);
    PumpLoading();
}
}   // namespace

// Cuts one extension, ignoring case: "tree.TPL" has 8 characters, the last 4 match, and "tree"
// remains. ".tpl" alone becomes empty, and null is treated as empty.
dsSTRING gsLevelTemplateName(const char* name)
{
    dsSTRING text(name ? name : "");
    const int length = text.Length();
    const int extension = int(std::strlen(kTemplateExtension));
    if (length >= extension && strcasecmp(text.CStr() + length - extension, kTemplateExtension) == 0)
        text = text.Substr(0, length - extension);
    return text;
}

// Tries the scene's loaded templates first and goes to disk only when findOnly is false. Null
// means no scene, no such file, or a file that failed now or earlier.
objTEMPLATE* gsLEVEL::GetTemplate(const char* name, bool findOnly)
{
    objSCENE* scene = objGetScene();
    if (!scene)
        return nullptr;
    if (!name || !*name)
        return scene->GetDefaultTemplate();
    const dsSTRING shortName = gsLevelTemplateName(name);
    if (objTEMPLATE* found = scene->FindTemplate(shortName.CStr()))
        return found;
    // shortName can still be empty here, when the name was just the extension.
    if (findOnly || shortName.IsEmpty())
        return nullptr;

    char path[fioMAX_PATH];
    if (!fioDirCacheFindFile(m_pathDB, shortName.CStr(), "tpl", path))
        return nullptr;
    // A file that does not load is said once (on the error output, as the
    // object tools would say it) and not read again this level.
    for (const dsSTRING& refused : m_refusedTemplates)
        if (strcasecmp(refused.CStr(), shortName.CStr()) == 0)
            return nullptr;
    fioFILE_MEM file;
    dsSTRING reason;
    objTEMPLATE* tpl = nullptr;
    // Cleared so that a failed read does not report an error left by some earlier call; if the
    // read sets none, EIO stands in.
    errno = 0;
    if (!file.LoadFile(path))
        reason = dsStrFormat("cannot read: %s", osErrorText(errno != 0 ? errno : EIO));
    else
        tpl = gsLevelLoadTemplateFromFile(*scene, shortName.CStr(), file, &reason);
    if (!tpl) {
        // Later requests for this name, in any case, stop at the search above, so the message
        // below is not repeated.
        m_refusedTemplates.Push(shortName);
        osErrorOutput("%s: %s; what uses template \"%s\" is left out\n", fioMessagePath(path).CStr(), reason.CStr(),
                      shortName.CStr());
        return nullptr;
    }
    // One read while the level runs builds its collision shapes at once (the
    // level's own are registered as its load ends).
    tpl->RegisterCollisionShapes();
    return tpl;
}

dsSTRING gsLevelHandledLine(const gsLEVEL_HANDLED_CLASSES& handled)
{
    int32_t total = 0;
    dsSTRING classes;
    for (const gsLEVEL_HANDLED_CLASS& entry : handled) {
        total += entry.count;
        if (!classes.IsEmpty())
            classes += ", ";
        classes += dsStrFormat("%s %d", entry.className.CStr(), int(entry.count));
    }
    if (classes.IsEmpty())
        return dsStrFormat("level: class handlers took %d objects", int(total));
    return dsStrFormat("level: class handlers took %d objects (%s)", int(total), classes.CStr());
}

bool gsLevelCreateObjects(objSCENE& scene, gsLEVEL_DEFERRED_RECORDS& deferred, gsLEVEL_HANDLED_CLASSES* handled)
{
    deferred.Clear();
    if (handled)
        handled->Clear();
    gsLEVEL* level = gsGetLevel();
    // The count is read once and the index only falls, so records appended while the loop runs are
    // not visited. Without a level nothing is created, and the result is still true.
    if (level)
        for (int32_t i = scene.instanceRecords.Count() - 1; i >= 0; --i) {
            // A copy: creation may read further records into the scene.
            const objINSTANCE_RECORD record = scene.instanceRecords[i];
            CreateRecord(scene, *level, i, record, deferred, handled);
        }
    return true;
}

bool gsLevelCreateHostObjects(objSCENE& scene, const gsLEVEL_DEFERRED_RECORDS& deferred)
{
    if (!dsIsHost())
        return true;
    gsLEVEL* level = gsGetLevel();
    // Weak references, because an entity made early in the loop may be gone by the time the
    // messages are sent.
    dsVECTOR<dsWEAK_REF<iaIACTOR>> created;
    for (const gsLEVEL_DEFERRED_RECORD& entry : deferred) {
        objTEMPLATE* tpl = level ? level->GetTemplate(entry.record.thirdName.CStr(), false) : nullptr;
        if (!tpl)
            continue;
        const lvlTEMPLATE* libraryTpl = lvlTEMPLATE_LIBRARY::Get().Find(tpl->name.CStr());
        entINST_PARAMS params;
        FillParams(entry.record, entry.index, params);
        // What the farm takes is not added to the created list and so gets no message from this
        // function.
        if (FarmTakes(entry.record, RecordClass(entry.record, libraryTpl), libraryTpl, params))
            continue;
        if (entENTITY* entity = gsLevelCreateEntity(scene, tpl, entry.index, entry.record))
            created.Push(dsWEAK_REF<iaIACTOR>(entity));
    }
    // Sent only after the whole deferred list has been worked through, so a receiver runs when the
    // other entities of this pass have been made.
    for (const dsWEAK_REF<iaIACTOR>& ref : created) {
        iaIACTOR* actor = ref.Get();
        if (actor && !(actor->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED | iaFLAG_DEAD)))
            iaSendMessage(actor, iaMSG_LEVEL_LOADING, 0, nullptr);
    }
    return true;
}

// Needs the template in the template library as well as in the scene; plain scenery gets by with
// the scene's template alone. Callers ask the farm first, as this function does not.
entENTITY* gsLevelCreateEntity(objSCENE& scene, objTEMPLATE* tpl, int32_t index, const objINSTANCE_RECORD& record)
{
    lvlTEMPLATE* libraryTpl = tpl ? lvlTEMPLATE_LIBRARY::Get().Find(tpl->name.CStr()) : nullptr;
    if (!libraryTpl)
        return nullptr;
    entINST_PARAMS params;
    FillParams(record, index, params);
    // Set in the parameters only: the record keeps its empty name, and the farm was offered the
    // object under that empty name.
    if (params.name.IsEmpty())
        params.name = "dynamic";
    entCREATE_PARAMS create(RecordClass(record, libraryTpl).CStr(), libraryTpl->name.CStr(), &params, 0);
    entENTITY* entity = entCreateFromParams(&scene, create, libraryTpl);
    // The entity may come without an instance, in which case there is nothing to flag.
    if (entity)
        if (objINSTANCE* instance = entity->GetInstance())
            instance->SetFlagsOn(objINST_ENTITY_BOUND | (record.flags & objINST_CREATE_KEPT));
    return entity;
}

TVX_STAND_IN("gsLevelPrepareLights", "orders the scene's lights into large ones and a grid of 15-unit cells of small "
                                     "ones (needs the object library's light grid)");
void gsLevelPrepareLights(objSCENE& scene) { (void)scene; }

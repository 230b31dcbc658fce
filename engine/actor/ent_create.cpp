/*
 * Carries a creation from names to a running entity. A record is filled first, then the template,
 * class, description and instance are resolved in that order, and the attach step builds the
 * entity and starts it through the actor manager. A refused start is undone here unless the
 * manager's buckets already hold the entity. Network-managed classes in a synchronised world leave
 * this path early as an event. File-level globals hand the network id, the sync flag and the
 * template name to code that runs inside a creation. The saved form of the instance parameters is
 * written and read at the end.
 */
#include "engine/actor/ent_create.h"

#include <strings.h>

#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create_data.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_strid.h"
#include "engine/fio/fio_file.h"
#include "engine/level/lvl_template_library.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_world_sync.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

// The instance key that makes an instance cast light-map shadows.
constexpr const char* kShadowCastKey = "lighting_template_lm_shadow_cast";
constexpr uint32_t kInstShadowCast = 0x2;

// The creation globals.
int32_t gCreationNetId = -1;
bool gSyncCreate = false;
dsSTRING gUnshareTemplateName;

// Interned once, at the first creation.
struct NAMES {
    dsSTRID evtEntCreate{"evtEntCreate"};
    dsSTRID evtCreateEntity{"evtCreateEntity"};
    dsSTRID onManagedCreate{"onManagedCreate"};
    dsSTRID clientId{"clientId"};
    dsSTRID data{"data"};
    dsSTRID nameClass{"nameClass"};
    dsSTRID nameTrk{"nameTrk"};
    dsSTRID nameEnt{"nameEnt"};
    dsSTRID nameTpl{"nameTpl"};
};
// The function-local static delays the interning until the first call, so it does not depend on
// the order in which statics of other source files are initialised.
const NAMES& CreationNames()
{
    static const NAMES names;
    return names;
}

BRAND_KIND* Brand() { return iaGetActorBrand(); }

// A missing registry, a null name, an empty name and an unknown class all end as a null entry, so
// callers have one case to test.
BRAND_ENTRY* FindClass(const char* className)
{
    BRAND_KIND* brand = Brand();
    return brand && className && *className ? brand->FindDesc(className) : nullptr;
}

// Parses the class's description tree before handing out the prototype, so callers do not see
// unread parameters. The pointer is borrowed: the entry keeps the count, and a caller that wants
// to hold or release it must add its own. A prototype that is not an entity description gives
// null.
entity* ClassDesc(BRAND_ENTRY* entry)
{
    if (!entry)
        return nullptr;
    Brand()->ParseDescTree(entry);
    return dynamic_cast<entity*>(entry->prototype.Get());
}

// Restores the current network id on every way out.
struct NET_ID_SCOPE {
    // The initialiser saves the old id before the body overwrites it. With an outer creation under
    // id 7 and a nested one under -1, readers see -1 during the nested one and 7 again after it.
    explicit NET_ID_SCOPE(int32_t id) : saved(gCreationNetId) { gCreationNetId = id; }
    ~NET_ID_SCOPE() { gCreationNetId = saved; }
    NET_ID_SCOPE(const NET_ID_SCOPE&) = delete;
    NET_ID_SCOPE& operator=(const NET_ID_SCOPE&) = delete;
    int32_t saved;
};

// Searches depth first, testing a child's own class mask before entering it as a container.
// Containers at depths 0 to 16 are searched; a deeper one counts as holding nothing, which bounds
// the recursion.
const propDESC* FirstSyncable(const propCONTAINER_DESC* container, int depth)
{
    if (!container || depth > 16)
        return nullptr;
    // The order of the two lists decides which description counts as first: a match anywhere below
    // the plain children wins over the named ones.
    for (const auto* list : {&container->GetPlainChildren(), &container->GetNamedChildren()}) {
        for (const dsREF_PTR<propDESC>& child : *list) {
            if (!child)
                continue;
            if (child->GetClassMask().Includes(propGetKindMask(propKIND_SYNCABLE)))
                return child.Get();
            if (const auto* inner = dynamic_cast<const propCONTAINER_DESC*>(child.Get()))
                if (const propDESC* found = FirstSyncable(inner, depth + 1))
                    return found;
        }
    }
    return nullptr;
}

bool InSyncedWorld() { return apTestState(APP_SYNC_WORLD) && !apTestState(APP_APPLYING_HOST_STATE); }

// The entity goes again after a refused start: terminated as the manager
// would, out of the listener map, its handle and script object released,
// deleted.
void DiscardRefused(entENTITY* entity)
{
    // An entity already terminating or dead does not get a second iaMSG_TERM.
    if (!(entity->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_DEAD))) {
        entity->SetFlags(iaFLAG_TERMINATING);
        iaSendMessage(entity, iaMSG_TERM, 0, nullptr);
    }
    if (entity->GetFlags() & iaFLAG_LISTENER)
        iaMANAGER::Get().RemoveListener(entity, 0);
    // The manager's handle and queue entries go before the delete, while the pointer is still
    // valid.
    iaMANAGER::Get().ReleaseHandle(entity);
    iaMANAGER::Get().Unqueue(entity);
    // A copy of the reference, not a view into the entity, so it stays usable until the end of the
    // function, past the delete.
    const sslOBJ_REF script = entity->GetSslObj();
    if (script)
        sslGetSystem()->RemoveObject(script);
    delete entity;
}

}   // namespace

void entCallManagedCreate(entENTITY* entity, dsVECTOR_PARAM_LIST& list)
{
    const sslOBJ_REF& script = entity->GetSslObj();
    if (script.IsNull() || !script.HasFunc(CreationNames().onManagedCreate))
        return;
    // Written into the caller's own list, which therefore still carries clientId after the call.
    // Without a script object or handler the list is left as it was.
    list.SetValue(CreationNames().clientId, dsMakeIntData(mpENTITY_MAP::Get().GetLocalClientId()));
    dsDATA result;
    script.CallFuncByNameParams(CreationNames().onManagedCreate, list, &result);
}

// --- records and globals ----------------------------------------------------------------

entCREATE_PARAMS::entCREATE_PARAMS(const char* cls, const char* tpl, entINST_PARAMS* instParams, intptr_t data)
    : templateName(tpl && *tpl ? dsSTRING(tpl) : entDefaultTemplate(cls)), className(cls ? cls : ""),
      params(instParams), initData(data)
{
}

// May parse the class's description tree, so merely building a creation record without a template
// name can trigger that parse.
dsSTRING entDefaultTemplate(const char* className)
{
    const entity* desc = ClassDesc(FindClass(className));
    return desc ? desc->GetNameTpl() : dsSTRING();
}

int32_t entGetCreationNetId() { return gCreationNetId; }

void entSetSyncCreate(bool on) { gSyncCreate = on; }

// Reading clears the flag: after entSetSyncCreate(true) the first call gives true and the next
// gives false, so one request marks one taker.
bool entTakeSyncCreate()
{
    const bool taken = gSyncCreate;
    gSyncCreate = false;
    return taken;
}

const dsSTRING& entGetUnshareTemplateName() { return gUnshareTemplateName; }

bool entIsNetworkManaged(BRAND_ENTRY* classEntry)
{
    const entity* desc = ClassDesc(classEntry);
    const propDESC* syncable = desc ? FirstSyncable(desc->GetContainerDesc(), 0) : nullptr;
    return syncable && syncable->IsNetworkManaged();
}

// --- the creation steps -----------------------------------------------------------------

entity* entUnshareDesc(const psSECTION& section, BRAND_ENTRY* classEntry, const lvlTEMPLATE* tpl, const char* context)
{
    entity* classDesc = ClassDesc(classEntry);
    if (!classDesc)
        return nullptr;
    const bool dummy = tpl && strcasecmp(tpl->name.CStr(), objTEMPLATE_DUMMY_NAME) == 0;
    // With an empty section, the dummy template always shares, and other templates share unless
    // the properties need private data. A section with keys gets a private description even on the
    // dummy template.
    if (section.IsNull() || section.IsEmptyDeep()) {
        // An instance without keys of its own shares the class's
        // description, unless its properties need data of their own.
        const propCONTAINER_DESC* properties = classDesc->GetContainerDesc();
        if (dummy || !properties || !properties->NeedsPrivateDesc())
            return nullptr;
    }
    // The old name is saved and put back rather than cleared, so an unsharing nested inside this
    // one leaves the outer name intact.
    const dsSTRING savedName = gUnshareTemplateName;
    gUnshareTemplateName = tpl ? tpl->name : dsSTRING();
    dsREF_PTR<dscDESC> made = Brand()->InitDescByName(classEntry->name.CStr(), section, context, classDesc);
    gUnshareTemplateName = savedName;
    // If the cast fails, the smart pointer releases the new description on return. On success the
    // extra count taken below outlives that release.
    entity* desc = dynamic_cast<entity*>(made.Get());
    if (!desc)
        return nullptr;
    // The caller takes the count.
    desc->AddRef();
    return desc;
}

bool entStartEntity(entENTITY* entity, const entCREATE_PARAMS& record)
{
    if (apTestState(APP_LEVEL_RUNNING))
        entity->SetEntityFlags(entFLAG_KEEP_ON_RELOAD);
    // The instance's level-of-detail record (it also lists the parts the
    // renderer pushes) and its tree's geometry mode: 1 with instance flag
    // 0x40, else 2.
    if (objINSTANCE* instance = entity->GetInstance()) {
        instance->InitLod();
        m3dOBJECT::SetGeomFlagsTree(instance->GetRootObject(),
                                    (instance->GetFlags() & objINST_NO_ANIM_SWITCHES) ? 1 : 2);
    }
    // A prescribed handle is in place before StartObject, so the entity's start already runs under
    // it.
    if (record.handle != -1) {
        iaMANAGER::Get().SetHandle(entity, record.handle);
        iaMANAGER::Get().RegisterHandle(entity);
    }
    entity->SetFlags(iaFLAG_HAS_INSTANCE);
    if (!iaMANAGER::Get().StartObject(entity, record.initData))
        return false;
    if (objINSTANCE* instance = entity->GetInstance()) {
        // The presence of the key decides, not its value. The flag is set before RegisterLighting
        // is given the instance.
        if (record.params && !record.params->section.IsNull() && record.params->section.HasKey(kShadowCastKey))
            instance->SetFlagsOn(kInstShadowCast);
        lvlTEMPLATE_LIBRARY::Get().RegisterLighting(instance);
    }
    // The start itself may succeed and still queue a termination; that counts as a failure too.
    return !(entity->GetFlags() & iaFLAG_TERM_QUEUED);
}

entENTITY* entAttachToInstance(objINSTANCE* instance, entity* desc, const entCREATE_PARAMS& record)
{
    // Must come before the actor is constructed, because properties built along with it can ask
    // for the id. The scope lasts until return and so covers the start as well.
    NET_ID_SCOPE netId(record.netId);
    BRAND_ENTRY* entry = FindClass(record.className.CStr());
    iaIACTOR* actor = entry ? iaCreateFromEntry(Brand(), entry) : nullptr;
    entENTITY* entity = dynamic_cast<entENTITY*>(actor);
    // Covers both a null actor and an actor of another kind; deleting null is harmless. The
    // instance has no owner yet, so it is taken out of its scene here.
    if (!entity) {
        delete actor;
        if (instance && instance->GetScene())
            instance->GetScene()->RemoveInstance(instance);
        return nullptr;
    }
    if (entity->GetClassDesc())
        entity->SetUpdatePriority(entity->GetClassDesc()->GetPriority());
    entity->SetCreatedClassName(record.className);
    if (record.params)
        entity->SetCreationMarker(record.params->creationMarker);
    if (instance) {
        entity->SetInstance(instance);
        // The actor takes the instance's name: its script object is found
        // under it.
        entity->SetName(instance->GetName());
    }
    // Has to happen before the start, so that the entity initialises from its private description
    // when it has one.
    if (desc && desc != entity->GetClassDesc())
        entity->SetClassDesc(desc);

    if (entStartEntity(entity, record))
        return entity;
    // A start whose termination was queued meanwhile (its Init terminated
    // it): the entity is in the manager's buckets, which remove and purge
    // it; deleting it here would leave them a dangling pointer.
    if (entity->GetFlags() & iaFLAG_BUCKETED)
        return nullptr;
    DiscardRefused(entity);
    return nullptr;
}

entENTITY* entCreateServiceEntity(const char* className, bool disabled)
{
    BRAND_KIND* brand = iaGetActorBrand();
    BRAND_ENTRY* entry = brand ? brand->FindDesc(className) : nullptr;
    if (!entry)
        return nullptr;
    brand->ParseDescTree(entry);
    auto* desc = dynamic_cast<entity*>(entry->prototype.Get());
    if (!desc)
        return nullptr;
    entINST_PARAMS params;
    params.name = dsSTRING(className);
    objSCENE* scene = objGetScene();
    // Without a scene the instance stays null, which the attach step accepts.
    objINSTANCE* instance = scene ? scene->CreateInstance(scene->GetDefaultTemplate(), &params) : nullptr;
    if (instance) {
        instance->SetName(className);
        if (disabled)
            instance->SetFlagsOn(objINST_DISABLED);
        instance->Hide();
    }
    // The record points at the local parameters, which live until the attach step returns. Its
    // template name plays no part here, since the instance already exists.
    entCREATE_PARAMS record(className, "", &params, 0);
    return entAttachToInstance(instance, desc, record);
}

entENTITY* entCreateFromParams(objSCENE* scene, entCREATE_PARAMS& record, lvlTEMPLATE* tpl)
{
    entINST_PARAMS* params = record.params;
    if (!tpl) {
        if (record.templateName == "-")
            return nullptr;
        tpl = lvlTEMPLATE_LIBRARY::Get().Find(record.templateName.CStr());
        if (!tpl)
            return nullptr;
    }
    // The class name found is written back into the caller's record, and the attach step reads it
    // from there.
    if (record.className.IsEmpty()) {
        record.className = tpl->className;
        if (record.className.IsEmpty())
            return nullptr;
    }
    BRAND_ENTRY* entry = FindClass(record.className.CStr());
    entity* classDesc = ClassDesc(entry);
    if (!classDesc)
        return nullptr;

    // With template keys a=1, b=2 and instance key b=3, the result is a=1, b=3: the later merge
    // replaces. A fresh section is used so that the library's template, shared by other creations,
    // is not altered.
    if (params && !params->merged && !tpl->params.IsNull() && !tpl->params.IsEmpty()) {
        psSECTION merged;
        merged.Create();
        merged.Merge(tpl->params, PS_SET_REPLACE);
        if (!params->section.IsNull())
            merged.Merge(params->section, PS_SET_REPLACE);
        params->section = merged;
        params->merged = true;
    }

    entity* desc = nullptr;
    if (params) {
        const dsSTRING context = dsStrConcat("Unsharing ps for ", params->name);
        desc = entUnshareDesc(params->section, entry, tpl, context.CStr());
    }
    // Either way this function now owns one count on the description, which the single Release
    // after the attach step gives back.
    if (!desc) {
        desc = classDesc;
        desc->AddRef();
    }

    // Created after the checks that can return early, so none of them has an instance to clean up.
    objINSTANCE* instance = scene ? scene->CreateInstance(tpl->object, params) : nullptr;
    if (instance)
        instance->SetTemplateName(tpl->name.CStr());
    entENTITY* entity = entAttachToInstance(instance, desc, record);
    desc->Release();
    return entity;
}

entENTITY* entCreateEntity(objSCENE* scene, const char* className, const char* templateName, entINST_PARAMS* params,
                           intptr_t initData)
{
    entCREATE_PARAMS record(className, templateName, params, initData);
    return entCreateFromParams(scene, record, nullptr);
}

entENTITY* entCreateManaged(const char* className, entINST_PARAMS* params, intptr_t initData, dsVECTOR_PARAM_LIST& list)
{
    BRAND_ENTRY* entry = FindClass(className);
    if (!entry)
        return nullptr;
    const bool managed = entIsNetworkManaged(entry);
    // Null from this branch means the request was sent, not that it failed. The record takes the
    // class name, name, position, orientation and list; initData is not put into it.
    if (managed && InSyncedWorld()) {
        MANAGED_ENTITY_CREATE_DATA record;
        record.className = dsSTRING(className ? className : "");
        if (params) {
            record.name = params->name;
            record.position = {params->matrix.m[3][0], params->matrix.m[3][1], params->matrix.m[3][2]};
            record.orientation.SetFromMatrix(params->matrix);
        }
        // Reset gives the value its type first; the cast and assignment below rely on storage of
        // exactly that type. The event value further down follows the same pattern.
        record.payload.Reset(&dsGetParamListType());
        *static_cast<dsVECTOR_PARAM_LIST*>(record.payload.GetData()) = list;
        dsVECTOR_PARAM_LIST event;
        dsDATA value;
        value.Reset(&entGetCreateDataType());
        *static_cast<MANAGED_ENTITY_CREATE_DATA*>(value.GetData()) = record;
        event.Add(CreationNames().data, value);
        mpWORLD_SYNC::SendEvent(CreationNames().evtEntCreate, event);
        return nullptr;
    }
    entENTITY* entity = entCreateEntity(objGetScene(), className, nullptr, params, initData);
    if (entity)
        entCallManagedCreate(entity, list);
    return entity;
}

// --- saved instance parameters ------------------------------------------------------

namespace {

constexpr uint16_t kChunkCreationMarker = 240;
constexpr uint16_t kChunkLevelIndex = 241;

}   // namespace

bool entINST_PARAMS::Save(fioFILE* file) const
{
    if (!file || !Write(file, objINST_WRITE_PARAMS))
        return false;
    fioCHUNK chunk;
    if (creationMarker != 0) {
        // The chunk has no body: its presence alone tells that there was a marker.
        file->BeginChunk(kChunkCreationMarker, &chunk);
        file->EndChunk(&chunk);
    }
    file->BeginChunk(kChunkLevelIndex, &chunk);
    file->WriteSwapped(&levelIndex, 2, 2);
    file->EndChunk(&chunk);
    file->WriteEndChunk();
    // The file's error flag is tested once, after the end mark, instead of after each write.
    return (file->GetFlags() & fioFLAG_WRITE_ERROR) == 0;
}

bool entINST_PARAMS::Load(fioFILE* file)
{
    if (!file || !Read(file))
        return false;
    // Without chunk ends the chunks here cannot be passed over.
    const bool sizeless = file->HasSizelessChunks();
    const auto fail = [file] {
        file->SetFlags(file->GetFlags() | fioFLAG_READ_ERROR);
        return false;
    };
    for (;;) {
        // A list cut off before its end mark fails here, because success is reported only on
        // reading that mark.
        if (file->HasError() || file->GetBytesLeft() < file->GetChunkHeaderBytes())
            return fail();
        fioCHUNK chunk;
        file->ReadChunkHeader(&chunk);
        if (file->HasError())
            return false;
        // The end must lie between the position after the header and the file size. At position
        // 100 in a file of 120, an end of 100 is a valid empty chunk and 130 is refused.
        if (!sizeless && (chunk.end < file->GetPosition() || chunk.end > file->GetSize()))
            return fail();
        if (chunk.id == fioCHUNK_END_ID)
            return true;
        if (chunk.id == kChunkLevelIndex) {
            int16_t index = -1;
            // Read into a local, so a failure leaves levelIndex unchanged. A body shorter than two
            // bytes puts the position past the chunk's end and is refused; a longer one is
            // accepted and its rest skipped below.
            if (file->Read(&index, 2, 2) != 2 || (!sizeless && file->GetPosition() > chunk.end))
                return fail();
            levelIndex = index;
        } else if (sizeless) {
            // Without sizes, only the marker chunk can be passed over, since it is known to be
            // empty; an unknown id would leave the reader lost in its body.
            if (chunk.id != kChunkCreationMarker)
                return fail();
            continue;
        }
        // With sizes, the marker and unknown ids are stepped over whole.
        if (!sizeless)
            file->SetPosition(chunk.end);
    }
}

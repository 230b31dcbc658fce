// The creation script functions and their registration (ent_create.h).
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_create_data.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/col/cdt_world.h"
#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_world_sync.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_phys_bodies.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_stand_in.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_global_bind.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

constexpr int32_t kInstanceNameMax = 127;
// TermArea: at most this many instances in the area.
constexpr int32_t kAreaCapacity = 99;
// Bodies TermArea never removes: those of objects with this flag, and
// bodies whose inverse mass is below kInverseMassEpsilon (fixed ones).
constexpr uint32_t kObjKeepBodies = 0x10;
// A body of mass 500 has an inverse mass of 0.002 and counts as movable; an inverse mass of 0
// falls below the limit and counts as fixed.
constexpr float kInverseMassEpsilon = 1e-6f;

// Numbers the entities created without a name. It is shared by every call of entScriptCreateEntity
// in this process and is not reset here.
int32_t gCreatedCounter = 0;

// Gives null for a null reference, for a script object without a native side and for an actor that
// is not an entity. The native pointer arrives as void*, so it must be cast to iaIACTOR, the type
// it is taken to point at, before dynamic_cast can test it.
entENTITY* EntityOfScript(const sslOBJ_REF& object)
{
    void* native = object.IsNull() ? nullptr : object.GetNative();
    return native ? dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(native)) : nullptr;
}

// "CreateEntity": see ent_create.h.
void ScriptCreateEntity(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF caller)
{
    (void)self;
    (void)caller;
    const dsSTRING nameClass = iaArgString(count, arguments, 0);
    const dsSTRING nameTrk = iaArgString(count, arguments, 1);
    const dsSTRING nameEntity = iaArgString(count, arguments, 2);
    const dsSTRING nameTpl = iaArgString(count, arguments, 3);
    bool syncCreate = false;
    if (arguments && count > 4)
        arguments[4].GetBool(syncCreate, dsCONV_EXPLICIT);

    // Stays a null reference when no entity is returned, which includes a creation that was sent
    // off as an event, so a script has to expect a null object.
    sslOBJ_REF made;
    entENTITY* entity = entScriptCreateEntity(nameClass, nameTrk, nameEntity, nameTpl, syncCreate);
    if (entity)
        made = entity->GetSslObj();
    dsDataFromObjectRef(*result, made);
}

void ScriptTermByUid(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    // Without an argument the lookup still runs, with -1 as the uid.
    int uid = -1;
    if (arguments && count > 0)
        arguments[0].GetInt(uid, dsCONV_EXPLICIT);
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(uid);
    if (record && record->entity)
        record->entity->Terminate(0.0f);
}

void ScriptIsInstName(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    const objSCENE* scene = objGetScene();
    result->AssignBool(scene && scene->FindInstance(iaArgString(count, arguments, 0).CStr()) != nullptr);
}

void ScriptFindInstName(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    sslOBJ_REF object = sslGetSystem()->FindObject(iaArgString(count, arguments, 0));
    // A script object can be found by name while it has no native object behind it; such a
    // reference is released before the result is set.
    if (!object.IsNull() && !object.GetNative())
        object.Release();
    dsDataFromObjectRef(*result, object);
}

void ScriptHasSubstring(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    result->AssignBool(
        entHasSubstring(iaArgString(count, arguments, 0).CStr(), iaArgString(count, arguments, 1).CStr()));
}

void ScriptPathName(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    result->AssignString(entPathName(iaArgString(count, arguments, 0).CStr()));
}

void ScriptTermArea(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    result->AssignBool(entTermArea(iaArgString(count, arguments, 0).CStr(), iaArgString(count, arguments, 1).CStr()));
}

// clang-format off
const sslGLOBAL_FUNCTION kFunctions[] = {
    {"CreateEntity", "CreateEntity (nameClass : string, nameTrk : string, nameEntity : string = \"\", "
                     "nameTpl: string = \"\", syncCreate : bool = false) : object", &ScriptCreateEntity},
    {"TermByUID", "TermByUID(uid : int)", &ScriptTermByUid},
    {"IsInstName", "IsInstName (name : string) : bool", &ScriptIsInstName},
    {"FindInstName", "FindInstName (name : string) : object", &ScriptFindInstName},
    {"HasSubstring", "HasSubstring (str : string, sub : string) : bool", &ScriptHasSubstring},
    {"PathName", "PathName (str : string) : string", &ScriptPathName},
    {"TermArea", "TermArea (actor : string, object : string) : bool", &ScriptTermArea},
};
// clang-format on

}   // namespace

// Builds the name and placement for one creation. An empty name takes the next number, so a
// counter at 0 gives "_created_entity_1"; a given name leaves the counter alone and is cut to its
// first 127 characters if longer. Whether the name is already in use is not checked here.
entINST_PARAMS entScriptInstanceParams(const dsSTRING& nameEntity, const dsSTRING& nameTrk, int32_t& counter)
{
    entINST_PARAMS params;
    if (nameEntity.IsEmpty())
        params.name = dsStrFormat("_created_entity_%i", ++counter);
    else
        params.name =
            nameEntity.Length() > kInstanceNameMax ? dsSTRING(nameEntity.CStr(), kInstanceNameMax) : nameEntity;
    if (!nameTrk.IsEmpty()) {
        gsOBJ_PATH path;
        m3dMATR matrix;
        // Both steps must succeed before the matrix is used. A path that cannot be resolved is no
        // error: the entity is still created, with the default matrix of the params.
        // Orthonormalizing drops any scale or shear of the path's matrix, leaving rotation and
        // position.
        if (path.SetByPath(nameTrk.CStr()) && path.GetMatrix(matrix)) {
            matrix.Orthonormalize();
            params.matrix = matrix;
        }
    }
    return params;
}

// Returns null in three cases: the class is unknown, the request was sent as an event instead, or
// the creation itself failed. The caller cannot tell them apart.
entENTITY* entScriptCreateEntity(const dsSTRING& nameClass, const dsSTRING& nameTrk, const dsSTRING& nameEntity,
                                 const dsSTRING& nameTpl, bool syncCreate)
{
    BRAND_KIND* brand = iaGetActorBrand();
    BRAND_ENTRY* entry = brand && !nameClass.IsEmpty() ? brand->FindDesc(nameClass.CStr()) : nullptr;
    if (!entry)
        return nullptr;
    const bool managed = entIsNetworkManaged(entry);
    // In a synchronised world a managed entity is not created here but requested by event. While
    // host state is being applied the creation has to happen locally, or it would only be turned
    // into another request.
    if (managed && apTestState(APP_SYNC_WORLD) && !apTestState(APP_APPLYING_HOST_STATE)) {
        dsVECTOR_PARAM_LIST event;
        event.SetString(dsSTRID("nameClass"), nameClass);
        event.SetString(dsSTRID("nameTrk"), nameTrk);
        event.SetString(dsSTRID("nameEnt"), nameEntity);
        event.SetString(dsSTRID("nameTpl"), nameTpl);
        mpWORLD_SYNC::SendEvent(dsSTRID("evtCreateEntity"), event);
        return nullptr;
    }

    entINST_PARAMS params = entScriptInstanceParams(nameEntity, nameTrk, gCreatedCounter);
    // The record is built from raw pointers into the strings and params, so these must stay alive
    // and unchanged until entCreateFromParams has returned.
    entCREATE_PARAMS record(nameClass.CStr(), nameTpl.IsEmpty() ? nullptr : nameTpl.CStr(), &params, 0);
    // The setting reaches entCreateFromParams outside its arguments. It is put back to false right
    // after the call, on failure too, so that later creations do not inherit it.
    entSetSyncCreate(syncCreate);
    entENTITY* entity = entCreateFromParams(objGetScene(), record, nullptr);
    entSetSyncCreate(false);
    if (entity && managed) {
        dsVECTOR_PARAM_LIST list;
        entCallManagedCreate(entity, list);
    }
    return entity;
}

// Keeps everything up to and including the last '|': in "a|b|c" it stands at index 3, so 4
// characters are taken and the result is "a|b|". A text without a bar, or ending in one, comes
// back whole, and null gives an empty string.
dsSTRING entPathName(const char* text)
{
    if (!text)
        return dsSTRING();
    const char* bar = std::strrchr(text, '|');
    if (!bar || bar[1] == '\0')
        return dsSTRING(text);
    return dsSTRING(text, static_cast<int32_t>(bar - text + 1));
}

// An empty or null sub is found in every text, even a null one; a null text contains nothing else.
bool entHasSubstring(const char* text, const char* sub)
{
    if (!sub || !*sub)
        return true;
    return text && std::strstr(text, sub) != nullptr;
}

TVX_STAND_IN("entTermArea",
             "the area of a named node of the actor's instance: nodes carry no boxes of their own yet, so the "
             "instance's boxes stand for every node");
// Terminates the entities that overlap the actor's instance. Every path returns true, also when
// the actor is not found or has no instance, so the result does not tell whether anything was
// removed.
bool entTermArea(const char* actorName, const char* objectName)
{
    const sslOBJ_REF actor = sslGetSystem()->FindObject(actorName ? actorName : "");
    const entENTITY* owner = EntityOfScript(actor);
    objINSTANCE* area = owner ? owner->GetInstance() : nullptr;
    if (!area)
        return true;
    // A node of the actor's instance gives the area only once nodes carry
    // boxes of their own; until then the instance's boxes stand for it.
    (void)objectName;
    // The axis-aligned box serves for the quick collection, which can pick up neighbours near its
    // corners; the oriented box then drops those that do not really overlap.
    const m3dBOX box = area->GetBox();
    const m3dOBOX obox = area->GetOBox();

    objINSTANCE* found[kAreaCapacity];
    const int32_t count = cdtWORLD::CollectInBox(box, nullptr, found, kAreaCapacity);
    dsVECTOR<entENTITY*> doomed;
    for (int32_t i = 0; i < count; ++i) {
        objINSTANCE* instance = found[i];
        entENTITY* entity = instance->GetEntity();
        physINSTANCE_BODIES* bodies = objGetPhysBodies();
        if (!entity || !bodies || !instance->GetOBox().Intersects(obox))
            continue;
        bool isProtected = false;
        // This call changes the bodies and also reports protected ones through isProtected. An
        // entity is terminated only when the call succeeds and reports none.
        if (!bodies->RemoveMovableBodies(instance, kObjKeepBodies, kInverseMassEpsilon, isProtected))
            continue;
        if (!isProtected)
            doomed.Push(entity);
    }
    // After the walk: a termination removes the instance from the scene.
    for (entENTITY* entity : doomed)
        entity->Terminate(0.0f);
    return true;
}

// Needs the actor brand to exist already. A failure at either of the first two steps returns
// before the record type is numbered and before any script function is bound, so the caller must
// treat false as a failed start-up.
bool entRegisterCreation()
{
    if (!iaGetActorBrand())
        return false;
    if (!entRegisterEntityClasses())
        return false;
    // The managed-creation record is numbered here, at a fixed step of
    // every process's start-up, so host and clients give it one type index
    // whichever of them sends one first.
    entGetCreateDataType();
    return sslBindGlobalFunctions(kFunctions);
}

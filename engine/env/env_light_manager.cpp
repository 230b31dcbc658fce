/*
 * Connects the scene light manager to the level's life and runs the actor that holds the light
 * logic types. At level start a hook converts the scene's lights into a record kept in this file
 * and loads the manager from it; at unload another hook resets both. The manager points into that
 * record, so each path resets or destroys the manager before it touches the record. Start-up adds
 * the hooks before it makes the actor, and shut-down removes them first.
 */
#include "engine/env/env_light_manager.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/draw/vid_light_pack.h"
#include "engine/ds/ds_ref.h"
#include "engine/env/env_light_prop.h"
#include "engine/level/gs_level_hooks.h"
#include "engine/level/lvl_scene_record.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_section.h"

namespace {

// The running level's record: the manager's scene lights point into it, so
// it lives until the manager has reset them.
lvlSCENE_RECORD gLevelRecord;
// Weak, so that the actor's removal by other code leaves a null here and not a dangling pointer.
dsWEAK_REF<iaIACTOR> gLightManager;

bool IsLightManager(const iaIACTOR* actor) { return dynamic_cast<const gsLIGHT_MANAGER*>(actor) != nullptr; }

gsLIGHT_LOGIC_TYPE ReadLogicType(const psSECTION& type)
{
    gsLIGHT_LOGIC_TYPE record;
    if (!type.IsNull()) {
        record.priority = type.GetIntDef("priority", record.priority);
        record.maxLights = type.GetIntDef("maxLights", record.maxLights);
    }
    // A null section returns the untouched record: priority 0 and maxLights 1.
    return record;
}

// A description of the class copied from its parent: the actor's part from
// a plain actor description.
void CopyManagerDesc(dscDESC* destination, const dscDESC* source)
{
    auto* to = dynamic_cast<gsLIGHT_MANAGER_DESC*>(destination);
    if (!to || to == source)
        return;
    if (const auto* from = dynamic_cast<const gsLIGHT_MANAGER_DESC*>(source))
        *to = *from;
    else if (const auto* base = dynamic_cast<const iactor*>(source))
        static_cast<iactor&>(*to) = *base;
}

void TakeScene(void*, const gsLEVEL_HOOK_ARGS&)
{
    objLIGHT_MNG* manager = objLIGHT_MNG::Get();
    const objSCENE* scene = objGetScene();
    // Leaves before the reset, so without a manager or a scene the lights and the record stay as
    // they are.
    if (!manager || !scene)
        return;
    // Drops the pointers into gLevelRecord before the next call empties and refills it.
    manager->Reset();
    gsBuildSceneLightRecord(*scene, gLevelRecord);
    manager->LoadSceneLights(gLevelRecord);
}

void ResetLights(void*, const gsLEVEL_HOOK_ARGS&)
{
    if (objLIGHT_MNG* manager = objLIGHT_MNG::Get())
        manager->Reset();
    // Done even without a manager. With one, the reset above has to come first because its lights
    // still refer to this record.
    gLevelRecord = lvlSCENE_RECORD();
}

}   // namespace

void gsBuildSceneLightRecord(const objSCENE& scene, lvlSCENE_RECORD& out)
{
    // Starts from an empty record, so a reused one does not gather the objects and lights of
    // earlier scenes.
    out = lvlSCENE_RECORD();
    out.bounds = scene.GetBounds();
    for (m3dOBJECT* object : scene.staticObjects)
        if (object)
            out.objects.Push(object);
    out.lights.Reserve(scene.lights.Count());
    for (const objLIGHT_RECORD& record : scene.lights) {
        objLIGHT_DESC& d = out.lights.PushDefault();
        d.name = record.name;
        d.type = vidShaderLightType(record.type);
        // Tests the stored record type, not the shader type that vidShaderLightType returned for
        // d.type.
        d.hasRange = record.type != objLIGHT_REC_NO_POSITION;
        d.matrix = record.matrix;
        d.r = record.colour[0];
        d.g = record.colour[1];
        d.b = record.colour[2];
        // range holds the fall-off start first and the outer radius second: {2, 10} gives
        // startRadius 2 and baseRadius 10.
        d.baseRadius = record.range[1];
        d.startRadius = record.range[0];
        d.radiusFactor[0] = record.scale[0];
        d.radiusFactor[1] = record.scale[1];
        // For a spot the record's radius and ratio fields carry the cone's angle and inner factor.
        // Other types leave the cone fields at their defaults.
        if (record.type == objLIGHT_REC_SPOT) {
            d.coneAngle = record.radius;
            d.coneFactor = record.ratio;
        }
        // Its shadow settings from its script's "SMParams"; a light stored
        // without them takes the defaults.
        if (!record.script.IsNull()) {
            const psSECTION shadow = record.script.GetSectionDef("SMParams");
            d.shadow = objReadLightShadow(shadow);
            // "enableSM" makes it a shadow-casting light.
            if (!shadow.IsNull() && shadow.GetBoolDef("enableSM", 0) != 0)
                d.flags |= objLIGHTD_SHADOW;
        }
    }
}

// --- the light manager actor ----------------------------------------------------------------

void gsReadLightLogicTypes(const psSECTION& types, dsHASH_MAP<dsSTRING, gsLIGHT_LOGIC_TYPE>& out)
{
    // A value that is no section gives the defaults.
    for (int i = 0; i < types.Count(); ++i)
        out.Insert(dsSTRING(types.GetKeyName(i).GetStr()), ReadLogicType(psSECTION::FromData(types.GetValueAt(i))));
}

// Types copied from the parent stay unless a key names them again, and then the whole type is
// replaced. Over a parent's "Sun" with priority 5 and maxLights 2, a child's "Sun" with just
// priority 3 ends with maxLights 1, because ReadLogicType starts from the defaults.
void gsLIGHT_MANAGER_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    iactor::DeclareFields(section, context);
    psSECTION types;
    if (section.ReadSection("LogicTypes", types) && !types.IsNull())
        gsReadLightLogicTypes(types, m_logicTypes);
}

const gsLIGHT_LOGIC_TYPE* gsLIGHT_MANAGER_DESC::FindLogicType(const char* name) const
{
    // A null name looks up the empty name, which a section may define. The const is cast away for
    // the FindValue call alone; callers get a const pointer.
    return const_cast<dsHASH_MAP<dsSTRING, gsLIGHT_LOGIC_TYPE>&>(m_logicTypes).FindValue(dsSTRING(name ? name : ""));
}

const gsLIGHT_LOGIC_TYPE* gsLIGHT_MANAGER::FindLogicType(const char* name) const
{
    const auto* desc = dynamic_cast<const gsLIGHT_MANAGER_DESC*>(GetClassDesc());
    return desc ? desc->FindLogicType(name) : nullptr;
}

// The unchecked cast relies on gsInitLightManager, which stores an actor here after IsLightManager
// has accepted it.
gsLIGHT_MANAGER* gsGetLightManager() { return static_cast<gsLIGHT_MANAGER*>(gLightManager.Get()); }

// Needs "iactor" registered beforehand, since it is the parent class. A repeated call finds the
// class present and just reports success.
bool gsRegisterLightManagerClass()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("iactor"))
        return false;
    if (!brand->FindDesc(gsLIGHT_MANAGER_CLASS))
        BrandRegisterKindClass(brand, gsLIGHT_MANAGER_CLASS, "iactor", &BrandCreateDesc<gsLIGHT_MANAGER_DESC>,
                               &CopyManagerDesc, &iaCreateActorObject<gsLIGHT_MANAGER>, iactor::ClassMask(),
                               &iactor::ClassMask());
    return brand->FindDesc(gsLIGHT_MANAGER_CLASS) != nullptr;
}

bool gsInitLightManager()
{
    if (!objLIGHT_MNG::Create())
        return false;
    gsAddLevelHook(gsLEVEL_HOOK_MANAGERS_TAKE_SCENE, TakeScene, nullptr);
    gsAddLevelHook(gsLEVEL_HOOK_LIGHTS_RESET, ResetLights, nullptr);
    // A second call stops here while the actor is running, so there is one manager actor at a
    // time.
    if (gsGetLightManager() || !iaGetActorBrand())
        return true;
    // Both registrations come before the actor is created, since it is made by class name. A
    // failure from here on returns false with the light manager and its hooks still in place;
    // gsShutdownLightManager takes them out.
    if (!gsRegisterLightManagerClass() || !gsRegisterLightProperty())
        return false;
    // Named like its class, at its class's update priority.
    iaIACTOR* actor = iaCreateActorByClass(gsLIGHT_MANAGER_CLASS);
    // Also catches a null actor, for which the delete does nothing.
    if (!IsLightManager(actor)) {
        delete actor;
        return false;
    }
    actor->SetName(dsSTRING(gsLIGHT_MANAGER_CLASS));
    // An actor that fails to start is still this function's to delete. Once started it is taken
    // down through RemoveObject.
    if (!iaMANAGER::Get().StartObject(actor, 0)) {
        delete actor;
        return false;
    }
    gLightManager.Set(actor);
    return true;
}

void gsShutdownLightManager()
{
    gsRemoveLevelHook(gsLEVEL_HOOK_MANAGERS_TAKE_SCENE, TakeScene, nullptr);
    gsRemoveLevelHook(gsLEVEL_HOOK_LIGHTS_RESET, ResetLights, nullptr);
    // Destroyed before the record is cleared, because its scene lights point into the record.
    objLIGHT_MNG::Destroy();
    gLevelRecord = lvlSCENE_RECORD();
    // Null when the actor was never made or is already gone, and then there is nothing to remove.
    if (iaIACTOR* actor = gLightManager.Get())
        iaMANAGER::Get().RemoveObject(actor, nullptr);
    gLightManager.Set(nullptr);
}

#include "engine/env/env_light_manager.h"

#include "engine/draw/vid_light_pack.h"
#include "engine/level/gs_level_hooks.h"
#include "engine/level/lvl_scene_record.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_section.h"

namespace {

// The running level's record: the manager's scene lights point into it, so
// it lives until the manager has reset them.
lvlSCENE_RECORD gLevelRecord;

void TakeScene(void*, const gsLEVEL_HOOK_ARGS&)
{
    objLIGHT_MNG* manager = objLIGHT_MNG::Get();
    const objSCENE* scene = objGetScene();
    if (!manager || !scene)
        return;
    manager->Reset();
    gsBuildSceneLightRecord(*scene, gLevelRecord);
    manager->LoadSceneLights(gLevelRecord);
}

void ResetLights(void*, const gsLEVEL_HOOK_ARGS&)
{
    if (objLIGHT_MNG* manager = objLIGHT_MNG::Get())
        manager->Reset();
    gLevelRecord = lvlSCENE_RECORD();
}

}   // namespace

void gsBuildSceneLightRecord(const objSCENE& scene, lvlSCENE_RECORD& out)
{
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
        d.hasRange = record.type != objLIGHT_REC_NO_POSITION;
        d.matrix = record.matrix;
        d.r = record.colour[0];
        d.g = record.colour[1];
        d.b = record.colour[2];
        d.baseRadius = record.range[1];
        d.startRadius = record.range[0];
        d.radiusFactor[0] = record.scale[0];
        d.radiusFactor[1] = record.scale[1];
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

bool gsInitLightManager()
{
    if (!objLIGHT_MNG::Create())
        return false;
    gsAddLevelHook(gsLEVEL_HOOK_MANAGERS_TAKE_SCENE, TakeScene, nullptr);
    gsAddLevelHook(gsLEVEL_HOOK_LIGHTS_RESET, ResetLights, nullptr);
    return true;
}

void gsShutdownLightManager()
{
    gsRemoveLevelHook(gsLEVEL_HOOK_MANAGERS_TAKE_SCENE, TakeScene, nullptr);
    gsRemoveLevelHook(gsLEVEL_HOOK_LIGHTS_RESET, ResetLights, nullptr);
    objLIGHT_MNG::Destroy();
    gLevelRecord = lvlSCENE_RECORD();
}

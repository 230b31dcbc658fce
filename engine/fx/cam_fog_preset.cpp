/*
 * Makes fogSelectPresetByName callable from scripts through a callback added to the class of the
 * global object.
 */
#include "engine/fx/cam_fog_preset.h"

#include "engine/ds/ds_data.h"
#include "engine/env/fog_system.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

void FogSkySetPreset(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    (void)result;
    if (count < 1 || !arguments)
        return;
    // Matches the default in the bound signature, for calls that bring only the name.
    int camera = -1;
    if (count > 1)
        arguments[1].GetInt(camera, dsCONV_EXPLICIT);
    fogSelectPresetByName(arguments[0].AsString().CStr(), camera);
}

}   // namespace

bool camBindFogFunctions()
{
    sslSystem* system = sslGetSystem();
    const sslCLASS_REF global = system ? system->GetGlobalObject().GetClass() : sslCLASS_REF();
    if (global.IsNull())
        return false;
    // An existing member counts as success, so repeated calls do not add it twice.
    if (global.FindMember(dsSTRID("FogSkySetPreset")) >= 0)
        return true;
    return global.AddCbFuncEx("FogSkySetPreset(name : string, camIdx : int = -1)", &FogSkySetPreset, "main", nullptr)
        .IsOk();
}

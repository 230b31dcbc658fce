/*
 * Lets scripts ask whether a named place is near a camera and in its view, and how far apart two
 * places are. The function table binds each name to a wrapper, which unpacks the script arguments
 * and calls the phys function that does the work. Both of those get world positions through
 * Resolve, so an unresolved name ends as false or as a negative distance.
 */
#include "engine/physactor/phys_script_globals.h"

#include "engine/actor/gs_obj_path.h"
#include "engine/actor/ia_script_args.h"
#include "engine/ds/ds_data.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/ssl/ssl_global_bind.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

// The world position of a named place; false when it does not resolve.
bool Resolve(const char* name, m3dV& out)
{
    gsOBJ_PATH path;
    return name && path.SetByPath(name) && path.GetPosition(out);
}

void ScriptIsNearCamera(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    float distance = 0.0f;
    // A call without a distance keeps 0, which only a camera exactly at the place can meet.
    if (arguments && count > 1)
        arguments[1].GetFloat(distance, dsCONV_EXPLICIT);
    result->AssignBool(physIsNearCamera(iaArgString(count, arguments, 0).CStr(), distance));
}

void ScriptGetDistance(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    result->AssignFloat(
        physGetDistance(iaArgString(count, arguments, 0).CStr(), iaArgString(count, arguments, 1).CStr()));
}

const sslGLOBAL_FUNCTION kFunctions[] = {
    {"IsNearCamera", "IsNearCamera(locator : string, distance : float) : bool", &ScriptIsNearCamera},
    {"GetDistance", "GetDistance(firstObject : string, secondObject : string) : float", &ScriptGetDistance},
};

}   // namespace

bool physRegisterScriptGlobals()
{
    const bool bound = sslBindGlobalFunctions(kFunctions);
    // Done even when the binding failed; the count test keeps existing cameras from gaining
    // another.
    if (gsGetCameraCount() == 0)
        gsAddCamera();
    return bound;
}

bool physIsNearCamera(const char* locator, float distance)
{
    m3dV p;
    if (!Resolve(locator, p))
        return false;
    // Squared lengths spare a square root per camera: a distance of 5 gives 25, and a camera
    // offset by (3, 4, 0) also gives 25, so it still qualifies.
    const float reachSq = distance * distance;
    for (int i = 0; i < gsGetCameraCount(); ++i) {
        const m3dCAMERA* camera = gsGetCamera(i);
        const m3dV offset = p - camera->GetPosition();
        if (m3dV::Dot(offset, offset) > reachSq)
            continue;
        if (!camera->GetFrustum().IsPointOutside(p))
            return true;
    }
    return false;
}

float physGetDistance(const char* firstObject, const char* secondObject)
{
    m3dV a, b;
    if (!Resolve(firstObject, a))
        return -1.0f;
    if (!Resolve(secondObject, b))
        return -2.0f;
    const m3dV d = b - a;
    return m3dSqrt(m3dV::Dot(d, d));
}

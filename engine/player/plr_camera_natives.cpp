/*
 * Lets scripts drive the player camera, and starts the shakes that damage causes. Two lists pair
 * each script signature with a small wrapper that unpacks the arguments and calls one camera
 * method. The bind functions register a list for a script class and pass the index structure whose
 * fields the offsets select. When a script calls, Native checks the argument count, finds the
 * camera from the script object's owner and runs the wrapper on it. Shake presets started by name
 * or by damage meet in StartShake, which hands them to the camera's shake manager.
 */
#include "engine/player/plr_camera_natives.h"

#include <algorithm>
#include <cstddef>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/prop_find.h"
#include "engine/damage/dmg_damage.h"
#include "engine/ds/ds_native.h"
#include "engine/player/plr_camera.h"
#include "engine/ssl/ssl_native_list.h"

namespace {

using INDICES = wsCAM_DESC::NATIVE_INDICES;
using CAMERA_METHOD = void (*)(plrCAMERA_BASE& camera, int count, dsDATA* arguments);

// The camera of a script object's native owner.
plrCAMERA_BASE* NativesCameraOf(const sslOBJ_REF& self, bool actorForm)
{
    // The owner comes back untyped, so actorForm alone decides how it is cast. It has to agree
    // with the kind of object that scripts of the bound class hold, or the pointer is read as the
    // wrong type.
    void* owner = self.GetNative();
    if (!owner)
        return nullptr;
    propBASE* root = actorForm ? static_cast<iaIACTOR*>(owner)->GetContainer() : static_cast<propBASE*>(owner);
    // The cast gives null both when no camera is found and when the one found is of another type;
    // Native then drops the call.
    return dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(root));
}

// A call with fewer arguments than the function needs (its parameters
// without a default) does nothing, as scripts expect; the diagnostic goes to
// the calling thread's last call diagnostic (the log has no sink by default).
// A script call through the signature is refused before it gets here; this
// guards every other caller.
template <CAMERA_METHOD METHOD, int NEEDED, bool ACTOR_FORM>
void Native(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    // Only too few arguments are refused. Surplus ones pass through, and the wrappers read by
    // index.
    if (count < NEEDED) {
        ds_data_call::ReportMissingArguments(NEEDED);
        return;
    }
    // An owner without a player camera is no error here: the call ends with no diagnostic.
    if (plrCAMERA_BASE* camera = NativesCameraOf(self, ACTOR_FORM))
        METHOD(*camera, count, arguments);
}

// NEEDED: the count of the signature's parameters without a default.
template <CAMERA_METHOD METHOD, int NEEDED>
void Add(sslNATIVE_LIST& list, size_t offset, const char* signature)
{
    // The same wrapper is compiled once for each owner form, and both share one offset, so a
    // function has a single index field whichever form is used.
    sslAddNative(list, &Native<METHOD, NEEDED, true>, &Native<METHOD, NEEDED, false>, offset, signature);
}

// Grow, keep and reduce times from three arguments, no delay.
camSHAKE_TIME_LIMITS LimitsAt(int count, dsDATA* arguments, int first)
{
    // The three times sit side by side from first: StartShakeCameraTimed passes 2 and reads
    // arguments 2, 3 and 4, while ShakeCamera passes 0 and reads 0, 1 and 2.
    camSHAKE_TIME_LIMITS limits;
    limits.growTime = iaArgFloat(count, arguments, first);
    limits.keepTime = iaArgFloat(count, arguments, first + 1);
    limits.reduceTime = iaArgFloat(count, arguments, first + 2);
    // Marks the times as given by the caller.
    limits.isDefault = false;
    return limits;
}

void StartShakeCamera(plrCAMERA_BASE& camera, int count, dsDATA* arguments)
{
    camera.StartShake(dsSTRID(iaArgString(count, arguments, 0)), dsSTRID(iaArgString(count, arguments, 1)),
                      iaArgFloat(count, arguments, 2, 1.0f));
}

void StartShakeCameraTimed(plrCAMERA_BASE& camera, int count, dsDATA* arguments)
{
    // The scale is argument 5 because the three times take 2 to 4.
    camera.StartShake(dsSTRID(iaArgString(count, arguments, 0)), dsSTRID(iaArgString(count, arguments, 1)),
                      iaArgFloat(count, arguments, 5, 1.0f), LimitsAt(count, arguments, 2));
}

void StopShakeCamera(plrCAMERA_BASE& camera, int count, dsDATA* arguments)
{
    camera.GetShakeManager().Stop(dsSTRID(iaArgString(count, arguments, 0)));
}

void StopShakeCameraAll(plrCAMERA_BASE& camera, int, dsDATA*) { camera.GetShakeManager().StopAll(); }

void SetCameraActive(plrCAMERA_BASE& camera, int count, dsDATA* arguments)
{
    camera.SetCameraActive(iaArgBool(count, arguments, 0, true));
}

void SetCamMode(plrCAMERA_BASE& camera, int count, dsDATA* arguments)
{
    const dsSTRING mode = iaArgString(count, arguments, 0);
    // An empty name becomes a default-constructed id, not an id made from the empty text.
    camera.SetCamMode(mode.IsEmpty() ? dsSTRID() : dsSTRID(mode));
}

void AttachCamera(plrCAMERA_BASE& camera, int count, dsDATA* arguments)
{
    camera.AttachCamera(iaArgString(count, arguments, 0).CStr());
}

void SetFovScale(plrCAMERA_BASE& camera, int count, dsDATA* arguments)
{
    // The fallbacks repeat the defaults in the signature text, so change both together:
    // SetFovScale(0.5) runs at speed 3.
    camera.SetFovScale(iaArgFloat(count, arguments, 0, 1.0f), iaArgFloat(count, arguments, 1, 3.0f));
}

void SetDisaimedCameraMode(plrCAMERA_BASE& camera, int count, dsDATA* arguments)
{
    camera.SetDisaimedCameraMode(iaArgBool(count, arguments, 0, false));
}

void StopCameraInterest(plrCAMERA_BASE& camera, int, dsDATA*) { camera.StopCameraInterest(); }
void StartCameraInterest(plrCAMERA_BASE& camera, int, dsDATA*) { camera.StartCameraInterest(); }

void ShakeCamera(plrCAMERA_BASE& camera, int count, dsDATA* arguments)
{
    camera.GetShakeManager().StartSimple(iaArgFloat(count, arguments, 3, 1.0f), LimitsAt(count, arguments, 0),
                                         iaArgBool(count, arguments, 4, true), dsSTRID());
}

// The world up again, at speed 3.
void RestoreUpVector(plrCAMERA_BASE& camera, int, dsDATA*) { camera.SetUpVector({0.0f, 1.0f, 0.0f}, 3.0f); }

void StartCamera(plrCAMERA_BASE& camera, int count, dsDATA* arguments)
{
    camera.StartCamera(iaArgString(count, arguments, 0).CStr(), iaArgString(count, arguments, 1).CStr(),
                       iaArgFloat(count, arguments, 2, -1.0f));
}

void StopCamera(plrCAMERA_BASE& camera, int count, dsDATA* arguments)
{
    // With no arguments this passes -1 and false, just as SelectMode does when a scripted view has
    // lost its objects.
    camera.StopScriptedView(iaArgFloat(count, arguments, 0, -1.0f), iaArgBool(count, arguments, 1, false));
}

void SetLookAt(plrCAMERA_BASE& camera, int count, dsDATA* arguments)
{
    camera.SetLookAt(iaArgString(count, arguments, 0).CStr());
}

void SetWorldByObj(plrCAMERA_BASE& camera, int count, dsDATA* arguments)
{
    camera.SetWorldByObj(iaArgString(count, arguments, 0).CStr(), iaArgFloat(count, arguments, 1));
}

// The number in each Add must follow its signature: StartShakeCameraTimed has six parameters, one
// with a default, hence 5. The parameter order must also match the indices its wrapper reads.
void FillBase(sslNATIVE_LIST& list)
{
    Add<&StartShakeCamera, 1>(list, offsetof(INDICES, startShakeCamera),
                              "StartShakeCamera(shakename: string, label: string = \"\", scale: float = 1.0)");
    Add<&StartShakeCameraTimed, 5>(list, offsetof(INDICES, startShakeCameraTimed),
                                   "StartShakeCameraTimed(shakename: string, label: string, tGrow: float, tMax: float, "
                                   "tReduce: float, scale: float = 1.0)");
    Add<&StopShakeCamera, 0>(list, offsetof(INDICES, stopShakeCamera), "StopShakeCamera(name_or_label: string = \"\")");
    Add<&StopShakeCameraAll, 0>(list, offsetof(INDICES, stopShakeCameraAll), "StopShakeCameraAll()");
    Add<&StartCamera, 2>(list, offsetof(INDICES, startCamera),
                         "StartCamera(posTrk : string, intTrk : string, speedTrk : float = -1)");
    Add<&StopCamera, 0>(list, offsetof(INDICES, stopCamera),
                        "StopCamera(speed : float = -1, isRestore : bool = false)");
    Add<&SetLookAt, 1>(list, offsetof(INDICES, setLookAt), "SetLookAt(interestPoint : string)");
    Add<&SetCameraActive, 1>(list, offsetof(INDICES, setCameraActive), "SetCameraActive(isAct : bool)");
    Add<&SetCamMode, 1>(list, offsetof(INDICES, setCamMode), "SetCamMode(mode : string)");
    Add<&AttachCamera, 1>(list, offsetof(INDICES, attachCamera), "AttachCamera(nameActor : string)");
    Add<&SetFovScale, 1>(list, offsetof(INDICES, setFovScale), "SetFovScale(scale : float, speed : float = 3.0)");
    Add<&SetDisaimedCameraMode, 1>(list, offsetof(INDICES, setDisaimedCameraMode),
                                   "SetDisaimedCameraMode(isSet : bool)");
    Add<&StopCameraInterest, 0>(list, offsetof(INDICES, stopCameraInterest), "StopCameraInterest()");
    Add<&StartCameraInterest, 0>(list, offsetof(INDICES, startCameraInterest), "StartCameraInterest()");
    Add<&SetWorldByObj, 2>(list, offsetof(INDICES, setWorldByObj), "SetWorldByObj(obj : string, speed : float)");
}

// These two functions fill index fields that FillBase does not use, so one structure can serve
// both lists.
void FillCamera(sslNATIVE_LIST& list)
{
    Add<&ShakeCamera, 3>(list, offsetof(INDICES, shakeCamera),
                         "ShakeCamera(tGrow : float, max : float, tReduce : float, scale : float = 1, "
                         "useCustomVibration : bool = true)");
    Add<&RestoreUpVector, 0>(list, offsetof(INDICES, restoreUpVector), "RestoreUpVector()");
}

// Constant initialization stores just the fill function's address, so the lists do not depend on
// the order in which other globals are constructed.
constinit sslNATIVE_LIST gBaseNatives{&FillBase};
constinit sslNATIVE_LIST gCameraNatives{&FillCamera};

}   // namespace

// Pass the actorForm that fits the class's script objects, since NativesCameraOf casts their owner
// by it.
bool plrBindCameraBaseNatives(const sslCLASS_REF& cls, wsCAM_DESC::NATIVE_INDICES& indices, bool actorForm)
{
    return sslRegisterNativeList(gBaseNatives, indices, cls, actorForm) != 0;
}

bool plrBindCameraNatives(const sslCLASS_REF& cls, wsCAM_DESC::NATIVE_INDICES& indices, bool actorForm)
{
    return sslRegisterNativeList(gCameraNatives, indices, cls, actorForm) != 0;
}

// The name picks the preset from this camera's library; the label goes with it to the shake
// manager. The script wrappers ignore the result.
bool plrCAMERA_BASE::StartShake(dsSTRID name, dsSTRID label, float scale, const camSHAKE_TIME_LIMITS& limits)
{
    return m_shakes.StartPreset(name, GetShakeLibrary(), limits, label, scale);
}

bool plrCAMERA_BASE::StartDamageShake(float amount, const dmgTYPE* type)
{
    if (!type)
        return false;
    // The accumulated-damage condition applies only if the owner is an entity whose receiver keeps
    // such a total. In other cases the shake goes ahead.
    auto* entity = dynamic_cast<entENTITY*>(GetOwner());
    if (const dmgRECEIVER* health = entity ? dmgFindReceiver(entity) : nullptr)
        if (health->KeepsAccumulatedDamage() && !health->HasAccumulatedDamage(type->shakeOnDmgAccumulated))
            return false;
    // A NaN amount counts as none: a NaN scale would reach the view offset.
    const float ratio = amount > 0.0f ? std::min(amount / 100.0f, 1.0f) : 0.0f;
    // The ratio stays within 0 to 1. With a shakeScale of 2, an amount of 50 gives 0.5 * 2 = 1,
    // and both 100 and 250 give 2. A negative amount gives 0, yet the shake is still requested.
    const float scale = ratio * type->shakeScale;
    return StartShake(type->shakeType, dsSTRID(""), scale);
}

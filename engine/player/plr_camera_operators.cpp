/*
 * Gives triggers a way to act on the player's camera, its controller and the player input through
 * the items of the context they run in. Reading a description calls the base reader first and then
 * passes each field's present value as the default of its key. Running one looks up its targets
 * first and leaves with false before anything is changed, so a failed run has no half-done effect.
 * The hide operation alone keeps state between runs, a byte held by the root context.
 */
#include "engine/player/plr_camera_operators.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_controller.h"
#include "engine/player/plr_input.h"
#include "engine/player/plr_names.h"
#include "engine/ps/ps_section.h"

namespace {

entENTITY* ContextUser(ctrlCONTEXT& context) { return static_cast<entENTITY*>(context.Lookup(gCtrlKeyEntUser)); }

plrCTRL_CAMERA* ContextController(ctrlCONTEXT& context)
{
    // The context hands back an untyped pointer, so it is taken as ctrlBASE first and then
    // narrowed with a check. A running controller of another type gives null here, and the
    // operation answers false.
    return dynamic_cast<plrCTRL_CAMERA*>(static_cast<ctrlBASE*>(context.Lookup(gCtrlKeyCtrl)));
}

template <class DESC>
bool RegisterCameraOperator(BRAND_FACTORY* brand, const char* name)
{
    // Success is judged by looking the name up again, not by a result of RegisterClass, so a name
    // that was there before counts as registered.
    if (!brand->FindDesc(name))
        RegisterClass<DESC>(name, "base", brand);
    return brand->FindDesc(name) != nullptr;
}

}   // namespace

plrCAMERA_BASE* plrContextCamera(ctrlCONTEXT& context)
{
    // An item set in the context wins over the search. The cast from the untyped value is
    // unchecked, so the item must have been stored as a plrCAMERA_BASE pointer.
    if (auto* camera = static_cast<plrCAMERA_BASE*>(context.Lookup(plrGetNames().cameraItem)))
        return camera;
    entENTITY* user = ContextUser(context);
    propBASE* root = user ? user->GetContainer() : nullptr;
    return root ? dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(root)) : nullptr;
}

void plrCAM_MODE_SET::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    name = section.GetStrIdDef("name", name);
    overrideAnim = section.GetBoolDef("overrideAnim", overrideAnim) != 0;
}

bool plrCAM_MODE_SET::Execute(ctrlCONTEXT& context)
{
    plrCTRL_CAMERA* controller = ContextController(context);
    if (!controller)
        return false;
    controller->SetModeOverride(name, overrideAnim);
    return true;
}

// The fields and their reading are inherited from plrCAM_MODE_SET; just the override that receives
// them differs.
bool plrCAM_SHAKE_SET::Execute(ctrlCONTEXT& context)
{
    plrCTRL_CAMERA* controller = ContextController(context);
    if (!controller)
        return false;
    controller->SetShakeOverride(name, overrideAnim);
    return true;
}

void plrEXT_CAM_MODE::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    name = section.GetStrIdDef("name", name);
}

bool plrEXT_CAM_MODE::Execute(ctrlCONTEXT& context)
{
    plrCAMERA_BASE* camera = plrContextCamera(context);
    if (!camera)
        return false;
    camera->SetCamMode(name);
    return true;
}

void plrSET_CAM_SENSITIVITY::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    sensitivity = section.GetFloatDef("sensitivity", sensitivity);
}

bool plrSET_CAM_SENSITIVITY::Execute(ctrlCONTEXT& context)
{
    auto* input = static_cast<plrINPUT*>(context.Lookup(plrGetNames().plrInput));
    if (!input)
        input = plrFindInput(ContextUser(context));
    if (!input)
        return false;
    input->ScaleSensitivity(sensitivity);
    return true;
}

void plrHIDE_USER::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    layer = section.GetIntDef("layer", layer);
    isHide = section.GetBoolDef("isHide", isHide) != 0;
}

bool plrHIDE_USER::Execute(ctrlCONTEXT& context)
{
    entENTITY* user = ContextUser(context);
    plrCAMERA_BASE* camera = plrContextCamera(context);
    ctrlCONTEXT* root = context.GetRoot();
    if (!user || !camera || !root)
        return false;
    // The byte lives in the root context, so operations run from different child contexts below
    // one root work on the same bits.
    const ctrlCONTEXT_KEY& key = plrGetNames().stateHide;
    auto* state = static_cast<uint8_t*>(root->GetOwnValue(key.index));
    if (!state) {
        state = new uint8_t(0);
        // On success the context owns the byte and frees it with the given function. When it
        // refuses, the byte is still owned here and must be deleted before leaving.
        if (!root->SetOwnedValue(key, state, [](void* value) { delete static_cast<uint8_t*>(value); })) {
            delete state;
            return false;
        }
    }
    // Layers overlap without undoing each other: hiding layer 1 gives 1, hiding layer 2 gives 3,
    // showing layer 1 leaves 2 and showing layer 2 gives 0. The mask is one byte, so a layer must
    // lie in its low eight bits.
    const uint8_t old = *state;
    *state = uint8_t(isHide ? old | uint32_t(layer) : old & ~uint32_t(layer));
    // The entity is touched just when the mask goes from zero to non-zero or back. In the example
    // above that is the first and the last step; the two between change bits alone.
    if ((old != 0) != (*state != 0)) {
        // A negative view index is treated as view 0, for hiding and showing alike.
        const int32_t view = camera->GetViewIndex();
        if (*state)
            user->SetSuspended(view >= 0 ? view : 0);
        else
            user->ClearSuspended(view >= 0 ? view : 0);
    }
    return true;
}

bool plrCAM_RESET_ANGLE_X::Execute(ctrlCONTEXT& context)
{
    plrCAMERA_BASE* camera = plrContextCamera(context);
    if (!camera)
        return false;
    camera->ResetPitch();
    return true;
}

bool plrRegisterCameraOperators()
{
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    if (!triggers)
        return true;
    if (!triggers->FindDesc("base"))
        return false;
    // The chain stops at the first name that fails. Those before it stay registered, and a later
    // call passes over them and tries the rest.
    return RegisterCameraOperator<plrCAM_MODE_SET>(triggers, "cam_mode_set") &&
           RegisterCameraOperator<plrCAM_SHAKE_SET>(triggers, "cam_shake_set") &&
           RegisterCameraOperator<plrEXT_CAM_MODE>(triggers, "ext_cam_mode") &&
           RegisterCameraOperator<plrSET_CAM_SENSITIVITY>(triggers, "set_cam_sensitivity") &&
           RegisterCameraOperator<plrHIDE_USER>(triggers, "hide_user") &&
           RegisterCameraOperator<plrCAM_RESET_ANGLE_X>(triggers, "cam_reset_angle_x");
}

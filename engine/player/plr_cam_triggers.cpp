/*
 * Carries out camera requests of the player's state machine: an Execute looks up by key what it
 * needs in the control context and passes a request on to the depth of field, the post-processing,
 * the camera or the event manager. Where a trigger has parameters, DeclareFields lets the base
 * class read its keys, then fills the fields that Execute uses later. What must last between
 * frames, such as the distance walked, lives outside the triggers. Registration needs "base" in
 * the trigger brand first and may be repeated.
 */
#include "engine/player/plr_cam_triggers.h"

#include <cmath>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_processor.h"
#include "engine/fx/cam_dof.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_ctrl_keys.h"
#include "engine/player/plr_cursor.h"
#include "engine/player/plr_move_goals.h"
#include "engine/player/plr_pain_effects.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// The focus without a cursor hit.
constexpr float kCamFarFocus = 2000000.0f;
// An input shorter than this gives no reference.
constexpr float kCamInputMin = 0.01f;

iaIACTOR* CamEntUser(ctrlCONTEXT& context) { return static_cast<iaIACTOR*>(context.Lookup(gCtrlKeyEntUser)); }

plrCAMERA_BASE* CamContextCamera(ctrlCONTEXT& context)
{
    return static_cast<plrCAMERA_BASE*>(context.Lookup(gPlrKeyCamera));
}

// The world's y axis stands in when the owner is null, is no entity or has no instance, so callers
// get a usable axis in those cases too.
m3dV CamUp(iaIACTOR* owner)
{
    m3dV up = {0.0f, 1.0f, 0.0f};
    auto* entity = dynamic_cast<entENTITY*>(owner);
    if (objINSTANCE* instance = entity ? entity->GetInstance() : nullptr)
        instance->GetUp(up);
    return up;
}

// x modulo 360 into [0, 360), less 360 from 180 on: [-180, 180).
float CamWrap180(float x)
{
    // fmod keeps the sign of x, hence the added turn: -190 stays -190, becomes 170 and is returned
    // so. 270 comes out as -90, and 180 as -180.
    float d = std::fmod(x, 360.0f);
    if (d < 0.0f)
        d += 360.0f;
    return d >= 180.0f ? d - 360.0f : d;
}

template <class DESC>
bool CamRegister(BRAND_FACTORY* brand, const char* name)
{
    // A name that is already taken keeps its class, which is what lets the registration run again.
    // The second lookup turns the outcome into the answer.
    if (!brand->FindDesc(name))
        RegisterClass<DESC>(name, "base", brand);
    return brand->FindDesc(name) != nullptr;
}

}   // namespace

bool plrTRIG_SET_DYNAMIC_DOF_FOCUS::Execute(ctrlCONTEXT& context)
{
    iaIACTOR* player = CamEntUser(context);
    if (!player)
        return false;
    plrCURSOR* cursor = plrFindCursor(player);
    // The hit is tested before its distance is read; a missing cursor and a cursor without a hit
    // both lead to the far focus.
    const bool hit = cursor && cursor->GetAimHit().IsValid();
    gsGetDof().SetDofFocusTarget(hit ? cursor->GetAimHit().GetDistance() : kCamFarFocus,
                                 sysGetLocalPlayerIndex(player) == 1 ? 1 : 0);
    return true;
}

void plrTRIG_DYNAMIC_DOF::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    // The defaults here are constants, not the present values, so a missing key sets the field
    // back to false or the null name.
    onDynamicDof = section.GetBoolDef("onDynamicDof", 0) != 0;
    dofName = section.GetStrIdDef("dofName", dsSTRID());
}

bool plrTRIG_DYNAMIC_DOF::Execute(ctrlCONTEXT& context)
{
    if (onDynamicDof) {
        gsGetDof().SetDofPreset(dofName, 0);
        return true;
    }
    // The null name drops the preset chosen by an earlier trigger. The answer is true even without
    // a cursor, as the preset has been changed by then.
    gsGetDof().SetDofPreset(dsSTRID(), 0);
    if (plrCURSOR* cursor = plrFindCursor(CamEntUser(context)))
        cursor->ResetQuery();
    return true;
}

void plrTRIG_VIGNETTE::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    enable = section.GetBoolDef("enable", 0) != 0;
    transitionTime = section.GetFloatDef("transitionTime", 0.0f);
    fadeSize = section.GetFloatDef("fadeSize", 0.0f);
    fade = section.GetFloatDef("fade", 0.0f);
    blurSize = section.GetFloatDef("blurSize", 0.0f);
    blur = section.GetFloatDef("blur", 0.0f);
}

bool plrTRIG_VIGNETTE::Execute(ctrlCONTEXT& /*context*/)
{
    gsrPP_VIGNETTE_PARAMS record;
    record.enable = enable;
    record.transTime = transitionTime;
    record.fadeSize = fadeSize;
    record.fade = fade;
    record.blurSize = blurSize;
    record.blur = blur;
    // The same record goes to each slot, so the effect does not depend on which local player ran
    // the trigger.
    for (int32_t slot = 0; slot < gsrPOSTPROC::SLOT_COUNT; ++slot)
        gsrGetPostProc().SetEffect(slot, record);
    return true;
}

void plrTRIG_TURN_AROUND::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    // The present value is passed as the default, so these three fields survive a missing key. For
    // "dirBase" an unknown text leaves the field alone, while a missing key selects the input.
    angleAcc = section.GetFloatDef("angleAcc", angleAcc);
    angleDir = section.GetFloatDef("angleDir", angleDir);
    isExact = section.GetBoolDef("isExact", isExact ? 1 : 0) != 0;
    if (section.HasKey("dirBase")) {
        const dsSTRING text = section.GetStringDef("dirBase", dsSTRING());
        if (std::strcmp(text.CStr(), "input") == 0)
            dirBase = BASE_INPUT;
        else if (std::strcmp(text.CStr(), "itrc") == 0)
            dirBase = BASE_ITRC;
    } else {
        dirBase = BASE_INPUT;
    }
}

// With angleDir and angleAcc both 80, a = 120 gives d = 40, inside the tolerance, so 0. a = -60
// gives d = -140: an exact turn is -140, an inexact one -140 + 80 = -60, which stops at the edge
// of the tolerance.
float plrTRIG_TURN_AROUND::TurnFor(float a) const
{
    float d = CamWrap180(a - angleDir);
    if (m3dAbs(d) <= angleAcc)
        return 0.0f;
    if (!isExact)
        d = d > 0.0f ? d - angleAcc : d + angleAcc;
    return d;
}

bool plrTRIG_TURN_AROUND::Execute(ctrlCONTEXT& context)
{
    const auto* user = static_cast<const useUSER*>(context.Lookup(gCtrlKeyUser));
    plrCAMERA_BASE* camera = CamContextCamera(context);
    const m3dCAMERA* view = camera ? camera->GetRenderCamera() : nullptr;
    if (!user || !camera || !view)
        return false;
    const m3dV up = CamUp(user->owner);
    m3dV forward = view->GetDirection();
    // Taking away the part along up leaves the heading. A camera looking straight along up has
    // none, Normalize fails and no turn is asked for.
    forward = forward - up * m3dV::Dot(forward, up);
    if (!forward.Normalize())
        return false;
    m3dV reference;
    if (dirBase == BASE_INPUT) {
        if (user->direction.Length() < kCamInputMin)
            return false;
        reference = user->direction;
    } else {
        plrUSABLE_VIEW usable;
        if (!plrGetCurrentUsable(*user, usable))
            return false;
        reference = -usable.Row(2);
    }
    float a = 0.0f;
    if (!plrSignedAngle(up, forward, reference, a))
        return false;
    // A view already within the tolerance makes no request but still counts as success.
    const float turn = TurnFor(a);
    if (turn != 0.0f)
        camera->RequestLookCorrection(turn);
    return true;
}

bool plrTRIG_TURN_180::Execute(ctrlCONTEXT& context)
{
    plrCAMERA_BASE* camera = CamContextCamera(context);
    if (!camera)
        return false;
    camera->RequestLookCorrection(180.0f);
    return true;
}

void plrTRIG_CALC_DIST::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    distFireEvent = section.GetFloatDef("distFireEvent", distFireEvent);
}

int32_t plrTRIG_CALC_DIST::Accumulate(const iaIACTOR* owner, float distance, float& accumulator) const
{
    // The distance is added before the step is checked, so it is kept even when nothing fires.
    // With a step of 50, 45 + 5 does not fire, as the step must be exceeded; 45 + 10 fires and
    // leaves 5.
    accumulator += distance;
    // A step of 0 or less would never be passed for good: nothing fires.
    if (!(distFireEvent > 0.0f) || !(accumulator > distFireEvent))
        return 0;
    // Subtracting instead of clearing keeps the overshoot. 130 leaves 80, so the next call fires
    // again even if it adds nothing.
    accumulator -= distFireEvent;
    static const dsEVENT_INDEX kEvent("DistanceStagePassed");
    const int32_t id = kEvent.Get();
    // With no id for the event nothing is sent, but the step has been taken off and is counted.
    if (id < 0)
        return 1;
    dsFIXED_PARAM_LIST<1> params;
    dsDATA who;
    if (owner)
        dsDataFromObjectRef(who, owner->GetSslObj());
    params.Add(dsSTRID("owner"), who);
    dsEVENT_MGR::FireEvent(id, &params);
    return 1;
}

bool plrTRIG_CALC_DIST::Execute(ctrlCONTEXT& context)
{
    iaIACTOR* owner = CamEntUser(context);
    auto* accumulator = static_cast<float*>(context.Lookup(gCtrlKeyAccumDist));
    objINSTANCE* instance = entInstanceOf(owner);
    if (!owner || !accumulator)
        return false;
    // An owner without an instance counts as standing still; a surplus left from earlier frames
    // can still fire.
    m3dV moved = {0.0f, 0.0f, 0.0f};
    if (instance)
        instance->GetDisplacement(moved);
    Accumulate(owner, moved.Length(), *accumulator);
    return true;
}

bool plrRegisterCamTriggers()
{
    // Without a trigger brand there is nothing to register into, which is no failure. A missing
    // "base" is one, because the classes name it as their parent.
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    if (!triggers)
        return true;
    if (!triggers->FindDesc("base"))
        return false;
    // The chain stops at the first failure and leaves the earlier classes registered; a later call
    // passes over them.
    return CamRegister<plrTRIG_SET_DYNAMIC_DOF_FOCUS>(triggers, "set_dynamic_dof_focus") &&
           CamRegister<plrTRIG_DYNAMIC_DOF>(triggers, "dynamic_dof") &&
           CamRegister<plrTRIG_VIGNETTE>(triggers, "vignette_effect") &&
           CamRegister<plrTRIG_TURN_AROUND>(triggers, "turn_around") &&
           CamRegister<plrTRIG_TURN_180>(triggers, "turn_180") && CamRegister<plrTRIG_CALC_DIST>(triggers, "calc_dist");
}

// Aim assistance of the camera controller (plr_camera_controller.h): the
// attempt on a "perform_aim_assist" request, and the hold and release of a
// running assistance.
#include <cmath>

#include "engine/actor/gs_obj_path.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/fsm/fsm_names.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_controller.h"
#include "engine/player/plr_input.h"
#include "engine/player/plr_names.h"
#include "engine/player/ws_aim_target.h"

namespace {

constexpr float kAssistEpsilon = 1e-6f;

// An event-manager variable, looked up once; false while there is none.
class BOOL_VAR {
public:
    explicit BOOL_VAR(const char* name) : m_index(name, false) {}
    bool Get()
    {
        const int32_t index = m_index.Get();
        return index >= 0 && dsEVENT_MGR::GetVar(index).AsBool();
    }

private:
    dsVAR_INDEX m_index;
};

const fsmNAME_ID& PerformAimAssist()
{
    static const fsmNAME_ID flag(plrGetNames().performAimAssist.GetStr());
    return flag;
}

// The strength of the player's own look input.
float LookStrength(const plrINPUT& input)
{
    static const dsSTRID kRight("rotate_right");
    static const dsSTRID kLeft("rotate_left");
    static const dsSTRID kUp("look_up");
    static const dsSTRID kDown("look_down");
    const float a = input.GetAnalog(kRight) - input.GetAnalog(kLeft);
    const float b = input.GetAnalog(kUp) - input.GetAnalog(kDown);
    return std::sqrt(a * a + b * b);
}

}   // namespace

void plrCTRL_CAMERA::UpdateAimAssist(float dt)
{
    // Most frames neither ask for assistance nor have one running.
    const bool requested = m_useFlags && m_useFlags->Test(PerformAimAssist().GetIndex());
    if (!requested && m_aimAssistLeft <= kAssistEpsilon)
        return;
    const auto* desc = CameraDesc();
    if (!desc)
        return;
    if (requested) {
        m_useFlags->Clear(PerformAimAssist().GetIndex());
        TryAimAssist();
        m_aimCooldown = desc->aimAssistCooldown;
    }
    if (m_aimAssistLeft <= kAssistEpsilon)
        return;
    const plrINPUT* input = plrFindInput(GetActor());
    const float strength = input ? LookStrength(*input) : 0.0f;
    if (m_aimAssistLeft - dt <= 0.0f || strength > desc->aimAssistSkipInputPower) {
        // Where the view is now stays: the look angles are rebuilt from it.
        if (plrCAMERA_BASE* camera = GetCamera())
            camera->StopScriptedView(-1.0f, false);
        m_aimAssistLeft = -1.0f;
    }
}

bool plrCTRL_CAMERA::TryAimAssist()
{
    static BOOL_VAR isMultiplayer("IsMP");
    static BOOL_VAR isCoop("IsCoop");
    const auto* desc = CameraDesc();
    plrCAMERA_BASE* camera = GetCamera();
    const plrINPUT* input = plrFindInput(GetActor());
    if (!desc || !camera || (input && input->IsMouseAndKeyboard()))
        return false;
    if (isMultiplayer.Get() && !isCoop.Get())
        return false;
    if (!m_useFlags || !m_useFlags->Test(plrGetNames().aimAssistOn.GetIndex()))
        return false;
    if (camera->GetAimPauseTimer() >= kAssistEpsilon || (camera->GetFlags() & plrCAM_LOOK_AT) != 0 ||
        camera->GetStateInfo().kind == wsCAM_KIND_LOCATOR)
        return false;

    m3dMATR viewMatrix;
    camera->GetViewMatrix(viewMatrix);
    wsAIM_VIEW view;
    view.position = camera->GetRig().GetTargetCameraPosition();
    view.direction = {viewMatrix.m[2][0], viewMatrix.m[2][1], viewMatrix.m[2][2]};
    view.direction.Normalize();
    wsAIM_TARGET_SEARCH search;
    search.SetOwner(GetActor());
    search.params = desc->aimAssist;
    search.params.maxDist *= input ? input->GetAimAssistScale() : 1.0f;
    // The aim filter: enemies only, never the owner.
    wsAIM_FILTER filter(GetActor());
    search.Search(view, &filter);
    gsOBJ_PATH target;
    if (!search.GetTargetReference(target))
        return false;
    m_aimAssistLeft = desc->aimingTime;
    if (m_aimAssistLeft <= kAssistEpsilon)
        return false;
    camera->StartScriptedView(gsOBJ_PATH(), target, desc->aimingSpeed);
    return true;
}

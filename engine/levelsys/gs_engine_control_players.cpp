// The engine control's split screen, cameras and players: the first two
// cameras of the game camera list laid out for one or two local players,
// the level's start positions, and the creation matrix through which a
// destroyed player's place goes to the next created one.
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_player_table.h"
#include "engine/actor/ia_manager.h"
#include "engine/levelsys/gs_engine_control.h"
#include "engine/levelsys/gs_engine_control_events.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_array.h"
#include "engine/render/gs_video.h"
#include "engine/render/gsr_renderer.h"
#include "engine/video/vid_driver.h"

namespace {
const dsEVENT_INDEX gSplitScreenEvent("OnSplitScreen");
// The longest instance name a created player takes; longer names are cut.
constexpr int kMaxInstanceName = 127;
constexpr float kStartFovDeg = 80.0f;

// The video driver's display: the area its current mode renders, square
// pixels, no half-height single screen.
gsENGINE_SCREEN DriverScreen()
{
    gsENGINE_SCREEN screen;
    if (vidDRIVER* driver = vidGetDriver())
        if (const vidMODE_INFO* mode = driver->GetCurrentModeInfo()) {
            screen.width = mode->GetRenderWidth();
            screen.height = mode->GetRenderHeight();
        }
    return screen;
}

gsENGINE_SCREEN_SOURCE gScreenSource = &DriverScreen;

void LayCamera(int index, float aspect, float width, float height)
{
    if (m3dCAMERA* camera = gsGetCamera(index)) {
        camera->SetAspect(aspect);
        camera->SetViewport(0.0f, 0.0f, width, height);
    }
}
// After a mode change the video layer has given every camera the whole
// screen; the engine control's layout goes over it.
void RelayCameras()
{
    if (const gsENGINE_CONTROL* control = gsGetEngineControl())
        gsApplySplitLayout(control->IsSplitScreen() && !control->IsSharedScreen());
}
}   // namespace

void gsSetEngineScreenSource(gsENGINE_SCREEN_SOURCE source) { gScreenSource = source ? source : &DriverScreen; }

void gsApplySplitLayout(bool split)
{
    const gsENGINE_SCREEN screen = gScreenSource();
    // A screen without a size has no layout.
    if (screen.width <= 0 || screen.height <= 0 || screen.pixelAspect <= 0.0f)
        return;
    const float width = float(screen.width);
    const float height = float(screen.height);
    const float aspect = (height / width) / screen.pixelAspect;
    if (split) {
        if (gsGetCameraCount() < 2)
            return;
        LayCamera(0, aspect * 0.5f, width, height * 0.5f);
        LayCamera(1, aspect * 0.5f, width, height * 0.5f);
    } else {
        // Camera 0 must exist for the single screen.
        if (gsGetCameraCount() < 1)
            return;
        const float f = screen.halfHeight ? 0.5f : 1.0f;
        LayCamera(0, aspect * f, width, height * f);
    }
    if (gsrRENDERER* renderer = gsrGetRenderer())
        renderer->viewCut.store(1, std::memory_order_relaxed);
}

void gsENGINE_CONTROL::SetSplitScreen(bool on)
{
    if (on == m_splitScreen)
        return;
    m_splitScreen = on;
    gsVideoSetCameraLayout(on ? &RelayCameras : nullptr);
    if (on)
        gsAddCamera();
    else if (gsGetCameraCount() >= 2)
        gsRemoveCamera(1);
    gsApplySplitLayout(on);
    gsEngineControlFire(gSplitScreenEvent);
}

void gsENGINE_CONTROL::SetSmtSharedScreen(bool on)
{
    m_sharedScreen = on;
    gsApplySplitLayout(!on);
}

void gsENGINE_CONTROL::SetCameraToStartPos(int index)
{
    m3dCAMERA* camera = gsGetCamera(0);
    if (!camera)
        return;
    const objSCENE* scene = objGetScene();
    psSECTION start;
    if (scene) {
        const psARRAY positions = scene->params.GetArray("start_pos");
        if (index >= 0 && index < positions.Count())
            start = positions.GetSection(index);
    }
    const m3dV zero{0.0f, 0.0f, 0.0f};
    const m3dV pos = start.IsNull() ? zero : start.GetVectorDef("pos", zero);
    const m3dV dir = start.IsNull() ? zero : start.GetVectorDef("dir", zero);
    camera->SetPositionV(pos);
    camera->SetDirection(dir);
    // The start camera sees the screen's shape (a cinematic may have left
    // another aspect), then its field of view.
    gsVideoLayCameras();
    camera->SetFovDeg(kStartFovDeg);
}

void gsENGINE_CONTROL::CreatePlayer(const dsSTRING& className, const dsSTRING& name)
{
    entINST_PARAMS params;
    params.matrix = m_creationMatrix;
    params.name = name.Length() > kMaxInstanceName ? dsSTRING(name.CStr(), kMaxInstanceName) : name;
    // A failed creation is silent; a made player enters the player table.
    if (entENTITY* player = entCreateEntity(objGetScene(), className.CStr(), nullptr, &params, 0))
        entPLAYER_TABLE::Get().Add(player);
}

void gsENGINE_CONTROL::DestroyPlayer(const dsSTRING& name)
{
    const gsPLAYER_LIST& players = gsGetPlayerList();
    for (int32_t i = 0; i < players.GetCount(); ++i) {
        const gsPLAYER* player = players.GetPlayer(i);
        if (!player || !player->entity || player->entity->GetName() != name)
            continue;
        if (auto* entity = dynamic_cast<entENTITY*>(player->entity))
            if (objINSTANCE* instance = entity->GetInstance())
                instance->GetMatrix(m_creationMatrix);
        entPLAYER_TABLE::Get().Remove(player->entity);
        iaMANAGER::Get().QueueMessage(player->entity, iaMSG_TERM, this);
        return;
    }
}

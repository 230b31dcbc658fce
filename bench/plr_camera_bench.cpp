// The player camera's frame: its mode selection (the mode's four blocks
// evaluated, the up frame's target), its pre-update and update (the rig's steps,
// the user-hiding check, the rotation and position composed with a
// position and rotation blend running, the field of view and the render
// camera) for one and for two local players, beside the same composition
// written with glm: the mode's blocks at the pitch and a proportional step,
// the up frame times the look angles, a slerp from the blend's start eased
// by sin(progress x pi/2), the look frame and the position behind the
// turned pivot, blended from its start by the same easing, the field of
// view's scale stepped, and the placement with its view matrix.
//
// BM_ControllerFrame adds the camera controller's frame (ctrl_plr_camera:
// the state answer from a body, the operators, the mode selection and the
// direction sent to the user interface) to the camera's, for one player
// entity turning its view every frame.
//
// "allocs/frame" counts the engine heap's allocations per camera frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "bench/bench_run_time.h"
#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_container.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_thread.h"
#include "engine/player/plr_cam_desc.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_controller.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;

// A camera of a given view: the owner of a local player's index.
class VIEW_CAMERA : public plrCAMERA {
public:
    explicit VIEW_CAMERA(int32_t view) : m_view(view) {}
    int32_t GetViewIndex() const override { return m_view; }

private:
    int32_t m_view;
};

// A frame's turn of the camera: a blend that never ends (restarted every
// second of frames), the yaw at the angle and a fixed pitch.
void TurnCamera(plrCAMERA& camera, float angle)
{
    if (!(camera.GetFlags() & plrCAM_ROT_BLEND))
        camera.StartBlend(true, true, 1.0f);
    camera.yaw = std::fmod(angle, 360.0f);
    camera.pitch = 20.0f;
}

void CameraFrames(benchmark::State& state)
{
    const int players = int(state.range(0));
    gsClearCameras();
    std::vector<std::unique_ptr<VIEW_CAMERA>> cameras;
    for (int i = 0; i < players; ++i) {
        gsAddCamera();
        cameras.push_back(std::make_unique<VIEW_CAMERA>(i));
        cameras.back()->GetRig().pivotOffset = {0.3f, 1.6f, 0.0f};
        cameras.back()->GetRig().distance = 3.0f;
    }
    gsFRAME_STATE::SetFrameTime(kFrameTime);
    float angle = 0.0f;
    int64_t frames = 0;
    const int64_t before = dsHeapGetAllocationCount();
    for (auto _ : state) {
        angle += 0.5f;
        for (const auto& camera : cameras) {
            TurnCamera(*camera, angle);
            camera->SelectMode();
            camera->PreUpdate();
            camera->Update();
        }
        ++frames;
        benchmark::DoNotOptimize(gsGetCamera(0));
    }
    state.counters["allocs/frame"] = double(dsHeapGetAllocationCount() - before) / double(frames * players);
    state.SetItemsProcessed(frames * players);
    gsClearCameras();
}

void GlmFrames(benchmark::State& state)
{
    const int players = int(state.range(0));
    struct VIEW {
        glm::quat up{1.0f, 0.0f, 0.0f, 0.0f};
        glm::quat start{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 startPosition{0.0f};
        glm::vec3 focus{0.0f};
        glm::vec3 pivot{0.3f, 1.6f, 0.0f};
        glm::vec3 viewOffset{0.0f};
        float distance = 3.0f;
        float progress = 0.0f;
        float fovScale = 1.0f;
        glm::mat4 placement{1.0f};
        glm::mat4 view{1.0f};
        float fov = 0.0f;
    };
    std::vector<VIEW> views(static_cast<size_t>(players));
    float angle = 0.0f;
    int64_t frames = 0;
    for (auto _ : state) {
        angle += 0.5f;
        for (VIEW& v : views) {
            v.progress = std::min(v.progress + kFrameTime, 1.0f);
            if (v.progress >= 1.0f)
                v.progress = 0.0f;
            // The mode's blocks at the pitch and a running transition.
            const float a = 20.0f / 90.0f;
            const glm::vec3 interest = glm::mix(glm::vec3(0.0f, 1.6f, 0.0f), glm::vec3(0.0f, 2.0f, 0.0f), a);
            v.distance = glm::mix(3.0f, 4.0f, a);
            v.pivot += (glm::vec3(0.3f, 1.6f, 0.0f) - v.pivot) * (12.0f * kFrameTime);
            benchmark::DoNotOptimize(interest);
            const float yaw = glm::radians(std::fmod(angle, 360.0f));
            const glm::quat angles = glm::angleAxis(yaw, glm::vec3(0, 1, 0)) *
                                     glm::angleAxis(glm::radians(20.0f), glm::vec3(1, 0, 0)) *
                                     glm::angleAxis(0.0f, glm::vec3(0, 0, 1));
            glm::quat rotation = glm::normalize(v.up * angles);
            const float eased = std::sin(v.progress * 1.5707964f);
            rotation = glm::normalize(glm::slerp(v.start, rotation, eased));
            const glm::vec3 forward = rotation * glm::vec3(0, 0, 1);
            // The look frame (its side across the up axis and the forward)
            // places the view offset; the position blends from its start.
            const glm::vec3 upAxis = v.up * glm::vec3(0, 1, 0);
            const glm::vec3 side = glm::normalize(glm::cross(upAxis, forward));
            const glm::mat3 look(side, upAxis, glm::cross(side, upAxis));
            const glm::vec3 pivot = v.focus + v.up * v.pivot;
            const glm::vec3 position =
                glm::mix(v.startPosition, pivot + look * v.viewOffset - forward * v.distance, eased);
            v.fovScale += (1.0f - v.fovScale) * (3.0f * kFrameTime);
            // The placement and its rigid inverse, the view matrix.
            glm::mat4 m = glm::mat4_cast(rotation);
            m[3] = glm::vec4(position, 1.0f);
            v.placement = m;
            const glm::mat3 inverse = glm::transpose(glm::mat3(m));
            v.view = glm::mat4(inverse);
            v.view[3] = glm::vec4(-(inverse * position), 1.0f);
            v.fov = 60.0f * v.fovScale;
        }
        ++frames;
        benchmark::DoNotOptimize(views.data());
    }
    state.SetItemsProcessed(frames * players);
}

// A body standing still, playing nothing: the controller answers the
// camera's state request from it every frame.
class BENCH_BODY : public plrCAM_BODY {
public:
    bool GetWorldMatrix(m3dMATR& out) override
    {
        out.SetIdentity();
        return true;
    }
    bool GetAnimation(plrCAM_ANIMATION&) override { return false; }
    bool GetLocator(float, m3dMATR&) override { return false; }
    bool GetInterest(m3dMATR&, bool&) override { return false; }
    bool GetJumpFrame(m3dV&, m3dV&, m3dV&) override { return false; }
};

struct CONTROLLER_WORLD {
    objSCENE scene;
    BENCH_BODY body;
    dsREF_PTR<plrCAMERA_DESC> desc;
    entENTITY* owner = nullptr;
    plrCAMERA* camera = nullptr;
    dsREF_PTR<ctrlBASE> controller;
};

CONTROLLER_WORLD& ControllerWorld()
{
    static CONTROLLER_WORLD* world = nullptr;
    if (world)
        return *world;
    world = new CONTROLLER_WORLD();
    BenchStartRunTime();
    iaRegisterActorClasses();
    entRegisterEntityClasses();
    ctrlRegisterDescriptions();
    plrRegisterCamera();
    dsEVENT_MGR::Create();
    dsEVENT_MGR::RegisterEventByText("uiSetCameraDirection");
    objSetScene(&world->scene);
    world->desc = new plrCAMERA_DESC();
    world->desc->ReadParams(
        psLOADER::Get()
            ->ParseText(dsSTRING("c {\n modes { default { fov { value = 60 } } }\n}\n"), "x", "", "mem")
            .GetSectionDef("c"),
        "bench");
    objINSTANCE* instance = world->scene.CreateInstance(world->scene.AllocTemplate(), nullptr);
    instance->SetName("player_1");
    instance->Show();
    world->owner = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
    world->owner->SetInstance(instance);
    iaMANAGER::Get().StartObject(world->owner, 0);
    world->camera = dynamic_cast<plrCAMERA*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
    world->camera->SetDesc(world->desc.Get());
    world->owner->GetContainer()->AppendPlain(world->camera);
    world->camera->Attach(world->owner, propCREATE_CONTEXT());
    world->camera->Init();
    world->camera->OnLevelStart();
    world->controller = ctrlCreateController("ctrl_plr_camera");
    auto* controller = dynamic_cast<plrCTRL_CAMERA*>(world->controller.Get());
    controller->SetActor(world->owner);
    controller->SetBody(&world->body);
    controller->Attach(nullptr);
    return *world;
}

void ControllerFrames(benchmark::State& state)
{
    gsClearCameras();
    gsAddCamera();
    CONTROLLER_WORLD& world = ControllerWorld();
    auto* controller = static_cast<plrCTRL_CAMERA*>(world.controller.Get());
    plrCAMERA* camera = world.camera;
    gsFRAME_STATE::SetFrameTime(kFrameTime);
    float angle = 0.0f;
    int64_t frames = 0;
    const int64_t before = dsHeapGetAllocationCount();
    for (auto _ : state) {
        angle += 0.5f;
        TurnCamera(*camera, angle);
        controller->Update();
        camera->PreUpdate();
        camera->Update();
        dsEVENT_MGR::ProcessEvents();
        ++frames;
        benchmark::DoNotOptimize(gsGetCamera(0));
    }
    state.counters["allocs/frame"] = double(dsHeapGetAllocationCount() - before) / double(frames);
    state.SetItemsProcessed(frames);
    gsClearCameras();
}

void BM_CameraFrame(benchmark::State& state) { CameraFrames(state); }
void BM_ControllerFrame(benchmark::State& state) { ControllerFrames(state); }
void BM_GlmCameraFrame(benchmark::State& state) { GlmFrames(state); }

}   // namespace

BENCHMARK(BM_CameraFrame)->Arg(1)->Arg(2);
BENCHMARK(BM_ControllerFrame);
BENCHMARK(BM_GlmCameraFrame)->Arg(1)->Arg(2);

// The pose-controller layer: its evaluation pass over 150 driven objects
// beside a plain loop of glm::mix and glm::slerp over the same number of
// transforms, and 10,000 commands dispatched through the layer's three
// components (control, body, fader).
//
// The instance is a root with 149 children, every object with its own
// channel (0-149). The layer has captured the pose and faded to weight
// 0.5; each object's local matrix is read, blended towards its captured
// slot (translation on a line, rotation by slerp) and written back. The
// peer blends 150 glm translation and rotation pairs by the same weight
// and writes each back as a matrix.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_layer_desc.h"
#include "engine/anim/anm_pose_layer.h"
#include "engine/anim/anm_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

constexpr int kObjects = 150;
constexpr int kMessages = 10000;

struct POSE_SCENE {
    objINSTANCE instance;
    std::unique_ptr<animPOSE_LAYER> layer;

    POSE_SCENE()
    {
        animInit();
        m3dOBJECT* root = nullptr;
        for (int i = 0; i < kObjects; ++i) {
            m3dOBJECT* o = m3dOBJECT::Create();
            o->nodeIndex = int16_t(i);
            o->nodeId = int16_t(i);
            m3dMATR& m = o->AllocLocalMatrix();
            m.SetRotationZDeg(float(i));
            m.m[3][0] = float(i);
            if (root)
                m3dOBJECT::LinkToParent(o, root);
            else
                root = o;
        }
        instance.AdoptTree(root);
        instance.BuildObjectTable(false);
        animLAYER_DESC_POSE desc(animLAYER_KIND::POSE_CONTROLLER);
        layer.reset(static_cast<animPOSE_LAYER*>(desc.CreateLayer(&instance, 0, false)));
        uint32_t result = 0;
        layer->ApplyChange(animCMD_POSE_CAPTURE(0), result);
        layer->UpdateStep(objBODY_STEP{0.09f}, result);   // weight 0.5
        for (int i = 0; i < kObjects; ++i)
            instance.GetObject(i)->AllocLocalMatrix().SetRotationXDeg(float(i));
    }
};

void BM_PosePass(benchmark::State& state)
{
    POSE_SCENE scene;
    for (auto _ : state) {
        animPASS_CONTEXT context;
        scene.layer->RunPass(0, context);
        benchmark::DoNotOptimize(scene.instance.GetObject(kObjects - 1)->localMatrix);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PosePass)->UseRealTime();

void BM_GlmMixSlerp(benchmark::State& state)
{
    std::vector<glm::vec3> pos(kObjects), capturedPos(kObjects);
    std::vector<glm::quat> rot(kObjects), capturedRot(kObjects);
    std::vector<glm::mat4> out(kObjects);
    for (int i = 0; i < kObjects; ++i) {
        pos[i] = glm::vec3(float(i), 0.0f, 0.0f);
        capturedPos[i] = glm::vec3(0.0f, float(i), 0.0f);
        rot[i] = glm::angleAxis(glm::radians(float(i)), glm::vec3(1.0f, 0.0f, 0.0f));
        capturedRot[i] = glm::angleAxis(glm::radians(float(i)), glm::vec3(0.0f, 0.0f, 1.0f));
    }
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i) {
            pos[i] = glm::mix(pos[i], capturedPos[i], 0.5f);
            rot[i] = glm::slerp(rot[i], capturedRot[i], 0.5f);
            out[i] = glm::mat4_cast(rot[i]);
            out[i][3] = glm::vec4(pos[i], 1.0f);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_GlmMixSlerp)->UseRealTime();

void BM_Dispatch(benchmark::State& state)
{
    POSE_SCENE scene;
    const animCMD_PLAY play(0);
    const animCMD_TIMED_FADE_OUT fade(0, 0.2f);
    const animCMD_LAYER_CHECK check(0);
    const objBODY_SET_CHANGE* messages[] = {&play, &fade, &check};
    for (auto _ : state) {
        uint32_t result = 0;
        for (int i = 0; i < kMessages; ++i)
            scene.layer->ApplyChange(*messages[i % 3], result);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_Dispatch)->UseRealTime();

}   // namespace

// The two-bone solve over 100,000 arms beside the same solve written with
// glm, and the pivot sets' update of 100 characters of 12 controllers.
//
// An arm is three bones: the upper arm at the shoulder, the forearm 0.3
// along x and the hand 0.3 further, each target a point within reach in
// front of its shoulder. Every run resets the arms' local matrices, then
// solves every arm (BM_SolveTwoBone: animSolveTwoBone over m3dOBJECT
// trees; BM_GlmTwoBone: the same steps over glm matrices and quaternions:
// the law of cosines, the elbow turned about the bend axis, the shoulder
// turned onto the target, the hand given the target's orientation in the
// forearm's frame, the world matrices refreshed after each turn).
// BM_PivotUpdate: 100 pivot sets of 12 controllers (a tilt and a pan on
// six bones of a chain, one valued group), one UpdateAll each per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

// glm::rotation lives among glm's extensions.
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include "engine/anim/anm_hand_ik.h"
#include "engine/anim/anm_pivot.h"
#include "engine/anim/anm_project.h"
#include "engine/obj/m3d_object.h"

namespace {

constexpr int kArms = 100000;
constexpr float kBone = 0.3f;

// The target of arm i: within reach, a little different per arm.
glm::vec3 Target(int i)
{
    const float a = float(i % 97) * 0.01f;
    return {0.3f + 0.1f * std::sin(a), 0.2f + 0.1f * std::cos(a), 0.1f};
}

struct ARM {
    m3dOBJECT* upper;
    m3dOBJECT* fore;
    m3dOBJECT* hand;
};

m3dOBJECT* Bone(m3dOBJECT* parent, float x)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->AllocLocalMatrix().SetTranslation(x, 0.0f, 0.0f);
    if (parent)
        m3dOBJECT::LinkToParent(o, parent);
    return o;
}

void BM_SolveTwoBone(benchmark::State& state)
{
    std::vector<ARM> arms(kArms);
    for (ARM& arm : arms) {
        arm.upper = Bone(nullptr, 0.0f);
        arm.fore = Bone(arm.upper, kBone);
        arm.hand = Bone(arm.fore, kBone);
    }
    std::vector<animLIMB_APPLY> contexts(kArms);
    for (int i = 0; i < kArms; ++i) {
        const glm::vec3 t = Target(i);
        contexts[size_t(i)].target.SetTranslation(t.x, t.y, t.z);
    }
    int64_t solved = 0;
    for (auto _ : state) {
        for (int i = 0; i < kArms; ++i) {
            ARM& arm = arms[size_t(i)];
            arm.upper->AllocLocalMatrix().SetTranslation(0.0f, 0.0f, 0.0f);
            arm.fore->AllocLocalMatrix().SetTranslation(kBone, 0.0f, 0.0f);
            arm.hand->AllocLocalMatrix().SetTranslation(kBone, 0.0f, 0.0f);
            arm.upper->UpdateSubtree();
            solved += animSolveTwoBone(contexts[size_t(i)], nullptr, animLIMB_CHAIN{arm.hand, arm.upper, arm.fore});
        }
    }
    if (solved != int64_t(state.iterations()) * kArms)
        state.SkipWithError("an arm was not solved");
    state.SetItemsProcessed(int64_t(state.iterations()) * kArms);
    for (ARM& arm : arms)
        m3dOBJECT::DeleteTree(arm.upper);
}
BENCHMARK(BM_SolveTwoBone)->Unit(benchmark::kMillisecond)->UseRealTime();

struct GLM_ARM {
    glm::mat4 local[3];
    glm::mat4 world[3];
    void Refresh()
    {
        world[0] = local[0];
        world[1] = world[0] * local[1];
        world[2] = world[1] * local[2];
    }
    glm::vec3 Position(int b) const { return glm::vec3(world[b][3]); }
};

// Turns bone b by angle about a world axis through its position.
void GlmTurn(GLM_ARM& arm, int b, const glm::vec3& axis, float radians)
{
    const float length = glm::length(axis);
    if (length < 1e-12f || std::fabs(radians) < 1e-8f)
        return;
    const glm::mat3 parentRotation = b > 0 ? glm::mat3(arm.world[b - 1]) : glm::mat3(1.0f);
    const glm::vec3 localAxis = glm::transpose(parentRotation) * (axis / length);
    const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), radians, localAxis);
    const glm::vec4 position = arm.local[b][3];
    arm.local[b] = turn * arm.local[b];
    arm.local[b][3] = position;
}

bool GlmSolve(GLM_ARM& arm, const glm::mat4& target)
{
    const glm::vec3 R = arm.Position(0), K = arm.Position(1), E = arm.Position(2);
    const glm::vec3 T(target[3]);
    const float upper = glm::length(K - R), lower = glm::length(E - K);
    if (upper < 1e-5f || lower < 1e-5f)
        return false;
    const float d = glm::dot(T - R, T - R);
    const float c = glm::clamp((upper * upper + lower * lower - d) / (2.0f * upper * lower), -1.0f, 1.0f);
    const glm::vec3 toRoot = R - K, toEnd = E - K;
    const float bend = std::acos(glm::clamp(glm::dot(glm::normalize(toRoot), glm::normalize(toEnd)), -1.0f, 1.0f));
    glm::vec3 axis = glm::cross(toRoot, toEnd);
    if (glm::dot(axis, axis) < 1e-12f)
        axis = glm::cross(toRoot, glm::vec3(0, 0, 1));
    GlmTurn(arm, 1, axis, std::acos(c) - bend);
    arm.Refresh();
    const glm::vec3 reached = arm.Position(2) - R, wanted = T - R;
    const glm::quat arc = glm::rotation(glm::normalize(reached), glm::normalize(wanted));
    const glm::vec4 position = arm.local[0][3];
    arm.local[0] = glm::mat4_cast(arc) * arm.local[0];
    arm.local[0][3] = position;
    arm.Refresh();
    glm::mat4 hand = glm::inverse(arm.world[1]) * target;
    for (int i = 0; i < 3; ++i)
        hand[i] = glm::vec4(glm::normalize(glm::vec3(hand[i])), 0.0f);
    hand[3] = arm.local[2][3];
    arm.local[2] = hand;
    arm.Refresh();
    return true;
}

void BM_GlmTwoBone(benchmark::State& state)
{
    std::vector<GLM_ARM> arms(kArms);
    std::vector<glm::mat4> targets(kArms);
    for (int i = 0; i < kArms; ++i)
        targets[size_t(i)] = glm::translate(glm::mat4(1.0f), Target(i));
    int64_t solved = 0;
    for (auto _ : state) {
        for (int i = 0; i < kArms; ++i) {
            GLM_ARM& arm = arms[size_t(i)];
            arm.local[0] = glm::mat4(1.0f);
            arm.local[1] = glm::translate(glm::mat4(1.0f), glm::vec3(kBone, 0, 0));
            arm.local[2] = arm.local[1];
            arm.Refresh();
            solved += GlmSolve(arm, targets[size_t(i)]);
        }
        benchmark::DoNotOptimize(arms.data());
    }
    if (solved != int64_t(state.iterations()) * kArms)
        state.SkipWithError("an arm was not solved");
    state.SetItemsProcessed(int64_t(state.iterations()) * kArms);
}
BENCHMARK(BM_GlmTwoBone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PivotUpdate(benchmark::State& state)
{
    constexpr int kCharacters = 100;
    constexpr int kBones = 6;
    std::vector<m3dOBJECT*> roots;
    std::vector<std::unique_ptr<animPIVOT_SET>> sets;
    const char* const names[kBones] = {"b0", "b1", "b2", "b3", "b4", "b5"};
    dsVECTOR<animPROC_ANIM> entries;
    animPROC_ANIM& look = entries.PushDefault();
    look.name = dsSTRID("look");
    for (const char* name : names) {
        look.AddPivot(animPIVOT_AXIS_PAN, name, 1.0f / kBones, 90.0f);
        look.AddPivot(animPIVOT_AXIS_TILT, name, 1.0f / kBones, 90.0f);
    }
    for (int c = 0; c < kCharacters; ++c) {
        m3dOBJECT* parent = nullptr;
        for (const char* name : names) {
            m3dOBJECT* bone = Bone(parent, 0.1f);
            bone->SetName(name);
            if (!parent)
                roots.push_back(bone);
            parent = bone;
        }
        sets.push_back(std::make_unique<animPIVOT_SET>(roots.back()));
        sets.back()->Load(entries, true);
        sets.back()->SelectGroup(dsSTRID("look"));
    }
    const animPIVOT_LIMITS limits;
    float pan = 0.0f;
    for (auto _ : state) {
        pan = pan > 60.0f ? -60.0f : pan + 1.0f;
        for (const auto& set : sets)
            set->UpdateAll(limits, 0.0f, 1.0f / 30.0f, pan, pan * 0.5f, 0.0f, 0.0f);
    }
    if (sets.front()->GetControllerCount() != 2 * kBones)
        state.SkipWithError("the sets lack controllers");
    sets.clear();
    for (m3dOBJECT* root : roots)
        m3dOBJECT::DeleteTree(root);
}
BENCHMARK(BM_PivotUpdate)->Unit(benchmark::kMicrosecond)->UseRealTime();

}   // namespace

BENCHMARK_MAIN();

// The animated-object frame over 500 objects (their sets advanced by rate
// and phase factor, the factor relaxed, layer 0's root move asked for)
// beside a plain loop advancing 500 times and phases the same way, and
// 1,000 "ActionFrame" conditions of entity rules evaluated against a set.
//
// Every object is an instance of one template of three 30-frame
// animations, its set built with the default main layer and cycling
// "walk". The animations have no root tracks, so the root move is asked
// for and found empty. The conditions name "walk" and alternate between
// its begin and end events; the manager and the sequence index are cached
// in each condition's words after the first run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/prop_anim_object.h"
#include "engine/anim/prop_anim_rules.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/sml/sml_actor_kinds.h"
#include "engine/sml/sml_registry.h"

namespace {

constexpr int kObjects = 500;
constexpr int kConditions = 1000;
constexpr float kFrame = 1.0f / 60.0f;

struct ANIMATED_SCENE {
    objSCENE scene;
    m3dOBJECT* root = m3dOBJECT::Create();
    objTEMPLATE* tpl = scene.AllocTemplate();
    std::vector<objINSTANCE*> instances;
    std::vector<float> factors;

    ANIMATED_SCENE()
    {
        root->CreateGeometry();
        tpl->root = root;
        tpl->anim = new objTEMPLATE_ANIM;
        for (const char* name : {"idle", "walk", "open"}) {
            objANIM_SEQUENCE& seq = tpl->anim->sequences.PushDefault();
            seq.name = name;
            seq.endFrame = 30.0f;
        }
        for (int i = 0; i < kObjects; ++i) {
            objINSTANCE* instance = scene.CreateInstance(tpl, nullptr);
            auto* set = new objBODY_SET(instance);
            anmAttachBodySet(instance, set);
            set->InitFromLayers({});
            for (int32_t k = 0; k < set->GetAnimationCount(); ++k)
                set->GetRange(objBODY_KEY::FromIndex(k))->duration = 1.0f;
            set->Apply(animCMD_PLAY(0, set->FindKeyByName("walk"), animPLAYBACK_CYCLE, float(i) / kObjects));
            instances.push_back(instance);
            factors.push_back(1.0f + float(i % 5));
        }
    }
    ~ANIMATED_SCENE()
    {
        for (objINSTANCE* instance : instances) {
            anmAttachBodySet(instance, nullptr);
            scene.RemoveInstance(instance);
        }
        m3dOBJECT::Destroy(root);
        tpl->root = nullptr;
    }
};

void BM_AnimatedObjects(benchmark::State& state)
{
    ANIMATED_SCENE s;
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i)
            s.factors[i] =
                propAnimAdvanceFrame(anmGetBodySet(s.instances[i]), *s.instances[i], 1.0f, s.factors[i], kFrame, true);
        benchmark::DoNotOptimize(s.factors.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_AnimatedObjects)->UseRealTime();

void BM_PlainAdvance(benchmark::State& state)
{
    std::vector<float> times(kObjects);
    std::vector<float> factors(kObjects);
    for (int i = 0; i < kObjects; ++i) {
        times[i] = float(i) / kObjects;
        factors[i] = 1.0f + float(i % 5);
    }
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i) {
            times[i] += factors[i] * kFrame;
            if (times[i] > 1.0f)
                times[i] -= 1.0f;
            factors[i] = factors[i] * 0.9f + 0.1f;
        }
        benchmark::DoNotOptimize(times.data());
        benchmark::DoNotOptimize(factors.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PlainAdvance)->UseRealTime();

void BM_ActionFrameConditions(benchmark::State& state)
{
    ANIMATED_SCENE s;
    objBODY_SET* set = anmGetBodySet(s.instances[0]);
    smlACTOR_ACCESS actor;
    actor.addStateName = [](dscDESC*, const char*) -> int32_t { return 0; };
    actor.testStateBit = [](void*, int32_t) { return false; };
    smlGetRegistry().Clear();
    smlRegisterActorKinds(actor);
    // The "actor" is the set itself: the manager lookup answers it.
    smlANIM_ACCESS anim = animRuleAccess();
    anim.getManager = [](void* context) -> void* { return context; };
    smlSetAnimAccess(anim);
    smlCONDITION* condition = smlGetRegistry().GetCondition(smlGetRegistry().FindCondition(dsSTRID("ActionFrame")));
    std::vector<dsVECTOR<int32_t>> programs(kConditions);
    for (int i = 0; i < kConditions; ++i) {
        dsVECTOR<dsSTRING> args;
        args.Push(dsSTRING(i % 2 ? "first" : "last"));
        args.Push(dsSTRING("walk"));
        sslRESULT result;
        condition->Parse(result, nullptr, args, programs[i]);
    }
    set->MarkEvent(objBODY_PLAY_RECORD{set->FindKeyByName("walk"), true, 0.0f}, 27);
    for (auto _ : state) {
        int held = 0;
        for (dsVECTOR<int32_t>& words : programs)
            held += condition->Run(set, words.Count(), words.Data()) ? 1 : 0;
        benchmark::DoNotOptimize(held);
    }
    state.SetItemsProcessed(state.iterations() * kConditions);
    smlSetAnimAccess(smlANIM_ACCESS());
}
BENCHMARK(BM_ActionFrameConditions)->UseRealTime();

}   // namespace

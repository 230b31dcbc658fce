// The blend-tree layers' pose pass beside glm::mix and glm::slerp over the
// same transforms in arrays, and a frame of a crowd of characters.
//
// A character's skeleton is a root with a chain of bones (60 or 150), each
// with a track whose translation and rotation follow the frame (splines of
// two keys). Each of its layers (1, 4 or 8: a main layer, the others
// auxiliary at weight 0.5) plays a fade tree three deep,
// fade(fade(fade(a, b), a), b), whose four leaves sit at other frames and
// whose fades stand half way. One pass evaluates every bone of every layer
// (four samples and three blends), blends it over what the layers below
// wrote and writes its local matrix. The passes repeat at one frame, so
// from the second on the leaves hand out the samples they kept and the
// pass blends them: the peer blends the same four samples per bone and
// layer, taken from arrays, with glm::mix and glm::slerp, the auxiliary
// layers over the running result, and writes each bone's matrix. The
// sampling pass moves every leaf a little before each pass, so that it
// samples its tracks' splines every time, as a frame whose sequences move
// does; beside it a second peer also samples the four frames of the same
// keys ({frame, value} in arrays: the segment found by std::upper_bound,
// mix and slerp across it) (the smallest and the largest case only).
//
// The crowd: 100 characters of 60 bones and 4 layers, each frame every
// character's update (its trees advance, fades run and collapse, a new
// request every ten frames) and its pose pass, beside the 5 ms a frame
// allows the animation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/anim_transition.h"
#include "engine/anim/anm_aux_layer.h"
#include "engine/anim/anm_blend_mix.h"
#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_layer_desc.h"
#include "engine/anim/anm_main_layer.h"
#include "engine/anim/anm_startup.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace {

constexpr int32_t kCrowd = 100;
constexpr int32_t kCrowdBones = 60;
constexpr int32_t kCrowdLayers = 4;
constexpr float kDt = 1.0f / 30.0f;
// The leaves' frames and the fades' weights of every layer's tree.
constexpr float kLeafTimes[4] = {0.1f, 0.35f, 0.6f, 0.85f};
constexpr float kFadeWeights[3] = {0.5f, 0.4f, 0.6f};

m3dQUAT ZRotation(float degrees)
{
    m3dQUAT q;
    q.SetRotationZDeg(degrees);
    return q;
}

// A template of a root and a chain of bones, its tracks and sequences.
objTEMPLATE* MakeTemplate(objSCENE& scene, int32_t bones)
{
    objTEMPLATE* tpl = scene.AllocTemplate();
    tpl->anim = new objTEMPLATE_ANIM;
    m3dOBJECT* parent = nullptr;
    for (int32_t i = 0; i < bones; ++i) {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->SetName(("bone" + std::to_string(i)).c_str());
        o->nodeIndex = int16_t(i);
        o->nodeId = int16_t(i);
        o->AllocLocalMatrix().SetTranslation(0.0f, 0.1f, 0.0f);
        if (parent)
            m3dOBJECT::LinkToParent(o, parent);
        else
            tpl->root = o;
        parent = o;
        objTRACK& track = tpl->anim->tracks.PushDefault();
        track.posSpline = m3dSplCreate(2, 2);
        const float p0[4] = {0.0f, 0.0f, 0.1f, 0.0f};
        const float p1[4] = {60.0f, 0.05f * float(i % 7), 0.1f, 0.02f};
        track.posSpline->SetKeyRaw(0, p0);
        track.posSpline->SetKeyRaw(1, p1);
        track.rotSpline = m3dSplCreate(7, 2);
        const m3dQUAT r0 = ZRotation(0.0f);
        const m3dQUAT r1 = ZRotation(float(10 + i % 20));
        const float q0[5] = {0.0f, -r0.w, r0.x, r0.y, r0.z};
        const float q1[5] = {60.0f, -r1.w, r1.x, r1.y, r1.z};
        track.rotSpline->SetKeyRaw(0, q0);
        track.rotSpline->SetKeyRaw(1, q1);
        track.flags = objTRACK_POS | objTRACK_ROT;
    }
    tpl->root->CreateGeometry();
    for (const char* name : {"a", "b"}) {
        objANIM_SEQUENCE& seq = tpl->anim->sequences.PushDefault();
        seq.name = name;
        seq.startFrame = name[0] == 'a' ? 0.0f : 30.0f;
        seq.endFrame = seq.startFrame + 30.0f;
    }
    return tpl;
}

std::string LayerList(int32_t layers)
{
    std::string text = "LayerList = [ { Name = l0; Type = MainMultiStitch; Props { MaxTreeDepth = 3 } }";
    for (int32_t i = 1; i < layers; ++i)
        text += ", { Name = l" + std::to_string(i) +
                "; Type = AuxMultiStitch; Props { MaxTreeDepth = 3; Weight = 0.5; BlendTime = 0.0 } }";
    return text + " ]";
}

animLAYER_DESC_LIST ParseLayers(int32_t layers)
{
    const std::string text = LayerList(layers);
    psPARSER parser;
    psSECTION file;
    animLAYER_DESC_LIST out;
    if (parser.Parse(text.data(), text.data() + text.size(), file)) {
        const psARRAY list = file.GetArray("LayerList");
        for (int i = 0; i < list.Count(); ++i)
            out.Push(animReadLayerDesc(list.GetSection(i)));
    }
    return out;
}

// fade(fade(fade(a, b), a), b) over the set's sequences, the fades half way.
animNODE_REF DepthThreeTree(objBODY_SET& set)
{
    animTRANSITION t;
    t.blendTime = 1.0f;
    t.startKind = animSTART_CYCLIC;
    auto leaf = [&](int32_t i) {
        t.sequence = objBODY_KEY{i % 2, -1};
        t.startTime = kLeafTimes[i];
        return animCreateSeqNode(t, &set, 0.0f);
    };
    animNODE_REF tree = leaf(0);
    for (int32_t level = 0; level < 3; ++level) {
        auto* fade = new animFADE_NODE(0, tree, leaf(level + 1), t, false);
        fade->elapsed = kFadeWeights[level];
        fade->UpdateWeight();
        tree = animNODE_REF(fade);
    }
    return tree;
}

struct CHARACTER {
    objINSTANCE* instance = nullptr;
    objBODY_SET* set = nullptr;
};

struct CROWD {
    objSCENE scene;
    objTEMPLATE* tpl;
    // No tables: every transition interrupts and fades from the last beginning.
    animTRANSITION_SET transitions;
    std::vector<CHARACTER> characters;

    CROWD(int32_t count, int32_t bones, int32_t layers) : tpl(MakeTemplate(scene, bones))
    {
        animInit();
        const animLAYER_DESC_LIST descs = ParseLayers(layers);
        for (int32_t c = 0; c < count; ++c) {
            CHARACTER ch;
            ch.instance = scene.CreateInstance(tpl, nullptr);
            ch.set = new objBODY_SET(ch.instance, &transitions);
            anmAttachBodySet(ch.instance, ch.set);
            ch.set->InitFromLayers(descs);
            for (int32_t i = 0; i < ch.set->GetAnimationCount(); ++i)
                ch.set->GetRange(objBODY_KEY::FromIndex(i))->duration = 1.0f;
            for (int32_t l = 0; l < ch.set->GetPartsCount(); ++l) {
                auto* layer = dynamic_cast<animTREE_LAYER*>(ch.set->GetPart(l));
                ch.set->Apply(animCMD_PLAY(l, objBODY_KEY{l % 2, -1}, animPLAYBACK_CYCLE, 0.0f));
                layer->Tree().root = DepthThreeTree(*ch.set);
                if (auto* aux = dynamic_cast<animAUX_LAYER*>(layer)) {
                    aux->fader.state = animWEIGHT_FADER::ON;
                    aux->fader.weight = 0.5f;
                }
            }
            characters.push_back(ch);
        }
    }
    ~CROWD()
    {
        for (const CHARACTER& ch : characters) {
            anmAttachBodySet(ch.instance, nullptr);
            scene.RemoveInstance(ch.instance);
        }
        m3dOBJECT::DeleteTree(tpl->root);
        tpl->root = nullptr;
    }
};

void BM_LayerPass(benchmark::State& state)
{
    const int32_t bones = int32_t(state.range(0));
    const int32_t layers = int32_t(state.range(1));
    CROWD crowd(1, bones, layers);
    objBODY_SET& set = *crowd.characters[0].set;
    for (auto _ : state) {
        set.RunPartOperation(objPOSE_ALL);
        benchmark::DoNotOptimize(crowd.characters[0].instance->GetObject(bones - 1)->localMatrix);
    }
    state.SetItemsProcessed(state.iterations() * bones * layers);
}
BENCHMARK(BM_LayerPass)->Args({60, 1})->Args({60, 4})->Args({60, 8})->Args({150, 1})->Args({150, 4})->Args({150, 8});

// The leaves of a tree of fades.
void CollectLeaves(animBLEND_NODE* node, std::vector<animSEQ_NODE*>& out)
{
    if (!node)
        return;
    if (node->IsLeaf()) {
        out.push_back(static_cast<animSEQ_NODE*>(node));
        return;
    }
    auto* mix = static_cast<animMIX_NODE*>(node);
    CollectLeaves(mix->a.Get(), out);
    CollectLeaves(mix->b.Get(), out);
}

void BM_LayerPassSampling(benchmark::State& state)
{
    const int32_t bones = int32_t(state.range(0));
    const int32_t layers = int32_t(state.range(1));
    CROWD crowd(1, bones, layers);
    objBODY_SET& set = *crowd.characters[0].set;
    std::vector<animSEQ_NODE*> leaves;
    for (int32_t l = 0; l < set.GetPartsCount(); ++l)
        CollectLeaves(static_cast<animTREE_LAYER*>(set.GetPart(l))->Tree().root.Get(), leaves);
    std::vector<float> frames;
    for (const animSEQ_NODE* leaf : leaves)
        frames.push_back(leaf->state.frame);
    int32_t step = 0;
    for (auto _ : state) {
        // Every leaf moves on within a frame of where it stood.
        step = (step + 1) % 1000;
        for (size_t i = 0; i < leaves.size(); ++i)
            leaves[i]->state.frame = frames[i] + 0.001f * float(step);
        set.RunPartOperation(objPOSE_ALL);
        benchmark::DoNotOptimize(crowd.characters[0].instance->GetObject(bones - 1)->localMatrix);
    }
    state.SetItemsProcessed(state.iterations() * bones * layers);
}
BENCHMARK(BM_LayerPassSampling)->Args({60, 1})->Args({150, 8});

// The same four samples per bone and layer as the trees' leaves give.
struct SAMPLES {
    std::vector<glm::vec3> pos;
    std::vector<glm::quat> rot;
};

SAMPLES TakeSamples(int32_t bones)
{
    objSCENE scene;
    objTEMPLATE* tpl = MakeTemplate(scene, bones);
    SAMPLES s;
    for (int32_t b = 0; b < bones; ++b)
        for (int32_t leaf = 0; leaf < 4; ++leaf) {
            m3dXFORM x;
            const float frame = (leaf % 2 ? 30.0f : 0.0f) + 30.0f * kLeafTimes[leaf];
            tpl->anim->tracks[b].Sample(false, frame, x);
            s.pos.emplace_back(x.pos.x, x.pos.y, x.pos.z);
            s.rot.emplace_back(x.rot.w, x.rot.x, x.rot.y, x.rot.z);
        }
    m3dOBJECT::DeleteTree(tpl->root);
    tpl->root = nullptr;
    return s;
}

void BM_GlmMixSlerp(benchmark::State& state)
{
    const int32_t bones = int32_t(state.range(0));
    const int32_t layers = int32_t(state.range(1));
    const SAMPLES s = TakeSamples(bones);
    std::vector<glm::vec3> pos(size_t(bones), glm::vec3(0.0f));
    std::vector<glm::quat> rot(size_t(bones), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    std::vector<glm::mat4> out{size_t(bones), glm::mat4(1.0f)};
    for (auto _ : state) {
        for (int32_t l = 0; l < layers; ++l)
            for (int32_t b = 0; b < bones; ++b) {
                const size_t k = size_t(b) * 4;
                glm::vec3 p = s.pos[k];
                glm::quat q = s.rot[k];
                for (int32_t level = 0; level < 3; ++level) {
                    p = glm::mix(p, s.pos[k + size_t(level) + 1], kFadeWeights[level]);
                    q = glm::slerp(q, s.rot[k + size_t(level) + 1], kFadeWeights[level]);
                }
                if (l > 0) {
                    p = glm::mix(pos[size_t(b)], p, 0.5f);
                    q = glm::slerp(rot[size_t(b)], q, 0.5f);
                }
                pos[size_t(b)] = p;
                rot[size_t(b)] = q;
                out[size_t(b)] = glm::mat4_cast(q);
                out[size_t(b)][3] = glm::vec4(p, 1.0f);
            }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * bones * layers);
}
BENCHMARK(BM_GlmMixSlerp)->Args({60, 1})->Args({60, 4})->Args({60, 8})->Args({150, 1})->Args({150, 4})->Args({150, 8});

// The bones' tracks as glm keys: the same keys as the template's splines,
// {frame, value} in arrays.
struct GLM_TRACK {
    std::vector<float> posFrames;
    std::vector<glm::vec3> pos;
    std::vector<float> rotFrames;
    std::vector<glm::quat> rot;
};

std::vector<GLM_TRACK> GlmTracks(int32_t bones)
{
    objSCENE scene;
    objTEMPLATE* tpl = MakeTemplate(scene, bones);
    std::vector<GLM_TRACK> tracks(static_cast<size_t>(bones));
    for (int32_t b = 0; b < bones; ++b) {
        const objTRACK& from = tpl->anim->tracks[b];
        GLM_TRACK& to = tracks[size_t(b)];
        for (int32_t k = 0; k < from.posSpline->GetKeyCount(); ++k) {
            float key[4];
            from.posSpline->GetKey(k, key);
            to.posFrames.push_back(key[0]);
            to.pos.emplace_back(key[1], key[2], key[3]);
        }
        for (int32_t k = 0; k < from.rotSpline->GetKeyCount(); ++k) {
            float key[5];
            from.rotSpline->GetKey(k, key);
            to.rotFrames.push_back(key[0]);
            to.rot.emplace_back(-key[1], key[2], key[3], key[4]);   // stored with w negated
        }
    }
    m3dOBJECT::DeleteTree(tpl->root);
    tpl->root = nullptr;
    return tracks;
}

// The value of keys {frames, values} at frame f: held before the first and
// after the last, else blended between the two around f.
template <class T, class BLEND>
T SampleKeys(const std::vector<float>& frames, const std::vector<T>& values, float f, BLEND blend)
{
    if (f <= frames.front())
        return values.front();
    if (f >= frames.back())
        return values.back();
    const size_t i = size_t(std::upper_bound(frames.begin(), frames.end(), f) - frames.begin()) - 1;
    return blend(values[i], values[i + 1], (f - frames[i]) / (frames[i + 1] - frames[i]));
}

void BM_GlmSampleMixSlerp(benchmark::State& state)
{
    const int32_t bones = int32_t(state.range(0));
    const int32_t layers = int32_t(state.range(1));
    const std::vector<GLM_TRACK> tracks = GlmTracks(bones);
    const auto mix = [](const glm::vec3& a, const glm::vec3& b, float t) { return glm::mix(a, b, t); };
    const auto slerp = [](const glm::quat& a, const glm::quat& b, float t) { return glm::slerp(a, b, t); };
    float frames[4];
    for (int32_t leaf = 0; leaf < 4; ++leaf)
        frames[leaf] = (leaf % 2 ? 30.0f : 0.0f) + 30.0f * kLeafTimes[leaf];
    std::vector<glm::vec3> pos(size_t(bones), glm::vec3(0.0f));
    std::vector<glm::quat> rot(size_t(bones), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    std::vector<glm::mat4> out{size_t(bones), glm::mat4(1.0f)};
    for (auto _ : state) {
        for (int32_t l = 0; l < layers; ++l)
            for (int32_t b = 0; b < bones; ++b) {
                const GLM_TRACK& track = tracks[size_t(b)];
                glm::vec3 p = SampleKeys(track.posFrames, track.pos, frames[0], mix);
                glm::quat q = SampleKeys(track.rotFrames, track.rot, frames[0], slerp);
                for (int32_t level = 0; level < 3; ++level) {
                    const float f = frames[level + 1];
                    p = glm::mix(p, SampleKeys(track.posFrames, track.pos, f, mix), kFadeWeights[level]);
                    q = glm::slerp(q, SampleKeys(track.rotFrames, track.rot, f, slerp), kFadeWeights[level]);
                }
                if (l > 0) {
                    p = glm::mix(pos[size_t(b)], p, 0.5f);
                    q = glm::slerp(rot[size_t(b)], q, 0.5f);
                }
                pos[size_t(b)] = p;
                rot[size_t(b)] = q;
                out[size_t(b)] = glm::mat4_cast(q);
                out[size_t(b)][3] = glm::vec4(p, 1.0f);
            }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * bones * layers);
}
BENCHMARK(BM_GlmSampleMixSlerp)->Args({60, 1})->Args({150, 8});

void BM_CrowdFrame(benchmark::State& state)
{
    CROWD crowd(kCrowd, kCrowdBones, kCrowdLayers);
    int32_t frame = 0;
    for (auto _ : state) {
        ++frame;
        for (size_t c = 0; c < crowd.characters.size(); ++c) {
            objBODY_SET& set = *crowd.characters[c].set;
            // Now and then a new request, so that fades keep starting.
            if ((frame + int32_t(c)) % 10 == 0)
                for (int32_t l = 0; l < kCrowdLayers; ++l)
                    set.Apply(animCMD_PLAY(l, objBODY_KEY{(frame / 10 + l) % 2, -1}, animPLAYBACK_CYCLE, 0.0f));
            uint32_t out = 0;
            set.Update(kDt, 1.0f, 0, out);
            set.RunPartOperation(objPOSE_ALL);
        }
    }
    state.counters["us_per_frame"] = benchmark::Counter(double(state.iterations()) * 1e-6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CrowdFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

}   // namespace

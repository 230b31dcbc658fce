// A skinned character's skeleton for layer tests: a template whose bones
// are given by name and parent (bone i has node index and channel i, and a
// local matrix at rest: translation (0, i, 0)), one animation track per
// bone whose translation x and rotation about z follow the frame (x = f,
// f degrees, frames 0-60), and sequences "a" (frames 0-30) and "b"
// (30-60), each played in 1 s; an instance of it with an animation set
// built from layer descriptions.
#pragma once

#include <string>
#include <vector>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_desc.h"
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

namespace anim_test {

struct BONE_DESC {
    const char* name;
    int parent;   // index of an earlier bone; -1 for the root
};

// The frame's rotation about z of the fixture's tracks.
inline m3dQUAT FrameRotation(float frame)
{
    m3dQUAT q;
    q.SetRotationZDeg(frame);
    return q;
}

struct SKELETON_FIXTURE {
    objSCENE scene;
    objTEMPLATE* tpl = scene.AllocTemplate();
    objINSTANCE* instance = nullptr;
    objBODY_SET* set = nullptr;
    std::vector<objINSTANCE*> others;

    explicit SKELETON_FIXTURE(const std::vector<BONE_DESC>& bones = {
                                  {"root", -1}, {"hips", 0}, {"spine", 1}, {"head", 2}, {"arm", 2}})
    {
        animInit();
        std::vector<m3dOBJECT*> made;
        tpl->anim = new objTEMPLATE_ANIM;
        for (const BONE_DESC& b : bones) {
            m3dOBJECT* o = m3dOBJECT::Create();
            const int16_t i = int16_t(made.size());
            o->SetName(b.name);
            o->nodeIndex = i;
            o->nodeId = i;
            o->AllocLocalMatrix().SetTranslation(0.0f, float(i), 0.0f);
            if (b.parent >= 0)
                m3dOBJECT::LinkToParent(o, made[size_t(b.parent)]);
            made.push_back(o);
            objTRACK& track = tpl->anim->tracks.PushDefault();
            track.posSpline = m3dSplCreate(2, 2);
            const float p0[4] = {0.0f, 0.0f, float(i), 0.0f};
            const float p1[4] = {60.0f, 60.0f, float(i), 0.0f};
            track.posSpline->SetKeyRaw(0, p0);
            track.posSpline->SetKeyRaw(1, p1);
            track.rotSpline = m3dSplCreate(7, 2);
            // Stored with w negated, as the sampling gives it back.
            const m3dQUAT r0 = FrameRotation(0.0f);
            const m3dQUAT r1 = FrameRotation(60.0f);
            const float q0[5] = {0.0f, -r0.w, r0.x, r0.y, r0.z};
            const float q1[5] = {60.0f, -r1.w, r1.x, r1.y, r1.z};
            track.rotSpline->SetKeyRaw(0, q0);
            track.rotSpline->SetKeyRaw(1, q1);
            track.flags = objTRACK_POS | objTRACK_ROT;
        }
        made[0]->CreateGeometry();
        tpl->root = made[0];
        for (const char* name : {"a", "b"}) {
            objANIM_SEQUENCE& seq = tpl->anim->sequences.PushDefault();
            seq.name = name;
            seq.startFrame = name[0] == 'a' ? 0.0f : 30.0f;
            seq.endFrame = seq.startFrame + 30.0f;
        }
        instance = scene.CreateInstance(tpl, nullptr);
    }
    ~SKELETON_FIXTURE()
    {
        for (objINSTANCE* other : others) {
            anmAttachBodySet(other, nullptr);
            scene.RemoveInstance(other);
        }
        if (instance) {
            anmAttachBodySet(instance, nullptr);
            scene.RemoveInstance(instance);
        }
        m3dOBJECT::DeleteTree(tpl->root);
        tpl->root = nullptr;
    }
    SKELETON_FIXTURE(const SKELETON_FIXTURE&) = delete;
    SKELETON_FIXTURE& operator=(const SKELETON_FIXTURE&) = delete;

    // Attaches a set of the layers given as a "LayerList" text (every
    // element a layer description) and gives every sequence a span of 1 s.
    objBODY_SET& Build(const std::string& layerList, const animTRANSITION_SET* transitions = nullptr)
    {
        set = Attach(instance, layerList, transitions);
        return *set;
    }
    // The same for another instance of the template (removed with the fixture).
    objBODY_SET* AddInstance(const std::string& layerList)
    {
        objINSTANCE* other = scene.CreateInstance(tpl, nullptr);
        others.push_back(other);
        return Attach(other, layerList, nullptr);
    }
    static objBODY_SET* Attach(objINSTANCE* on, const std::string& layerList, const animTRANSITION_SET* transitions)
    {
        const std::string text = "LayerList = [" + layerList + "]";
        psPARSER parser;
        psSECTION file;
        animLAYER_DESC_LIST layers;
        if (parser.Parse(text.data(), text.data() + text.size(), file)) {
            const psARRAY list = file.GetArray("LayerList");
            for (int i = 0; i < list.Count(); ++i)
                layers.Push(animReadLayerDesc(list.GetSection(i)));
        }
        auto* made = new objBODY_SET(on, transitions);
        anmAttachBodySet(on, made);
        made->InitFromLayers(layers);
        for (int32_t i = 0; i < made->GetAnimationCount(); ++i)
            made->GetRange(objBODY_KEY::FromIndex(i))->duration = 1.0f;
        return made;
    }
    // One frame: the set's update, then its pose passes.
    void Frame(float dt)
    {
        uint32_t out = 0;
        set->Update(dt, 1.0f, 0, out);
        set->RunPartOperation(objPOSE_ALL);
    }
    m3dOBJECT& Bone(int32_t i) const { return *instance->GetObject(i); }
    float X(int32_t i) const { return Bone(i).GetLocal().m[3][0]; }
    objBODY_KEY Key(const char* name) const { return set->FindKeyByName(name); }
};

}   // namespace anim_test

// An instance of a template whose sequences are given by name (each 30
// frames, played in 1 s, "walk" with an event "&step" at frame 6) in a
// scene of its own or the given one, with an animation set attached and
// built from layer descriptions (the layers' command handlers registered).
#pragma once

#include <initializer_list>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_desc.h"
#include "engine/anim/anm_startup.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"

namespace anim_test {

struct ANIM_SET_FIXTURE {
    objSCENE ownScene;
    objSCENE& scene;
    m3dOBJECT* root = m3dOBJECT::Create();
    objTEMPLATE* tpl = scene.AllocTemplate();
    objINSTANCE* instance = nullptr;
    objBODY_SET* set = nullptr;

    explicit ANIM_SET_FIXTURE(std::initializer_list<const char*> names = {"idle", "walk", "open"},
                              objSCENE* in = nullptr)
        : scene(in ? *in : ownScene)
    {
        animInit();
        root->CreateGeometry();
        tpl->root = root;
        tpl->anim = new objTEMPLATE_ANIM;
        for (const char* name : names) {
            objANIM_SEQUENCE& seq = tpl->anim->sequences.PushDefault();
            seq.name = name;
            seq.endFrame = 30.0f;
            if (seq.name == "walk")
                seq.SetMarker(0, 6, "&step");
        }
        instance = scene.CreateInstance(tpl, nullptr);
    }
    ~ANIM_SET_FIXTURE()
    {
        if (instance) {
            anmAttachBodySet(instance, nullptr);
            scene.RemoveInstance(instance);
        }
        m3dOBJECT::Destroy(root);
        tpl->root = nullptr;
    }
    // Attaches a set of the layers (the default main layer for none) and
    // gives every animation a span of 1 s.
    objBODY_SET& Build(const animLAYER_DESC_LIST& layers = {})
    {
        set = new objBODY_SET(instance);
        anmAttachBodySet(instance, set);
        set->InitFromLayers(layers);
        SetDurations();
        return *set;
    }
    void SetDurations()
    {
        for (int32_t i = 0; i < set->GetAnimationCount(); ++i)
            set->GetRange(objBODY_KEY::FromIndex(i))->duration = 1.0f;
    }
};

}   // namespace anim_test

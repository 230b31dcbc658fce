// A model for hits on bones: an instance of its own scene whose nodes are
// the chain spine > neck > jaw (nodes 0, 1, 2) and, when named, one more
// child of the spine (node 3), with a skeleton and a collision capsule list
// whose capsules sit on the nodes named, in that order. Hit(capsule) is a
// damage whose hit record is that capsule of the instance, as a line test
// reports a capsule hit.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>

#include "engine/col/cdt_result.h"
#include "engine/damage/dmg_damage.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_prim_list.h"
#include "engine/obj/obj_scene.h"

namespace bonetest {

class BONE_MODEL {
public:
    // Capsules on the nodes named (at most four); `extra` names the spine's
    // second child (none when null).
    explicit BONE_MODEL(std::initializer_list<const char*> capsules, const char* extra = nullptr)
    {
        instance = scene.CreateInstance(scene.AllocTemplate(), nullptr);
        EXPECT_NE(instance, nullptr);
        spine = Node("spine");
        neck = Node("neck");
        jaw = Node("jaw");
        spine->AddChild(neck);
        neck->AddChild(jaw);
        if (extra) {
            ring = Node(extra);
            spine->AddChild(ring);
        }
        if (!instance)
            return;
        instance->root = spine;
        m3dOBJECT::Renumber(spine, 0);
        instance->BuildObjectTable(false);
        auto* list = new objPRIM_LIST;
        size_t count = 0;
        for (const char* name : capsules) {
            const m3dOBJECT* on = Find(name);
            EXPECT_NE(on, nullptr) << name;
            if (!on || count == m_prims.size())
                continue;
            m_prims[count].node = int16_t(on->nodeIndex);
            list->Add(&m_prims[count++]);
        }
        instance->SetPrimList(list);
        instance->SetSkeleton(&m_skeleton);
    }
    ~BONE_MODEL()
    {
        if (instance) {
            instance->SetSkeleton(nullptr);
            instance->SetPrimList(nullptr);
            instance->root = nullptr;
        }
        m3dOBJECT::DeleteTree(spine);
    }
    BONE_MODEL(const BONE_MODEL&) = delete;
    BONE_MODEL& operator=(const BONE_MODEL&) = delete;

    // The node of that name; null for none.
    m3dOBJECT* Find(const char* name) const
    {
        for (m3dOBJECT* node : {spine, neck, jaw, ring})
            if (node && std::strcmp(node->GetName(), name) == 0)
                return node;
        return nullptr;
    }
    // A damage whose hit record is capsule `capsule` of the instance.
    dmgDAMAGE Hit(int32_t capsule) const
    {
        cdtRESULT result;
        result.Set(instance, capsule, 1.0f, m3dV{0, 0, 0}, 0, cdtHIT | cdtKIND_PRIMITIVE);
        dmgDAMAGE damage;
        damage.params.SetFromResult(result);
        return damage;
    }

    objSCENE scene;
    objINSTANCE* instance = nullptr;
    m3dOBJECT* spine = nullptr;
    m3dOBJECT* neck = nullptr;
    m3dOBJECT* jaw = nullptr;
    m3dOBJECT* ring = nullptr;

private:
    static m3dOBJECT* Node(const char* name)
    {
        m3dOBJECT* node = m3dOBJECT::Create();
        node->SetName(name);
        return node;
    }

    std::array<objPRIM, 4> m_prims{};
    const objSKELETON m_skeleton{};
};

}   // namespace bonetest

// Test support: the effect fixture with entities on instances of a small
// object tree: the root "body" and its child "bulb", both with geometry,
// the bulb m_bulbOffset above the body.
#pragma once

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "tests/fx/sfx_count_kind.h"
#include "tests/fx/sfx_test_support.h"

namespace sfx_test {

class SfxNodeTest : public SfxTest {
protected:
    void SetUp() override
    {
        SfxTest::SetUp();
        ASSERT_TRUE(RegisterCountKind());
    }

    objTEMPLATE* NodeTemplate()
    {
        if (m_nodes)
            return m_nodes;
        m_nodes = m_scene->AllocTemplate();
        m3dOBJECT* body = m3dOBJECT::Create();
        body->SetName("body");
        body->CreateGeometry();
        body->nodeIndex = 0;
        m3dOBJECT* bulb = m3dOBJECT::Create();
        bulb->SetName("bulb");
        bulb->CreateGeometry();
        bulb->nodeIndex = 1;
        bulb->AllocLocalMatrix().m[3][1] = m_bulbOffset;
        body->AddChild(bulb);
        m_nodes->AdoptRoot(body);
        return m_nodes;
    }

    // An entity of the class started on a new instance of the tree, placed
    // at x along the X axis.
    entENTITY* StartOnNodes(const char* cls, const char* name, float x = 0.0f)
    {
        entENTITY* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass(cls));
        EXPECT_NE(entity, nullptr) << cls;
        if (!entity)
            return nullptr;
        objINSTANCE* instance = m_scene->CreateInstance(NodeTemplate(), nullptr);
        instance->SetName(name);
        instance->SetPosition(m3dV{x, 0.0f, 0.0f});
        instance->Show();
        entity->SetInstance(instance);
        entity->SetName(dsSTRING(name));
        if (!iaMANAGER::Get().StartObject(entity, 0)) {
            delete entity;
            return nullptr;
        }
        return entity;
    }

    float m_bulbOffset = 1.0f;
    objTEMPLATE* m_nodes = nullptr;
};

}   // namespace sfx_test

// Test support for entities: the actor fixture with the entity classes
// registered, a scene of its own, entities bound to new instances and a
// listener that records the messages it is told.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace entity_test {

// Records every message it receives: id, data and sender, and what a
// callback reads at that moment.
struct LISTENER : iaOBJECT {
    LISTENER() : iaOBJECT(10) {}
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override
    {
        if (id == entMSG_TERMINATED || id == entMSG_NOTICE || id == entMSG_EFFECT_TIME) {
            ids.push_back(id);
            senders.push_back(sender);
            if (onMessage)
                onMessage(id, data);
        }
        return iaOBJECT::DefaultMessage(id, data, sender);
    }
    std::vector<int32_t> ids;
    std::vector<iaOBJECT*> senders;
    std::function<void(int32_t, intptr_t)> onMessage;
};

class EntityTest : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        ASSERT_TRUE(entRegisterEntityClasses());
        m_scene = new objSCENE();
        objSetScene(m_scene);
    }
    void TearDown() override
    {
        IaActorTest::TearDown();
        objSetScene(nullptr);
        delete m_scene;
    }

    // A new shown instance, named, of a template with a collision part:
    // started, its entity keeps collision on.
    objINSTANCE* NewInstance(const char* name)
    {
        if (!m_solid)
            m_solid = phystest::SolidTemplate(*m_scene);
        objINSTANCE* instance = m_scene->CreateInstance(m_solid, nullptr);
        EXPECT_NE(instance, nullptr);
        instance->SetName(name);
        instance->Show();
        return instance;
    }

    // A new entity of the class bound to a new instance, not started.
    entENTITY* Make(const char* cls, const char* name)
    {
        entENTITY* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass(cls));
        EXPECT_NE(entity, nullptr) << cls;
        if (!entity)
            return nullptr;
        entity->SetInstance(NewInstance(name));
        entity->SetName(dsSTRING(name));
        return entity;
    }

    // Make and start; null when the start is refused.
    entENTITY* StartEntity(const char* cls, const char* name)
    {
        entENTITY* entity = Make(cls, name);
        if (entity && !iaMANAGER::Get().StartObject(entity, 0)) {
            delete entity;
            return nullptr;
        }
        return entity;
    }

    objSCENE* m_scene = nullptr;
    objTEMPLATE* m_solid = nullptr;
};

}   // namespace entity_test

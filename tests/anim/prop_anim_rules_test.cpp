// The rule kinds' animation operations on an instance's animation set:
// ids, name lookups, the event queries and the play command.
#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/prop_anim_rules.h"
#include "engine/anim/prop_anim_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// A layer that keeps the extended play commands it gets.
class PLAY_PART : public objBODY_PART {
public:
    void ApplyChange(const objBODY_SET_CHANGE& change, uint32_t&) override
    {
        if (change.GetKind() == uint16_t(animMsgTypeId<animCMD_EXT_PLAY>()))
            played.push_back(static_cast<const animCMD_EXT_PLAY&>(change).handle.index);
    }
    std::vector<int32_t> played;
};

objBODY_PART* MakePlayPart(objINSTANCE*, int32_t, int32_t) { return new PLAY_PART(); }

// An instance of a template with the sequences "idle" and "walk" and its
// set of one layer, in the scene given (one of its own without).
struct SET_FIXTURE {
    objSCENE ownScene;
    objSCENE& scene;
    m3dOBJECT* root = m3dOBJECT::Create();
    objTEMPLATE* tpl = scene.AllocTemplate();
    objINSTANCE* instance = nullptr;
    objBODY_SET* set = nullptr;

    explicit SET_FIXTURE(objSCENE* in = nullptr) : scene(in ? *in : ownScene)
    {
        root->CreateGeometry();
        tpl->root = root;
        tpl->anim = new objTEMPLATE_ANIM;
        for (const char* name : {"idle", "walk"}) {
            objANIM_SEQUENCE& seq = tpl->anim->sequences.PushDefault();
            seq.name = name;
            seq.endFrame = 30.0f;
        }
        instance = scene.CreateInstance(tpl, nullptr);
        set = new objBODY_SET(instance);
        anmAttachBodySet(instance, set);
        const objBODY_PART_FACTORY factories[] = {{dsSTRID("MainLayer"), MakePlayPart}};
        set->InitFromFactories(factories, 1);
    }
    ~SET_FIXTURE()
    {
        if (instance) {
            anmAttachBodySet(instance, nullptr);
            scene.RemoveInstance(instance);
        }
        m3dOBJECT::Destroy(root);
        tpl->root = nullptr;
    }
};

TEST(PropAnimRules, SetsHaveDistinctNonZeroIds)
{
    const smlANIM_ACCESS access = animRuleAccess();
    objBODY_SET first;
    objBODY_SET second;
    EXPECT_NE(access.managerId(&first), 0u);
    EXPECT_NE(access.managerId(&second), 0u);
    EXPECT_NE(access.managerId(&first), access.managerId(&second));
}

TEST(PropAnimRules, NamesEventsAndPlayReachTheSet)
{
    SET_FIXTURE f;
    const smlANIM_ACCESS access = animRuleAccess();
    EXPECT_EQ(access.findSequence(f.set, "walk"), 1);
    EXPECT_EQ(access.findSequence(f.set, "Walk"), -1);
    EXPECT_TRUE(access.sequenceHasName(f.set, 0, "idle"));
    EXPECT_FALSE(access.sequenceHasName(f.set, 1, "idle"));
    EXPECT_FALSE(access.sequenceHasName(f.set, 2, "idle"));
    EXPECT_FALSE(access.sequenceHasName(f.set, -1, "idle"));

    // The begin-frame event of "walk" in this update.
    EXPECT_FALSE(access.isEventRaised(f.set, 1, 27));
    f.set->MarkEvent(objBODY_PLAY_RECORD{{1, -1}, true, 0.0f}, 27);
    EXPECT_TRUE(access.isEventRaised(f.set, 1, 27));
    EXPECT_FALSE(access.isEventRaised(f.set, 0, 27));
    EXPECT_FALSE(access.isEventRaised(f.set, 1, 30));

    f.set->AddEvent(dsSTRID("step"));
    EXPECT_TRUE(access.hasEvent(f.set, dsSTRID("step")));
    EXPECT_FALSE(access.hasEvent(f.set, dsSTRID("jump")));

    // The layer that plays the animation gets the play command; an index
    // outside the table reaches no layer.
    access.play(f.set, 1);
    access.play(f.set, 5);
    access.play(f.set, -2);
    EXPECT_EQ(static_cast<PLAY_PART*>(f.set->GetPart(0))->played, std::vector<int32_t>{1});
}

// A rule program of an entity's class reaches the set of the entity's
// instance once the start-up step handed the operations over.
class PropAnimRulesEntity : public entity_test::EntityTest {};

TEST_F(PropAnimRulesEntity, ActionFrameAndStartAnimActOnTheEntitysSet)
{
    ASSERT_TRUE(propRegisterAnimManager());
    Derive("ruled_anim", "entity", "sml_program {\n rule = \"if ActionFrame(first, walk) StartAnim(idle) end\"\n}");
    SET_FIXTURE f(m_scene);
    entENTITY* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass("ruled_anim"));
    ASSERT_NE(entity, nullptr);
    entity->SetInstance(f.instance);
    f.instance->Show();
    ASSERT_TRUE(iaMANAGER::Get().StartObject(entity, 0));
    StartLevel();
    const auto& played = static_cast<PLAY_PART*>(f.set->GetPart(0))->played;
    RunFrame();
    EXPECT_TRUE(played.empty());
    f.set->MarkEvent(objBODY_PLAY_RECORD{{1, -1}, true, 0.0f}, 27);
    RunFrame();
    EXPECT_EQ(played, std::vector<int32_t>{0});
    iaMANAGER::Get().RemoveAll();
    iaMANAGER::Get().NextFrame();
    f.instance = nullptr;   // the entity took its instance
    smlSetAnimAccess(smlANIM_ACCESS());
}

}   // namespace

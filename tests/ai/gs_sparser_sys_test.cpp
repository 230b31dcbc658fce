// The sparser system: the near limit counts tracked objects strictly inside
// its radius (-1: no limit), a count limit removes the oldest to make room
// (a negative one never does), the later of two equal keys applies, a
// derived class takes its own rule before its base's, nothing is limited
// outside a level, and a second "CreateSparserSys" replaces the first.
#include "engine/ai/gs_sparser_sys.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/actor/ia_manager.h"
#include "engine/ai/ai_registration.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/obj/obj_instance.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class GsSparserSys : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(sparserRegister());
        Derive("t_gib", "entity", "");
        Derive("t_gib_big", "t_gib", "");
        Derive("t_gib_small", "t_gib", "");
        apSetState(APP_LEVEL_RUNNING);
    }
    void TearDown() override
    {
        apClearState(APP_LEVEL_RUNNING);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        EXPECT_EQ(gsSPARSER_SYS::GetInstance(), nullptr);
        EntityTest::TearDown();
    }
    // A new system over the rules of the "classes" text (and of a second
    // one, read after it, as if later in the same section).
    gsSPARSER_SYS* System(const std::string& classes, const std::string& later = "")
    {
        auto* desc = dynamic_cast<gsSPARSER_DESC*>(Desc("sparser_sys"));
        EXPECT_NE(desc, nullptr);
        if (!desc)
            return nullptr;
        desc->rules.Clear();
        desc->ReadRules(Section("classes {\n" + classes + "}\n"));
        if (!later.empty())
            desc->ReadRules(Section("classes {\n" + later + "}\n"));
        return gsSPARSER_SYS::Create();
    }
    entENTITY* Gib(const char* cls, const m3dV& at)
    {
        entENTITY* gib = StartEntity(cls, cls);
        if (gib)
            gib->GetInstance()->SetPosition(at);
        return gib;
    }
};

TEST_F(GsSparserSys, TheNearLimitCountsObjectsStrictlyInsideItsRadius)
{
    gsSPARSER_SYS* system = System("t_gib { objMaxNear = 2; radObjMaxNear = 2 }\n");
    ASSERT_NE(system, nullptr);
    const m3dV here{10.0f, 0.0f, 0.0f};
    EXPECT_TRUE(system->MayAddNear(dsSTRID("t_gib"), here));
    // On the radius: not counted.
    system->AddObject(Gib("t_gib", m3dV{12.0f, 0.0f, 0.0f}), 0);
    EXPECT_TRUE(system->MayAddNear(dsSTRID("t_gib"), here));
    for (int count = 1; count <= 3; ++count) {
        system->AddObject(Gib("t_gib", m3dV{10.5f, 0.0f, 0.0f}), 0);
        EXPECT_EQ(system->MayAddNear(dsSTRID("t_gib"), here), count <= 2) << count;
    }
    // Far away, or a class without a rule: always.
    EXPECT_TRUE(system->MayAddNear(dsSTRID("t_gib"), m3dV{100.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(system->MayAddNear(dsSTRID("entity"), here));
    EXPECT_TRUE(system->MayAddNear(dsSTRID("t_no_class"), here));
}

TEST_F(GsSparserSys, WithoutANearLimitItAlwaysAnswersYes)
{
    gsSPARSER_SYS* system = System("t_gib { objMaxNear = -1; radObjMaxNear = 5 }\n");
    ASSERT_NE(system, nullptr);
    for (int i = 0; i < 4; ++i)
        system->AddObject(Gib("t_gib", m3dV{0.0f, 0.0f, 0.0f}), 0);
    EXPECT_TRUE(system->MayAddNear(dsSTRID("t_gib"), m3dV{0.0f, 0.0f, 0.0f}));
}

TEST_F(GsSparserSys, ACountLimitRemovesTheOldestToMakeRoom)
{
    struct CASE {
        const char* rule;
        bool firstRemoved;
    } cases[] = {{"t_gib { objMaxNum = 3 }\n", true}, {"t_gib { objMaxNum = -1 }\n", false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.rule);
        gsSPARSER_SYS* system = System(c.rule);
        ASSERT_NE(system, nullptr);
        entENTITY* gibs[4] = {};
        for (entENTITY*& gib : gibs) {
            gib = Gib("t_gib", m3dV{0.0f, 0.0f, 0.0f});
            ASSERT_NE(gib, nullptr);
            system->AddObject(gib, 0);
            EXPECT_NE(gib->GetEntityFlags() & 0x200u, 0u);
        }
        const gsSPARSER_RULE* rule = system->FindRule(gibs[3]);
        ASSERT_NE(rule, nullptr);
        ASSERT_EQ(rule->objects.Count(), 4);
        EXPECT_EQ(rule->objects[0].removed, c.firstRemoved);
        EXPECT_EQ((gibs[0]->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_DEAD)) != 0, c.firstRemoved);
        for (int i = 1; i < 4; ++i)
            EXPECT_FALSE(rule->objects[i].removed) << i;
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
    }
}

TEST_F(GsSparserSys, TheLaterOfTwoEqualKeysAppliesAndADerivedClassTakesItsOwnRule)
{
    gsSPARSER_SYS* system =
        System("t_gib { objMaxNear = 1 }\nt_gib_big { objMaxNear = 5 }\n", "t_gib { objMaxNear = 7 }\n");
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->GetRules().Count(), 2);
    const gsSPARSER_RULE* base = system->FindClassRule(dsSTRID("t_gib"));
    const gsSPARSER_RULE* big = system->FindClassRule(dsSTRID("t_gib_big"));
    ASSERT_NE(base, nullptr);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(base->params.objMaxNear, 7);
    EXPECT_EQ(big->params.objMaxNear, 5);
    EXPECT_EQ(system->FindClassRule(dsSTRID("t_gib_small")), base);
    EXPECT_EQ(system->FindRule(Gib("t_gib_big", m3dV{0, 0, 0})), big);
    EXPECT_EQ(system->FindRule(Gib("t_gib_small", m3dV{0, 0, 0})), base);
    EXPECT_EQ(system->FindClassRule(dsSTRID("entity")), nullptr);
}

TEST_F(GsSparserSys, OutsideALevelNothingIsLimitedAndASecondSystemReplacesTheFirst)
{
    gsSPARSER_SYS* first = System("t_gib { objMaxNear = 0; radObjMaxNear = 5 }\n");
    ASSERT_NE(first, nullptr);
    first->AddObject(Gib("t_gib", m3dV{0, 0, 0}), 0);
    EXPECT_FALSE(first->MayAddNear(dsSTRID("t_gib"), m3dV{0, 0, 0}));
    first->LevelEnd();
    EXPECT_EQ(first->GetRules().Count(), 0);
    EXPECT_TRUE(first->MayAddNear(dsSTRID("t_gib"), m3dV{0, 0, 0}));

    gsSPARSER_SYS* second = System("t_gib { objMaxNear = 0; radObjMaxNear = 5 }\n");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(gsSPARSER_SYS::GetInstance(), second);
    EXPECT_EQ(second->GetName(), dsSTRING("sparserSys"));
    EXPECT_EQ(second->GetUpdatePriority(), 70);
    EXPECT_EQ(second->GetRules().Count(), 1);
}

}   // namespace

// The game's domain kinds: the teleport target, the level exit and the
// entity trigger.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/actor/dom_kinds.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/app/ap_app_state.h"
#include "engine/app/gs_frame_state.h"
#include "engine/col/cdt_domain_volume.h"
#include "engine/level/gs_level.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "tests/actor/dom_test_support.h"

namespace {

using dom_test::DomTest;
using dom_test::kInside;
using dom_test::kOutside;

// Records the level-change records it receives as 1249 (a listener) or
// 1003 (the level control).
struct LEVEL_CHANGE_RECORDER final : iaOBJECT {
    LEVEL_CHANGE_RECORDER() : iaOBJECT(50) {}
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override
    {
        if ((id == gsMSG_LEVEL_EXIT || id == gsMSG_LEVEL_CHANGE) && data) {
            ids.push_back(id);
            last = *reinterpret_cast<const gsLEVEL_CHANGE_REC*>(data);
        }
        return iaOBJECT::DefaultMessage(id, data, sender);
    }
    std::vector<int32_t> ids;
    gsLEVEL_CHANGE_REC last;
};

bool OnlyFarmGroup(const char* name) { return std::strcmp(name, "farm.lg") == 0; }

class DomKinds : public DomTest {
protected:
    void SetUp() override
    {
        DomTest::SetUp();
        ASSERT_TRUE(entRegisterEntityClasses());
        ASSERT_TRUE(gsDomainKindsRegister());
        objSetScene(&m_scene);
    }
    void TearDown() override
    {
        gsSetLevelControlActor(nullptr);
        gsSetLevelGroupTest(nullptr);
        DomTest::TearDown();
        objSetScene(nullptr);
        gsFRAME_STATE::ResetState();
    }

    objINSTANCE* NewInstance(const char* name, const m3dV& at)
    {
        objINSTANCE* instance = m_scene.CreateInstance(nullptr, nullptr);
        instance->SetName(name);
        instance->Show();
        instance->SetPosition(at);
        return instance;
    }

    // A started entity of class "entity" on a new instance at `at`, seen by
    // entity triggers.
    entENTITY* StartEntity(const char* name, const m3dV& at)
    {
        auto* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
        EXPECT_NE(entity, nullptr);
        if (!entity)
            return nullptr;
        entity->SetInstance(NewInstance(name, at));
        entity->SetName(dsSTRING(name));
        entity->SetEntityFlags(gsDOM_EVENT_ENTITY_FLAG);
        if (!iaMANAGER::Get().StartObject(entity, 0)) {
            delete entity;
            return nullptr;
        }
        return entity;
    }

    // A started recorder, listening to 1249 when `listener`, else installed
    // as the level control.
    LEVEL_CHANGE_RECORDER* Recorder(bool listener)
    {
        auto* recorder = new LEVEL_CHANGE_RECORDER;   // the actor manager owns it
        EXPECT_TRUE(iaMANAGER::Get().StartObject(recorder, 0));
        if (listener)
            iaMANAGER::Get().AddListener(gsMSG_LEVEL_EXIT, recorder);
        else
            gsSetLevelControlActor(recorder);
        return recorder;
    }

    objSCENE m_scene;
};

TEST_F(DomKinds, TeleportTakesTheAnchorMatrixByName)
{
    Derive("t_tpt", "dom_tpt", "teleport {\n nameAnchor = \"Spot\"\n isDelayed = true\n}\n");
    Derive("t_tpt_none", "dom_tpt", "teleport {\n nameAnchor = \"nowhere\"\n}\n");
    NewInstance("spot", {3.0f, 4.0f, 5.0f});
    auto* found = dynamic_cast<gsDOMAIN_TPT*>(MakeDomain("t_tpt", "tp1"));
    auto* lost = dynamic_cast<gsDOMAIN_TPT*>(MakeDomain("t_tpt_none", "tp2"));
    ASSERT_NE(found, nullptr);
    ASSERT_NE(lost, nullptr);
    StartLevel();

    const m3dMATR& m = found->GetAnchorMatrix();
    EXPECT_FLOAT_EQ(m.m[3][0], 3.0f);
    EXPECT_FLOAT_EQ(m.m[3][1], 4.0f);
    EXPECT_FLOAT_EQ(m.m[3][2], 5.0f);
    EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);
    EXPECT_TRUE(found->IsDelayed());
    EXPECT_FALSE(lost->IsDelayed());
    for (const auto& row : lost->GetAnchorMatrix().m)
        for (float v : row)
            EXPECT_EQ(v, 0.0f);
}

TEST_F(DomKinds, LevelExitWaitsForTheUnlockThenRequestsOnce)
{
    Derive("t_exit", "dom_reload", "reload {\n nameScene = \"farm.lg\"\n nameAnchor = \"gate\"\n}\n");
    gsSetLevelGroupTest(&OnlyFarmGroup);
    LEVEL_CHANGE_RECORDER* listener = Recorder(true);
    LEVEL_CHANGE_RECORDER* control = Recorder(false);
    auto* exit = dynamic_cast<gsDOMAIN_RELOAD*>(MakeDomain("t_exit"));
    ASSERT_NE(exit, nullptr);
    const int32_t player = AddPlayer(kOutside);
    StartLevel();
    RunFrame();
    exit->Lock();
    Move(player, kInside);
    RunFrame();
    RunFrame();
    EXPECT_TRUE(listener->ids.empty());
    EXPECT_TRUE(control->ids.empty());

    exit->Unlock();
    RunFrame();   // the player is found inside: 1249 now, 1003 queued
    RunFrame();   // the queued 1003 arrives
    exit->Reload();
    RunFrame();
    RunFrame();
    EXPECT_EQ(listener->ids, (std::vector<int32_t>{gsMSG_LEVEL_EXIT}));
    EXPECT_EQ(control->ids, (std::vector<int32_t>{gsMSG_LEVEL_CHANGE}));
    EXPECT_STREQ(control->last.sceneName, "farm.lg");
    EXPECT_STREQ(control->last.anchorName, "gate");
    EXPECT_EQ(control->last.newLevel, 1);
    EXPECT_EQ(control->last.mapComplete, 0);
    EXPECT_EQ(control->last.tag, 0x40);
    EXPECT_EQ(control->last.size, sizeof(gsLEVEL_CHANGE_REC));
    EXPECT_TRUE(exit->GetState() & gsDOM_KIND_STATE);
}

TEST_F(DomKinds, LevelExitScriptReloadAndItsRecord)
{
    // "Reload" twice from the script: one request; an unknown group sends
    // the player to the menu; an over-long anchor name is cut.
    const std::string longAnchor(100, 'a');
    Derive("t_exit_menu", "dom_reload",
           "reload {\n nameScene = \"lost.lg\"\n nameAnchor = \"" + longAnchor +
               "\"\n}\n"
               "#ssl_begin\noverride event OnEnter\n  Reload()\n  Reload()\nend\n#ssl_end\n");
    gsSetLevelGroupTest(&OnlyFarmGroup);
    LEVEL_CHANGE_RECORDER* listener = Recorder(true);
    LEVEL_CHANGE_RECORDER* control = Recorder(false);
    auto* exit = dynamic_cast<gsDOMAIN_RELOAD*>(MakeDomain("t_exit_menu"));
    ASSERT_NE(exit, nullptr);
    exit->Lock();   // only the script asks
    AddPlayer(kInside);
    StartLevel();
    exit->GetSslObj().HandleEvent(exit->GetDomainDesc()->GetDomMemberIndex(gsDOM_MEMBER_ON_ENTER), 0, nullptr);
    RunFrame();
    RunFrame();
    EXPECT_EQ(listener->ids.size(), 1u);
    ASSERT_EQ(control->ids.size(), 1u);
    EXPECT_STREQ(control->last.sceneName, "menu.lg");
    EXPECT_EQ(std::string(control->last.anchorName), longAnchor.substr(0, gsLEVEL_CHANGE_ANCHOR_MAX));
}

TEST_F(DomKinds, LevelExitAsksNothingWhenItMustNot)
{
    // A completed map during the level-end sequence, and any exit during a
    // cinematic.
    Derive("t_complete", "dom_reload", "reload {\n nameScene = \"farm.lg\"\n isMapComplete = true\n}\n");
    Derive("t_plain", "dom_reload", "reload {\n nameScene = \"farm.lg\"\n}\n");
    LEVEL_CHANGE_RECORDER* listener = Recorder(true);
    auto* complete = dynamic_cast<gsDOMAIN_RELOAD*>(MakeDomain("t_complete", "d1"));
    auto* plain = dynamic_cast<gsDOMAIN_RELOAD*>(MakeDomain("t_plain", "d2"));
    ASSERT_NE(complete, nullptr);
    ASSERT_NE(plain, nullptr);
    StartLevel();
    apSetState(APP_LEVEL_END);
    complete->Reload();
    gsFRAME_STATE::SetCurrentMode(gsMODE_CINEMATIC);
    plain->Reload();
    EXPECT_TRUE(listener->ids.empty());
    EXPECT_FALSE(complete->GetState() & gsDOM_KIND_STATE);
    EXPECT_FALSE(plain->GetState() & gsDOM_KIND_STATE);

    // Without the level-end flag the completed map is announced.
    apClearState(APP_LEVEL_END);
    gsFRAME_STATE::SetCurrentMode(0);
    complete->Reload();
    ASSERT_EQ(listener->ids.size(), 1u);
    EXPECT_EQ(listener->last.newLevel, 0);
    EXPECT_EQ(listener->last.mapComplete, 1);
}

TEST_F(DomKinds, LevelExitHandsItsExitVolumeToTheLevelControl)
{
    // The first child of the node becomes the exit volume; without a level
    // control the domain keeps it (and frees it), with one it goes along.
    Derive("t_exit2", "dom_reload", "reload {\n nameScene = \"farm.lg\"\n}\n");
    m_nodes.push_back(dom_test::SquareNode("dom_exit"));
    m3dOBJECT* node = m_nodes.back().get();
    m_nodes.push_back(dom_test::SquareNode("dom_exit_child", 0.0f, false, 10.0f));
    node->AddChild(m_nodes.back().get());
    m_system->AddDomain("t_exit2", node);
    auto* exit = dynamic_cast<gsDOMAIN_RELOAD*>(m_system->FindDomain("dom_exit"));
    ASSERT_NE(exit, nullptr);
    StartLevel();
    ASSERT_NE(exit->GetExitVolume(), nullptr);
    EXPECT_TRUE(exit->GetExitVolume()->ContainsPoint({12.0f, 1.0f, 2.0f}, nullptr));
    exit->Reload();
    EXPECT_NE(exit->GetExitVolume(), nullptr);

    const cdtDOMAIN_VOLUME* volume = exit->GetExitVolume();
    Derive("t_exit3", "dom_reload", "reload {\n nameScene = \"farm.lg\"\n}\n");
    m_nodes.back()->Unlink();
    m_nodes.push_back(dom_test::SquareNode("dom_exit3"));
    node = m_nodes.back().get();
    m_nodes.push_back(dom_test::SquareNode("dom_exit3_child", 0.0f, false, 10.0f));
    node->AddChild(m_nodes.back().get());
    m_system->AddDomain("t_exit3", node);
    auto* handed = dynamic_cast<gsDOMAIN_RELOAD*>(m_system->FindDomain("dom_exit3"));
    ASSERT_NE(handed, nullptr);
    iaSendMessage(handed, iaMSG_LEVEL_STARTED, 0, nullptr);
    LEVEL_CHANGE_RECORDER* control = Recorder(false);
    handed->Reload();
    EXPECT_EQ(handed->GetExitVolume(), nullptr);
    RunFrame();
    RunFrame();
    ASSERT_EQ(control->ids.size(), 1u);
    EXPECT_NE(control->last.exitVolume, nullptr);
    EXPECT_NE(control->last.exitVolume, volume);
    delete control->last.exitVolume;   // the level control's now
    m_nodes.back()->Unlink();
}

TEST_F(DomKinds, EntityTriggerCallsOnInOnceAndOnOutWhenLeft)
{
    Derive("t_trig", "dom_event",
           "#ssl_begin\nvar ins : int\nvar outs : int\n"
           "override event OnIn\n  ins := ins + 1\nend\n"
           "override event OnOut\n  outs := outs + 1\nend\n#ssl_end\n");
    gsDOMAIN* trigger = MakeDomain("t_trig");
    ASSERT_NE(trigger, nullptr);
    entENTITY* walker = StartEntity("walker", kOutside);
    entENTITY* sitter = StartEntity("sitter", kOutside);
    ASSERT_NE(walker, nullptr);
    ASSERT_NE(sitter, nullptr);
    StartLevel();
    RunFrame();
    EXPECT_EQ(Var(trigger, "ins"), 0);

    walker->GetInstance()->SetPosition(kInside);
    for (int i = 0; i < 3; ++i)
        RunFrame();
    EXPECT_EQ(Var(trigger, "ins"), 1);
    EXPECT_EQ(Var(trigger, "outs"), 0);
    walker->GetInstance()->SetPosition(kOutside);
    RunFrame();
    RunFrame();
    EXPECT_EQ(Var(trigger, "outs"), 1);

    // A locked trigger calls nothing; one destroyed inside gets no "OnOut".
    sitter->GetInstance()->SetPosition(kInside);
    trigger->Lock();
    RunFrame();
    EXPECT_EQ(Var(trigger, "ins"), 1);
    trigger->Unlock();
    RunFrame();
    EXPECT_EQ(Var(trigger, "ins"), 2);
    iaMANAGER::Get().RemoveObject(sitter, nullptr);
    RunFrame();
    RunFrame();
    EXPECT_EQ(Var(trigger, "outs"), 1);
}

TEST_F(DomKinds, EntityTriggerSeesOnlyFlaggedEntities)
{
    Derive("t_trig2", "dom_event", "#ssl_begin\nvar ins : int\noverride event OnIn\n  ins := ins + 1\nend\n#ssl_end\n");
    gsDOMAIN* trigger = MakeDomain("t_trig2");
    ASSERT_NE(trigger, nullptr);
    entENTITY* flagged = StartEntity("flagged", kInside);
    entENTITY* plain = StartEntity("plain", kInside);
    ASSERT_NE(plain, nullptr);
    plain->ClearEntityFlags(gsDOM_EVENT_ENTITY_FLAG);
    StartLevel();
    RunFrame();
    EXPECT_EQ(Var(trigger, "ins"), 1);
    ASSERT_EQ(static_cast<const gsDOMAIN_EVENT*>(trigger)->GetEntitiesInside().Count(), 1);
    EXPECT_EQ(static_cast<const gsDOMAIN_EVENT*>(trigger)->GetEntitiesInside()[0].Get(), flagged);
}

TEST_F(DomKinds, KindsAreDomainClassesAndTheTriggerHasItsOwnMask)
{
    for (const char* cls : {"dom_tpt", "dom_reload", "dom_event"})
        EXPECT_NE(iaGetActorBrand()->FindDesc(cls), nullptr) << cls;
    dsCLASS_MASK eventMask;
    gsDOMAIN_EVENT_DESC().GetClassMask(eventMask);
    EXPECT_TRUE(eventMask.Includes(gsDOMAIN_DESC::ClassMask()));
    EXPECT_FALSE(gsDOMAIN_DESC::ClassMask().Includes(eventMask));
}

}   // namespace

// An AI spawn domain at work: what its description reads, the units it
// creates (batch, names, template, parameters, domain and area), the host
// rule, the alive limit with its refill, the deaths and the restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ent_create.h"
#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_death.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_spawn.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_event.h"
#include "engine/level/lvl_template_library.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/dom_register.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/online/gs_player_list.h"
#include "engine/props/prop_game_info.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/ai/ai_test_support.h"

namespace {

// Sets the "IsHost" variable that the domain consults before spawning. The ASSERT ends only this
// helper, not the calling test.
void SpawnRunHost(bool host)
{
    const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID("IsHost"), false);
    ASSERT_GE(var, 0);
    dsEVENT_MGR::SetVar(var, dsDATA::FromBool(host));
}

// Empties the slot, so that a test starts with the variable unset. Tests that never set it still
// see units spawn: only an explicit false holds a domain back.
void SpawnRunClearHost() { dsEVENT_MGR::ClearVarSlot(dsEVENT_MGR::RegisterVar(dsSTRID("IsHost"), false)); }

// Runs real domains from description text against the global managers, with fixed points and a
// seeded generator. Tests move time on by calling StepSpawning themselves.
class AiSpawnRun : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        // Create tells whether this call made the event manager; only then does TearDown destroy
        // it.
        m_ownsEvents = dsEVENT_MGR::Create();
        gsGetPlayerList().Clear();
        // The tests expect exact names such as "wave__ai_brain_spwn_0", so the shared counter has
        // to start at 0.
        gsResetAiSpawnNames();
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterGameInfo());
        ASSERT_TRUE(entRegisterEntityClasses());
        ASSERT_TRUE(gsDomainRegisterAll());
        ASSERT_TRUE(aiRegisterClasses());
        m_system = gsGetDomainAiSystem();
        ASSERT_NE(m_system, nullptr);
        // A template with a single node is enough for a body. The library key "unit_body" must
        // match the "tpl" entry in the descriptions, since that is how a domain finds it.
        objTEMPLATE* tpl = m_scene.Get().AllocTemplate();
        tpl->name = "unit_body";
        m3dOBJECT* body = m3dOBJECT::Create();
        body->SetName("body");
        tpl->AdoptRoot(body);
        lvlTEMPLATE_LIBRARY::Get().Add("unit_body", "", psSECTION(), tpl);
    }
    void TearDown() override
    {
        SpawnRunClearHost();
        // The units go first, while their classes, templates and domains still exist.
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().ClearQueues();
        iaMANAGER::Get().NextFrame();
        lvlTEMPLATE_LIBRARY::Get().Clear();
        aiShutdownClasses();
        gsDomainShutdown();
        // The nodes were handed to the domain system by AddDomain, so they are deleted only after
        // the domains have been shut down.
        for (m3dOBJECT* node : m_nodes)
            m3dOBJECT::DeleteTree(node);
        m_nodes.clear();
        IaActorTest::TearDown();
        if (m_ownsEvents)
            dsEVENT_MGR::Destroy();
    }

    // A "dom_ai" of the name whose own parameters are the text, over the
    // points of area "a" (x positions along z = 0) and area "b" (z = 20).
    gsDOMAIN_AI* Domain(const char* name, const std::string& params, const std::vector<float>& a = {0.0f, 10.0f},
                        const std::vector<float>& b = {})
    {
        // The node carries the domain's name and parameters, and AddDomain makes the domain from
        // it. The fixture keeps the node in its list so that TearDown can delete it.
        m3dOBJECT* node = m3dOBJECT::Create();
        node->SetName(name);
        node->params = Section(params);
        m_nodes.push_back(node);
        m_system->AddDomain("dom_ai", node);
        // A missing domain and one of another type both come back as null, which the tests check
        // before going on.
        auto* domain = dynamic_cast<gsDOMAIN_AI*>(m_system->FindDomain(name));
        if (!domain)
            return nullptr;
        // The fixture's generator has a fixed seed, so the choice of points is the same in every
        // run.
        domain->SetRandom(&m_random);
        const std::vector<float>* lists[2] = {&a, &b};
        const char* names[2] = {"a", "b"};
        for (int32_t k = 0; k < 2; ++k) {
            if (lists[k]->empty())
                continue;
            gsSPAWN_AREA area;
            area.name = names[k];
            area.pointCount = int32_t(lists[k]->size());
            for (float x : *lists[k]) {
                gsSPAWN_POINT point;
                point.position = {x, 0.0f, k == 0 ? 0.0f : 20.0f};
                // The area is pushed only after its points, so the current count is already its
                // index: "a" gets 0 and "b" gets 1. If "a" is empty, it is skipped and "b" becomes
                // 0.
                point.area = domain->GetAreas().Count();
                domain->GetSpawnPoints().Push(point);
            }
            domain->GetAreas().Push(area);
        }
        return domain;
    }

    // The domain holds its units weakly. Those that are gone are left out, so a position in this
    // list need not match the one in GetUnits.
    static std::vector<aiUNIT*> Units(const gsDOMAIN_AI& domain)
    {
        std::vector<aiUNIT*> units;
        for (const dsWEAK_REF<iaIACTOR>& held : domain.GetUnits())
            if (auto* unit = dynamic_cast<aiUNIT*>(held.Get()))
                units.push_back(unit);
        return units;
    }

    // The unit dies as its death handler reports it.
    static void Kill(aiUNIT& unit)
    {
        // The flag is set before the message goes out, so a listener already finds the unit dead.
        // Both are needed: the flag takes it off the living, the message raises the kill count.
        unit.GetState().conditionFlags |= aiFLAG_DEAD;
        iaMANAGER::Get().NotifyListeners(aiMSG_UNIT_DIED, 0, &unit);
    }

    gsDOMAIN_AI_SYS* m_system = nullptr;
    m3dRAND m_random{4242};
    ai_test::SCENE m_scene;
    std::vector<m3dOBJECT*> m_nodes;
    bool m_ownsEvents = false;
};

// Two units come at once and a third after 0.3 seconds, which makes the total of three. The marker
// stands in both parameter sections with different values to show which one wins.
constexpr const char* kTwoAtFirst = "DOM_SPAWN { tpl = \"unit_body\" }\n"
                                    "AI_SPAWN {\n"
                                    "  charClass = [\"ai_brain\"]\n"
                                    "  nSpawn = 3\n"
                                    "  nSpawnFirst = 2\n"
                                    "  spawnDelay = [0.3]\n"
                                    "  isIgnorePlayers = true\n"
                                    "  SPAWN_PS { marker = 1 }\n"
                                    "}\n"
                                    "OPP_PS { marker = 2 }\n";

TEST_F(AiSpawnRun, DescriptionReadsTheBatchTheUnitParametersAndTheClasses)
{
    gsDOMAIN_AI* domain = Domain("wave", kTwoAtFirst);
    ASSERT_NE(domain, nullptr);
    const auto* desc = dynamic_cast<const gsDOMAIN_AI_DESC*>(domain->GetDomainDesc());
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->GetSpawnFirst(), 2);
    EXPECT_EQ(desc->GetUnitParams().GetIntDef("marker", 0), 2);   // "OPP_PS" over "SPAWN_PS"
    ASSERT_EQ(desc->GetClasses().Count(), 1);
    EXPECT_STREQ(desc->GetClassTemplates()[0].CStr(), "");   // "ai_brain" names no template
    // A delay list with one value gives both the lower and the upper bound, so the wait is exactly
    // 0.3 seconds.
    EXPECT_NEAR(desc->GetDelayMin(), 0.3f, 1e-6f);
    EXPECT_NEAR(desc->GetDelayMax(), 0.3f, 1e-6f);
    // Three kills complete it: the default is "nSpawn" when above 1.
    EXPECT_EQ(desc->GetKillComplete(), 3);
    // The rules already hold the description's values and are active before any step, so creating
    // the domain is enough to start it.
    EXPECT_EQ(domain->GetRules().Params().spawnFirst, 2);
    EXPECT_TRUE(domain->GetRules().IsActive());
}

TEST_F(AiSpawnRun, FirstBatchThenOneAfterEachWaitUpToTheCount)
{
    gsDOMAIN_AI* domain = Domain("wave", kTwoAtFirst, {0.0f, 10.0f}, {5.0f});
    ASSERT_NE(domain, nullptr);
    // The first batch does not wait: one step of 0.1 seconds brings both units.
    domain->StepSpawning(0.1f);
    std::vector<aiUNIT*> units = Units(*domain);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_STREQ(units[0]->GetName().CStr(), "wave__ai_brain_spwn_0");
    EXPECT_STREQ(units[1]->GetName().CStr(), "wave__ai_brain_spwn_1");
    m3dV first, second;
    units[0]->GetInstance()->GetPos(first);
    units[1]->GetInstance()->GetPos(second);
    // The two closest points lie 10 apart, so a squared distance above 1 proves that the units
    // stand on different points.
    EXPECT_GT((first - second).LengthSq(), 1.0f);   // the second keeps away from the first
    for (aiUNIT* unit : units) {
        EXPECT_TRUE(unit->IsSpawnedFrom(static_cast<const iaIACTOR*>(domain)));
        m3dV at;
        unit->GetInstance()->GetPos(at);
        // Area "b" is the only one at z = 20, so the height of z tells which area index the unit
        // must carry.
        EXPECT_EQ(unit->GetSpawnArea(), at.z > 10.0f ? 1 : 0);
        EXPECT_STREQ(unit->GetInstance()->GetTemplateName().CStr(), "unit_body");
        // The value from "OPP_PS" has to travel from the description through the domain to the
        // created instance.
        EXPECT_EQ(unit->GetInstance()->GetParams().GetIntDef("marker", 0), 2);
    }
    domain->StepSpawning(0.1f);
    domain->StepSpawning(0.1f);
    EXPECT_EQ(Units(*domain).size(), 2u);   // 0.2 s of the 0.3 s wait
    // This step brings the time since the first batch to 0.3 seconds, which ends the wait. A later
    // batch holds a single unit.
    domain->StepSpawning(0.1f);
    EXPECT_EQ(Units(*domain).size(), 3u);
    EXPECT_EQ(domain->GetSpawnedCount(), 3);
    // One more second would be enough for three further waits, so only the count can be what stops
    // the domain.
    for (int i = 0; i < 10; ++i)
        domain->StepSpawning(0.1f);
    EXPECT_EQ(Units(*domain).size(), 3u);   // "nSpawn" reached
}

TEST_F(AiSpawnRun, AClientNeverSpawnsTheHostDoes)
{
    gsDOMAIN_AI* domain = Domain("wave", kTwoAtFirst);
    ASSERT_NE(domain, nullptr);
    SpawnRunHost(false);
    // One second as a client covers the first batch and several waits, yet nothing is created or
    // counted.
    for (int i = 0; i < 10; ++i)
        domain->StepSpawning(0.1f);
    EXPECT_TRUE(domain->GetUnits().IsEmpty());
    EXPECT_EQ(domain->GetSpawnedCount(), 0);
    SpawnRunHost(true);
    // The first step as host spawns at once, so the time spent as a client has not used up or
    // disturbed the first batch.
    domain->StepSpawning(0.1f);
    EXPECT_FALSE(domain->GetUnits().IsEmpty());
}

TEST_F(AiSpawnRun, NamesAreCutTo63Characters)
{
    // The full name would have 60 + 17 = 77 characters. The cut leaves "__a" after the domain's
    // name, so the counter at the end is lost. It happens when the unit is created, not when the
    // name is built.
    const std::string name(60, 'd');
    gsDOMAIN_AI* domain = Domain(name.c_str(), kTwoAtFirst);
    ASSERT_NE(domain, nullptr);
    domain->StepSpawning(0.1f);
    const std::vector<aiUNIT*> units = Units(*domain);
    ASSERT_FALSE(units.empty());
    const std::string made = units[0]->GetName().CStr();
    EXPECT_EQ(made, (name + "__ai_brain_spwn_0").substr(0, 63));
}

TEST_F(AiSpawnRun, WithoutClassesOrPointsNothingRuns)
{
    // This domain has the default points but no class to spawn; the next has a class but neither
    // area. Both are still created and can be stepped, they just stay empty.
    gsDOMAIN_AI* idle = Domain("idle", "DOM_SPAWN { tpl = \"unit_body\" }\nAI_SPAWN { nSpawn = 2 }\n");
    gsDOMAIN_AI* pointless = Domain("pointless", kTwoAtFirst, {});
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(pointless, nullptr);
    for (int i = 0; i < 5; ++i) {
        idle->StepSpawning(0.1f);
        pointless->StepSpawning(0.1f);
    }
    EXPECT_TRUE(idle->GetUnits().IsEmpty());
    EXPECT_TRUE(pointless->GetUnits().IsEmpty());
}

// The limit is 3 and "nKillSpawn" is 2, so the domain refills only once 3 - 2 = 1 or fewer are
// alive. "nSpawn" is left out, and the total reaches 5 here.
TEST_F(AiSpawnRun, AliveLimitWaitsForTheThresholdThenRefillsAndDeathsComplete)
{
    gsDOMAIN_AI* domain = Domain("wave",
                                 "DOM_SPAWN { tpl = \"unit_body\" }\n"
                                 "AI_SPAWN {\n"
                                 "  charClass = [\"ai_brain\"]\n"
                                 "  nSpawnFirst = 3\n"
                                 "  nSameDom = 3\n"
                                 "  nKillSpawn = 2\n"
                                 "  nKillComplete = 3\n"
                                 "  spawnDelay = [0.1]\n"
                                 "  isIgnorePlayers = true\n"
                                 "}\n",
                                 {0.0f, 10.0f, 20.0f, 30.0f});
    ASSERT_NE(domain, nullptr);
    domain->StepSpawning(0.1f);
    std::vector<aiUNIT*> units = Units(*domain);
    ASSERT_EQ(units.size(), 3u);
    Kill(*units[0]);
    // Half a second is well past the wait of 0.1, so it is the threshold that keeps the domain
    // from spawning.
    for (int i = 0; i < 5; ++i)
        domain->StepSpawning(0.1f);
    EXPECT_EQ(domain->CountAlive(), 2);   // two alive: above 3 - 2
    Kill(*units[1]);
    // A refill adds one unit per batch, so going from one alive back to three takes two steps,
    // each covering the wait of 0.1.
    domain->StepSpawning(0.1f);
    EXPECT_EQ(domain->CountAlive(), 2);   // one was alive: refilling
    EXPECT_TRUE(domain->GetRules().IsRefilling());
    domain->StepSpawning(0.1f);
    EXPECT_EQ(domain->CountAlive(), 3);
    EXPECT_FALSE(domain->GetRules().IsRefilling());
    // Two deaths so far, one short of "nKillComplete"; the next one completes the domain within
    // the message itself, with no step in between.
    EXPECT_FALSE(domain->GetState() & gsDOM_SPAWN_COMPLETE);
    Kill(*units[2]);
    EXPECT_TRUE(domain->GetState() & gsDOM_SPAWN_COMPLETE);
    const int32_t spawned = domain->GetSpawnedCount();
    for (int i = 0; i < 5; ++i)
        domain->StepSpawning(0.1f);
    EXPECT_EQ(domain->GetSpawnedCount(), spawned);   // a completed domain spawns no more

    // A restart takes back both the completion flag and the count of spawned units, so the domain
    // can run from its beginning again.
    domain->Restart();
    EXPECT_FALSE(domain->GetState() & gsDOM_SPAWN_COMPLETE);
    EXPECT_EQ(domain->GetSpawnedCount(), 0);
}

}   // namespace

// Domain systems and the registration of the standard kinds: domains made
// from marked scene nodes and entity models (which they follow), their
// names and own parameters, level end, the candidate masks, and the
// activation grid.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/dom_register.h"
#include "engine/mpgame/dom_sleep_grid.h"
#include "engine/mpgame/dom_spawn.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/props/prop_game_info.h"
#include "tests/actor/dom_test_support.h"

namespace {

using dom_test::kDomScript;
using dom_test::kInside;
using dom_test::kOutside;
using dom_test::SquareNode;

// The property text of a domain node of the kind.
std::string DomainBlock(const char* type) { return std::string("domain\ntype\n") + type + "\n"; }

// Counts the calls of the two candidate hooks.
class COUNTING_SYS : public gsDOMAIN_SYS {
public:
    void OnCandidateInAny(int32_t index) override
    {
        in.push_back(index);
        gsDOMAIN_SYS::OnCandidateInAny(index);
    }
    void OnCandidateOutOfAll(int32_t index) override
    {
        out.push_back(index);
        gsDOMAIN_SYS::OnCandidateOutOfAll(index);
    }
    std::vector<int32_t> in;
    std::vector<int32_t> out;
};

class DomSystem : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        gsGetPlayerList().Clear();
        gsGetDomainViews() = gsDOMAIN_VIEWS();
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterGameInfo());
        ASSERT_TRUE(entRegisterEntityClasses());
        ASSERT_TRUE(gsDomainRegisterAll());
        m_main = gsGetDomainSystem();
        ASSERT_NE(m_main, nullptr);
        m_scene = new objSCENE();
        objSetScene(m_scene);
    }
    void TearDown() override
    {
        gsDomainShutdown();
        EXPECT_EQ(gsGetDomainSystem(), nullptr);
        gsGetPlayerList().Clear();
        IaActorTest::TearDown();
        objSetScene(nullptr);
        delete m_scene;
        m_infos.clear();
        m3dOBJECT::DeleteTree(m_level);
    }

    // The live actor of that name.
    static iaIACTOR* Actor(const char* name)
    {
        iaIACTOR_ITERATOR it;
        for (it.Start(); it.Get(); it.Next())
            if (it.Get()->GetName() == dsSTRING(name) && !(it.Get()->GetFlags() & iaFLAG_DEAD))
                return it.Get();
        return nullptr;
    }
    static gsDOMAIN_SYS* System(const char* name) { return dynamic_cast<gsDOMAIN_SYS*>(Actor(name)); }

    // A square node marked with the kind (none: unmarked) under the parent
    // (none: the level root).
    m3dOBJECT* Node(const char* name, const char* type, m3dOBJECT* parent = nullptr, float x0 = 0.0f)
    {
        if (!m_level) {
            m_level = new m3dOBJECT();
            m_level->SetName("level");
        }
        m3dOBJECT* node = SquareNode(name, 0.0f, false, x0).release();
        if (type)
            node->properties = dsSTRING(DomainBlock(type).c_str());
        (parent ? parent : m_level)->AddChild(node);
        return node;
    }

    int32_t AddPlayer(const m3dV& at, bool local = true)
    {
        auto info = std::make_unique<propGAME_INFO>();
        info->SetPosition(at);
        gsPLAYER player;
        player.gameInfo = info.get();
        player.local = local;
        m_infos.push_back(std::move(info));
        return gsGetPlayerList().AddPlayerRecord(player);
    }
    void Move(int32_t player, const m3dV& at) { gsGetPlayerList().GetPlayer(player)->gameInfo->SetPosition(at); }

    // An instance of a model whose root holds the square node "trigger"
    // marked with the kind "action", in the test scene; null when the
    // scene makes none.
    objINSTANCE* ModelInstance(const char* name, m3dOBJECT*& node)
    {
        // Kept for the rest of the run: the scene may reach the instance's
        // template until it goes.
        static objTEMPLATE* tpl = new objTEMPLATE();
        tpl->flags = 0x800000;
        objINSTANCE* instance = m_scene->CreateInstance(nullptr, nullptr);
        if (!instance)
            return nullptr;
        instance->SetName(name);
        auto* root = new m3dOBJECT();
        root->SetName("model");
        node = SquareNode("trigger").release();
        node->properties = dsSTRING(DomainBlock("action").c_str());
        root->AddChild(node);
        root->instance = instance;
        node->instance = instance;
        instance->AdoptTree(root);
        instance->tpl = tpl;
        return instance;
    }
    // A started entity of class "entity" bound to the instance; null when it
    // does not start.
    static entENTITY* StartEntity(objINSTANCE* instance, const char* name)
    {
        auto* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
        if (!entity)
            return nullptr;
        entity->SetInstance(instance);
        entity->SetName(dsSTRING(name));
        if (!iaMANAGER::Get().StartObject(entity, 0)) {
            delete entity;
            return nullptr;
        }
        return entity;
    }

    void LoadLevel()
    {
        gsDomainWalkLevelScene(m_level);
        StartLevel();
        iaMANAGER::Get().Broadcast(iaMSG_LEVEL_AFTER_START, 0);
    }

    gsDOMAIN_SYS* m_main = nullptr;
    objSCENE* m_scene = nullptr;
    m3dOBJECT* m_level = nullptr;
    std::vector<std::unique_ptr<propGAME_INFO>> m_infos;
};

TEST_F(DomSystem, RegistersTheStandardKindsWithTheirSystems)
{
    struct CASE {
        const char* system;
        int32_t priority;
        int32_t gridKind;
    };
    for (const CASE& c : {CASE{"domain_sys", gsDOMAIN_SYS_PRIORITY, 0}, CASE{"dom_act_local_sys", 82, 0},
                          CASE{"dom_camera_sys", 82, 1}}) {
        gsDOMAIN_SYS* system = System(c.system);
        ASSERT_NE(system, nullptr) << c.system;
        EXPECT_EQ(system->GetUpdatePriority(), c.priority) << c.system;
        EXPECT_EQ(system->GetGridKind(), c.gridKind) << c.system;
    }
    EXPECT_EQ(System("dom_act_sys"), nullptr);   // "dom_act" lives in "domain_sys"
    ASSERT_NE(gsGetDomainSleepGrid(), nullptr);
    EXPECT_EQ(gsGetDomainSleepGrid()->GetUpdatePriority(), gsDOMAIN_GRID_PRIORITY);
    EXPECT_EQ(gsGetDomainGridLink(), gsGetDomainSleepGrid());
    // A kind whose ancestors have no live system goes nowhere.
    EXPECT_EQ(gsDomainRegisterInAncestorSystem("t_orphan", "iactor", "orphan",
                                               gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>()),
              nullptr);
}

TEST_F(DomSystem, MarkedLevelNodesBecomeDomainsOfTheirKind)
{
    Node("LocalZone", "act_local");
    Node("Trigger", "action");
    Node("Spawner", "spawn");
    Node("Exit", "reload");
    Node("Nothing", "no_such_kind");
    Node("Plain", nullptr);
    m3dOBJECT* outer = Node("Outer", "action");
    Node("Inner", "action", outer);
    LoadLevel();

    gsDOMAIN_SYS* local = System("dom_act_local_sys");
    ASSERT_NE(local, nullptr);
    ASSERT_EQ(local->GetDomains().Count(), 1);
    EXPECT_EQ(std::string(local->GetDomains()[0]->GetName().CStr()), "LocalZone");
    EXPECT_EQ(std::string(local->GetDomains()[0]->ClassNameText().CStr()), "dom_act_local");

    std::vector<std::string> names;
    std::vector<std::string> classes;
    for (gsDOMAIN* d : m_main->GetDomains()) {
        names.push_back(d->GetName().CStr());
        classes.push_back(d->ClassNameText().CStr());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Trigger", "Spawner", "Exit", "Outer"}));
    EXPECT_EQ(classes, (std::vector<std::string>{"dom_act", "dom_spawn", "dom_reload", "dom_act"}));
    EXPECT_NE(dynamic_cast<gsDOMAIN_SPAWN*>(m_main->FindDomain("SPAWNER")), nullptr);
    EXPECT_EQ(m_main->FindDomain("Inner"), nullptr);
    EXPECT_EQ(m_main->FindDomain("Nothing"), nullptr);
    EXPECT_EQ(System("dom_camera_sys")->GetDomains().Count(), 0);
}

TEST_F(DomSystem, ALocalDomainTestsTheLocalPlayersOnly)
{
    Node("LocalZone", "act_local");
    Node("Trigger", "action");
    AddPlayer(kOutside, true);
    const int32_t remote = AddPlayer(kOutside, false);
    LoadLevel();
    Move(remote, kInside);
    RunFrame();
    EXPECT_FALSE(System("dom_act_local_sys")->FindDomain("LocalZone")->IsAnyoneInside());
    EXPECT_TRUE(m_main->FindDomain("Trigger")->IsCandidateInside(remote));
    Move(0, kInside);
    RunFrame();
    EXPECT_TRUE(System("dom_act_local_sys")->FindDomain("LocalZone")->IsCandidateInside(0));
}

TEST_F(DomSystem, ANodesOwnParametersChangeThatDomainAlone)
{
    Derive("t_counted", "dom_act", kDomScript);
    ASSERT_NE(gsDomainRegisterInAncestorSystem("t_counted_kind", "t_counted", "counted",
                                               gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>()),
              nullptr);
    m3dOBJECT* once = Node("Once", "counted");
    once->params.SetValue("DOMAIN.isActOnce", dsDATA::FromBool(true));
    m3dOBJECT* low = Node("Low", "counted");
    low->params.SetValue("DOMAIN.height", dsDATA::FromFloat(0.5f));
    Node("Usual", "counted");
    const int32_t p = AddPlayer(kOutside);
    LoadLevel();
    gsDOMAIN* onceDomain = m_main->FindDomain("Once");
    gsDOMAIN* lowDomain = m_main->FindDomain("Low");
    gsDOMAIN* usual = m_main->FindDomain("Usual");
    ASSERT_TRUE(onceDomain && lowDomain && usual);
    EXPECT_EQ(onceDomain->GetOptions(), gsDOM_ACT_ONCE);
    EXPECT_EQ(usual->GetOptions(), 0u);
    EXPECT_FLOAT_EQ(lowDomain->GetDomainDesc()->GetHeight(), 0.5f);
    EXPECT_FLOAT_EQ(usual->GetDomainDesc()->GetHeight(), 0.0f);

    for (int round = 0; round < 2; ++round) {
        Move(p, kInside);   // 1 above the footprint: above "Low"'s top
        RunFrame();
        Move(p, kOutside);
        RunFrame();
    }
    EXPECT_EQ(IntVar(*onceDomain, "enters"), 1);
    EXPECT_EQ(IntVar(*usual, "enters"), 2);
    EXPECT_EQ(IntVar(*lowDomain, "enters"), 0);
}

TEST_F(DomSystem, LevelEndRemovesEveryDomainAndKeepsTheSystems)
{
    Node("LocalZone", "act_local");
    Node("Trigger", "action");
    LoadLevel();
    RunFrame();
    const int32_t before = iaMANAGER::Get().GetObjectCount();
    iaMANAGER::Get().Broadcast(iaMSG_LEVEL_ENDED, 0);
    RunFrame();
    EXPECT_EQ(m_main->GetDomains().Count(), 0);
    EXPECT_EQ(System("dom_act_local_sys")->GetDomains().Count(), 0);
    EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), before - 2);
    EXPECT_NE(System("domain_sys"), nullptr);
    EXPECT_NE(System("dom_act_local_sys"), nullptr);
    EXPECT_TRUE(gsGetDomainSleepGrid()->GetEntries().empty());
}

TEST_F(DomSystem, ADomainInAnEntityModelComesAndGoesWithTheEntity)
{
    m3dOBJECT* node = nullptr;
    objINSTANCE* instance = ModelInstance("crate", node);
    ASSERT_NE(instance, nullptr);
    StartLevel();

    entENTITY* entity = StartEntity(instance, "crate");
    ASSERT_NE(entity, nullptr);
    gsDOMAIN* domain = m_main->FindDomain("crate|trigger");
    ASSERT_NE(domain, nullptr);
    EXPECT_EQ(domain->GetVolume().sourceObject, node);
    // Made while the level runs, it has its footprint at once: a player
    // away from the crate is not inside.
    EXPECT_EQ(domain->GetVolume().GetTriangleCount(), 2);
    const int32_t p = AddPlayer(kOutside);
    RunFrame();
    EXPECT_FALSE(domain->IsCandidateInside(p));
    Move(p, kInside);
    RunFrame();
    EXPECT_TRUE(domain->IsCandidateInside(p));

    ASSERT_NE(Actor("crate|trigger"), nullptr);
    iaMANAGER::Get().RemoveObject(entity, nullptr);
    EXPECT_EQ(m_main->FindDomain("crate|trigger"), nullptr);
    EXPECT_TRUE(domain->GetState() & gsDOM_DROPPED);
    RunFrame();   // the queued termination removes it
    RunFrame();
    EXPECT_EQ(Actor("crate|trigger"), nullptr);
}

TEST_F(DomSystem, ADomainInAnEntityModelFollowsTheEntityWhenItsInstanceMoves)
{
    m3dOBJECT* node = nullptr;
    objINSTANCE* instance = ModelInstance("cart", node);
    ASSERT_NE(instance, nullptr);
    StartLevel();
    ASSERT_NE(StartEntity(instance, "cart"), nullptr);
    gsDOMAIN* domain = m_main->FindDomain("cart|trigger");
    ASSERT_NE(domain, nullptr);

    // One player stays where the footprint starts, one where it goes.
    const m3dV shift = {20.0f, 0.0f, -8.0f};
    const int32_t stays = AddPlayer(kInside);
    const int32_t waits = AddPlayer(kInside + shift);
    RunFrame();
    EXPECT_TRUE(domain->IsCandidateInside(stays));
    EXPECT_FALSE(domain->IsCandidateInside(waits));

    m3dMATR moved;
    moved.SetTranslation(shift.x, shift.y, shift.z);
    instance->SetMatrix(moved);
    // The update that tests the candidates carries the volume along after
    // them; from the next one on the footprint is where the instance is.
    RunFrame();
    RunFrame();
    EXPECT_FALSE(domain->IsCandidateInside(stays));
    EXPECT_TRUE(domain->IsCandidateInside(waits));
    m3dBOX bounds;
    domain->GetVolume().WorldBounds(bounds);
    EXPECT_NEAR(bounds.min.x, shift.x, 1e-4f);
    EXPECT_NEAR(bounds.min.z, shift.z, 1e-4f);

    // And back.
    moved.SetIdentity();
    instance->SetMatrix(moved);
    RunFrame();
    RunFrame();
    EXPECT_TRUE(domain->IsCandidateInside(stays));
    EXPECT_FALSE(domain->IsCandidateInside(waits));
}

TEST_F(DomSystem, CandidateMasksFollowTheFourthPlayerAndReachBeyond32)
{
    auto* counting = new COUNTING_SYS();
    counting->SetName(dsSTRING("t_counting"));
    counting->SetClassDesc(Desc("domain_sys"));   // walked as a domain system
    gsDOMAIN_SYS::AddKind("dom_act", counting, "counted_action");
    ASSERT_TRUE(counting->Start());
    counting->SetUpdatePriority(gsDOMAIN_SYS_PRIORITY);
    Node("Zone", "counted_action");
    Node("Zone2", "counted_action");
    for (int i = 0; i < 4; ++i)
        AddPlayer(kOutside);
    LoadLevel();
    RunFrame();
    Move(3, kInside);   // inside both zones
    RunFrame();
    RunFrame();
    EXPECT_EQ(counting->in, (std::vector<int32_t>{3}));
    EXPECT_TRUE(counting->out.empty());
    Move(3, kOutside);
    RunFrame();
    EXPECT_EQ(counting->out, (std::vector<int32_t>{3}));

    // Candidates 32 and 63 have bits of their own; 0 is not disturbed, and
    // a candidate past 63 touches nothing.
    for (int i = 4; i < 70; ++i)
        AddPlayer(kOutside);
    for (int32_t p : {32, 63, 69})
        Move(p, kInside);
    RunFrame();
    RunFrame();
    EXPECT_EQ(counting->in, (std::vector<int32_t>{3, 32, 63}));
    EXPECT_EQ(counting->GetInsideLast(), (uint64_t{1} << 32) | (uint64_t{1} << 63));
    counting->MarkInside(nullptr, 64);
    counting->MarkInside(nullptr, -1);
    EXPECT_EQ(counting->GetInsideNow(), 0u);
}

// The activation grid over four static domains: two of the players' kind
// and two of the views' kind, one of each near the origin and one 100 away.
class DomSleepGrid : public DomSystem {
protected:
    void SetUp() override
    {
        DomSystem::SetUp();
        Node("Near", "action", nullptr, 0.0f);
        Node("Far", "action", nullptr, 100.0f);
        Node("CamNear", "dom_camera", nullptr, 0.0f);
        Node("CamFar", "dom_camera", nullptr, 100.0f);
    }
    gsDOMAIN* Domain(const char* name) { return dynamic_cast<gsDOMAIN*>(Actor(name)); }
    // The names of the domains that sleep.
    std::vector<std::string> Sleeping()
    {
        std::vector<std::string> out;
        for (const char* name : {"Near", "Far", "CamNear", "CamFar"})
            if (Domain(name) && (Domain(name)->GetFlags() & iaFLAG_NO_UPDATE))
                out.push_back(name);
        return out;
    }
};

TEST_F(DomSleepGrid, EveryDomainSleepsButThoseNearAPlayerOrAView)
{
    AddPlayer({2.0f, 1.0f, 2.0f});
    LoadLevel();
    gsDOMAIN_SLEEP_GRID* grid = gsGetDomainSleepGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetEntries().size(), 4u);
    EXPECT_TRUE(grid->HasGrid());
    RunFrame();
    EXPECT_TRUE(Sleeping().empty());   // marked, asleep from the next update
    RunFrame();
    // The player wakes its kind only.
    EXPECT_EQ(Sleeping(), (std::vector<std::string>{"Far", "CamNear", "CamFar"}));

    gsDOMAIN_VIEWS& views = gsGetDomainViews();
    views.hasFirst = true;
    views.first = {2.0f, 1.0f, 2.0f};
    RunFrame();
    EXPECT_EQ(Sleeping(), (std::vector<std::string>{"Far", "CamFar"}));
    // The view moves on: the new cell's domain wakes at once, the old one
    // sleeps from the next update.
    views.first = {102.0f, 1.0f, 2.0f};
    RunFrame();
    EXPECT_EQ(Sleeping(), (std::vector<std::string>{"Far"}));
    RunFrame();
    EXPECT_EQ(Sleeping(), (std::vector<std::string>{"Far", "CamNear"}));
    // A second view wakes only while it is in use.
    views.second = {2.0f, 1.0f, 2.0f};
    RunFrame();
    EXPECT_EQ(Sleeping(), (std::vector<std::string>{"Far", "CamNear"}));
    views.hasSecond = true;
    RunFrame();
    EXPECT_EQ(Sleeping(), (std::vector<std::string>{"Far"}));
}

TEST_F(DomSleepGrid, ASleepingDomainDetectsNothingAndLevelEndEmptiesTheGrid)
{
    const int32_t p = AddPlayer({2.0f, 1.0f, 2.0f});
    LoadLevel();
    RunFrame();
    RunFrame();
    ASSERT_EQ(Sleeping(), (std::vector<std::string>{"Far", "CamNear", "CamFar"}));
    Move(p, {102.0f, 1.0f, 2.0f});
    RunFrame();   // Far wakes in the grid's update, before its own
    EXPECT_TRUE(Domain("Far")->IsCandidateInside(p));
    RunFrame();
    EXPECT_EQ(Sleeping(), (std::vector<std::string>{"Near", "CamNear", "CamFar"}));

    iaMANAGER::Get().Broadcast(iaMSG_LEVEL_ENDED, 0);
    gsDOMAIN_SLEEP_GRID* grid = gsGetDomainSleepGrid();
    EXPECT_TRUE(grid->GetEntries().empty());
    EXPECT_FALSE(grid->HasGrid());
    EXPECT_EQ(grid->CellOf(kInside), -1);
    RunFrame();
}

// The game lists its player by the entity alone (no game-information
// record): the entity's instance places it, both for the grid and for the
// domains it enters and leaves.
TEST_F(DomSleepGrid, APlayerListedByItsEntityWakesEntersAndLeavesByItsInstance)
{
    objINSTANCE* body = m_scene->CreateInstance(nullptr, nullptr);
    ASSERT_NE(body, nullptr);
    body->SetName("walker");
    body->SetPosition({2.0f, 1.0f, 2.0f});
    entENTITY* walker = StartEntity(body, "walker");
    ASSERT_NE(walker, nullptr);
    const int32_t p = gsGetPlayerList().AddEntity(walker, walker->GetSslObj(), true);
    LoadLevel();
    RunFrame();
    RunFrame();
    EXPECT_EQ(Sleeping(), (std::vector<std::string>{"Far", "CamNear", "CamFar"}));
    EXPECT_TRUE(Domain("Near")->IsCandidateInside(p));
    EXPECT_TRUE(m_main->GetInsideLast() & 1u);

    body->SetPosition({102.0f, 1.0f, 2.0f});
    RunFrame();
    EXPECT_TRUE(Domain("Far")->IsCandidateInside(p));
    EXPECT_FALSE(Domain("Near")->IsCandidateInside(p));

    body->SetPosition({50.0f, 1.0f, 2.0f});
    RunFrame();
    EXPECT_FALSE(Domain("Far")->IsCandidateInside(p));
    RunFrame();
    EXPECT_FALSE(m_main->GetInsideLast() & 1u);
    gsGetPlayerList().RemoveEntity(walker);
}

TEST_F(DomSleepGrid, ADomainRemovedDuringTheLevelIsForgotten)
{
    AddPlayer({2.0f, 1.0f, 2.0f});
    LoadLevel();
    RunFrame();
    gsDOMAIN* far = Domain("Far");
    ASSERT_NE(far, nullptr);
    far->Terminate(0.0f);
    RunFrame();   // removed here, destroyed at the next frame's start
    RunFrame();
    RunFrame();
    EXPECT_EQ(Domain("Far"), nullptr);
    EXPECT_EQ(m_main->FindDomain("Far"), nullptr);
    int32_t forgotten = 0;
    for (const gsDOMAIN_SLEEP_GRID::ENTRY& e : gsGetDomainSleepGrid()->GetEntries())
        forgotten += e.domain == nullptr;
    EXPECT_EQ(forgotten, 1);
    // Moving the player over its cell touches nothing freed.
    gsGetDomainViews().hasFirst = true;
    gsGetDomainViews().first = {102.0f, 1.0f, 2.0f};
    RunFrame();
    RunFrame();
    iaMANAGER::Get().Broadcast(iaMSG_LEVEL_ENDED, 0);
    RunFrame();
    EXPECT_EQ(m_main->GetDomains().Count(), 0);
}

}   // namespace

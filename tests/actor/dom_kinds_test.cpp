// The game's domain kinds: the teleport target, the level exit, the damage
// volume and the entity trigger.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/actor/ai_unit_query.h"
#include "engine/actor/dom_kinds.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_health_link.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_domain_volume.h"
#include "engine/damage/dmg_damage.h"
#include "engine/level/gs_level.h"
#include "engine/level/lvl_template_library.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "tests/actor/dom_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

using dom_test::DomTest;
using dom_test::kInside;
using dom_test::kOutside;

// Records the level-change records it receives as 1249 (a listener) or
// 1003 (the level control).
struct LEVEL_CHANGE_RECORDER final : iaOBJECT {
    LEVEL_CHANGE_RECORDER() : iaOBJECT(50) {}
    // The record is copied during the call, so a test can inspect it after the sender is done with
    // its own. A message without data is not recorded, and every message still goes on to the base
    // class.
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

// Stands in for the test of which level groups exist: with it installed, "farm.lg" is known and a
// name such as "lost.lg" is not.
bool OnlyFarmGroup(const char* name) { return std::strcmp(name, "farm.lg") == 0; }

// A health property ("t_health", of the fireable kind) that records every
// hit it takes; its state word is set by the test.
class HEALTH_DESC : public propDESC {
public:
    // The descriptor reports the fireable kind's own mask, the same one its class is registered
    // with in Body, so that propFindFireable can pick this property out of an entity's container.
    const dsCLASS_MASK& GetClassMask() const override { return propGetKindMask(propKIND_FIREABLE); }
};

class HEALTH_PROP : public propBASE, public dmgRECEIVER {
public:
    uint32_t GetHealthState() const override { return state; }
    // The hit is stored and nothing else happens: neither a health value nor the state word
    // changes, so a body can be hit in any number of frames until the test sets the state itself.
    void TakeDamage(const dmgDAMAGE& damage) override { taken.push_back(damage); }

    uint32_t state = 0;
    std::vector<dmgDAMAGE> taken;
};

// An entity that records the force-field speeds it receives and whether its
// wind source was reported gone.
class FIELD_ENTITY : public entENTITY {
public:
    // Both speeds are recorded and the entity is not moved, so it remains where the test put it
    // and each update that pushes it adds one entry to both lists.
    void ApplyForceField(const m3dV& speed, const m3dV& physicsSpeed) override
    {
        speeds.push_back(speed);
        physicsSpeeds.push_back(physicsSpeed);
    }
    void OnForceFieldSourceGone() override { ++sourceGone; }

    std::vector<m3dV> speeds;
    std::vector<m3dV> physicsSpeeds;
    int sourceGone = 0;
};

// The AI's answers: the units and the dead ones among them.
struct UNIT_QUERY final : aiUNIT_QUERY {
    bool IsBrain(const iaIACTOR* actor) const override { return units.count(actor) != 0; }
    // Death is looked up in its own set, independent of the set of units. A corpse therefore has
    // to be put into both, as Unit does when asked for a dead one.
    bool IsDead(const iaIACTOR* actor) const override { return dead.count(actor) != 0; }
    std::set<const iaIACTOR*> units;
    std::set<const iaIACTOR*> dead;
};

class DomKinds : public DomTest {
protected:
    // The base set-up comes first, then the entity classes, the domain kinds and the health link.
    // The scene is made current before any test creates instances in it.
    void SetUp() override
    {
        DomTest::SetUp();
        ASSERT_TRUE(entRegisterEntityClasses());
        ASSERT_TRUE(gsDomainKindsRegister());
        dmgInstallHealthLink();
        objSetScene(&m_scene);
        ASSERT_TRUE(phystest::BuildGrid(m_scene));
    }
    void TearDown() override
    {
        // These hooks are global and may point at a recorder or at this fixture's m_units, so they
        // are cleared before those objects go away.
        gsSetLevelControlActor(nullptr);
        gsSetLevelGroupTest(nullptr);
        aiSetUnitQuery(nullptr);
        iaSetHealthLink(nullptr);
        dmgREGISTRY::Get().Clear();
        lvlTEMPLATE_LIBRARY::Get().Clear();
        DomTest::TearDown();
        // The scene is unset after the base tear-down, so whatever is torn down there still finds
        // it as the current one.
        objSetScene(nullptr);
        // Tests change the frame time and the current mode, both of them shared state. Without the
        // reset the next test would start with them.
        gsFRAME_STATE::ResetState();
    }

    objINSTANCE* NewInstance(const char* name, const m3dV& at)
    {
        // The solid template is built on first use and shared by later instances of the same test.
        // It can be kept because the fixture, and the scene with it, is new for each test.
        if (!m_solid)
            m_solid = phystest::SolidTemplate(m_scene);
        objINSTANCE* instance = m_scene.CreateInstance(m_solid, nullptr);
        instance->SetName(name);
        instance->Show();
        instance->SetGroups(cdtGROUP_DEFAULT);
        instance->SetPosition(at);
        return instance;
    }

    // A started entity of class "entity" on a new instance at `at`, seen by
    // entity triggers.
    entENTITY* StartEntity(const char* name, const m3dV& at, const char* cls = "entity")
    {
        // The cast yields null both when no actor was created and when the class makes something
        // other than an entity. The test is marked as failed and callers receive null.
        auto* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass(cls));
        EXPECT_NE(entity, nullptr);
        if (!entity)
            return nullptr;
        entity->SetInstance(NewInstance(name, at));
        entity->SetName(dsSTRING(name));
        entity->SetEntityFlags(gsDOM_EVENT_ENTITY_FLAG);
        // Ownership passes to the actor manager with a successful start. If the start fails the
        // entity still belongs to this function and has to be deleted here.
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

    // A started entity with a health property ("t_body"); its health.
    HEALTH_PROP* Body(const char* name, const m3dV& at, entENTITY** out = nullptr)
    {
        // Both classes are made on the first call and found again on later ones. The property
        // class has to exist before t_body is derived, as the derived text refers to it by name.
        if (!brand->FindDesc("t_health")) {
            static dsCLASS_MASK& healthMask = propGetKindMask(propKIND_FIREABLE);
            RegisterKindClass<HEALTH_DESC, HEALTH_PROP>("t_health", "prop_base", propGetBrand(), healthMask,
                                                        &propDESC::s_classMask);
            Derive("t_body", "entity", "properties {\n h {\n  type = \"t_health\"\n }\n}\n");
        }
        entENTITY* entity = StartEntity(name, at, "t_body");
        if (out)
            *out = entity;
        // The health property is not handed out by the class, so it is looked up in the container
        // of the started entity. Without an entity the result is null, which the tests check for.
        return entity ? dynamic_cast<HEALTH_PROP*>(propFindFireable(entity->GetContainer())) : nullptr;
    }
    // A player whose entity is a body; its health.
    HEALTH_PROP* PlayerBody(const char* name, const m3dV& at, entENTITY** out = nullptr)
    {
        entENTITY* entity = nullptr;
        HEALTH_PROP* health = Body(name, at, &entity);
        if (out)
            *out = entity;
        gsPLAYER player;
        player.entity = entity;
        // The record carries the entity but no game information. A damage volume test thus reaches
        // the player's health through the entity.
        gsGetPlayerList().AddPlayerRecord(player);
        return health;
    }
    // A started AI unit with a health property.
    HEALTH_PROP* Unit(const char* name, const m3dV& at, bool dead = false, entENTITY** out = nullptr)
    {
        entENTITY* entity = nullptr;
        HEALTH_PROP* health = Body(name, at, &entity);
        if (out)
            *out = entity;
        m_units.units.insert(entity);
        if (dead)
            m_units.dead.insert(entity);
        // The query installed here is a member of the fixture, so it stays valid for the whole
        // test and units added later are seen through the same pointer.
        aiSetUnitQuery(&m_units);
        return health;
    }
    static std::vector<float> Amounts(const HEALTH_PROP* health)
    {
        std::vector<float> out;
        for (const dmgDAMAGE& damage : health->taken)
            out.push_back(damage.amount);
        return out;
    }

    // A started force-field entity of class "t_field_ent" at `at`, flagged
    // to be pushed.
    FIELD_ENTITY* FieldEntity(const char* name, const m3dV& at, const char* cls = "t_field_ent")
    {
        // The recording class is registered on first use, even when the caller asks for another
        // class name. A different class has to be registered by the test beforehand and must also
        // create FIELD_ENTITY objects, or the cast below gives null.
        if (!brand->FindDesc("t_field_ent")) {
            static dsCLASS_MASK fieldMask;
            BrandRegisterKindClass(brand, "t_field_ent", "entity", &BrandCreateDesc<entity>, &BrandCopyDesc<entity>,
                                   &iaCreateActorObject<FIELD_ENTITY>, fieldMask, &iaGetEntityClassMask());
        }
        auto* entity = dynamic_cast<FIELD_ENTITY*>(StartEntity(name, at, cls));
        if (entity)
            entity->SetEntityFlags(entFLAG_FORCE_FIELD);
        return entity;
    }

    // The positions of the scene's instances of a template.
    std::vector<m3dV> Spawned(const char* templateName) const
    {
        std::vector<m3dV> out;
        // All slots are visited because free slots can lie between used ones. Instances of other
        // templates, such as those made by NewInstance, are filtered out by the template name.
        for (int32_t slot = 0; slot < objSCENE_INSTANCE_SLOTS; ++slot) {
            objINSTANCE* instance = m_scene.GetInstance(slot);
            if (instance && std::strcmp(instance->GetTemplateName().CStr(), templateName) == 0) {
                m3dV at;
                instance->GetPos(at);
                out.push_back(at);
            }
        }
        return out;
    }

    objSCENE m_scene;
    objTEMPLATE* m_solid = nullptr;   // the entities' instances: with collision
    UNIT_QUERY m_units;
};

TEST_F(DomKinds, TeleportTakesTheAnchorMatrixByName)
{
    Derive("t_tpt", "dom_tpt", "teleport {\n nameAnchor = \"Spot\"\n isDelayed = true\n}\n");
    Derive("t_tpt_none", "dom_tpt", "teleport {\n nameAnchor = \"nowhere\"\n}\n");
    // The instance is named in lower case while the class asks for "Spot", so the anchor is found
    // regardless of case. It has to exist before StartLevel, where the domain looks for it.
    NewInstance("spot", {3.0f, 4.0f, 5.0f});
    auto* found = dynamic_cast<gsDOMAIN_TPT*>(MakeDomain("t_tpt", "tp1"));
    auto* lost = dynamic_cast<gsDOMAIN_TPT*>(MakeDomain("t_tpt_none", "tp2"));
    ASSERT_NE(found, nullptr);
    ASSERT_NE(lost, nullptr);
    StartLevel();

    const m3dMATR& m = found->GetAnchorMatrix();
    // Row 3 of the matrix holds the translation, so the anchor's position (3, 4, 5) appears there
    // and the unrotated instance leaves a 1 at the start of row 0.
    EXPECT_FLOAT_EQ(m.m[3][0], 3.0f);
    EXPECT_FLOAT_EQ(m.m[3][1], 4.0f);
    EXPECT_FLOAT_EQ(m.m[3][2], 5.0f);
    EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);
    EXPECT_TRUE(found->IsDelayed());
    EXPECT_FALSE(lost->IsDelayed());
    // An anchor that isn't found leaves a matrix of zeros, not an identity matrix, so a zero
    // matrix can be told apart from an anchor standing at the origin.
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
    // The lock is set before the player steps in. Two frames follow because a level change is
    // queued and would show up one frame after the request.
    exit->Lock();
    Move(player, kInside);
    RunFrame();
    RunFrame();
    EXPECT_TRUE(listener->ids.empty());
    EXPECT_TRUE(control->ids.empty());

    exit->Unlock();
    RunFrame();   // the player is found inside: 1249 now, 1003 queued
    RunFrame();   // the queued 1003 arrives
    // The exit has made its request by now, so this call must add nothing. Two more frames give a
    // wrongly queued second message the time to arrive before the lists are compared.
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
    // The state bit marks an exit that has made its request. The refused exits in the test further
    // down keep it clear.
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
    // With this test installed "lost.lg" counts as unknown, which is what turns the requested
    // scene into "menu.lg" below.
    gsSetLevelGroupTest(&OnlyFarmGroup);
    LEVEL_CHANGE_RECORDER* listener = Recorder(true);
    LEVEL_CHANGE_RECORDER* control = Recorder(false);
    auto* exit = dynamic_cast<gsDOMAIN_RELOAD*>(MakeDomain("t_exit_menu"));
    ASSERT_NE(exit, nullptr);
    exit->Lock();   // only the script asks
    AddPlayer(kInside);
    StartLevel();
    // The event handler is called directly, without an update, so the script runs although the
    // domain is locked. The lock holds back the domain's own request, not one made by the script.
    exit->GetSslObj().HandleEvent(exit->GetDomainDesc()->GetDomMemberIndex(gsDOM_MEMBER_ON_ENTER), 0, nullptr);
    RunFrame();
    RunFrame();
    EXPECT_EQ(listener->ids.size(), 1u);
    ASSERT_EQ(control->ids.size(), 1u);
    EXPECT_STREQ(control->last.sceneName, "menu.lg");
    // The name of 100 characters is cut to the record's limit and stays terminated, since it is
    // read back here as an ordinary string.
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
    // The mode is switched after the completed map has been tried, so that refusal comes from the
    // level-end flag and not from the cinematic.
    gsFRAME_STATE::SetCurrentMode(gsMODE_CINEMATIC);
    plain->Reload();
    EXPECT_TRUE(listener->ids.empty());
    EXPECT_FALSE(complete->GetState() & gsDOM_KIND_STATE);
    EXPECT_FALSE(plain->GetState() & gsDOM_KIND_STATE);

    // Without the level-end flag the completed map is announced.
    apClearState(APP_LEVEL_END);
    gsFRAME_STATE::SetCurrentMode(0);
    // The same domain may ask again: a refused call left its state bit clear, so nothing marks the
    // request as already made.
    complete->Reload();
    ASSERT_EQ(listener->ids.size(), 1u);
    // A completed map is reported with newLevel 0 and mapComplete 1, the reverse of the plain exit
    // above, which sends 1 and 0.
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
    // The volume exists once the level has started, built from the child node that was attached
    // before AddDomain.
    ASSERT_NE(exit->GetExitVolume(), nullptr);
    EXPECT_TRUE(exit->GetExitVolume()->ContainsPoint({12.0f, 1.0f, 2.0f}, nullptr));
    exit->Reload();
    // No level control is installed at this point, so nobody can take the volume over and it stays
    // with the domain after the request.
    EXPECT_NE(exit->GetExitVolume(), nullptr);

    // The address is kept so that the check at the end can tell the second domain's volume from
    // this one.
    const cdtDOMAIN_VOLUME* volume = exit->GetExitVolume();
    Derive("t_exit3", "dom_reload", "reload {\n nameScene = \"farm.lg\"\n}\n");
    // The child has to be detached while it is still the last node. After the next push_back,
    // back() refers to a different one.
    m_nodes.back()->Unlink();
    m_nodes.push_back(dom_test::SquareNode("dom_exit3"));
    node = m_nodes.back().get();
    m_nodes.push_back(dom_test::SquareNode("dom_exit3_child", 0.0f, false, 10.0f));
    node->AddChild(m_nodes.back().get());
    m_system->AddDomain("t_exit3", node);
    auto* handed = dynamic_cast<gsDOMAIN_RELOAD*>(m_system->FindDomain("dom_exit3"));
    ASSERT_NE(handed, nullptr);
    // The level-started message goes to the new domain alone. Calling StartLevel again would also
    // reach the first exit, which has already been started.
    iaSendMessage(handed, iaMSG_LEVEL_STARTED, 0, nullptr);
    LEVEL_CHANGE_RECORDER* control = Recorder(false);
    handed->Reload();
    // With a level control present the domain gives its volume up within the call, before the
    // queued message is delivered. From then on the record holds the pointer.
    EXPECT_EQ(handed->GetExitVolume(), nullptr);
    RunFrame();
    RunFrame();
    ASSERT_EQ(control->ids.size(), 1u);
    EXPECT_NE(control->last.exitVolume, nullptr);
    EXPECT_NE(control->last.exitVolume, volume);
    delete control->last.exitVolume;   // the level control's now
    m_nodes.back()->Unlink();
}

TEST_F(DomKinds, DamageVolumeHandsOutDamagePerSecondOfGameTime)
{
    // The type added first is the one DefaultType returns later, so the order of these two calls
    // matters for the "acid" check.
    dmgREGISTRY::Get().AddType("default");
    const dmgTYPE* fire = dmgREGISTRY::Get().AddType("fire");
    Derive("t_kill", "dom_kill",
           "DOM_KILL {\n damage = [{ amount = 100\n dmgType = \"FIRE\" }, { amount = 100\n dmgType = \"acid\" }]\n}\n");
    auto* kill = dynamic_cast<gsDOMAIN_KILL*>(MakeDomain("t_kill"));
    ASSERT_NE(kill, nullptr);
    HEALTH_PROP* inside = PlayerBody("hero", kInside);
    HEALTH_PROP* outside = PlayerBody("friend", kOutside);
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(outside, nullptr);
    StartLevel();
    gsFRAME_STATE::SetFrameTime(0.05f);
    RunFrame();

    // Two elements of 100 per second in a frame of 0.05 s: 5 and 5; the
    // unknown type name takes the registry's default type.
    EXPECT_EQ(Amounts(inside), (std::vector<float>{5.0f, 5.0f}));
    ASSERT_EQ(inside->taken.size(), 2u);
    // The class asks for "FIRE" and the registry holds "fire", so type names are matched
    // regardless of case.
    EXPECT_EQ(inside->taken[0].type, fire);
    EXPECT_EQ(inside->taken[1].type, dmgREGISTRY::Get().DefaultType());
    EXPECT_FLOAT_EQ(inside->taken[0].params.direction.y, 1.0f);
    EXPECT_TRUE(outside->taken.empty());

    // A dying or dead player is spared; so is everyone while it is locked.
    for (uint32_t state : {dmgHEALTH_DYING, dmgHEALTH_DEAD}) {
        // The list is emptied before each state is tried, so one hit in the following frame is
        // enough to fail the check.
        inside->taken.clear();
        inside->state = state;
        RunFrame();
        EXPECT_TRUE(inside->taken.empty()) << state;
    }
    inside->state = 0;
    kill->Lock();
    RunFrame();
    EXPECT_TRUE(inside->taken.empty());
    kill->Unlock();
    // Nothing was recorded during the dead and locked frames, so the list holds this frame's hits
    // alone: 100 per second times 0.05 s times the factor 2 gives 10 for each of the two elements.
    kill->SetFactor(2.0f);
    RunFrame();
    EXPECT_EQ(Amounts(inside), (std::vector<float>{10.0f, 10.0f}));
}

TEST_F(DomKinds, DamageVolumeSparesTheDeadAndFollowsItsFlags)
{
    dmgREGISTRY::Get().AddType("default");
    Derive("t_kill_all", "dom_kill", "DOM_KILL {\n damage = [{ amount = 20 }]\n}\n");
    Derive("t_kill_ai", "dom_kill", "DOM_KILL {\n isNoPlr = true\n damage = [{ amount = 20 }]\n}\n");
    Derive("t_kill_plr", "dom_kill", "DOM_KILL {\n isNoAI = true\n damage = [{ amount = 20 }]\n}\n");
    struct CASE {
        const char* cls;
        bool hitsUnit;
        bool hitsPlayer;
        bool sleeps;
    };
    // A volume that hits units must stay awake for them, so the activation grid is used just in
    // the row that spares units. The domain's state bit, checked below, follows whether a player
    // was hit.
    const CASE cases[] = {
        {"t_kill_all", true, true, false}, {"t_kill_ai", true, false, false}, {"t_kill_plr", false, true, true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.cls);
        gsGetPlayerList().Clear();
        auto* kill = dynamic_cast<gsDOMAIN_KILL*>(MakeDomain(c.cls, c.cls));
        ASSERT_NE(kill, nullptr);
        entENTITY* made[3] = {};
        HEALTH_PROP* unit = Unit("grunt", kInside, false, &made[0]);
        // The corpse stands inside and is spared in all three rows, including the two in which a
        // living unit at the same place is hit.
        HEALTH_PROP* corpse = Unit("corpse", kInside, true, &made[1]);
        HEALTH_PROP* hero = PlayerBody("hero", kInside, &made[2]);
        ASSERT_NE(unit, nullptr);
        ASSERT_NE(corpse, nullptr);
        ASSERT_NE(hero, nullptr);
        StartLevel();
        gsFRAME_STATE::SetFrameTime(0.1f);
        RunFrame();
        EXPECT_EQ(!unit->taken.empty(), c.hitsUnit);
        EXPECT_TRUE(corpse->taken.empty());
        EXPECT_EQ(!hero->taken.empty(), c.hitsPlayer);
        EXPECT_EQ(kill->UsesActivationGrid(), c.sleeps);
        EXPECT_EQ((kill->GetState() & gsDOM_KIND_STATE) != 0, c.hitsPlayer);
        if (c.hitsUnit) {
            ASSERT_EQ(unit->taken.size(), 1u);
            // 20 per second over a frame of 0.1 s makes 2.
            EXPECT_FLOAT_EQ(unit->taken[0].amount, 2.0f);
        }
        // The volume and the three entities are removed before the next row, otherwise the old
        // volume would go on hitting and the old bodies would be hit by the new one. The frame
        // lets the removals take effect.
        iaMANAGER::Get().RemoveObject(kill, nullptr);
        for (entENTITY* entity : made)
            iaMANAGER::Get().RemoveObject(entity, nullptr);
        RunFrame();
        // The sets still hold the addresses of removed entities, so they are emptied. The
        // assignment works in place, and the installed query pointer remains valid.
        m_units = UNIT_QUERY();
    }
}

TEST_F(DomKinds, DamageVolumeWithoutRecordsTakesTheDefaultOf5000)
{
    // No "damage": one record of the default type (no name) and 5000 per
    // second, dealt upwards.
    Derive("t_kill_bare", "dom_kill", "DOM_KILL {\n isNoAI = false\n}\n");
    // The default record is already present in the class descriptor, so it can be checked before
    // any domain is made. An empty type name later resolves to the registry's default type.
    auto* desc = dynamic_cast<gsDOMAIN_KILL_DESC*>(Desc("t_kill_bare"));
    ASSERT_NE(desc, nullptr);
    ASSERT_EQ(desc->GetDamages().Count(), 1);
    EXPECT_TRUE(desc->GetDamages()[0].typeName.IsEmpty());
    EXPECT_FLOAT_EQ(desc->GetDamages()[0].amount, gsDOM_KILL_DEFAULT_AMOUNT);
    HEALTH_PROP* inside = PlayerBody("hero", kInside);
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(MakeDomain("t_kill_bare"), nullptr);
    StartLevel();
    gsFRAME_STATE::SetFrameTime(0.01f);
    RunFrame();
    ASSERT_EQ(inside->taken.size(), 1u);
    EXPECT_EQ(inside->taken[0].type, dmgREGISTRY::Get().DefaultType());
    // 5000 per second over a frame of 0.01 s makes 50.
    EXPECT_FLOAT_EQ(inside->taken[0].amount, 50.0f);
    EXPECT_FLOAT_EQ(inside->taken[0].params.direction.y, 1.0f);
}

TEST_F(DomKinds, EffectSpawnerMakesItsBurstsOfGroups)
{
    // frame_delay 2, frame_spawn 3, group_spawn 2, group_rad 0, no cycling:
    // 6 at the first update, 6 more every 2 s, a group's two at one x and z.
    objTEMPLATE* object = m_scene.AllocTemplate();
    object->SetName("spark_tpl");
    // The effect class refers to its template by name, so the template goes into the library
    // before the spawner creates its first effect.
    lvlTEMPLATE_LIBRARY::Get().Add("spark_tpl", "", psSECTION(), object);
    Derive("t_spark", "entity", "nameTpl = \"spark_tpl\"\n");
    Derive("t_sfx", "dom_sfx",
           "DOM_SFX {\n sfx_name = \"t_spark\"\n"
           " DOM_SFX_FRAME_DELAY {\n frame_delay_const = 2\n }\n"
           " DOM_SFX_FRAME_SPAWN {\n frame_spawn_const = 3\n }\n"
           " DOM_SFX_GROUP_SPAWN {\n group_spawn_const = 2\n }\n}\n");
    auto* sfx = dynamic_cast<gsDOMAIN_SFX*>(MakeDomain("t_sfx"));
    ASSERT_NE(sfx, nullptr);
    StartLevel();
    EXPECT_FALSE(sfx->IsCycling());
    gsFRAME_STATE::SetFrameTime(0.5f);
    RunFrame();
    std::vector<m3dV> spawned = Spawned("spark_tpl");
    ASSERT_EQ(spawned.size(), 6u);
    // Three groups of two give one matching pair each. The check below asks for at least 3, as two
    // groups may happen to land on the same spot.
    int pairs = 0;
    for (size_t a = 0; a < spawned.size(); ++a) {
        EXPECT_TRUE(sfx->GetVolume().ContainsPoint(spawned[a], nullptr));
        for (size_t b = a + 1; b < spawned.size(); ++b)
            if (spawned[a].x == spawned[b].x && spawned[a].z == spawned[b].z)
                ++pairs;
    }
    EXPECT_GE(pairs, 3);
    // The first burst came with the first frame. Three frames of 0.5 s bring the clock to 1.5 s
    // after it, and the fourth reaches the delay of 2 s.
    for (int frame = 0; frame < 3; ++frame)
        RunFrame();
    EXPECT_EQ(Spawned("spark_tpl").size(), 6u);   // 1.5 s later: nothing yet
    RunFrame();
    EXPECT_EQ(Spawned("spark_tpl").size(), 12u);   // 2 s later

    // An unregistered class creates nothing; frame_spawn 0 makes no groups.
    Derive("t_sfx_lost", "dom_sfx", "DOM_SFX {\n sfx_name = \"no_such_class\"\n}\n");
    Derive("t_sfx_none", "dom_sfx",
           "DOM_SFX {\n sfx_name = \"t_spark\"\n DOM_SFX_FRAME_SPAWN {\n frame_spawn_const = 0\n }\n}\n");
    // The working spawner has to go before the two idle ones are tested, or its next burst would
    // change the instance count.
    iaMANAGER::Get().RemoveObject(sfx, nullptr);
    ASSERT_NE(MakeDomain("t_sfx_lost", "lost"), nullptr);
    ASSERT_NE(MakeDomain("t_sfx_none", "none"), nullptr);
    const int32_t instances = m_scene.GetInstanceCount();
    StartLevel();
    // Four frames of 0.5 s cover 2 s, so both the immediate burst and later ones would have shown
    // up in the count.
    for (int frame = 0; frame < 4; ++frame)
        RunFrame();
    EXPECT_EQ(m_scene.GetInstanceCount(), instances);
}

TEST_F(DomKinds, EffectSpawnerAlternatesSpawningAndPausing)
{
    // cycle_spawn 5, cycle_delay 10, a burst every second: bursts during the
    // first 5 s, none in the next 10, then again.
    objTEMPLATE* object = m_scene.AllocTemplate();
    object->SetName("mote_tpl");
    lvlTEMPLATE_LIBRARY::Get().Add("mote_tpl", "", psSECTION(), object);
    Derive("t_mote", "entity", "nameTpl = \"mote_tpl\"\n");
    Derive("t_cycle", "dom_sfx",
           "DOM_SFX {\n sfx_name = \"t_mote\"\n"
           " DOM_SFX_CYCLE_SPAWN {\n cycle_spawn_const = 5\n }\n"
           " DOM_SFX_CYCLE_DELAY {\n cycle_delay_const = 10\n }\n}\n");
    auto* sfx = dynamic_cast<gsDOMAIN_SFX*>(MakeDomain("t_cycle"));
    ASSERT_NE(sfx, nullptr);
    sfx->Lock();   // a lock plays no part
    StartLevel();
    EXPECT_TRUE(sfx->IsCycling());
    // With frames of one second each pass of the loop is one second of the cycle, and the index
    // into the counts is the second minus one.
    gsFRAME_STATE::SetFrameTime(1.0f);
    std::vector<size_t> counts;
    for (int second = 0; second < 17; ++second) {
        RunFrame();
        counts.push_back(Spawned("mote_tpl").size());
    }
    // Seconds 1-5 spawn (one each), 6-15 pause, 16 and 17 spawn again.
    const std::vector<size_t> expected = {1, 2, 3, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 7};
    EXPECT_EQ(counts, expected);

    // A value is the constant part plus a random share from 0 up to, but not including, the random
    // part. With a random part of 0 the result is exactly 2, with 1 it lies from 2 to below 3.
    gsDOM_SFX_RANGE range{2.0f, 0.0f};
    EXPECT_FLOAT_EQ(gsDomainSfxRangeValue(range), 2.0f);
    range.random = 1.0f;
    for (int i = 0; i < 20; ++i) {
        const float v = gsDomainSfxRangeValue(range);
        EXPECT_GE(v, 2.0f);
        EXPECT_LT(v, 3.0f);
    }
}

TEST_F(DomKinds, ForceFieldPushesFlaggedEntitiesInside)
{
    Derive("t_field", "dom_ffield",
           "FORCE_FIELD {\n speedApply = [1, 2, 3]\n windActor = \"gust\"\n}\n"
           "#ssl_begin\noverride event OnEnter\n  SetSpeed(7, 8, 9)\nend\n#ssl_end\n");
    auto* field = dynamic_cast<gsDOMAIN_FFIELD*>(MakeDomain("t_field"));
    ASSERT_NE(field, nullptr);
    // Standing on the floor (y 0): inside only when tested 0.7 higher,
    // since the volume is the square's 0..height slab.
    const m3dV floor = {2.0f, -0.5f, 2.0f};
    // The pushed entity, the corpse and the chain share one position, so they differ only in how
    // they are tested. At -0.5 + 0.7 = 0.2 the point is in the slab, at -0.5 it is below it.
    FIELD_ENTITY* pushed = FieldEntity("pushed", floor);
    FIELD_ENTITY* corpse = FieldEntity("corpse", floor);
    FIELD_ENTITY* ignored = FieldEntity("ignored", kInside);
    FIELD_ENTITY* gust = FieldEntity("gust", kOutside);
    static dsCLASS_MASK chainMask;
    // The name phys_chain is registered with the recording entity type, so FieldEntity can create
    // a chain whose pushes, if there were any, would be seen.
    BrandRegisterKindClass(brand, "phys_chain", "entity", &BrandCreateDesc<entity>, &BrandCopyDesc<entity>,
                           &iaCreateActorObject<FIELD_ENTITY>, chainMask, &iaGetEntityClassMask());
    FIELD_ENTITY* chain = FieldEntity("chain", floor, "phys_chain");
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(pushed, nullptr);
    ASSERT_NE(corpse, nullptr);
    ASSERT_NE(ignored, nullptr);
    ASSERT_NE(gust, nullptr);
    // This one stands well inside and loses its flag, so the missing push can be put down to the
    // flag and not to the position.
    ignored->ClearEntityFlags(entFLAG_FORCE_FIELD);
    // The corpse is entered into the sets by hand and not through Unit, because it has to be a
    // FIELD_ENTITY and needs no health.
    m_units.units.insert(corpse);
    m_units.dead.insert(corpse);
    aiSetUnitQuery(&m_units);
    StartLevel();
    // The wind is found by its entity name when the level starts, which is why gust is created
    // earlier. The class names no vent, so that stays null.
    EXPECT_EQ(field->GetWind(), gust);
    EXPECT_EQ(field->GetVent(), nullptr);
    RunFrame();
    ASSERT_EQ(pushed->speeds.size(), 1u);
    EXPECT_FLOAT_EQ(pushed->speeds[0].z, 3.0f);
    EXPECT_FLOAT_EQ(pushed->physicsSpeeds[0].x, 1.0f);   // defaults to the speed
    EXPECT_TRUE(corpse->speeds.empty());                 // tested at its own position
    EXPECT_TRUE(chain->speeds.empty());                  // so is a chain
    EXPECT_TRUE(ignored->speeds.empty());
    EXPECT_EQ(gust->sourceGone, 0);

    // "SetSpeed" from the script: the next update on, physics speed kept.
    field->GetSslObj().HandleEvent(field->GetDomainDesc()->GetDomMemberIndex(gsDOM_MEMBER_ON_ENTER), 0, nullptr);
    RunFrame();
    ASSERT_EQ(pushed->speeds.size(), 2u);
    EXPECT_FLOAT_EQ(pushed->speeds[1].x, 7.0f);
    // The physics speed took its default from speedApply at the outset and does not follow later
    // changes: after SetSpeed(7, 8, 9) the speed's x is 7 and this one is still 1.
    EXPECT_FLOAT_EQ(pushed->physicsSpeeds[1].x, 1.0f);

    // Locked, it pushes nothing; a wind whose instance is gone is told.
    field->Lock();
    RunFrame();
    EXPECT_EQ(pushed->speeds.size(), 2u);
    field->Unlock();
    // Disabling the instance is enough for the field to treat its wind source as gone. The field
    // itself goes on pushing, hence the third entry.
    gust->GetInstance()->SetFlagsOn(objINST_DISABLED);
    RunFrame();
    EXPECT_EQ(pushed->speeds.size(), 3u);
    EXPECT_EQ(gust->sourceGone, 1);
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
    // Three frames inside must yield a single OnIn: the trigger remembers who is inside and calls
    // the script on a change, not on each update.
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
    // The lock is set before an update has seen the sitter inside, so it isn't recorded as an
    // occupant and its OnIn comes after the unlock, bringing the number to 2.
    trigger->Lock();
    RunFrame();
    EXPECT_EQ(Var(trigger, "ins"), 1);
    trigger->Unlock();
    RunFrame();
    EXPECT_EQ(Var(trigger, "ins"), 2);
    iaMANAGER::Get().RemoveObject(sitter, nullptr);
    RunFrame();
    RunFrame();
    // The count still stems from the walker. The destroyed sitter drops out of the trigger without
    // a call, so a script can't rely on getting one OnOut for each OnIn.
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
    // StartEntity gives the trigger flag to everything it makes, so it has to be taken away again
    // to get an entity the trigger ignores.
    plain->ClearEntityFlags(gsDOM_EVENT_ENTITY_FLAG);
    StartLevel();
    RunFrame();
    EXPECT_EQ(Var(trigger, "ins"), 1);
    // The list is checked as well as the script's number, to make sure the unflagged entity is not
    // tracked silently.
    ASSERT_EQ(static_cast<const gsDOMAIN_EVENT*>(trigger)->GetEntitiesInside().Count(), 1);
    EXPECT_EQ(static_cast<const gsDOMAIN_EVENT*>(trigger)->GetEntitiesInside()[0].Get(), flagged);
}

TEST_F(DomKinds, KindsAreDomainClassesAndTheTriggerHasItsOwnMask)
{
    for (const char* cls : {"dom_tpt", "dom_reload", "dom_ffield", "dom_kill", "dom_sfx", "dom_event"})
        EXPECT_NE(iaGetActorBrand()->FindDesc(cls), nullptr) << cls;
    dsCLASS_MASK eventMask;
    gsDOMAIN_EVENT_DESC().GetClassMask(eventMask);
    // Inclusion runs one way: the trigger's mask contains the domain mask plus something of its
    // own, so a search for domains finds triggers while a search for triggers skips plain domains.
    EXPECT_TRUE(eventMask.Includes(gsDOMAIN_DESC::ClassMask()));
    EXPECT_FALSE(gsDOMAIN_DESC::ClassMask().Includes(eventMask));
    dsCLASS_MASK killMask;
    gsDOMAIN_KILL_DESC().GetClassMask(killMask);
    EXPECT_TRUE(killMask.Includes(gsDOMAIN_DESC::ClassMask()));
    // The damage volume is a domain but not a trigger, so code that selects by the trigger's mask
    // passes it over.
    EXPECT_FALSE(killMask.Includes(eventMask));
}

}   // namespace

// The game-information property: found by the game-information search for
// both class names; its team is NEUTRAL or a known team whichever way it is
// set (the description, SetTeamID, the message between machines); its
// highlight addresses one named object, the root (off) or every object
// (on) with the camera's view selector; the colouring filter takes marked
// or switched entities, never dead ones; the shield filter refuses shields.
#include "engine/props/prop_game_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/attack/gs_highlight.h"
#include "engine/attack/prop_fireable.h"
#include "engine/col/cdt_filter.h"
#include "engine/colactor/cdt_flag_property.h"
#include "engine/damage/dmg_type.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

// Each test starts its own entities through Info and then asks the property directly, through the
// script or through a filter. Only the team BLUE and the damage type "default" exist here, so
// GREEN in the tests below stands for a team the table lacks.
class PropGameInfo : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // Both tables are reached through Get() and outlive a single test. They are emptied before
        // they are filled, so each test starts with one damage type and one team whatever ran
        // earlier.
        dmgREGISTRY::Get().Clear();
        dmgREGISTRY::Get().AddType("default");
        gsTEAMS::Get().Clear();
        gsTEAMS::Get().AddTeam(dsSTRID("BLUE"));
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(atkRegisterFireable());
        ASSERT_TRUE(propRegisterGameInfo());
        // Set after the three registrations and before any test starts an entity, because Info
        // relies on the level already running when it calls StartEntity.
        apSetState(APP_LEVEL_RUNNING);
    }
    void TearDown() override
    {
        apClearState(APP_LEVEL_RUNNING);
        // The actors go first and a frame is run, while the team and damage tables they were
        // started with are still filled.
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        gsTEAMS::Get().Clear();
        dmgREGISTRY::Get().Clear();
        EntityTest::TearDown();
    }
    // A started entity whose game information has the keys (and a health
    // of 10 with `health`).
    propGAME_INFO* Info(const std::string& keys, bool health = false, const char* type = "game_info")
    {
        // The counter gives each call a class of its own: the first is t_info1, the next t_info2.
        // Tests that call Info in a loop need this, since every row has a different description.
        const std::string cls = "t_info" + std::to_string(++m_classes);
        Derive(cls.c_str(), "entity",
               "properties {\n info { type = \"" + std::string(type) + "\"\n" + keys + "\n }\n" +
                   (health ? " hp { type = \"main\"\n hp = 10 }\n" : "") + "}\n");
        // Each call replaces m_owner, so ScriptTeam and the tests' own uses of m_owner refer to
        // the latest entity. If the start fails the result is null, which the tests assert against
        // before going on.
        m_owner = StartEntity(cls.c_str(), cls.c_str());
        EXPECT_NE(m_owner, nullptr);
        return m_owner ? propFindGameInfoProperty(m_owner) : nullptr;
    }
    // Asks for the team by calling the script function GetTeam on the entity, so that a test can
    // compare the script's answer with the one from the C++ getter. It needs a successful Info
    // call before it, as m_owner is not checked here.
    std::string ScriptTeam() const
    {
        dsDATA result;
        EXPECT_TRUE(m_owner->GetSslObj().CallFuncByName(dsSTRID("GetTeam"), nullptr, 0, &result).IsOk());
        return result.AsString().CStr();
    }

    entENTITY* m_owner = nullptr;
    int m_classes = 0;
};

TEST_F(PropGameInfo, TheClassIsFoundByTheSearchThroughTheActorsInterface)
{
    propGAME_INFO* info = Info("");
    ASSERT_NE(info, nullptr);
    // The cast makes the comparison one between interface pointers: a base part may lie at another
    // address than the whole object. An entity without the property, as below, must give null and
    // not some default.
    EXPECT_EQ(propGetGameInfo(m_owner), static_cast<propGAME_INFO_IFACE*>(info));
    Derive("t_without_info", "entity", "");
    entENTITY* plain = StartEntity("t_without_info", "plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(propGetGameInfo(plain), nullptr);
}

TEST_F(PropGameInfo, TheTeamIsNeutralOrAKnownTeamFromTheDescriptionAndSetTeamId)
{
    struct CASE {
        const char* keys;
        const char* setTo;   // null: none
        const char* team;
    };
    // Row four is the one to watch: BLUE from the description followed by SetTeamID("GREEN") gives
    // NEUTRAL. An unknown name resets the team; it does not leave the earlier one in place.
    const CASE cases[] = {
        {"", nullptr, "NEUTRAL"},
        {"teamID = \"BLUE\"", nullptr, "BLUE"},
        {"teamID = \"GREEN\"", nullptr, "NEUTRAL"},
        {"teamID = \"BLUE\"", "GREEN", "NEUTRAL"},
        {"", "BLUE", "BLUE"},
    };
    for (const CASE& c : cases) {
        propGAME_INFO* info = Info(c.keys);
        ASSERT_NE(info, nullptr);
        // Started while the level runs, it has had its level start.
        if (c.setTo) {
            // The change goes through the script function and not the C++ method, so the passing
            // of the string argument is tested along with the team rule.
            dsDATA argument = dsDATA::FromString(dsSTRING(c.setTo));
            ASSERT_TRUE(m_owner->GetSslObj().CallFuncByName(dsSTRID("SetTeamID"), &argument, 1, nullptr).IsOk());
        }
        EXPECT_EQ(info->GetTeam(), dsSTRID(c.team)) << c.keys;
        EXPECT_EQ(ScriptTeam(), c.team) << c.keys;
    }
}

TEST_F(PropGameInfo, TheDescriptionKeysAndTheTargetPoint)
{
    propGAME_INFO* info = Info("height = 1.8\nminHeightFlesh = 0.4\nkillerType = \"mine\"\nisAimAssistTarget = true");
    ASSERT_NE(info, nullptr);
    EXPECT_FLOAT_EQ(info->GetHeight(), 1.8f);
    EXPECT_FLOAT_EQ(info->GetMinHeightFlesh(), 0.4f);
    EXPECT_STREQ(info->GetKillerType().CStr(), "mine");
    EXPECT_TRUE(info->GameInfoDesc()->isAimAssistTarget);
    // This key is absent from the description, so its default of false is checked beside a flag
    // that was given.
    EXPECT_FALSE(info->GameInfoDesc()->isCursorColorizeTarget);
    m3dMATR placed;
    placed.SetIdentity();
    // Row 3 of the matrix holds the translation, so the entity stands at (2, 1, 0) without
    // rotation.
    placed.m[3][0] = 2.0f;
    placed.m[3][1] = 1.0f;
    m_owner->GetInstance()->SetMatrix(placed);
    m3dV point;
    m3dV direction;
    ASSERT_TRUE(info->GetTargetPoint(point, direction));
    EXPECT_NEAR(point.x, 2.0f, 1e-5f);
    // The expected point is 0.2 above the placement's y of 1, far below the 2.8 that the full
    // height of 1.8 would give. The direction is straight up.
    EXPECT_NEAR(point.y, 1.2f, 1e-5f);
    EXPECT_NEAR(direction.y, 1.0f, 1e-6f);
}

// Gives the entity a tree of two objects, "body" with the child "lid", so that a test can tell a
// mark on one object from a mark on the whole instance.
class PropGameInfoHighlight : public PropGameInfo {
protected:
    void SetUp() override
    {
        PropGameInfo::SetUp();
        m_info = Info("");
        ASSERT_NE(m_info, nullptr);
        m_root = Node("body", 0);
        m_lid = Node("lid", 1);
        // The lid is hung on the root before the tree is adopted and the object table built, so
        // that both nodes are there when the table is made. Highlight("lid") depends on finding
        // the node by its name.
        m_root->AddChild(m_lid);
        objINSTANCE* instance = m_owner->GetInstance();
        instance->AdoptTree(m_root);
        instance->BuildObjectTable(false);
        m_root->instance = m_lid->instance = instance;
    }
    static m3dOBJECT* Node(const char* name, int16_t index)
    {
        m3dOBJECT* node = m3dOBJECT::Create();
        phystest::FillCube(*node, m3dV{0, 0, 0});
        node->SetName(name);
        node->nodeIndex = index;
        return node;
    }
    // Masks out all other object flags, so the tests can compare for equality with exactly the
    // highlight bits they expect.
    static uint32_t Bits(const m3dOBJECT* object) { return object->flags & (gsHIGHLIGHT_FIRST | gsHIGHLIGHT_SECOND); }

    // A member, so that it exists through every Highlight call of a test. Its Count shows whether
    // anything is still registered after a highlight is switched off.
    gsHIGHLIGHT_REGISTRY m_registry;
    propGAME_INFO* m_info = nullptr;
    m3dOBJECT* m_root = nullptr;
    m3dOBJECT* m_lid = nullptr;
};

TEST_F(PropGameInfoHighlight, OnMarksEveryObjectAndOffWithdrawsTheRoot)
{
    // A name the instance lacks is the whole-instance rule.
    for (const char* obj : {"", "no_such_part"}) {
        m_info->Highlight(true, obj, -1);
        // Camera -1 picks no single view, so both bits are expected, on the child as well as on
        // the root.
        EXPECT_EQ(Bits(m_root), gsHIGHLIGHT_FIRST | gsHIGHLIGHT_SECOND) << obj;
        EXPECT_EQ(Bits(m_lid), gsHIGHLIGHT_FIRST | gsHIGHLIGHT_SECOND) << obj;
        m_info->Highlight(false, obj, -1);
        EXPECT_EQ(m_registry.Count(), 0) << obj;
        EXPECT_EQ(Bits(m_root), 0u) << obj;
    }
}

TEST_F(PropGameInfoHighlight, ANamedObjectTakesTheCamerasViewSelector)
{
    struct CASE {
        int32_t camera;
        uint32_t bits;
    };
    // Camera 0 gives the first bit and camera 1 the second; any other number tried, 5 or -1, gives
    // both. The root must stay unmarked in each case, as the name picks out the lid alone.
    for (const CASE& c :
         {CASE{0, gsHIGHLIGHT_FIRST}, CASE{1, gsHIGHLIGHT_SECOND}, CASE{5, gsHIGHLIGHT_FIRST | gsHIGHLIGHT_SECOND},
          CASE{-1, gsHIGHLIGHT_FIRST | gsHIGHLIGHT_SECOND}}) {
        m_info->Highlight(true, "lid", c.camera);
        EXPECT_EQ(Bits(m_lid), c.bits) << c.camera;
        EXPECT_EQ(Bits(m_root), 0u) << c.camera;
        m_info->Highlight(false, "lid", c.camera);
        EXPECT_EQ(m_registry.Count(), 0) << c.camera;
    }
    EXPECT_EQ(propHighlightSelector(1), 2u);
    // Selector 0 means no single view: the same camera 5 gave both bits above, while camera 1 has
    // the selector 2.
    EXPECT_EQ(propHighlightSelector(5), 0u);
}

TEST_F(PropGameInfo, TheColorizeFilterTakesMarkedOrSwitchedEntitiesNeverDeadOnes)
{
    struct CASE {
        const char* keys;
        bool switchedOn;
        bool dead;
        bool accepted;
    };
    // The mark in the description and the switch each suffice alone, and death overrides either of
    // them: rows four and five would be accepted if the entity were alive.
    const CASE cases[] = {
        {"", false, false, false},
        {"", true, false, true},
        {"isCursorColorizeTarget = true", false, false, true},
        {"isCursorColorizeTarget = true", false, true, false},
        {"", true, true, false},
    };
    for (const CASE& c : cases) {
        // Health is asked for in every row, because the dead rows look up the fireable property
        // and call Die on it.
        propGAME_INFO* info = Info(c.keys, true);
        ASSERT_NE(info, nullptr);
        objINSTANCE* instance = m_owner->GetInstance();
        instance->SetGroups(0x4);
        info->EnableCursorColorize(c.switchedOn);
        if (c.dead)
            dynamic_cast<propFIREABLE*>(propFindFireable(m_owner->GetContainer()))->Die();
        // The filter comes back as a raw pointer that the caller has to delete, hence the
        // unique_ptr. The argument names an instance to ignore; null ignores none.
        std::unique_ptr<cdtFILTER> filter(info->CreateColorizeFilter(nullptr));
        EXPECT_EQ(filter->AcceptInstance(instance), c.accepted) << c.keys << " " << c.switchedOn << c.dead;
        // The ignored instance is refused whatever it is.
        std::unique_ptr<cdtFILTER> ignoring(info->CreateColorizeFilter(instance));
        EXPECT_FALSE(ignoring->AcceptInstance(instance));
    }
}

TEST_F(PropGameInfo, TheShieldFilterRefusesEnergyShields)
{
    propGAME_INFO* info = Info("");
    ASSERT_NE(info, nullptr);
    objINSTANCE* instance = m_owner->GetInstance();
    instance->SetGroups(0x1);
    std::unique_ptr<cdtFILTER> filter(info->CreateShieldFilter(nullptr));
    EXPECT_TRUE(filter->AcceptInstance(instance));
    auto* flags = new cdtFLAG_PROPERTY();
    flags->AddFlag(dsSTRID("cdt_fl_spec_shield"));
    m_owner->GetContainer()->AppendPlain(flags);
    // The same filter object that accepted the instance now refuses it, so the flag is looked up
    // at each AcceptInstance call and not remembered from the filter's creation.
    EXPECT_FALSE(filter->AcceptInstance(instance));
}

// Client 0 made it: the host is its authority.
constexpr int32_t kInfoNetId = 0x00000031;

// Plays two machines in one process: machine 0 is the host and machine 1 a client, and each holds
// its own copy of the entity under the same net id. Messages wait in the loopback session until a
// test calls Pump.
class PropGameInfoMp : public PropGameInfo {
protected:
    void SetUp() override
    {
        PropGameInfo::SetUp();
        propGameInfoInterface();
        Derive("t_mp_info", "entity",
               "properties {\n info { type = \"game_info\" }\n ident { type = \"prop_syncable_entity\" }\n}\n");
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
        m_host = Make(m_hostMachine, "info_host");
        m_client = Make(m_clientMachine, "info_client");
    }
    void TearDown() override
    {
        // The machines leave the session before the base class removes the actors and empties the
        // team table.
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        PropGameInfo::TearDown();
    }
    propGAME_INFO* Make(mpMACHINE& machine, const char* name)
    {
        // The scope makes the given machine current, so the entity starts there and the map below
        // is that machine's own. Without it both copies would claim the same net id in one map.
        mpMACHINE_SCOPE scope(machine);
        entENTITY* entity = StartEntity("t_mp_info", name);
        EXPECT_NE(entity, nullptr);
        if (!entity)
            return nullptr;
        // The map is given a plain pointer, so the fixture keeps the record alive. Holding records
        // by unique_ptr keeps their addresses fixed when the vector grows for the second copy.
        m_records.push_back(std::make_unique<mpSYNC_RECORD>());
        m_records.back()->netId = kInfoNetId;
        m_records.back()->entity = entity;
        EXPECT_TRUE(mpENTITY_MAP::Get().Register(m_records.back().get()));
        return propFindGameInfoProperty(entity);
    }
    void SetTeamId(mpMACHINE& machine, propGAME_INFO* info, const char* team)
    {
        // The property behaves differently on host and client, so the call has to run with the
        // right machine current.
        mpMACHINE_SCOPE scope(machine);
        info->SetTeamID(dsSTRID(team));
    }

    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
    propGAME_INFO* m_host = nullptr;
    propGAME_INFO* m_client = nullptr;
    std::vector<std::unique_ptr<mpSYNC_RECORD>> m_records;
};

TEST_F(PropGameInfoMp, TheHostsTeamReachesEveryMachineAndAClientsStaysItsOwn)
{
    ASSERT_NE(m_host, nullptr);
    ASSERT_NE(m_client, nullptr);
    SetTeamId(m_hostMachine, m_host, "BLUE");
    // Stored where the message arrives, the host included.
    EXPECT_EQ(m_host->GetTeam(), gsTeamNeutralId());
    // Delivers the queued message to both machines; up to here even the host's own copy still
    // answers NEUTRAL.
    m_session.Pump();
    EXPECT_EQ(m_host->GetTeam(), dsSTRID("BLUE"));
    EXPECT_EQ(m_client->GetTeam(), dsSTRID("BLUE"));
    // A team the table does not know arrives as NEUTRAL.
    SetTeamId(m_hostMachine, m_host, "GREEN");
    m_session.Pump();
    EXPECT_EQ(m_client->GetTeam(), gsTeamNeutralId());
    // The client's own change is its copy's alone.
    SetTeamId(m_clientMachine, m_client, "BLUE");
    // An empty queue proves that the client's change sent nothing. It took effect at once, without
    // a Pump, unlike the host's.
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
    EXPECT_EQ(m_client->GetTeam(), dsSTRID("BLUE"));
    // The host has been NEUTRAL since the GREEN message, so a BLUE here could only have come from
    // the client.
    EXPECT_EQ(m_host->GetTeam(), gsTeamNeutralId());
}

}   // namespace

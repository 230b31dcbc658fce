// The spectator: its context takes the player input's actions and context,
// and the switch action steps the camera through the player list.
#include "engine/player/plr_onlooker.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/fsm_names.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_thread.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/player/plr_input.h"
#include "engine/player/plr_shared_registration.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ent_entity_test_support.h"

namespace plr_onlooker_test {

// Builds an owner entity with a camera, a player input and a spectator, and lets a test apply the
// switch action as that owner. The player list and the cameras are shared by the whole program, so
// they are emptied both before and after each test.
class PlrSpectator : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // The test's thread takes index 0 for the length of the test; TearDown gives it back as
        // -1.
        osSetThreadIndex(0);
        // The registrations come before any property is made, because Add looks its classes up by
        // name. They are asserted, so a failed one ends SetUp here instead of showing up later as
        // a missing class.
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(useRegisterActionBase());
        ASSERT_TRUE(useRegisterProcessor());
        ASSERT_TRUE(plrRegisterCamera());
        ASSERT_TRUE(plrRegisterFireableProps());
        ASSERT_TRUE(plrRegisterSpectator());
        gsGetPlayerList().Clear();
        gsClearCameras();
        gsGetCamera(gsAddCamera());
    }
    void TearDown() override
    {
        // The list is emptied before the base class tears down, so that it does not go on naming
        // entities of a finished test.
        gsGetPlayerList().Clear();
        gsClearCameras();
        EntityTest::TearDown();
        ctrlUnregisterDescriptions();
        osSetThreadIndex(-1);
    }

    // Makes a property by its class name, gives it a description with default values and attaches
    // it to the owner. It does not call Init, so the caller can attach several properties first
    // and choose the order in which they start. Returns null, with a failure recorded, when the
    // class is unknown or is not a PROP.
    template <class PROP, class DESC>
    PROP* Add(entENTITY* owner, const char* cls)
    {
        auto* prop = dynamic_cast<PROP*>(propCreateObject(propGetBrand()->FindDesc(cls)));
        EXPECT_NE(prop, nullptr) << cls;
        if (!prop)
            return nullptr;
        dsREF_PTR<DESC> desc(new DESC());
        // The section is empty, so each parameter keeps the value it has when the text does not
        // name it.
        desc->ReadParams(psLOADER::Get()->ParseText(dsSTRING("d {\n}\n"), "x", "", "mem").GetSectionDef("d"), "t");
        // The local reference ends with this call; the one in m_descs keeps the description alive
        // as long as the fixture.
        m_descs.push_back(dsREF_PTR<propDESC>(desc.Get()));
        prop->SetDesc(desc.Get());
        owner->GetContainer()->AppendPlain(prop);
        prop->Attach(owner, propCREATE_CONTEXT());
        return prop;
    }
    // A spectator with a camera and a player input, initialised.
    plrSPECTATOR* Spectator()
    {
        // All three properties are attached before the first Init. The spectator starts last,
        // after the input has its context, because its Init takes over the input's action list and
        // context.
        m_owner = StartEntity("entity", "spectator");
        m_camera = Add<plrCAMERA, plrCAMERA_DESC>(m_owner, "plr_camera");
        m_input = Add<plrINPUT, plrINPUT_DESC>(m_owner, "plr_input");
        auto* spectator = Add<plrSPECTATOR, plrSPECTATOR_DESC>(m_owner, "plr_spectator");
        if (!m_camera || !m_input || !spectator)
            return nullptr;
        EXPECT_TRUE(m_camera->Init());
        EXPECT_TRUE(m_input->Init());
        // A context of its own makes the later comparison mean something: without it both sides
        // could be null and still be equal.
        m_input->SetContext(gsiCONTEXT::REF::Create());
        EXPECT_TRUE(spectator->Init());
        return spectator;
    }
    entENTITY* Listed(const char* name)
    {
        entENTITY* player = StartEntity("entity", name);
        // New players go to the end of the list, so the order of the calls gives the indices the
        // tests expect.
        gsGetPlayerList().AddEntity(player, sslOBJ_REF(), false);
        return player;
    }
    void Switch()
    {
        // The action gets only the owner; it has to find the spectator and the camera from there.
        useUSER user;
        user.owner = m_owner;
        m_switch.Apply(&user, nullptr);
    }

    entENTITY* m_owner = nullptr;
    plrCAMERA* m_camera = nullptr;
    plrINPUT* m_input = nullptr;
    plrUA_SPECTATOR_SWITCH m_switch;
    std::vector<dsREF_PTR<propDESC>> m_descs;
};

TEST_F(PlrSpectator, InitHandsTheContextTheInputsActionsAndContext)
{
    plrSPECTATOR* spectator = Spectator();
    ASSERT_NE(spectator, nullptr);
    EXPECT_EQ(propFindUseProcessor(m_owner->GetContainer()), spectator);
    ctrlCONTEXT& context = spectator->GetContext();
    EXPECT_EQ(context.Lookup(gCtrlKeyEntUser), m_owner);
    EXPECT_EQ(context.Lookup(gCtrlKeyEntUsable), nullptr);
    // The same list is expected in two places, under the context key here and in the spectator's
    // user below.
    EXPECT_EQ(context.Lookup(gCtrlKeyInputCtrl), m_input->GetActionList());
    EXPECT_EQ(spectator->GetUser().inputTable, m_input->GetActionList());
    EXPECT_EQ(spectator->GetInputContext().Get(), m_input->GetContext().Get());
    // -1 means that nobody has been chosen yet, so the first switch lands on index 0.
    EXPECT_EQ(spectator->GetFollowedIndex(), -1);
}

TEST_F(PlrSpectator, SwitchesWalkThePlayerListAndWrap)
{
    plrSPECTATOR* spectator = Spectator();
    ASSERT_NE(spectator, nullptr);
    // Nobody listed: the camera keeps what it follows, the index waits.
    iaIACTOR* before = m_camera->GetFollowedEntity();
    Switch();
    EXPECT_EQ(spectator->GetFollowedIndex(), -1);
    EXPECT_EQ(m_camera->GetFollowedEntity(), before);

    entENTITY* players[] = {Listed("p0"), Listed("p1"), Listed("p2")};
    // The next index is (index + 1) mod count: -1 gives 0, and 2 gives 3 mod 3 = 0. The round ends
    // on index 1, which the next step starts from.
    for (int expected : {0, 1, 2, 0, 1}) {
        Switch();
        EXPECT_EQ(spectator->GetFollowedIndex(), expected);
        EXPECT_EQ(m_camera->GetFollowedEntity(), players[expected]);
    }
    // Player 2 leaves: from index 1 the next is 2 mod 2 = 0.
    ASSERT_TRUE(gsGetPlayerList().RemoveEntity(players[2]));
    Switch();
    EXPECT_EQ(spectator->GetFollowedIndex(), 0);
    EXPECT_EQ(m_camera->GetFollowedEntity(), players[0]);
    // One player left: every switch follows player 0.
    ASSERT_TRUE(gsGetPlayerList().RemoveEntity(players[1]));
    // With one player (0 + 1) mod 1 = 0, so the index stays in range however often the action is
    // applied.
    for (int i = 0; i < 3; ++i) {
        Switch();
        EXPECT_EQ(spectator->GetFollowedIndex(), 0);
        EXPECT_EQ(m_camera->GetFollowedEntity(), players[0]);
    }
}

TEST_F(PlrSpectator, AnOwnerWithoutASpectatorIsLeftAlone)
{
    m_owner = StartEntity("entity", "nobody");
    // A player is listed, so an empty list cannot be the reason that nothing happens.
    Listed("p0");
    Switch();
    useUSER none;
    // First a user whose owner was never set, then no user at all. The test has no value to
    // compare: it passes when all three calls return.
    m_switch.Apply(&none, nullptr);
    m_switch.Apply(nullptr, nullptr);
    SUCCEED();
}

}   // namespace plr_onlooker_test

// The gravity link's HUD and upgrade controllers, heard on a recording
// "hud" pipe: the first update, spending and refilling, the still frame
// after a refill, running out of energy, and upgrade stages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/attack/wpn_clip.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/ssl/ds_pipe.h"
#include "game/gravlink/ctrl_plr_gravlink_ui.h"
#include "game/gravlink/ctrl_plr_gravlink_upgrade.h"
#include "game/gravlink/prop_grap_mng.h"
#include "game/gravlink/wpn_gravlink.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

using Strings = std::vector<std::string>;

// Renders an event as one line of text, so a test can compare a whole sequence, order included. A
// parameter is written out when it is present: a bare "uiSetGravlinkEnergy" in an expectation
// therefore also says that num1, needAnim and stage were absent.
struct READER {
    bool Take(dsSTRID event, const dsPARAM_LIST_VIEW& parameters, bool /*isLast*/)
    {
        std::string text = event.GetStr();
        for (const char* key : {"num1", "needAnim"})
            if (const dsPARAM* entry = parameters.FindEntry(dsSTRID(key)))
                text += std::string(" ") + key + "=" + (entry->value.AsBool() ? "1" : "0");
        if (const dsPARAM* stage = parameters.FindEntry(dsSTRID("stage")))
            text += " stage=" + std::to_string(stage->value.AsInt());
        // The missing id becomes part of the text, so an exact comparison fails for an event sent
        // without a player.
        if (!parameters.FindEntry(dsSTRID("player_id")))
            text += " NO-PLAYER-ID";
        events.push_back(text);
        return true;
    }
    Strings Drain()
    {
        Strings out;
        // The swap leaves the member empty, so the next call returns just what arrived after this
        // one.
        out.swap(events);
        return out;
    }
    Strings events;
};

class GvlHud : public entity_test::EntityTest {
protected:
    // The order matters: the classes are registered before their descriptions are looked up, the
    // pipe exists before its reader, and the player has its state machine, weapon and clip before
    // the two controllers attach to the owner context that names it.
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterFsm());
        ASSERT_TRUE(wpnRegisterGravlink());
        dsPipeMgrCreate();
        ASSERT_TRUE(dsGetPipeMgr()->CreatePipe(dsSTRID("hud")));
        auto* callback = new dsPIPE_CLASS_FUNC_CB<READER>(&m_reader, &READER::Take);
        ASSERT_TRUE(dsGetPipeMgr()->RegisterReader(dsSTRID("hud"), dsPIPE_READER_REF::Wrap(callback, dsREF_OWNED)));
        m_player = Make("entity", "player");
        ASSERT_NE(m_player, nullptr);
        BRAND_ENTRY* fsmEntry = propGetBrand()->FindDesc("fsm");
        propGetBrand()->ParseDescTree(fsmEntry);
        m_fsm = dynamic_cast<propFSM*>(propCreateObject(fsmEntry));
        ASSERT_NE(m_fsm, nullptr);
        m_fsm->SetDesc(dynamic_cast<propDESC*>(fsmEntry->prototype.Get()));
        m_fsm->Attach(m_player, propCREATE_CONTEXT{});
        m_player->GetContainer()->AppendPlain(m_fsm);
        m_weapon = new wpnGRAVLINK();
        m_weapon->SetDesc(dynamic_cast<propDESC*>(propGetBrand()->FindDesc("gravlink")->prototype.Get()));
        m_weapon->Attach(m_player, propCREATE_CONTEXT{});
        m_player->GetContainer()->AppendPlain(m_weapon);
        dsREF_PTR<wpnCLIP_DESC> clipDesc(new wpnCLIP_DESC());
        // Capacity and ammo are both 40, a full clip. The upgrade test relies on this number for
        // its sum.
        clipDesc->capacity = 40.0f;
        m_clip = dsREF_PTR<wpnCLIP>(new wpnCLIP());
        m_clip->Bind(clipDesc.Get());
        m_clip->ammo = 40.0f;
        m_weapon->GetAttacks().SetAttack(0, wpnATTACK(m_clip));
        m_owner.SetValue(gCtrlKeyEntUsable, m_player);
        m_upgrade.SetActor(m_player);
        m_upgrade.Attach(&m_owner);
        m_ui.Attach(&m_owner);
        // Drops whatever attaching sent, so the first Step reports its own events alone.
        m_reader.Drain();
    }
    // The controllers let go first, while the player and the pipe manager they were set up with
    // still exist.
    void TearDown() override
    {
        m_ui.Detach();
        m_upgrade.Detach();
        delete m_player;
        dsPipeMgrDestroy();
        EntityTest::TearDown();
    }
    // One HUD step at the energy; the output flags it set.
    Strings Step(float energy)
    {
        // Energy is written straight into the clip, with no shot or refill timer involved, and the
        // flags are cleared before the update. OutputFlag after a Step thus speaks of that step
        // alone.
        m_clip->ammo = energy;
        m_ui.GetContext().GetPendingFlags().ClearAll();
        m_ui.UpdateHud();
        return m_reader.Drain();
    }
    bool OutputFlag(const char* name)
    {
        // The index of the flag's name serves as its bit position in the pending flags.
        return m_ui.GetContext().GetPendingFlags().Test(uint32_t(fsmNameIndex(dsSTRID(name))));
    }

    READER m_reader;
    entENTITY* m_player = nullptr;
    propFSM* m_fsm = nullptr;
    wpnGRAVLINK* m_weapon = nullptr;
    dsREF_PTR<wpnCLIP> m_clip;
    ctrlCONTEXT m_owner;
    gvlCTRL_UPGRADE m_upgrade;
    gvlCTRL_UI m_ui;
};

TEST_F(GvlHud, TheFirstUpdateSendsChargesAndEnergyAndTheStageButNoRechargeOrFlash)
{
    // No Step has run yet, so this flag comes from attaching in SetUp.
    EXPECT_TRUE(OutputFlag("gvl_ui_focus_off"));
    EXPECT_EQ(Step(40.0f), (Strings{"uiSetGravlinkCharges needAnim=0", "uiSetGravlinkEnergy",
                                    "uiSetGravlinkStage needAnim=0 stage=0"}));
    // The same energy a second time is no change, so nothing is sent.
    EXPECT_EQ(Step(40.0f), Strings{});
}

TEST_F(GvlHud, SpendingFlashesRefillingShowsAndTheNextStillFrameTurnsBothOff)
{
    // Uses up the first update, whose events would otherwise mix with those of the spending step.
    Step(40.0f);
    EXPECT_EQ(Step(35.0f), (Strings{"uiSetGravlinkEnergy", "uiFlashWeaponHUD num1=0"}));
    // The rise from 35 to 36 starts a refill and turns both signals on. Going on to 37 sends the
    // energy alone, and the first step that stays at 37 turns both off, once.
    EXPECT_EQ(Step(36.0f), (Strings{"uiSetGravlinkEnergy", "uiOnGravlinkRecharge num1=1", "uiShowWeaponHUD num1=1"}));
    EXPECT_EQ(Step(37.0f), (Strings{"uiSetGravlinkEnergy"}));
    EXPECT_EQ(Step(37.0f), (Strings{"uiOnGravlinkRecharge num1=0", "uiShowWeaponHUD num1=0"}));
    EXPECT_EQ(Step(37.0f), Strings{});
}

TEST_F(GvlHud, RunningOutSetsItsFlagOnceAndLeavingZeroAsksForAnUpdate)
{
    // Starting above zero makes the next step a real fall to zero, from 10 to 0. Staying there
    // must not raise the flag again, which shows because Step clears it each time.
    Step(10.0f);
    Step(0.0f);
    EXPECT_TRUE(OutputFlag("gvl_ui_energy_runout"));
    Step(0.0f);
    EXPECT_FALSE(OutputFlag("gvl_ui_energy_runout"));
    Step(5.0f);
    EXPECT_TRUE(OutputFlag("gvl_ui_update"));
}

TEST_F(GvlHud, ANewUpgradeStageFiresStageAndFlashTheSameStageNothing)
{
    Step(40.0f);
    gvlUPGRADE_EVENT upgrade;
    upgrade.chargeBonus = 5;
    upgrade.stage = 2;
    upgrade.isNew = true;
    upgrade.flags = {dsSTRID("gvl_test_upgrade_flag")};
    // The event goes through the player's state machine, and the controller handles it inside this
    // call: the capacity is already 40 + 5 = 45 before any HUD step runs.
    m_fsm->Notify(gvlSetUpgradeEventId(), &upgrade);
    // Clip 0: the bonus on the description's capacity.
    EXPECT_FLOAT_EQ(m_clip->capacity, 45.0f);
    // Passing the clip's present ammo back keeps the test from adding an energy change of its own.
    Strings events = Step(m_clip->ammo);
    ASSERT_FALSE(events.empty());
    // The first and last events are pinned, and the stage event merely has to be among them, so
    // the order in between is free.
    EXPECT_EQ(events[0], "uiSetGravlinkCharges needAnim=1");
    EXPECT_EQ(events.back(), "uiFlashWeaponHUD needAnim=1 stage=2");
    EXPECT_NE(std::find(events.begin(), events.end(), "uiSetGravlinkStage needAnim=1 stage=2"), events.end());
    // The record still has isNew set, yet the stage is already 2, so the repeat must stay silent.
    m_fsm->Notify(gvlSetUpgradeEventId(), &upgrade);
    EXPECT_EQ(Step(m_clip->ammo), Strings{});
    // The upgrade's flag goes into the owner's flags each pass.
    m_upgrade.Process();
    EXPECT_TRUE(m_owner.GetPendingFlags().Test(uint32_t(fsmNameIndex(dsSTRID("gvl_test_upgrade_flag")))));
    // A null record changes nothing.
    m_fsm->Notify(gvlSetUpgradeEventId(), nullptr);
    EXPECT_EQ(m_upgrade.upgradeStage, 2);
}

}   // namespace

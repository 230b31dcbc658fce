// The pain-effect triggers: the desaturation of a local player's camera
// slot, the heartbeat state with the low-health sound, and the time slow.
#include "engine/player/plr_pain_triggers.h"

#include <gtest/gtest.h>

#include "engine/actor/brand.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_action.h"
#include "engine/fsm/use_processor.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/plr_controllers.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/sound/snd_player_effects.h"
#include "tests/actor/ent_entity_test_support.h"

namespace plr_pain_triggers_test {

// Runs the three triggers by hand against one context whose user belongs to the second of two
// local players, so an effect that lands on the wrong player's slot shows up. A test adds keys to
// the parameter list, calls Execute, and reads the outcome from the post-processing records, the
// player's state bits or the player sound values. Those stores and the player list are global, so
// they are cleared both before and after each test.
class PlrPainTriggers : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(useRegisterActionBase());
        ASSERT_TRUE(plrRegisterControllers());
        gsGetPlayerList().Clear();
        gsrGetPostProc().Reset();
        sndResetPlayerEffects();
        // player_1 goes in first, which gives m_player index 1; the desaturation test relies on
        // that order.
        gsGetPlayerList().AddEntity(StartEntity("entity", "player_1"), sslOBJ_REF(), true);
        m_player = StartEntity("entity", "player_2");
        gsGetPlayerList().AddEntity(m_player, sslOBJ_REF(), true);
        m_user.owner = m_player;
        // The context is given the addresses of the members, so a key added to m_params later is
        // seen by the next Execute without setting the value again.
        m_context.SetValue(gCtrlKeyUser, &m_user);
        m_context.SetValue(gCtrlKeyParamList, &m_params);
    }
    void TearDown() override
    {
        gsGetPlayerList().Clear();
        gsrGetPostProc().Reset();
        sndResetPlayerEffects();
        EntityTest::TearDown();
        ctrlUnregisterDescriptions();
    }

    entENTITY* m_player = nullptr;
    useUSER m_user;
    dsVECTOR_PARAM_LIST m_params;
    ctrlCONTEXT m_context;
};

TEST_F(PlrPainTriggers, TheThreeAreRegisteredUnderTheTriggerBase)
{
    for (const char* name : {"desaturation", "sound_pain_effect", "low_hp_time_slow"}) {
        const BRAND_ENTRY* entry = ctrlGetTriggerBrand()->FindDesc(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_STREQ(entry->parent->name.CStr(), "base") << name;
    }
}

TEST_F(PlrPainTriggers, TheDesaturationReachesThePlayersOwnSlot)
{
    plrTRIG_DESATURATION desaturation;
    EXPECT_TRUE(desaturation.Execute(m_context));
    // Execute returns true here although nothing was sent, so a true result alone does not prove
    // an effect.
    EXPECT_EQ(gsrGetPostProc().GetFlags(PP_UI_DESATURATION, 1), 0u) << "no factor: nothing";
    m_params.Add(dsSTRID("desaturationFactor"), dsDATA::FromFloat(0.4f));
    EXPECT_TRUE(desaturation.Execute(m_context));
    gsrPP_DESATURATION_PARAMS sent(PP_UI_DESATURATION);
    ASSERT_TRUE(gsrGetPostProc().GetRecord(1, sent));
    ASSERT_TRUE(sent.factor);
    // The plain number 0.4 arrives as a curve with a single key.
    EXPECT_EQ(sent.factor->GetKeyCount(), 1);
    EXPECT_FLOAT_EQ(sent.factor->Evaluate(0.0f), 0.4f);
    gsrPP_DESATURATION_PARAMS other(PP_UI_DESATURATION);
    // Slot 0 has a record too, so it is the empty factor, not a failed lookup, that shows it was
    // not written.
    ASSERT_TRUE(gsrGetPostProc().GetRecord(0, other));
    EXPECT_FALSE(other.factor) << "the first player's slot is left alone";

    ctrlCONTEXT bare;
    EXPECT_FALSE(desaturation.Execute(bare));
}

TEST_F(PlrPainTriggers, TheHeartbeatSetsTheStateAndTheLowHealthSound)
{
    plrTRIG_SOUND_PAIN_EFFECT sound;
    m_params.Add(dsSTRID("heartBeat"), dsDATA::FromBool(true));
    m_params.Add(dsSTRID("soundVolume"), dsDATA::FromFloat(0.0f));
    m_params.Add(dsSTRID("pitch"), dsDATA::FromFloat(-0.05f));
    EXPECT_TRUE(sound.Execute(m_context));
    EXPECT_TRUE(m_player->TestStateBit("LOW_HEALTH"));
    // A requested volume of 0 comes out as 0.3, while the pitch is passed on unchanged.
    EXPECT_FLOAT_EQ(sndGetPlayerEffects().lowHealthVolume, 0.3f);
    EXPECT_FLOAT_EQ(sndGetPlayerEffects().lowHealthPitch, -0.05f);

    // Without the keys: the normal state, no pitch, the level of the
    // maximum health (none here: 0, the lowest volume).
    dsVECTOR_PARAM_LIST empty;
    m_context.SetValue(gCtrlKeyParamList, &empty);
    EXPECT_TRUE(sound.Execute(m_context));
    EXPECT_TRUE(m_player->TestStateBit("NORMAL_HEALTH"));
    // The pitch is written even without its key: the -0.05 of the first run goes back to 0 instead
    // of staying.
    EXPECT_FLOAT_EQ(sndGetPlayerEffects().lowHealthPitch, 0.0f);
}

TEST_F(PlrPainTriggers, TheTimeSlowNeedsItsKey)
{
    plrTRIG_LOW_HP_TIME_SLOW slow;
    EXPECT_TRUE(slow.Execute(m_context));
    m_params.Add(dsSTRID("lowHpTimeSlow"), dsDATA::FromBool(true));
    EXPECT_TRUE(slow.Execute(m_context)) << "true without the time-effect actor too";
    ctrlCONTEXT bare;
    EXPECT_FALSE(slow.Execute(bare));
}

}   // namespace plr_pain_triggers_test

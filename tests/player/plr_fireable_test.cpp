// The player's health "plr_fireable": regeneration after the delay up to
// exactly the maximum, the recent-damage decay, the damage sensitivity, the
// low-health window, the health notifications while regenerating, the
// damage filter (cinematic frames, co-op partner and own damage,
// multiplayer friendly fire), the regeneration delay in cover, the
// stun-only type, what the state-machine callbacks hear, a
// hit's way to the pain effects (the events and the player's script
// function "StartPainEffects"), and the one registration.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/actor/prop_game_info.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/appstate/lvl_timer.h"
#include "engine/damage/dmg_simple_damage.h"
#include "engine/damage/dmg_type.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_native.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_processor.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_log_output.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/player/plr_fireable.h"
#include "engine/player/plr_pain_effects.h"
#include "engine/props/prop_game_info.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/sound/snd_player_effects.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_func.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/player/plr_reported_flags_support.h"

namespace {

// The level clock of these tests. It moves only when a test assigns it; Step() does not advance
// it.
float gLevelTime = 0.0f;
float LevelTime() { return gLevelTime; }

// Where KeepLog() puts the log lines. While it is null the lines are dropped.
std::vector<std::string>* gLog = nullptr;
void KeepLog(const char* text)
{
    if (gLog && text)
        gLog->push_back(text);
}

// What the state-machine callbacks hear.
struct HEARD {
    // The amounts as reported after the sensitivity: a hit of 10 at 0.5 arrives as 5.
    std::vector<float> applied;
    int healthChanges = 0;
    int deaths = 0;
    int modifiers = 0;
    // Multiplies each hit in Modifier(): 1 leaves it as it is, 0 cancels it.
    float modifierScale = 1.0f;
    // The callbacks are static because a subscription takes a plain function and a pointer. That
    // pointer comes back as "self", here the fixture's m_heard.
    static void Applied(void* self, void* data)
    {
        static_cast<HEARD*>(self)->applied.push_back(static_cast<plrDMG_APPLIED*>(data)->amount);
    }
    static void Health(void* self, void*) { ++static_cast<HEARD*>(self)->healthChanges; }
    static void Died(void* self, void*) { ++static_cast<HEARD*>(self)->deaths; }
    // Changes the amount inside the damage it is handed, so the health later subtracts the scaled
    // value.
    static void Modifier(void* self, void* data)
    {
        auto* heard = static_cast<HEARD*>(self);
        ++heard->modifiers;
        static_cast<plrDMG_MODIFIER*>(data)->damage->amount *= heard->modifierScale;
    }
};

class PlrFireable : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // The event manager is created only if there is none, and m_ownEvents remembers that, so
        // TearDown() destroys only a manager this fixture made.
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        // The type registry outlives a test. It is rebuilt with "default" alone, and types a test
        // adds are dropped in TearDown().
        dmgREGISTRY::Get().Clear();
        dmgREGISTRY::Get().AddType("default");
        // This has to succeed anew for every test, although a second call within the same test is
        // refused, as the last test checks.
        ASSERT_TRUE(plrRegisterFireable());
        ASSERT_TRUE(propRegisterFsm());
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterGameInfo());
        apSetState(APP_LEVEL_RUNNING);
        // The low-health window is timed by this source. TearDown() takes it out again, so that
        // later tests do not read this clock.
        lvlTIMER::SetSource(&LevelTime);
        gLevelTime = 0.0f;
        // Any mode but the cinematic one would do; cinematic frames reject damage and would spoil
        // every hit.
        gsFRAME_STATE::SetCurrentMode(0);
        gsGetPlayerList().Clear();
        // The sound effects are shared state. Tests expect exact values such as a stun count of 1,
        // so each must start from a reset.
        sndResetPlayerEffects();
        // The three variables steer the damage filter and keep their values in the event manager,
        // so each test starts with all of them off.
        SetVar("IsCoop", false);
        SetVar("IsMP", false);
        SetVar("HackCheckFF", false);
    }
    void TearDown() override
    {
        osSetLogOutputHook(nullptr);
        gLog = nullptr;
        gsGetPlayerList().Clear();
        lvlTIMER::SetSource(nullptr);
        apClearState(APP_LEVEL_RUNNING);
        gsTEAMS::Get().Clear();
        dmgREGISTRY::Get().Clear();
        // The base class is torn down first and the event manager goes last, the reverse of the
        // order in SetUp().
        EntityTest::TearDown();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }
    static void SetVar(const char* name, bool on)
    {
        // Registering a name again gives a usable index as well, so a test may set the same
        // variable as often as it likes.
        const int32_t index = dsEVENT_MGR::RegisterVarByText(name, false);
        ASSERT_GE(index, 0);
        dsEVENT_MGR::SetVar(index, dsDATA::FromBool(on));
    }
    // A started player with a state machine (the callbacks' table) and its
    // health of 100 from the section's keys.
    plrFIREABLE* Player(const char* name, const char* keys = "", const char* cls = "entity")
    {
        entENTITY* owner = StartEntity(cls, name);
        EXPECT_NE(owner, nullptr);
        // The state machine joins the container before the health does, so its callbacks are in
        // place by the time the health is initialised and hit.
        auto* fsm = new propFSM();
        fsm->SetDesc(m_fsmDesc.Get());
        owner->GetContainer()->AppendPlain(fsm);
        fsm->Attach(owner, propCREATE_CONTEXT());
        // All players of a test report to the same m_heard, so its counts are sums over them.
        fsm->Subscribe(dsSTRID("bfsm__dmg_applied"), &HEARD::Applied, &m_heard);
        fsm->Subscribe(dsSTRID("cb_health_changed"), &HEARD::Health, &m_heard);
        fsm->Subscribe(dsSTRID("bfsm__die"), &HEARD::Died, &m_heard);
        fsm->Subscribe(dsSTRID("cb_dmg_modifier"), &HEARD::Modifier, &m_heard);
        auto* desc = new plrFIREABLE_DESC();
        // SetDesc() is given a raw pointer. The fixture keeps a reference for each player, so the
        // description lasts as long as the test.
        m_descs.emplace_back(desc);
        // Set before the keys are read. The tests count on 100 surviving a text that does not
        // mention it.
        desc->baseHealth = 100.0f;
        // The keys are read from the top level of the text, so tests pass bare "key = value" lines
        // without a section around them.
        desc->ReadParams(m_loader.ParseText(dsSTRING(keys), "x", "", "mem"), "test");
        auto* health = new plrFIREABLE();
        health->SetDesc(desc);
        owner->GetContainer()->AppendPlain(health);
        health->Attach(owner, propCREATE_CONTEXT());
        EXPECT_TRUE(health->Init());
        return health;
    }
    static void Hit(plrFIREABLE* health, float amount, iaIACTOR* sender = nullptr)
    {
        // The damage has no type, which the tests use as an ordinary hit. TakeDamage() is the full
        // way in, modifier callbacks included.
        dmgDAMAGE damage(nullptr, amount);
        // Without a sender the cast of a null pointer gives null, and the hit counts as nobody's.
        damage.params.sender.Set(dynamic_cast<entENTITY*>(sender));
        health->TakeDamage(damage);
    }
    static void Step(plrFIREABLE* health, float dt, int frames = 1)
    {
        // The frame time is set once for all the frames. Neither the frame counter nor gLevelTime
        // moves.
        gsFRAME_STATE::SetFrameTime(dt);
        for (int i = 0; i < frames; ++i)
            health->Update();
    }

    psLOADER m_loader;
    dsREF_PTR<propFSM_DESC> m_fsmDesc{new propFSM_DESC()};
    dsREF_PTR<propGAME_INFO_DESC> m_infoDesc{new propGAME_INFO_DESC()};
    std::vector<dsREF_PTR<plrFIREABLE_DESC>> m_descs;
    HEARD m_heard;
    bool m_ownEvents = false;
};

TEST_F(PlrFireable, RegeneratesAfterTheDelayAndStopsExactlyAtTheMaximum)
{
    plrFIREABLE* health = Player("player_1");
    // A time of -1 means that no delay is being counted, as opposed to 0, a hit just taken.
    EXPECT_EQ(health->GetTimeSinceDamage(), -1.0f);
    Hit(health, 10.0f);
    EXPECT_FLOAT_EQ(health->GetHealthAbs(), 90.0f);
    EXPECT_EQ(health->GetTimeSinceDamage(), 0.0f);
    // 2 s of 0.25 s frames: counting, not regenerating yet.
    Step(health, 0.25f, 8);
    // Regeneration needs more than 2 s: at exactly 2.0 the health still stands at 90. Steps of
    // 0.25 add up without rounding, so the exact comparison of the time holds.
    EXPECT_FLOAT_EQ(health->GetHealthAbs(), 90.0f);
    EXPECT_EQ(health->GetTimeSinceDamage(), 2.0f);
    Step(health, 0.25f);
    // One frame regains 3 * 0.25 = 0.75 points.
    EXPECT_FLOAT_EQ(health->GetHealthAbs(), 90.75f);
    // 10 points at 3 a second: 13 frames more reach the maximum.
    Step(health, 0.25f, 20);
    // The missing 9.25 points take 12.33 frames of 0.75. The 13th would overshoot, so the exact
    // 100 shows that the health is capped, and the frames after it add nothing.
    EXPECT_EQ(health->GetHealthAbs(), 100.0f);
    // Reaching the maximum ends the count, so the time goes back to -1.
    EXPECT_EQ(health->GetTimeSinceDamage(), -1.0f);
    // Disabled: no regeneration.
    Hit(health, 10.0f);
    health->SetRegenEnabled(false);
    // 40 frames of 0.1 s are 4 s, twice the delay, so only the switch can hold the health at 90.
    Step(health, 0.1f, 40);
    EXPECT_FLOAT_EQ(health->GetHealthAbs(), 90.0f);
}

TEST_F(PlrFireable, RecentDamageHalvesEveryHalfLifeAndAnswersTheShake)
{
    plrFIREABLE* health = Player("player_1", "recentDamageHalflife = 0.5\n");
    Hit(health, 10.0f);
    // The threshold itself counts: an accumulated 10 answers a request for 10.
    EXPECT_TRUE(health->HasAccumulatedDamage(10.0f));
    Step(health, 0.5f);
    // One half-life of 0.5 s in a single frame halves 10 to 5.
    EXPECT_NEAR(health->GetRecentDamage(), 5.0f, 1e-4f);
    EXPECT_FALSE(health->HasAccumulatedDamage(6.0f));
    Step(health, 0.25f, 2);
    // The next half-life is split into two frames and still halves 5 to 2.5. The decay follows the
    // elapsed time, not the number of frames.
    EXPECT_NEAR(health->GetRecentDamage(), 2.5f, 1e-4f);
    EXPECT_TRUE(health->KeepsAccumulatedDamage());
}

TEST_F(PlrFireable, AHalfLifeOfZeroKeepsNothingAndSaysSoOnce)
{
    std::vector<std::string> log;
    gLog = &log;
    // The hook is in place before the player is made, so a message given while the keys are read
    // would be counted too.
    osSetLogOutputHook(&KeepLog);
    plrFIREABLE* health = Player("player_1", "recentDamageHalflife = 0\n");
    Hit(health, 10.0f);
    Step(health, 0.1f, 3);
    // With a half-life of zero the hit is forgotten outright.
    EXPECT_EQ(health->GetRecentDamage(), 0.0f);
    int said = 0;
    for (const std::string& line : log)
        said += line.find("recentDamageHalflife") != std::string::npos ? 1 : 0;
    // Three frames have run, but only one line may name the key: the message must not repeat every
    // frame.
    EXPECT_EQ(said, 1);
}

TEST_F(PlrFireable, SensitivityScalesTheAmountTheRecentDamageAndTheCallback)
{
    plrFIREABLE* health = Player("player_1");
    health->SetDamageSens(0.5f);
    Hit(health, 10.0f);
    EXPECT_FLOAT_EQ(health->GetHealthAbs(), 95.0f);
    // Health, recent damage and callback all work with the scaled 5 and not with the 10 that was
    // dealt.
    EXPECT_FLOAT_EQ(health->GetRecentDamage(), 5.0f);
    ASSERT_EQ(m_heard.applied.size(), 1u);
    EXPECT_FLOAT_EQ(m_heard.applied[0], 5.0f);
    EXPECT_EQ(m_heard.modifiers, 1);
    // The modifier callbacks scale the hit before it is taken.
    m_heard.modifierScale = 0.0f;
    // The modifier scales the amount to 0 before the sensitivity matters, so the health stays at
    // 95.
    Hit(health, 10.0f);
    EXPECT_FLOAT_EQ(health->GetHealthAbs(), 95.0f);
}

TEST_F(PlrFireable, TheLowHealthWindowAbsorbsThenAppliesAndReopens)
{
    plrFIREABLE* health = Player("player_1", "lowHealthGodMode = 20\nlowHealthGodModeDuration = 1.5\n");
    // 15 lies below the limit of 20, so the very first hit meets the low-health rule.
    health->SetHealth(15);
    struct ROW {
        float time;
        float healthAfter;
        bool open;
    };
    const ROW rows[] = {
        {0.0f, 15.0f, true},    // opens: absorbed
        {1.0f, 15.0f, true},    // within 1.5 s: absorbed
        {2.0f, 10.0f, false},   // past it: applied, closed
        {2.1f, 10.0f, true},    // at low health again: a new window
    };
    for (const ROW& row : rows) {
        // Only the level clock moves between the rows. No frame is updated, so the hits drive the
        // window and no regeneration blurs the numbers.
        gLevelTime = row.time;
        Hit(health, 5.0f);
        EXPECT_FLOAT_EQ(health->GetHealthAbs(), row.healthAfter) << row.time;
        EXPECT_EQ(health->IsLowHealthWindowOpen(), row.open) << row.time;
    }
}

TEST_F(PlrFireable, NotifiesAtMostEveryHalfSecondAndOnceAtTheMaximum)
{
    // Without a delay the first frame already regenerates.
    plrFIREABLE* health = Player("player_1", "timeBeginRegen = 0\n");
    Hit(health, 3.0f);
    // 1 s to regain 3 points at 0.1 s frames: notices at the first frame,
    // once the 0.5 s have run out, and at the maximum (the tenth frame).
    std::vector<int> noticeFrames;
    for (int frame = 0; frame < 15; ++frame) {
        // The counter is compared around each single frame, which gives the frame numbers of the
        // notices and not just their total.
        const int before = health->CountHealthNotifications();
        Step(health, 0.1f);
        if (health->CountHealthNotifications() != before)
            noticeFrames.push_back(frame);
    }
    EXPECT_EQ(health->GetHealthAbs(), 100.0f);
    ASSERT_GE(noticeFrames.size(), 2u);
    // The last notice is left out of the spacing check. It comes when the maximum is reached and
    // does not wait for the half second.
    for (size_t i = 1; i + 1 < noticeFrames.size(); ++i)
        EXPECT_GE(noticeFrames[i] - noticeFrames[i - 1], 5);
    EXPECT_EQ(noticeFrames.size(), 3u);
    // At 3 points a second each frame regains 0.3, so the 3 lost points are back after ten frames,
    // which is index 9.
    EXPECT_EQ(noticeFrames.back(), 9) << "the frame that reaches the maximum";
}

TEST_F(PlrFireable, TheFilterDropsCinematicCoopAndFriendlyDamage)
{
    plrFIREABLE* health = Player("player_1");
    plrFIREABLE* partner = Player("player_2");
    iaIACTOR* me = health->GetOwner();
    iaIACTOR* other = partner->GetOwner();
    gsGetPlayerList().AddEntity(me, sslOBJ_REF(), true);
    gsGetPlayerList().AddEntity(other, sslOBJ_REF(), true);
    dmgDAMAGE damage(nullptr, 5.0f);
    damage.params.sender.Set(dynamic_cast<entENTITY*>(other));
    // The starting point: another player's damage passes while no rule applies. Each check below
    // changes one condition.
    EXPECT_FALSE(health->RejectsDamage(damage));
    gsFRAME_STATE::SetCurrentMode(gsMODE_CINEMATIC);
    EXPECT_TRUE(health->RejectsDamage(damage));
    gsFRAME_STATE::SetCurrentMode(0);
    SetVar("IsCoop", true);
    // In co-op the partner's damage is dropped with no weapon or direct-hit mark set.
    EXPECT_TRUE(health->RejectsDamage(damage));
    damage.params.sender.Set(dynamic_cast<entENTITY*>(me));
    // The player's own unmarked damage still passes in co-op.
    EXPECT_FALSE(health->RejectsDamage(damage));
    SetVar("IsCoop", false);

    // Multiplayer teams of relation 2 while "HackCheckFF" is set.
    gsGetPlayerList().Clear();
    const dsSTRID red("RED");
    const dsSTRID blue("BLUE");
    gsTEAMS::Get().AddTeam(red);
    gsTEAMS::Get().AddTeam(blue);
    gsTEAMS::Get().SetRelation(red, blue, gsTEAM_FRIEND);
    // The friendly-fire check compares teams, which an actor gets from its game info. Both
    // therefore need that property before any relation can apply.
    for (iaIACTOR* actor : {me, other}) {
        auto* info = new propGAME_INFO();
        info->SetDesc(m_infoDesc.Get());
        actor->GetContainer()->AppendPlain(info);
        info->Attach(actor, propCREATE_CONTEXT());
        info->SetTeam(actor == me ? red : blue);
    }
    damage.params.sender.Set(dynamic_cast<entENTITY*>(other));
    SetVar("IsMP", true);
    // Friendly teams in multiplayer are not enough; the damage is dropped only once "HackCheckFF"
    // is set as well.
    EXPECT_FALSE(health->RejectsDamage(damage)) << "an unset check";
    SetVar("HackCheckFF", true);
    EXPECT_TRUE(health->RejectsDamage(damage));
    gsTEAMS::Get().SetRelation(red, blue, gsTEAM_ENEMY);
    // Making the teams enemies lifts the rejection while both variables stay on, so the relation
    // is what decides.
    EXPECT_FALSE(health->RejectsDamage(damage));
}

// In co-op a player's own damage is filtered like a player's weapon damage
// only with the direct-hit mark: without it (its own grenade, say) it is
// never dropped for "isAcceptDamageFromPlayer". The other local player's
// damage is dropped in co-op whatever its marks.
TEST_F(PlrFireable, CoopOwnDamageMeetsTheWeaponCheckOnlyAsADirectHit)
{
    plrFIREABLE* health = Player("player_1", "isAcceptDamageFromPlayer = false");
    plrFIREABLE* partner = Player("player_2");
    iaIACTOR* me = health->GetOwner();
    iaIACTOR* other = partner->GetOwner();
    gsGetPlayerList().AddEntity(me, sslOBJ_REF(), true);
    gsGetPlayerList().AddEntity(other, sslOBJ_REF(), true);
    struct CASE {
        // Outside co-op the weapon alone decides: rifle damage is refused, even the player's own
        // without the direct-hit mark, and damage without a weapon passes. In co-op the player's
        // own damage needs both the weapon and the mark to be refused.
        bool coop;
        iaIACTOR* sender;
        bool gun;
        bool direct;
        bool rejected;
    } const cases[] = {
        {true, me, true, false, false},    {true, me, true, true, true},        {true, me, false, true, false},
        {true, other, false, false, true}, {false, me, true, false, true},      {false, me, false, true, false},
        {false, other, true, true, true},  {false, other, false, false, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.coop ? "co-op, " : "") + (c.sender == me ? "own" : "partner's") +
                     (c.gun ? " weapon" : "") + (c.direct ? " direct hit" : ""));
        SetVar("IsCoop", c.coop);
        dmgDAMAGE damage(nullptr, 5.0f);
        damage.params.sender.Set(dynamic_cast<entENTITY*>(c.sender));
        // An empty weapon name stands for damage that came from no weapon.
        damage.params.typeGun = c.gun ? dsSTRID("rifle") : dsSTRID();
        damage.params.isDirectHit = c.direct;
        EXPECT_EQ(health->RejectsDamage(damage), c.rejected);
    }
    // A player who accepts players' damage takes its own direct weapon hit.
    SetVar("IsCoop", true);
    dmgDAMAGE own(nullptr, 5.0f);
    // The sender is the partner itself, so for the health asked below this is its own damage. That
    // health was made with default keys, unlike the first one.
    own.params.sender.Set(dynamic_cast<entENTITY*>(other));
    own.params.typeGun = dsSTRID("rifle");
    own.params.isDirectHit = true;
    EXPECT_FALSE(partner->RejectsDamage(own));
}

// Damage restarts the regeneration delay unless it is taken in cover
// ("hideout") while neither shooting nor peeking through the mini-zoom;
// there it leaves a running regeneration alone and starts one that was not
// counting.
TEST_F(PlrFireable, DamageInCoverRestartsTheDelayOnlyWhileShootingOrPeeking)
{
    // The flags to report for the player, and whether a hit then sets the delay back to 0.
    struct CASE {
        std::vector<const char*> flags;
        bool restarts;
    } const cases[] = {
        {{}, true},
        {{"hideout"}, false},
        {{"hideout", "floor_ho_minizoom"}, true},
        {{"hideout", "body_shooting"}, true},
        {{"floor_ho_minizoom"}, true},
    };
    int n = 0;
    for (const CASE& c : cases) {
        std::string label;
        for (const char* flag : c.flags)
            label += std::string(flag) + " ";
        SCOPED_TRACE(label);
        // A new player for each row, so no count or lost health carries over from the row before.
        plrFIREABLE* health = Player(("player_" + std::to_string(++n)).c_str());
        plr_test::REPORTED_FLAGS reported = plr_test::AddReportedFlags(health->GetOwner());
        ASSERT_NE(reported.processor, nullptr);
        // The flags are reported before the first hit, because the health looks at them when the
        // damage arrives.
        reported.Report(c.flags);

        // Not counting: a restart counts from 0, else regeneration is due at once.
        Hit(health, 10.0f);
        // Without a restart the time jumps straight to the delay, so the next frame already
        // regenerates.
        EXPECT_FLOAT_EQ(health->GetTimeSinceDamage(), c.restarts ? 0.0f : health->GetRegenDelay());
        // Counting past the delay: a restart counts from 0 again.
        Step(health, 0.25f, 12);
        // Twelve frames add 3 s and stay short of full health. Without a restart all of them
        // regenerate, 12 * 0.75 = 9 points, from 90 to 99. Two frames more would reach 100 and put
        // the time back to -1, leaving nothing to compare.
        const float counted = health->GetTimeSinceDamage();
        ASSERT_GT(counted, health->GetRegenDelay());
        Hit(health, 10.0f);
        // In cover the second hit leaves the running count as it was; otherwise it starts from 0.
        EXPECT_FLOAT_EQ(health->GetTimeSinceDamage(), c.restarts ? 0.0f : counted);
    }
}

TEST_F(PlrFireable, AStunOnlyTypeStunsAndChangesNoHealth)
{
    // The registry hands its types out as const, so the cast is needed to set the flag on the
    // registered type itself.
    auto* type = const_cast<dmgTYPE*>(dmgREGISTRY::Get().AddType("stunner"));
    type->flags |= dmgTYPE_NO_KILL_PLAYER;
    plrFIREABLE* health = Player("player_1");
    dmgDAMAGE damage(type, 10.0f);
    damage.stun = 0.5f;
    health->TakeDamage(damage);
    // The amount of 10 is not subtracted, because the flag on the type keeps it away from the
    // health.
    EXPECT_EQ(health->GetHealthAbs(), 100.0f);
    EXPECT_EQ(sndGetPlayerEffects().stunCount, 1);
    // The intensity is the amount times the stun factor: 10 * 0.5 = 5.
    EXPECT_FLOAT_EQ(sndGetPlayerEffects().stunIntensity, 5.0f);
    // No applied damage is reported either, so listeners do not take the stun for a hit.
    EXPECT_TRUE(m_heard.applied.empty());
}

TEST_F(PlrFireable, DeathMutesAndRevivalResets)
{
    plrFIREABLE* health = Player("player_1");
    // 150 is more than the full 100, so a single hit kills.
    Hit(health, 150.0f);
    EXPECT_TRUE(health->IsDead());
    EXPECT_EQ(m_heard.deaths, 1);
    EXPECT_TRUE(sndGetPlayerEffects().deathMuted);
    Hit(health, 10.0f);
    // A hit on a dead player must not report a second death.
    EXPECT_EQ(m_heard.deaths, 1);
    // Remembered here because the hits may have raised the count already; the revival must add
    // exactly one.
    const int changes = m_heard.healthChanges;
    health->Revitalize();
    EXPECT_FALSE(health->IsDead());
    EXPECT_EQ(health->GetHealthAbs(), 100.0f);
    EXPECT_FALSE(sndGetPlayerEffects().deathMuted);
    EXPECT_EQ(m_heard.healthChanges, changes + 1);
}

TEST_F(PlrFireable, RevivalDrawsABodyDrawnDeadAsItIs)
{
    plrFIREABLE* health = Player("player_1");
    objINSTANCE* instance = dynamic_cast<entENTITY*>(health->GetOwner())->GetInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetRenderMode(), objRENDER_MODE_NORMAL);
    struct CASE {
        // The render mode put on the dead body, and the mode expected once it is revived.
        uint32_t before;
        uint32_t after;
    };
    // Only the dead body's mode changes; any other is the owner's own.
    for (const CASE& c : {CASE{objRENDER_MODE_DEAD, objRENDER_MODE_NORMAL}, CASE{0x100u, 0x100u},
                          CASE{objRENDER_MODE_NORMAL, objRENDER_MODE_NORMAL}}) {
        // Every row ends with a revival, so the same player can be killed again in the next one.
        Hit(health, 150.0f);
        ASSERT_TRUE(health->IsDead());
        // Cleans the dirty bits first. If the hide bits are dirty afterwards, the revival did it,
        // since setting the render mode leaves them clean.
        instance->Update(objDIRTY_HIDE_BITS | objDIRTY_MODIFIERS);
        instance->SetRenderMode(c.before);
        health->Revitalize();
        EXPECT_EQ(instance->GetRenderMode(), c.after) << c.before;
        // The instance is refreshed only where the mode really changed: the dead row ends dirty,
        // the other two stay clean.
        EXPECT_EQ(instance->IsClean(objDIRTY_HIDE_BITS), c.before == c.after) << "refreshed " << c.before;
    }
}

// What a body reads from "bfsm__revitalize_body": a position, a direction
// and an up.
struct BODY_PLACE {
    // The event data is read as this struct, so the order and type of the three vectors must match
    // what the health sends.
    m3dV position, direction, up;
    static void Heard(void* self, void* data)
    {
        auto* heard = static_cast<std::vector<BODY_PLACE>*>(self);
        // Stores a copy, so the test does not depend on the event data after the callback returns.
        heard->push_back(*static_cast<const BODY_PLACE*>(data));
    }
};

TEST_F(PlrFireable, TheDebugRevivalPlacesTheBodyAtTheOwnerFacingTheCameraView)
{
    // The fixture does not register the camera, and the lookup of "plr_camera" below needs it.
    ASSERT_TRUE(plrRegisterCamera());
    plrFIREABLE* health = Player("player_1");
    auto* owner = dynamic_cast<entENTITY*>(health->GetOwner());
    std::vector<BODY_PLACE> heard;
    auto* fsm = dynamic_cast<propFSM*>(propFindFsm(owner->GetContainer()));
    ASSERT_NE(fsm, nullptr);
    // Subscribed before the first revival, so the empty list below really shows that nothing was
    // sent.
    fsm->Subscribe(dsSTRID("bfsm__revitalize_body"), &BODY_PLACE::Heard, &heard);
    Hit(health, 150.0f);
    ASSERT_TRUE(health->IsDead());

    // Without a player camera nothing happens.
    health->DbgRevitalize();
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(health->IsDead());

    // No coordinate is zero and no two are equal, so a default or swapped position would be
    // noticed.
    owner->GetInstance()->SetPosition({3.0f, 1.0f, -2.0f});
    auto* camera = dynamic_cast<plrCAMERA_BASE*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
    ASSERT_NE(camera, nullptr);
    dsREF_PTR<plrCAMERA_DESC> desc(new plrCAMERA_DESC());
    camera->SetDesc(desc.Get());
    owner->GetContainer()->AppendPlain(camera);
    camera->Attach(owner, propCREATE_CONTEXT());
    ASSERT_TRUE(camera->Init());
    // The camera is initialised and told of the level start before its view is read; the revival
    // must then find the same view.
    camera->OnLevelStart();
    m3dMATR view;
    camera->GetViewMatrix(view);

    health->DbgRevitalize();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_FALSE(health->IsDead());
    const BODY_PLACE& place = heard[0];
    // The second and third rows of the view matrix are its up and forward directions, the ones the
    // event should carry.
    const m3dV forward{view.m[2][0], view.m[2][1], view.m[2][2]};
    const m3dV up{view.m[1][0], view.m[1][1], view.m[1][2]};
    const auto near = [](const m3dV& a, const m3dV& b) { return (a - b).Length() < 1e-5f; };
    EXPECT_TRUE(near(place.position, {3.0f, 1.0f, -2.0f}));
    EXPECT_TRUE(near(place.direction, forward));
    EXPECT_TRUE(near(place.up, up));
    // Comparing with the view would also pass if both were zero; the unit length rules that out.
    EXPECT_NEAR(place.direction.Length(), 1.0f, 1e-4f);
}

// The gib body the debug revival looks for: a property of the kind "gibs".
class GIBS_DESC final : public propENT_DESC {
public:
    // The mask is what makes a property with this description count as gibs; propFindGibs() finds
    // it below.
    const dsCLASS_MASK& GetClassMask() const override { return propGetKindMask(propKIND_GIBS); }
};

// A player whose body the gibs took apart is shown again by the debug
// revival: its class's revival handler (an entity's "Show()") is raised; a
// player without a gib body keeps whatever it showed.
TEST_F(PlrFireable, TheDebugRevivalOfAGibbedBodyRaisesTheRevivalHandler)
{
    ASSERT_TRUE(plrRegisterCamera());
    BRAND_KIND* brand = propGetBrand();
    // The brand is shared, so the class is registered only if the name is not taken yet.
    if (!brand->FindDesc("gibs"))
        RegisterKindClass<GIBS_DESC, propENT>("gibs", "prop_ent", brand, propGetKindMask(propKIND_GIBS),
                                              &propENT_DESC::s_classMask);
    // An empty mask would have no bit to match, and the lookup could not tell gibs from other
    // properties.
    ASSERT_FALSE(propGetKindMask(propKIND_GIBS).IsEmpty());
    dsREF_PTR<plrCAMERA_DESC> cameraDesc(new plrCAMERA_DESC());
    dsREF_PTR<GIBS_DESC> gibsDesc(new GIBS_DESC());
    // Both players go through the same steps and differ only in the gib property, so that alone
    // explains the different outcome.
    for (const bool gibbed : {false, true}) {
        plrFIREABLE* health = Player(gibbed ? "gibbed" : "whole");
        auto* owner = dynamic_cast<entENTITY*>(health->GetOwner());
        ASSERT_NE(owner, nullptr);
        auto* camera = dynamic_cast<plrCAMERA_BASE*>(propCreateObject(brand->FindDesc("plr_camera")));
        ASSERT_NE(camera, nullptr);
        camera->SetDesc(cameraDesc.Get());
        owner->GetContainer()->AppendPlain(camera);
        camera->Attach(owner, propCREATE_CONTEXT());
        ASSERT_TRUE(camera->Init());
        if (gibbed) {
            auto* gibs = new propENT();
            gibs->SetDesc(gibsDesc.Get());
            owner->GetContainer()->AppendPlain(gibs);
            gibs->Attach(owner, propCREATE_CONTEXT());
            ASSERT_EQ(propFindGibs(owner->GetContainer()), gibs);
        }
        // The body is hidden by hand before the death, as if its gibs had replaced it.
        owner->Hide();
        ASSERT_NE(owner->GetEntityFlags() & entFLAG_HIDDEN, 0u);
        Hit(health, 150.0f);
        ASSERT_TRUE(health->IsDead());
        health->DbgRevitalize();
        EXPECT_FALSE(health->IsDead());
        // Both players come back to life, but the hidden flag is cleared only for the one with
        // gibs.
        EXPECT_EQ((owner->GetEntityFlags() & entFLAG_HIDDEN) == 0, gibbed) << (gibbed ? "gibbed" : "whole");
    }
}

TEST_F(PlrFireable, DeathAndRevivalEachRaiseTheLowHealthStop)
{
    plrFIREABLE* health = Player("player_1");
    iaIACTOR* owner = health->GetOwner();
    EXPECT_FALSE(owner->TestStateBit("LOW_HEALTH_STOP"));
    Hit(health, 150.0f);
    EXPECT_TRUE(owner->TestStateBit("LOW_HEALTH_STOP")) << "death";
    // The bits stay up until cleared. Without this the next checks would see the one raised by the
    // death.
    owner->GetStateBits().ClearAll();
    Hit(health, 10.0f);
    EXPECT_FALSE(owner->TestStateBit("LOW_HEALTH_STOP")) << "a hit on the dead dies no second time";
    health->Revitalize();
    // Nothing else raised the bit since the clearing, so it comes from the revival.
    EXPECT_TRUE(owner->TestStateBit("LOW_HEALTH_STOP")) << "revival";
}

// The "GodModeToggle" events heard: (isOn, player_id).
std::vector<std::pair<bool, int32_t>> gGodToggles;
void HearGodToggle(const dsEVENT* event)
{
    const dsDATA* on = event->FindParam(dsSTRID("isOn"));
    const dsDATA* player = event->FindParam(dsSTRID("player_id"));
    // A missing "player_id" is stored as -100, so that it differs from -1, the value sent for a
    // player who is not in the list.
    gGodToggles.emplace_back(on && on->AsBool(), player ? player->AsInt() : -100);
}

TEST_F(PlrFireable, GodModeReportsItsStateAndTheLocalPlayer)
{
    const int32_t event = dsEVENT_MGR::RegisterEventByText("GodModeToggle");
    ASSERT_GE(event, 0);
    ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(event, &HearGodToggle, 0));
    // The list is global and may hold entries of an earlier run, so it is emptied before the first
    // toggle.
    gGodToggles.clear();
    plrFIREABLE* stranger = Player("player_1");
    plrFIREABLE* second = Player("player_2");
    // Another player is added first, so the one under test gets index 1 and not 0, which could
    // pass for a default.
    gsGetPlayerList().AddEntity(Player("player_0")->GetOwner(), sslOBJ_REF(), true);
    gsGetPlayerList().AddEntity(second->GetOwner(), sslOBJ_REF(), true);
    second->SetInvulnerable(true);
    // The toggles wait in a queue until they are processed, so this must happen before the
    // function is unsubscribed.
    dsEVENT_MGR::ProcessEvents();
    stranger->SetInvulnerable(true);
    stranger->SetInvulnerable(false);
    dsEVENT_MGR::ProcessEvents();
    dsEVENT_MGR::Unsubscribe(event, &HearGodToggle, 0);
    // The second player reports its place in the list; the stranger was never added and reports
    // -1, both on and off.
    const std::vector<std::pair<bool, int32_t>> expected{{true, 1}, {true, -1}, {false, -1}};
    EXPECT_EQ(gGodToggles, expected);
    EXPECT_TRUE(second->IsInvulnerable());
    EXPECT_FALSE(stranger->IsInvulnerable());
}

// What the pain handlers fire through the event manager.
struct PAIN_EVENTS {
    std::vector<float> health;      // "asHealthChanged" "health"
    std::vector<float> direction;   // "asOnPlayerInjured" "direction"
};
// The event functions carry no context pointer, so they reach the test's record through this one.
// While it is null they ignore what they hear.
PAIN_EVENTS* gPain = nullptr;
void OnHealthChanged(const dsEVENT* event)
{
    // An event without the parameter is not recorded, so the sizes count only events that carried
    // a value.
    if (const dsDATA* value = gPain ? event->FindParam(dsSTRID("health")) : nullptr)
        gPain->health.push_back(value->AsFloat());
}
void OnInjured(const dsEVENT* event)
{
    if (const dsDATA* value = gPain ? event->FindParam(dsSTRID("direction")) : nullptr)
        gPain->direction.push_back(value->AsFloat());
}

TEST_F(PlrFireable, AHitReachesThePainEffectsAndRegenerationFollows)
{
    PAIN_EVENTS events;
    gPain = &events;
    // What earlier tests left queued is not heard here.
    dsEVENT_MGR::ProcessEvents();
    const int32_t changed = dsEVENT_MGR::RegisterEventByText("asHealthChanged");
    const int32_t injured = dsEVENT_MGR::RegisterEventByText("asOnPlayerInjured");
    ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(changed, &OnHealthChanged, 0));
    ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(injured, &OnInjured, 0));
    // The player's script takes the pain list by name.
    Derive("pained_player", "entity",
           "#ssl_begin\nvar painHealth : float\nvar painBeat : bool\nvar painCalls : int\n"
           "func StartPainEffects(health : float, heartBeat : bool)\n"
           "  painHealth := health\n  painBeat := heartBeat\n  painCalls := painCalls + 1\nend\n#ssl_end\n");
    // The heartbeat level is 80, so the first hit, down to 70, must also pass a true heartbeat to
    // the script.
    plrFIREABLE* health = Player("player_1", "heartBeatStartHealthLevel = 80\n", "pained_player");
    const sslOBJ_REF script = health->GetOwner()->GetSslObj();
    // Reads a variable of the player's script object, which shows what the script function really
    // received.
    const auto scriptVar = [&script](const char* name) {
        dsDATA value;
        EXPECT_TRUE(script.GetVarByName(dsSTRID(name), value).IsOk()) << name;
        return value;
    };
    auto* fsm = dynamic_cast<propFSM*>(propFindFsm(health->GetOwner()->GetContainer()));
    ASSERT_NE(fsm, nullptr);
    plrDMG_SENS_TABLE table;
    plrPAIN_EFFECTS pain;
    // The pain effects listen through the player's state machine, so they have to be bound before
    // the hit.
    pain.Bind(health->GetOwner(), fsm, &table, false);
    // A shooter 3 m along the player's z axis, off its reference direction.
    entENTITY* shooter = StartEntity("entity", "shooter");
    ASSERT_NE(shooter, nullptr);
    shooter->GetInstance()->SetPosition({0.0f, 0.0f, 3.0f});
    Hit(health, 30.0f, shooter);
    EXPECT_EQ(m_heard.applied.size(), 1u);
    EXPECT_EQ(pain.CountPainCalls(), 1);
    EXPECT_EQ(scriptVar("painCalls").AsInt(), 1);
    // The script gets the health in points, 100 - 30 = 70, while the event below carries the
    // fraction 0.7.
    EXPECT_FLOAT_EQ(scriptVar("painHealth").AsFloat(), 70.0f);
    EXPECT_TRUE(scriptVar("painBeat").AsBool());
    ASSERT_EQ(events.health.size(), 1u);
    EXPECT_NEAR(events.health.back(), 0.7f, 1e-6f);
    ASSERT_EQ(events.direction.size(), 1u);
    // Only the size of the angle is checked. The shooter stands a quarter turn off the reference
    // direction, and the sign would say to which side.
    EXPECT_NEAR(std::fabs(events.direction.back()), 90.0f, 1e-3f);
    const size_t injuries = events.direction.size();
    EXPECT_FLOAT_EQ(health->GetHealthAbs(), 70.0f);
    // Eight frames make up the delay of exactly 2 s, so the ninth is the first to regenerate.
    Step(health, 0.25f, 8);
    EXPECT_FLOAT_EQ(health->GetHealthAbs(), 70.0f);
    Step(health, 0.25f);
    EXPECT_GT(health->GetHealthAbs(), 70.0f);
    // The regenerating frame calls the pain effects again, so the script also follows the health
    // on its way up.
    EXPECT_EQ(pain.CountPainCalls(), 2);
    EXPECT_EQ(scriptVar("painCalls").AsInt(), 2);

    // A stun-only type shows no hit; another type from the same shooter
    // does.
    const dmgTYPE* stun = dmgREGISTRY::Get().AddType("stun_only");
    const_cast<dmgTYPE*>(stun)->flags |= dmgTYPE_NO_KILL_PLAYER;
    dmgSIMPLE_DAMAGE stunned;
    stunned.type = stun;
    stunned.amount = 5.0f;
    stunned.sender.Set(shooter);
    // Goes in through ApplyDamage() directly, with the plain damage record and its sender.
    health->ApplyDamage(stunned);
    EXPECT_EQ(events.direction.size(), injuries);
    Hit(health, 5.0f, shooter);
    // The same shooter with an ordinary hit shows that the silence above came from the type and
    // not from the sender.
    EXPECT_GT(events.direction.size(), injuries);

    // Unbound: no more calls.
    pain.Unbind();
    // Taken after the unbinding; a further hit must leave the count where it is.
    const int32_t calls = pain.CountPainCalls();
    Hit(health, 10.0f);
    EXPECT_EQ(pain.CountPainCalls(), calls);
    EXPECT_TRUE(dsEVENT_MGR::Unsubscribe(changed, &OnHealthChanged, 0));
    EXPECT_TRUE(dsEVENT_MGR::Unsubscribe(injured, &OnInjured, 0));
    // The record is a local of this test, so the pointer is cleared before it goes out of scope.
    gPain = nullptr;
}

TEST_F(PlrFireable, APlayerAnotherMachineControlsShowsNoHitDirection)
{
    // SetUp() has already done this, and a repeated call succeeds, unlike the one for the health.
    ASSERT_TRUE(propRegisterSyncable());
    Derive("synced_player", "entity", "properties {\n sync { type = \"prop_syncable_entity\" }\n}\n");
    plrFIREABLE* health = Player("player_1", "", "synced_player");
    entENTITY* player = dynamic_cast<entENTITY*>(health->GetOwner());
    // Without the sync property the player would have no owning machine to compare with, and the
    // cases below would mean nothing.
    ASSERT_NE(mpFindSyncableEntity(player), nullptr);
    entENTITY* shooter = StartEntity("entity", "shooter");
    ASSERT_NE(shooter, nullptr);
    shooter->GetInstance()->SetPosition({0.0f, 0.0f, 3.0f});
    auto* fsm = dynamic_cast<propFSM*>(propFindFsm(player->GetContainer()));
    ASSERT_NE(fsm, nullptr);
    plrDMG_SENS_TABLE table;
    plrPAIN_EFFECTS pain;
    pain.Bind(player, fsm, &table, false);
    PAIN_EVENTS events;
    gPain = &events;
    const int32_t injured = dsEVENT_MGR::RegisterEventByText("asOnPlayerInjured");
    ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(injured, &OnInjured, 0));

    // The player made by client 2, damaged as a damage message from another
    // machine would (the hit's own way there goes to the player's machine).
    dmgSIMPLE_DAMAGE damage;
    damage.type = dmgREGISTRY::Get().DefaultType();
    damage.amount = 5.0f;
    damage.sender.Set(shooter);
    mpENTITY_MAP& map = mpENTITY_MAP::Get();
    // The entity map is shared, so its client id is remembered here and put back at the end.
    const int32_t localBefore = map.GetLocalClientId();
    mpSYNC_RECORD record;
    // The 2 in the upper half of the id is the client that made the player, the same number as the
    // local client of the last case.
    record.netId = 0x00020009;
    record.entity = player;
    struct CASE {
        // Whether a session runs, which client this machine is, and whether the hit direction
        // should be shown.
        bool session;
        int32_t local;
        bool shown;
    };
    const CASE cases[] = {
        {false, 0, true},   // no session: the player is this machine's
        {true, 0, false},   // client 2's player seen on client 0
        {true, 2, true},    // on client 2 itself
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.session << " " << c.local);
        map.SetSessionRunning(c.session);
        map.SetLocalClientId(c.local);
        // Only a running session knows the player by its net id, so the record is registered for
        // those cases alone.
        if (c.session) {
            ASSERT_TRUE(map.Register(&record));
        }
        // The list grows over the cases, so each one compares with the size just before its own
        // hit.
        const size_t before = events.direction.size();
        health->ApplyDamage(damage);
        EXPECT_EQ(events.direction.size() > before, c.shown);
        // Released after every case, so the same record can be registered again and the map keeps
        // no pointer to this local.
        map.Release(record.netId);
    }
    map.SetSessionRunning(false);
    map.SetLocalClientId(localBefore);
    EXPECT_TRUE(dsEVENT_MGR::Unsubscribe(injured, &OnInjured, 0));
    gPain = nullptr;
}

TEST_F(PlrFireable, ScriptFunctionsWithoutTheirArgumentChangeNothing)
{
    plrFIREABLE* health = Player("player_1");
    auto* desc = const_cast<plrFIREABLE_DESC*>(health->PlayerDesc());
    // The natives go into a fresh script class without a parent, so each function found below was
    // put there by RegisterNatives().
    const sslCLASS_REF cls = sys->CreateClass(sslCLASS_REF());
    desc->RegisterNatives(cls);
    // The entity's functions find its health in its tree, the property's
    // own in the property.
    void* native = desc->SharesOwnerClass() ? static_cast<void*>(health->GetOwner())
                                            : static_cast<void*>(static_cast<propBASE*>(health));
    const sslOBJ_REF self = sys->CreateObject(cls, "player_script", native);
    const auto call = [&](const char* name, int count, dsDATA argument) {
        const int index = cls->FindMember(dsSTRID(name));
        // An ASSERT inside the lambda leaves only the lambda; the test itself goes on.
        ASSERT_GE(index, 0) << name;
        const sslMEMBER* member = cls->GetMember(index);
        ASSERT_TRUE(member && member->cbFunc && member->cbFunc->staticCallback) << name;
        dsDATA result;
        // Clears the last diagnostic, so that a message read afterwards belongs to this call.
        ds_data_call::ClearLastDiagnostic();
        member->cbFunc->staticCallback(count, count ? &argument : nullptr, self, &result, sslOBJ_REF());
    };
    // These calls set values that differ from the defaults, so a later call that wrote a default
    // would be noticed.
    call("SetDamageSens", 1, dsDATA::FromFloat(0.5f));
    call("SetHealthRegenEnabled", 1, dsDATA::FromBool(false));
    call("Stun", 1, dsDATA::FromFloat(2.0f));
    EXPECT_FLOAT_EQ(health->GetDamageSens(), 0.5f);
    EXPECT_FALSE(health->IsRegenEnabled());
    EXPECT_EQ(sndGetPlayerEffects().stunCount, 1);
    for (const char* name : {"SetDamageSens", "SetHealthRegenEnabled", "Stun"}) {
        // Called with a count of 0 and a null argument list: the function must report this and
        // return before it reads an argument.
        call(name, 0, dsDATA());
        EXPECT_STREQ(ds_data_call::GetLastDiagnostic(), "Not enough arguments, 1 expected") << name;
    }
    // The values from the valid calls still stand, and the stun count has not gone up to 2.
    EXPECT_FLOAT_EQ(health->GetDamageSens(), 0.5f);
    EXPECT_FALSE(health->IsRegenEnabled());
    EXPECT_EQ(sndGetPlayerEffects().stunCount, 1);
    // The object points at the player, so it is removed before the fixture takes the player down.
    sys->RemoveObject(self);
}

TEST_F(PlrFireable, ASecondRegistrationIsRefused)
{
    // SetUp() made the first registration. The refused second one must leave it intact, so the
    // description can still be found.
    EXPECT_FALSE(plrRegisterFireable());
    EXPECT_NE(propGetBrand()->FindDesc("plr_fireable"), nullptr);
}

}   // namespace

// The stun, death and low-health muffling: the settings, the three phases
// of a stun, the rules between two stuns, the factors on the controls
// "stun" and "stun_mute", and the death fade read back from the loopback
// device.
#include <cmath>
#include <string>
#include <vector>

#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/sound/snd_player_effects.h"
#include "engine/sound/snd_stun.h"
#include "tests/sound/snd_test_support.h"

namespace {

// Turns decibels into a linear factor: 0 gives 1, -6 about 0.501, -10 about 0.316 and -20 gives
// 0.1.
float Gain(float db) { return std::pow(10.0f, db * 0.05f); }

struct PLAYED_SOUND final : snd::BUFFER {
    void Play() override { m_flags |= snd::BUFFER_PLAYING; }
    void Stop(bool immediate) override
    {
        stops.push_back(immediate);
        m_flags &= ~snd::BUFFER_PLAYING;
    }
    void SetVolume(float v) override { volume = v; }
    // One element for each stop, holding its immediate argument, so a comparison with {true}
    // checks both the number and the kind of stops.
    std::vector<bool> stops;
    // No gain is negative, so -1 shows a volume that was never set.
    float volume = -1.0f;
};

// A system with the two controls that hands out a recorded stun sound.
struct CONTROL_SYSTEM final : snd::SYSTEM {
    CONTROL_SYSTEM()
    {
        // Both controls start away from neutral, at volume 0.5 and pitch 1. A later reading of 1
        // and 0 therefore proves that the stun state wrote them.
        AddVolumeControl(dsSTRID(sndSTUN_CONTROL), 0.5f, 1.0f);
        AddVolumeControl(dsSTRID(sndSTUN_MUTE_CONTROL), 0.5f, 1.0f);
    }
    snd::BUFFER* GetBuffer(dsSTRID id, const snd::PLAY_PARAMS*) override
    {
        if (id != dsSTRID("stun_ring"))
            return nullptr;
        sounds.push_back(std::make_unique<PLAYED_SOUND>());
        // This reference belongs to the caller. The stun state has to give it back, which the
        // tests see as a count of 0, while the list keeps the object itself alive.
        sounds.back()->AddBufferRef();
        return sounds.back().get();
    }
    float MuteLevel() const { return GetCategoryVolume(dsSTRID(sndSTUN_MUTE_CONTROL)); }
    std::vector<std::unique_ptr<PLAYED_SOUND>> sounds;
};

// min: amount 10, grow 1 s to -6 dB, keep 2 s to -3 dB, restore 1 s, the
// sound at -10 dB; max: amount 50, 3 s, -20 dB, 4 s, -10 dB, 3 s, 0 dB.
sndSTUN_SETTINGS Settings()
{
    sndSTUN_SETTINGS s;
    s.minParams = {10.0f, 1.0f, -6.0f, 2.0f, -3.0f, 1.0f, -10.0f};
    s.maxParams = {50.0f, 3.0f, -20.0f, 4.0f, -10.0f, 3.0f, 0.0f};
    s.sound = dsSTRID("stun_ring");
    return s;
}

class Stun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The system is set before the reset and taken away after the one in TearDown, so both
        // resets find the controls and any stun sound still held.
        snd::SetSystem(&m_system);
        m_state.Reset();
    }
    void TearDown() override
    {
        m_state.Reset();
        snd::SetSystem(nullptr);
    }
    void Run(float seconds, float step = 0.05f)
    {
        // The small margin absorbs the rounding of the summed steps. Without it a sum just short
        // of the end would add one more update; 0.5 s at 0.05 s is meant to be 10.
        for (float t = 0.0f; t < seconds - 1e-4f; t += step)
            m_state.Update(step);
    }
    CONTROL_SYSTEM m_system;
    sndSTUN_STATE m_state;
};

}   // namespace

TEST(StunSettings, ReadKeepsDefaultsForMissingOrWrongKeys)
{
    psLoaderCreate();
    psSECTION section = psLOADER::Get()->ParseText(dsSTRING("sound = \"ring\"\n"
                                                            "deathMuteTime = \"long\"\n"
                                                            "deathMuteLevelDb = -20\n"
                                                            "minParams = { damageAmount = 5; growTime = [1] }\n"),
                                                   "stun", "", "test");
    sndSTUN_SETTINGS s;
    // Set to a value that is not the default, so that a growTime kept by Read can be told from one
    // put back to its default.
    s.minParams.growTime = 0.7f;
    s.Read(section);
    EXPECT_EQ(s.sound, dsSTRID("ring"));
    EXPECT_FLOAT_EQ(s.deathMuteTime, 2.0f);   // a text: kept
    EXPECT_FLOAT_EQ(s.deathMuteLevelDb, -20.0f);
    EXPECT_FLOAT_EQ(s.minParams.damageAmount, 5.0f);
    EXPECT_FLOAT_EQ(s.minParams.growTime, 0.7f);   // an array: kept
    EXPECT_FLOAT_EQ(s.maxParams.damageAmount, 0.0f);
    psLoaderDestroy();
}

TEST(StunSettings, InterpolationTakesTheMidpointAndHoldsTheEnds)
{
    const sndSTUN_SETTINGS s = Settings();
    struct CASE {
        float amount, grow, minDb, keep, keepDb, restore, soundDb;
    };
    // 30 lies halfway between 10 and 50, so each value is the mean of its two ends, for example
    // (-6 + -20) / 2 = -13. Levels are blended in decibels, not as gains. 80 takes the values of
    // the maximum, yet the result still carries 80 as its amount.
    for (const CASE& c :
         {CASE{30.0f, 2.0f, -13.0f, 3.0f, -6.5f, 2.0f, -5.0f}, CASE{80.0f, 3.0f, -20.0f, 4.0f, -10.0f, 3.0f, 0.0f},
          CASE{10.0f, 1.0f, -6.0f, 2.0f, -3.0f, 1.0f, -10.0f}}) {
        const sndSTUN_PARAMS p = sndInterpolateStun(s.minParams, s.maxParams, c.amount);
        EXPECT_FLOAT_EQ(p.damageAmount, c.amount);
        EXPECT_NEAR(p.growTime, c.grow, 1e-5f) << c.amount;
        EXPECT_NEAR(p.volumeMinDb, c.minDb, 1e-4f) << c.amount;
        EXPECT_NEAR(p.keepTime, c.keep, 1e-5f) << c.amount;
        EXPECT_NEAR(p.volumeKeepDb, c.keepDb, 1e-4f) << c.amount;
        EXPECT_NEAR(p.restoreTime, c.restore, 1e-5f) << c.amount;
        EXPECT_NEAR(p.stunSoundDb, c.soundDb, 1e-4f) << c.amount;
    }
}

TEST_F(Stun, BelowTheMinimumNothingHappens)
{
    m_state.Start(Settings(), 9.0f);
    // Each ordered comparison with NaN is false, so a plain "amount below minimum" test would let
    // it through; it has to be refused as well.
    m_state.Start(Settings(), std::nanf(""));
    EXPECT_FALSE(m_state.IsActive());
    EXPECT_TRUE(m_system.sounds.empty());
}

TEST_F(Stun, ThePhasesGrowKeepAndRestore)
{
    m_state.Start(Settings(), 10.0f);
    ASSERT_TRUE(m_state.IsActive());
    ASSERT_EQ(m_system.sounds.size(), 1u);
    EXPECT_NEAR(m_system.sounds[0]->volume, Gain(-10.0f), 1e-5f);
    const float minV = Gain(-6.0f), keepV = Gain(-3.0f);
    // Amount 10 gives 1 s of grow, 2 s of keep and 1 s of restore. The runs below end at 0.5, 2.0,
    // 3.5 and 4.05 s, the last one a step past the end so that rounding cannot leave the stun
    // active.
    Run(0.5f);   // half the grow
    EXPECT_NEAR(m_system.MuteLevel(), 1.0f + (minV - 1.0f) * 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(m_system.GetCategoryVolume(dsSTRID(sndSTUN_CONTROL)), 1.0f);
    EXPECT_FLOAT_EQ(m_system.GetControlPitch(dsSTRID(sndSTUN_CONTROL)), 0.0f);
    Run(1.5f);   // half the keep
    // During the keep phase the level moves from the minimum to the keep level, linearly in gain:
    // (0.501 + 0.708) / 2 is about 0.604.
    EXPECT_NEAR(m_system.MuteLevel(), (minV + keepV) * 0.5f, 1e-3f);
    Run(1.5f);   // half the restore: between the keep level and 1, rising
    EXPECT_GT(m_system.MuteLevel(), keepV);
    EXPECT_LT(m_system.MuteLevel(), 1.0f);
    Run(0.55f);
    EXPECT_FALSE(m_state.IsActive());
    EXPECT_FLOAT_EQ(m_system.MuteLevel(), 1.0f);
    EXPECT_EQ(m_system.sounds[0]->stops, std::vector<bool>{true});
    EXPECT_EQ(m_system.sounds[0]->GetRefCount(), 0);
}

TEST_F(Stun, AFlatRestoreWithoutAKeepPhase)
{
    sndSTUN_SETTINGS s = Settings();
    s.minParams.keepTime = 0.0f;
    s.minParams.volumeKeepDb = -6.0f;
    // Both ends are made equal apart from their amounts, so the damage has no influence on the
    // curve. With no keep time and a keep level of -6 dB, the restore begins at 1 s from the
    // minimum.
    s.maxParams = s.minParams;
    s.maxParams.damageAmount = 50.0f;
    m_state.Start(s, 10.0f);
    Run(1.0f);
    const float atStart = m_state.DamageFactor();
    // A straight restore would rise by (1 - 0.501) * 0.01, about 0.005, in this step. That is five
    // times the tolerance below, so only a flat start passes.
    m_state.Update(0.01f);
    // A flat tangent: the first hundredth of the restore hardly moves.
    EXPECT_NEAR(m_state.DamageFactor(), atStart, 1e-3f);
}

TEST_F(Stun, AMilderSecondStunIsIgnoredADeeperOneRestartsAtItsMinimum)
{
    m_state.Start(Settings(), 50.0f);   // to -20 dB
    Run(3.0f);
    const sndSTUN_PARAMS deep = m_state.GetParams();
    m_state.Start(Settings(), 10.0f);   // -6 dB: milder
    EXPECT_FLOAT_EQ(m_state.GetParams().volumeMinDb, deep.volumeMinDb);
    EXPECT_EQ(m_system.sounds.size(), 1u);

    m_state.Reset();
    m_state.Start(Settings(), 10.0f);
    Run(1.0f);
    // The restart has no grow phase: the factor goes from about 0.501 to 0.1 at once. This is the
    // third sound made, as the ignored stun made none, so the one that has to stop is at index 1.
    m_state.Start(Settings(), 50.0f);   // deeper, while the first muffles
    EXPECT_FLOAT_EQ(m_state.GetParams().growTime, 0.0f);
    EXPECT_NEAR(m_state.DamageFactor(), Gain(-20.0f), 1e-4f);
    EXPECT_EQ(m_system.sounds[1]->stops, std::vector<bool>{true});   // the first sound went
}

TEST_F(Stun, HealthAndDeathFactorsMultiply)
{
    struct CASE {
        float health, factor;
    };
    // The results lie on a line from 0.3 at health 0 to 1 at 40, held beyond both ends: 0.3 + 0.7
    // * 20 / 40 = 0.65. NaN counts as unhurt.
    for (const CASE& c : {CASE{20.0f, 0.65f}, CASE{40.0f, 1.0f}, CASE{90.0f, 1.0f}, CASE{0.0f, 0.3f}, CASE{-5.0f, 0.3f},
                          CASE{std::nanf(""), 1.0f}}) {
        m_state.SetHealth(c.health);
        EXPECT_NEAR(m_state.GetHealthFactor(), c.factor, 1e-5f) << c.health;
    }
    m_state.SetHealth(20.0f);
    m_state.BeginDeath(2.0f, -10.0f);   // at clock 0: dying all the same
    EXPECT_TRUE(m_state.IsDying());
    Run(1.0f);
    // Halfway through the fade the death factor is 1 + (0.316 - 1) * 0.5, about 0.658; times 0.65
    // for the health this gives about 0.428.
    EXPECT_NEAR(m_system.MuteLevel(), 0.65f * (1.0f + (Gain(-10.0f) - 1.0f) * 0.5f), 1e-3f);
    // Asked with true, volume and pitch stay neutral whatever health, death or the mute pitch do;
    // only the answers for false follow them.
    EXPECT_FLOAT_EQ(m_state.GetMuteVolume(true), 1.0f);
    m_state.SetMutePitch(-0.25f);
    EXPECT_FLOAT_EQ(m_state.GetMutePitch(false), -0.25f);
    EXPECT_FLOAT_EQ(m_state.GetMutePitch(true), 0.0f);
}

TEST_F(Stun, DeathWaitsForASinglePlayer)
{
    sndSetLocalPlayersFunc([]() { return int32_t{2}; });
    m_state.BeginDeath(2.0f, -10.0f);
    // The hook is global, so it is removed again here; left in place, it would keep other tests in
    // this process from starting a death.
    sndSetLocalPlayersFunc(nullptr);
    EXPECT_FALSE(m_state.IsDying());
}

TEST_F(Stun, ThePlayersCallsReachTheListenersRecord)
{
    sndSTUN_SETTINGS s = Settings();
    // These calls work on the listener's own global record, not on m_state. It outlives the test,
    // so the reset and the default settings at the end keep this stun and its values out of later
    // tests.
    sndSetListenerStunSettings(s);
    sndResetPlayerEffects();
    sndStunEffect(50.0f);
    EXPECT_TRUE(sndGetListenerStun().IsActive());
    sndSetLowHealthLevel(20.0f);
    EXPECT_FLOAT_EQ(sndGetPlayerEffects().lowHealthVolume, 0.65f);
    sndDeathMute();
    EXPECT_TRUE(sndGetListenerStun().IsDying());
    sndStunReset();
    EXPECT_FALSE(sndGetListenerStun().IsActive());
    EXPECT_FALSE(sndGetListenerStun().IsDying());
    EXPECT_FLOAT_EQ(sndGetListenerStun().GetHealthFactor(), 1.0f);
    EXPECT_FLOAT_EQ(m_system.MuteLevel(), 1.0f);
    sndSetListenerStunSettings(sndSTUN_SETTINGS());
}

namespace {

// A steady tone under the control "stun_mute", read back from the device.
class StunRendered : public sndtest::SOUND_FOLDER {};

}   // namespace

TEST_F(StunRendered, DyingBringsTheMuteToTheDeathLevel)
{
    // The files are written before Started() so that the start reads them. The event tone belongs
    // to sfx, which both controls cover, so the mute reaches it.
    Write("sound_config.ps", "platforms = [\"pc\"]\n"
                             "localizations = { english = [\"en\", \"default\"] }\n"
                             "projects = [\"demo\"]\n"
                             "PC = { autoloadBanks = [\"demo\"] }\n"
                             "sound_categories = { stun_mute = [\"sfx\"]; stun = [\"sfx\"] }\n");
    Write("demo.sprj", "sprj 1\ncategory sfx\nbank demo\ngroup loops\n"
                       "event loops tone bank=demo sample=loop category=sfx loop=1\n");
    Write("demo.sbnk", sndtest::Bank({{"hit", 4800}, {"loop", 48000}}));
    snd::SYSTEM_KIT& system = Started();
    snd::SetSystem(&system);
    auto rms = [&](int frames) {
        std::vector<float> out(size_t(2 * frames));
        EXPECT_EQ(system.GetKitSystem()->Render(out.data(), frames), pltAUDIO_OK);
        double sum = 0.0;
        for (float v : out)
            sum += double(v) * double(v);
        return float(std::sqrt(sum / double(out.size())));
    };
    snd::BUFFER* tone = system.GetBuffer(dsSTRID("tone"), nullptr);
    ASSERT_NE(tone, nullptr);
    tone->Play();
    sndSTUN_STATE state;
    state.Update(0.0f);
    system.Update(0.0f);
    // This stretch is thrown away, as is the one after the fade, so that a level still settling
    // does not count in the measurement that follows.
    rms(4800);
    const float before = rms(4800);
    ASSERT_GT(before, 0.01f);
    state.BeginDeath(2.0f, -10.0f);
    // 21 steps of 0.1 s make 2.1 s, one step more than the fade needs. The state goes first so
    // that the system's update in the same round already finds the new factor.
    for (int i = 0; i < 21; ++i) {
        state.Update(0.1f);
        system.Update(0.1f);
    }
    EXPECT_NEAR(system.GetCategoryVolume(dsSTRID(sndSTUN_MUTE_CONTROL)), 0.316f, 0.002f);
    rms(4800);
    // The ratio cancels the tone's own loudness and leaves the gain alone, about 0.316 for -10 dB.
    EXPECT_NEAR(rms(4800) / before, 0.316f, 0.03f);
    tone->Stop(true);
    tone->ReleaseBufferRef();
    state.Reset();
    snd::SetSystem(nullptr);
}

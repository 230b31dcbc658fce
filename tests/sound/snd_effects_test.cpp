// DSP chains on categories and timed effects, read back from the kit's
// loopback device.
#include <cmath>
#include <string>
#include <vector>

#include "tests/sound/snd_test_support.h"

namespace {

using sndtest::gNow;
using sndtest::SOUND_FOLDER;

// Plays two test tones through the sound system and measures the rendered output, besides reading
// back the values that the system reports. The fixture writes a configuration, a project and a
// tone bank, and each test then starts the system with Started. Time moves on two separate paths:
// Rms renders frames and so moves playback on, while Step moves the clock and runs Update, which
// moves the timed effects on. A test that wants to hear a timed change therefore needs both.
// Levels are mostly judged as ratios to a reference tone measured in the same test.
constexpr const char* kEffectsConfig =
    "platforms = [\"pc\"]\n"
    "localizations = { english = [\"en\", \"default\"] }\n"
    "projects = [\"fx\"]\n"
    "PC = { autoloadBanks = [\"fx\"] }\n"
    "sound_categories = { effects = [\"open\", \"muffled\"]; fx = [\"faded\"] }\n"
    "dsp_list = {\n"
    "  muffle = { category = \"muffled\"\n"
    "    lp = { type = \"Lowpass\"; cutOff = 500; enable = 1; tag = \"muffle\" }\n"
    "    odd = { type = \"Reverse\"; tag = \"odd\" }\n"
    "  }\n"
    "  squeeze = { category = \"open\"\n"
    "    c = { type = \"compressor\"; gainMakeUp = 6; release = 300; tag = \"squeeze\" }\n"
    "  }\n"
    "  nowhere = { category = \"no_such\"; lp = { type = \"Lowpass\"; tag = \"lost\" } }\n"
    "}\n"
    "effects_list = {\n"
    "  fade = { v = { type = \"volume\"; control = \"time\"; name = \"fx\"; value = [-20, 0, 0, 500] } }\n"
    "  three = { v = { type = \"volume\"; control = \"time\"; name = \"fx\"; value = [1, 2, 3] } }\n"
    "  dropped = { v = { type = \"reverb\"; value = [0] } }\n"
    "  mirror = {\n"
    "    in = { type = \"volume\"; control = \"time\"; name = \"fx\"; value = [-20, 0, 0, 400] }\n"
    "    out = { type = \"volume\"; control = \"stop_time\"; name = \"fx\"; value = [0, 0, -20, 1000] }\n"
    "  }\n"
    "  sweep = { d = { type = \"dsp\"; control = \"time\"; tag = \"muffle\"; param = \"cutoff\";"
    " value = [20000, 0, 500, 400] } }\n"
    "}\n";

// Both tones exist in "open" and in "muffled", so a test can compare the same tone with and
// without the lowpass. "faded" belongs to the volume control "fx", which the timed volume effects
// drive. The events loop, so a measurement may run past the end of the one-second samples.
constexpr const char* kEffectsProject = "sprj 1\n"
                                        "category open\ncategory muffled\ncategory faded\n"
                                        "bank fx\n"
                                        "group g\n"
                                        "event g low_open bank=fx sample=low category=open loop=1\n"
                                        "event g high_open bank=fx sample=high category=open loop=1\n"
                                        "event g low_muffled bank=fx sample=low category=muffled loop=1\n"
                                        "event g high_muffled bank=fx sample=high category=muffled loop=1\n"
                                        "event g faded bank=fx sample=low category=faded loop=1\n";

// A bank of two one-second tones of 0.25: 200 Hz and 3 kHz.
std::vector<uint8_t> ToneBank()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    // These names are the sample names that the project's events refer to.
    for (const auto& [name, hz] : {std::pair<const char*, float>{"low", 200.0f}, {"high", 3000.0f}}) {
        // One second at 48000 Hz. Both frequencies fit a whole number of cycles into it, so the
        // loop joins without a jump that would add high frequencies.
        std::vector<float> pcm(48000);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = 0.25f * std::sin(2.0f * 3.14159265f * hz * float(i) / 48000.0f);
        std::vector<uint8_t> encoded;
        EXPECT_TRUE(pltAudioEncode(pcm.data(), unsigned(pcm.size()), 1, 48000, pltAUDIO_CODEC_WAV, &encoded));
        files.emplace_back(name, std::move(encoded));
    }
    std::vector<uint8_t> bank;
    std::string error;
    EXPECT_TRUE(pltAudioPackBank(files, &bank, &error)) << error;
    return bank;
}

class Effects : public SOUND_FOLDER {
protected:
    void SetUp() override
    {
        SOUND_FOLDER::SetUp();
        Write("sound_config.ps", kEffectsConfig);
        Write("fx.sprj", kEffectsProject);
        Write("fx.sbnk", ToneBank());
        // The configuration lists only "fx", so these project files are taken out of the folder.
        // remove just returns false for a file that is not there.
        std::filesystem::remove(m_folder / "demo.sprj");
        std::filesystem::remove(m_folder / "more.sprj");
    }
    float Rms(int frames)
    {
        // Two interleaved channels: each frame gives two floats, and the mean below runs over
        // both.
        std::vector<float> out(size_t(2 * frames));
        EXPECT_EQ(m_system->GetKitSystem()->Render(out.data(), frames), pltAUDIO_OK);
        double sum = 0.0;
        for (float v : out)
            sum += double(v) * double(v);
        return float(std::sqrt(sum / double(out.size())));
    }
    // The RMS of a sound alone, after its first 100 ms (the filters settle).
    float RmsOf(const char* id)
    {
        snd::BUFFER* sound = m_system->GetBuffer(dsSTRID(id), nullptr);
        EXPECT_NE(sound, nullptr) << id;
        // EXPECT_NE does not end the function, so null has to be caught here. The 0 returned would
        // turn into minus infinity in Db, but the test has already failed by then.
        if (!sound)
            return 0.0f;
        sound->Play();
        Rms(4800);
        const float rms = Rms(9600);
        // Stopped and released before the next measurement, since Rms takes in whatever is
        // playing. The short render afterwards lets the rest of this sound run out.
        sound->Stop(true);
        sound->ReleaseBufferRef();
        Rms(1024);
        return rms;
    }
    float Volume() const { return m_system->GetCategoryVolume(dsSTRID("fx")); }
    // The clock is moved before Update, so that Update sees the new time; gNow counts milliseconds
    // and Update takes seconds. Step(0) runs an update without moving time.
    void Step(uint64_t ms)
    {
        gNow += ms;
        m_system->Update(float(ms) * 0.001f);
    }
};

// Converts a ratio of amplitudes: 0.1 gives -20 dB, and a quarter gives about -12 dB, the limit
// used for a tone that has been cut.
float Db(float ratio) { return 20.0f * std::log10(ratio); }

}   // namespace

TEST_F(Effects, ALowpassOnACategoryCutsTheHighsAndKeepsTheLows)
{
    snd::SYSTEM_KIT& system = Started();
    const float lowOpen = RmsOf("low_open"), highOpen = RmsOf("high_open");
    // Guards the ratios below: with a reference near silence they would say nothing about the
    // filter.
    ASSERT_GT(lowOpen, 0.05f);
    ASSERT_GT(highOpen, 0.05f);
    // The 3000 Hz tone lies far above the 500 Hz cutoff and must drop to a quarter or less, while
    // the 200 Hz tone lies below it and may change by 1 dB at most.
    EXPECT_LE(Db(RmsOf("high_muffled") / highOpen), -12.0f);
    EXPECT_NEAR(Db(RmsOf("low_muffled") / lowOpen), 0.0f, 1.0f);
    // Switched off by its tag: the highs pass.
    system.EnableDsp(dsSTRID("muffle"), false);
    EXPECT_NEAR(Db(RmsOf("high_muffled") / highOpen), 0.0f, 1.0f);
    system.EnableDsp(dsSTRID("muffle"), true);
    // Tuned while playing: the change reaches the sound within its blocks.
    snd::BUFFER* playing = system.GetBuffer(dsSTRID("high_muffled"), nullptr);
    ASSERT_NE(playing, nullptr);
    playing->Play();
    Rms(4800);
    EXPECT_LE(Db(Rms(4800) / highOpen), -12.0f);
    system.SetDspParam(dsSTRID("muffle"), "CUTOFF", 20000.0f);
    // Half a second is rendered and thrown away before measuring, which gives the new cutoff time
    // to take hold. At 20000 Hz it lies well above the tone.
    Rms(24000);
    EXPECT_NEAR(Db(Rms(4800) / highOpen), 0.0f, 1.0f);
    playing->Stop(true);
    playing->ReleaseBufferRef();
}

TEST_F(Effects, TheDspListKeepsItsParametersAndSkipsWhatItCannotPlace)
{
    snd::SYSTEM_KIT& system = Started();
    // Parameters left out of the configuration read back as defaults: resonance 1, threshold 0,
    // attack 50. "odd" is not found because its type is unknown, and "lost" because its category
    // does not exist.
    const struct {
        const char* tag;
        const char* param;
        bool found;
        float value;
    } cases[] = {
        {"muffle", "cutOff", true, 500.0f},    {"muffle", "resonance", true, 1.0f},
        {"squeeze", "gainMakeUp", true, 6.0f}, {"squeeze", "release", true, 300.0f},
        {"squeeze", "threshold", true, 0.0f},  {"squeeze", "attack", true, 50.0f},
        {"odd", "cutOff", false, 0.0f},        {"lost", "cutOff", false, 0.0f},
        {"muffle", "nothing", false, 0.0f},
    };
    for (const auto& c : cases) {
        float value = -1.0f;
        EXPECT_EQ(system.GetDspParam(dsSTRID(c.tag), c.param, &value), c.found) << c.tag << " " << c.param;
        if (c.found) {
            EXPECT_FLOAT_EQ(value, c.value) << c.tag << " " << c.param;
        }
    }
    // Out of range is held to the range; an unknown name changes nothing.
    system.SetDspParam(dsSTRID("muffle"), "cutoff", 1e9f);
    system.SetDspParam(dsSTRID("muffle"), "nothing", 3.0f);
    float value = 0.0f;
    ASSERT_TRUE(system.GetDspParam(dsSTRID("muffle"), "cutOff", &value));
    EXPECT_FLOAT_EQ(value, 22000.0f);
    // Type names are found whatever their case, and an unknown one gives null.
    EXPECT_EQ(snd::FindDspType("PARAMEQ")->kitType, pltAUDIO_DSP_PARAMEQ);
    EXPECT_EQ(snd::FindDspType("Lowpass Simple")->count, 1);
    EXPECT_EQ(snd::FindDspType("Reverse"), nullptr);
    // The units sit in their categories' channel groups, below master's
    // group; this project has no music category.
    pltAUDIO_EVENT_CATEGORY* muffled = nullptr;
    ASSERT_EQ(system.GetEventSystem()->GetCategory("muffled", &muffled), pltAUDIO_OK);
    pltAUDIO_CHANNEL_GROUP* group = nullptr;
    ASSERT_EQ(muffled->GetChannelGroup(&group), pltAUDIO_OK);
    int units = 0;
    EXPECT_EQ(group->GetNumDSPs(&units), pltAUDIO_OK);
    // The "muffle" entry describes two units, but the one of type "Reverse" was skipped, so only
    // the lowpass is in the group.
    EXPECT_EQ(units, 1);
    pltAUDIO_CHANNEL_GROUP* parent = nullptr;
    EXPECT_EQ(group->GetParentGroup(&parent), pltAUDIO_OK);
    EXPECT_EQ(parent, system.GetMasterGroup());
    EXPECT_NE(system.GetMasterGroup(), nullptr);
    EXPECT_EQ(system.GetMusicGroup(), nullptr);
}

TEST_F(Effects, TheKitTakesItsMemoryFromTheEngineHeap)
{
    Started();
    // While a tone plays its decoded samples live in kit blocks; the
    // engine's callbacks are the installed setting (the same one again is
    // accepted, another refused).
    snd::BUFFER* sound = m_system->GetBuffer(dsSTRID("low_open"), nullptr);
    ASSERT_NE(sound, nullptr);
    sound->Play();
    // Rendering makes the kit work on the playing tone, so its blocks are in use when the
    // statistics are read.
    Rms(1024);
    unsigned blocks = 0;
    pltAudioMemoryGetStats(&blocks, nullptr);
    EXPECT_GT(blocks, 0u);
    EXPECT_EQ(pltAudioMemoryInitialize(nullptr, 0, &snd::KitMemoryCallbacks(), pltAUDIO_MEMORY_ALL), pltAUDIO_OK);
    EXPECT_EQ(pltAudioMemoryInitialize(nullptr, 0, nullptr, 0), pltAUDIO_ERR_NOT_READY);
    sound->Stop(true);
    sound->ReleaseBufferRef();
    // A block the kit rewrites whole is reallocated without its contents;
    // size 0 frees it.
    const pltAUDIO_MEMORY_CALLBACKS& heap = snd::KitMemoryCallbacks();
    void* block = heap.alloc(64, pltAUDIO_MEMORY_STREAM);
    ASSERT_NE(block, nullptr);
    // With the discard flag the old contents may be lost, so a caller must not read them
    // afterwards. The old pointer is no longer valid either and is overwritten with the result.
    block = heap.realloc(block, 4096, pltAUDIO_MEMORY_STREAM | pltAUDIO_MEMORY_DISCARD);
    ASSERT_NE(block, nullptr);
    // This call also frees the test's block, so nothing is left to release.
    EXPECT_EQ(heap.realloc(block, 0, pltAUDIO_MEMORY_STREAM | pltAUDIO_MEMORY_DISCARD), nullptr);
}

TEST_F(Effects, AFadeInFollowsItsCurveOverTime)
{
    snd::SYSTEM_KIT& system = Started();
    // "three" loads without its odd controller; "dropped" not at all.
    EXPECT_EQ(system.GetEffectCount(), 4);
    EXPECT_EQ(system.GetEffectFlags(dsSTRID("dropped")), 0u);
    system.ActivateEffect(dsSTRID("three"), true);
    EXPECT_EQ(system.GetEffectFlags(dsSTRID("three")), snd::EFFECT_ACTIVE);
    // A curve is a list of pairs, a value and its time in milliseconds. Three numbers do not make
    // whole pairs, so "three" becomes active but moves no volume.
    EXPECT_FLOAT_EQ(Volume(), 1.0f);

    snd::BUFFER* sound = system.GetBuffer(dsSTRID("faded"), nullptr);
    ASSERT_NE(sound, nullptr);
    sound->Play();
    Step(0);
    // The reference level, measured before the effect starts.
    const float full = Rms(4800);
    system.ActivateEffect(dsSTRID("fade"), true);
    EXPECT_EQ(system.GetEffectFlags(dsSTRID("fade")), snd::EFFECT_ACTIVE | snd::EFFECT_FADING_IN);
    // The first point, -20 dB at 0 ms, applies as soon as the effect is activated, before any
    // Update.
    EXPECT_NEAR(Volume(), 0.1f, 1e-4f);
    Step(0);
    // Throws away the blocks in which the volume change is still reaching the output.
    Rms(1024);
    const float start = Rms(2400);
    EXPECT_NEAR(start / full, 0.1f, 0.01f);
    Step(250);
    // Half of the 500 ms is -10 dB, a factor of about 0.316. The curve runs evenly in decibels;
    // even steps of the factor itself would give 0.55.
    EXPECT_NEAR(Volume(), std::pow(10.0f, -0.5f), 1e-3f);
    Rms(1024);
    const float middle = Rms(2400);
    // Loose bounds for the rendered sound: the expected level is about 3.2 times the start and a
    // third of the full level.
    EXPECT_GT(middle, start * 1.5f);
    EXPECT_LT(middle, full * 0.75f);
    Step(300);
    // At 550 ms the curve is past its last point: the volume stays at 0 dB and the fading flag
    // goes, while the effect remains active.
    EXPECT_FLOAT_EQ(Volume(), 1.0f);
    EXPECT_EQ(system.GetEffectFlags(dsSTRID("fade")), snd::EFFECT_ACTIVE);
    // Without stop_time controllers a stop ends it at once.
    system.ActivateEffect(dsSTRID("fade"), false);
    EXPECT_EQ(system.GetEffectFlags(dsSTRID("fade")), 0u);
    sound->Stop(true);
    sound->ReleaseBufferRef();
}

TEST_F(Effects, AStopDuringTheFadeInMirrorsIntoTheFadeOut)
{
    snd::SYSTEM_KIT& system = Started();
    const dsSTRID mirror("mirror");
    system.ActivateEffect(mirror, true);
    Step(200);   // half of the 400 ms fade-in
    system.ActivateEffect(mirror, false);
    // The effect stays active while it fades out; the flags reach 0 only once the fade-out has
    // ended.
    EXPECT_EQ(system.GetEffectFlags(mirror), snd::EFFECT_ACTIVE | snd::EFFECT_FADING_OUT);
    // 500 ms into the 1000 ms fade-out: -10 dB.
    EXPECT_NEAR(Volume(), std::pow(10.0f, -0.5f), 1e-3f);
    Step(250);
    // 750 of 1000 ms is -15 dB, a factor of about 0.178.
    EXPECT_NEAR(Volume(), std::pow(10.0f, -0.75f), 1e-3f);
    // Started again 750 ms into the fade-out: the fade-in goes on from
    // 100 ms (-15 dB).
    system.ActivateEffect(mirror, true);
    EXPECT_EQ(system.GetEffectFlags(mirror), snd::EFFECT_ACTIVE | snd::EFFECT_FADING_IN);
    // The same volume as just before the restart, so turning round causes no jump.
    EXPECT_NEAR(Volume(), std::pow(10.0f, -0.75f), 1e-3f);
    Step(200);
    // 100 ms plus 200 ms is 300 of 400 ms, which is -5 dB or a factor of about 0.562.
    EXPECT_NEAR(Volume(), std::pow(10.0f, -0.25f), 1e-3f);
    // Brings the fade-in to 401 ms, just past its end.
    Step(101);
    EXPECT_FLOAT_EQ(Volume(), 1.0f);
    EXPECT_EQ(system.GetEffectFlags(mirror), snd::EFFECT_ACTIVE);
    system.ActivateEffect(mirror, false);
    // Longer than the whole 1000 ms fade-out, so the effect has ended and its flags are clear.
    Step(1100);
    EXPECT_EQ(system.GetEffectFlags(mirror), 0u);
    // Unknown ids do nothing.
    system.ActivateEffect(dsSTRID("nothing"), true);
    system.SetEffectControl(mirror, dsSTRID("nothing"), 3.0f);
}

TEST_F(Effects, ADspControllerSweepsItsParameterAndSwitchesItsUnits)
{
    snd::SYSTEM_KIT& system = Started();
    // The lowpass is switched off by hand first, so the cut measured later can only come from the
    // effect switching it on.
    system.EnableDsp(dsSTRID("muffle"), false);
    const float highOpen = RmsOf("high_open");
    EXPECT_NEAR(Db(RmsOf("high_muffled") / highOpen), 0.0f, 1.0f);
    system.ActivateEffect(dsSTRID("sweep"), true);
    float cutOff = 0.0f;
    ASSERT_TRUE(system.GetDspParam(dsSTRID("muffle"), "cutOff", &cutOff));
    // The first point of the curve replaces the configured 500 on activation, before any Update.
    EXPECT_FLOAT_EQ(cutOff, 20000.0f);
    // The curve ends at 400 ms; the extra millisecond below takes it past its last point.
    Step(400);
    Step(1);
    ASSERT_TRUE(system.GetDspParam(dsSTRID("muffle"), "cutOff", &cutOff));
    EXPECT_FLOAT_EQ(cutOff, 500.0f);
    EXPECT_LE(Db(RmsOf("high_muffled") / highOpen), -12.0f);
    // Stopped (no stop_time): its units are switched off again.
    system.ActivateEffect(dsSTRID("sweep"), false);
    EXPECT_NEAR(Db(RmsOf("high_muffled") / highOpen), 0.0f, 1.0f);
}

// Virtual voices and listeners, read back from the kit's loopback device:
// audibility at the nearest listener, a quiet loop going virtual and coming
// back, repeated starts.
#include <string>
#include <vector>

#include "tests/sound/snd_test_support.h"

namespace {

using sndtest::gNow;
using sndtest::SOUND_FOLDER;

constexpr const char* kVoicesConfig = "platforms = [\"pc\"]\n"
                                      "localizations = { english = [\"en\", \"default\"] }\n"
                                      "projects = [\"voices\"]\n"
                                      "PC = { autoloadBanks = [\"voices\"] }\n"
                                      "sound_categories = { effects = [\"sfx\", \"lines_voiceover\"] }\n";

constexpr const char* kVoicesProject =
    "sprj 1\n"
    "category sfx\ncategory lines_voiceover\n"
    "bank voices\n"
    "group g\n"
    "event g hum bank=voices sample=tone category=sfx mode=3d min=10 max=10000 loop=1 maxplay=8\n"
    "event g shot bank=voices sample=short category=sfx mode=3d min=10 max=10000 maxplay=8\n"
    "event g knock bank=voices sample=short category=sfx mode=3d min=10 max=10000 maxplay=32\n"
    "event g line bank=voices sample=short category=lines_voiceover mode=3d min=10 max=10000 maxplay=8\n"
    "event g flat bank=voices sample=tone category=sfx loop=1 behaviour=fail\n";

class Voices : public SOUND_FOLDER {
protected:
    void SetUp() override
    {
        SOUND_FOLDER::SetUp();
        Write("sound_config.ps", kVoicesConfig);
        Write("voices.sprj", kVoicesProject);
        Write("voices.sbnk", sndtest::Bank({{"tone", 48000}, {"short", 4800}}));
        std::filesystem::remove(m_folder / "demo.sprj");
        std::filesystem::remove(m_folder / "more.sprj");
    }
    float Rms(int frames)
    {
        std::vector<float> out(size_t(2 * frames));
        EXPECT_EQ(m_system->GetKitSystem()->Render(out.data(), frames), pltAUDIO_OK);
        double sum = 0.0;
        for (float v : out)
            sum += double(v) * double(v);
        return float(std::sqrt(sum / double(out.size())));
    }
    snd::BUFFER* At(const char* id, float x)
    {
        snd::PLAY_PARAMS params;
        params.position[0] = x;
        snd::BUFFER* sound = m_system->GetBuffer(dsSTRID(id), &params);
        if (sound)
            sound->Play();
        return sound;
    }
    void Move(snd::BUFFER* sound, float x)
    {
        const float position[3] = {x, 0.0f, 0.0f};
        const float still[3] = {0.0f, 0.0f, 0.0f};
        sound->SetPosVel(position, still);
    }
    // The clock steps on and the system updates.
    void Step(uint64_t ms)
    {
        gNow += ms;
        m_system->Update(float(ms) * 0.001f);
    }
    void Done(snd::BUFFER* sound)
    {
        sound->Stop(true);
        sound->ReleaseBufferRef();
    }
};

}   // namespace

TEST_F(Voices, AudibilityFallsWithDistanceAndOcclusionAtTheNearestListener)
{
    snd::SYSTEM_KIT& system = Started();
    snd::BUFFER* sound = At("hum", 20.0f);
    ASSERT_NE(sound, nullptr);
    auto* kitSound = static_cast<snd::BUFFER_KIT*>(sound);
    EXPECT_NEAR(system.ComputeAudibility(kitSound).audibility, 0.5f, 1e-4f);
    EXPECT_EQ(system.ComputeAudibility(kitSound).length, -1);
    EXPECT_TRUE(sound->SetOcclusion(0.4f, 0.6f));
    EXPECT_NEAR(system.ComputeAudibility(kitSound).audibility, 0.3f, 1e-4f);
    EXPECT_TRUE(sound->SetOcclusion(0.0f, 0.0f));
    Move(sound, 5.0f);
    EXPECT_FLOAT_EQ(system.ComputeAudibility(kitSound).audibility, 1.0f);
    // Two listeners: the nearer one counts.
    Move(sound, 100.0f);
    system.SetListenersCount(2);
    ASSERT_TRUE(system.UpdateListenersCount(2));
    snd::LISTENER second;
    second.index = 1;
    second.position[0] = 80.0f;
    ASSERT_TRUE(system.SetListener(second));
    EXPECT_NEAR(system.ComputeAudibility(kitSound).audibility, 0.5f, 1e-4f);
    Done(sound);
}

TEST_F(Voices, AQuietLoopGoesVirtualAndComesBackOnceAudibleAndLateEnough)
{
    snd::SYSTEM_KIT& system = Started();
    Step(0);   // the pass's timer starts
    snd::BUFFER* sound = At("hum", 20.0f);
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->TestFlags(snd::BUFFER_REAL));
    EXPECT_GT(Rms(4800), 0.01f);
    EXPECT_EQ(system.GetRealVoices(), 1);
    // Audibility 0.05: virtual at the next pass, silent, still playing.
    Move(sound, 200.0f);
    Step(60);
    EXPECT_TRUE(sound->TestFlags(snd::BUFFER_VIRTUAL));
    EXPECT_TRUE(sound->TestFlags(snd::BUFFER_PLAYING));
    EXPECT_FALSE(sound->TestFlags(snd::BUFFER_REAL | snd::BUFFER_FINISHED));
    EXPECT_EQ(system.GetRealVoices(), 0);
    EXPECT_EQ(system.GetVirtualCount(), 1);
    Rms(1024);
    EXPECT_EQ(Rms(4800), 0.0f);
    // 0.105 is below the way back (0.11), however long it waits.
    Move(sound, 95.0f);
    Step(1600);
    Step(60);
    EXPECT_TRUE(sound->TestFlags(snd::BUFFER_VIRTUAL));
    // A virtual sound stops without a kit event.
    sound->Stop(true);
    EXPECT_TRUE(sound->TestFlags(snd::BUFFER_FINISHED));
    EXPECT_EQ(system.GetVirtualCount(), 0);
    sound->ReleaseBufferRef();

    snd::BUFFER* again = At("hum", 20.0f);
    ASSERT_NE(again, nullptr);
    Move(again, 200.0f);
    Step(60);
    ASSERT_TRUE(again->TestFlags(snd::BUFFER_VIRTUAL));
    Move(again, 80.0f);   // 0.125, but within 1500 ms of going virtual: it waits
    Step(1000);
    EXPECT_TRUE(again->TestFlags(snd::BUFFER_VIRTUAL));
    Step(600);
    EXPECT_FALSE(again->TestFlags(snd::BUFFER_VIRTUAL));
    EXPECT_TRUE(again->TestFlags(snd::BUFFER_REAL | snd::BUFFER_PLAYING));
    EXPECT_EQ(system.GetRealVoices(), 1);
    EXPECT_GT(Rms(4800), 0.001f);
    Done(again);
}

TEST_F(Voices, AQuietLoopStartsVirtualAndAQuietOneShotNotAtAll)
{
    snd::SYSTEM_KIT& system = Started();
    snd::BUFFER* loop = At("hum", 500.0f);
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->TestFlags(snd::BUFFER_VIRTUAL | snd::BUFFER_PLAYING));
    EXPECT_EQ(system.GetRealVoices(), 0);
    EXPECT_EQ(At("shot", 500.0f), nullptr);
    Done(loop);
}

TEST_F(Voices, ALoopWithoutAPlaybackLeftGoesOnVirtuallyAndComesBackLater)
{
    snd::SYSTEM_KIT& system = Started();
    Step(0);
    snd::BUFFER* first = At("flat", 0.0f);
    ASSERT_NE(first, nullptr);
    snd::BUFFER* second = At("flat", 0.0f);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->TestFlags(snd::BUFFER_VIRTUAL | snd::BUFFER_PLAYING));
    EXPECT_EQ(system.GetRealVoices(), 1);
    Done(first);
    Step(1400);
    EXPECT_TRUE(second->TestFlags(snd::BUFFER_VIRTUAL));
    // A 2D virtual sound comes back at the first pass after 1500 ms.
    Step(200);
    EXPECT_FALSE(second->TestFlags(snd::BUFFER_VIRTUAL));
    EXPECT_TRUE(second->TestFlags(snd::BUFFER_REAL));
    EXPECT_GT(Rms(4800), 0.01f);
    Done(second);
}

TEST_F(Voices, ARepeatedStartWithin80MsPlaysOnceUnlessAVoiceOverComesCloser)
{
    Started();
    snd::BUFFER* first = At("shot", 20.0f);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(At("shot", 5.0f), nullptr);
    // 79 ms after the first start it is still refused; 81 ms after, not.
    gNow += 79;
    EXPECT_EQ(At("shot", 5.0f), nullptr);
    gNow += 2;
    snd::BUFFER* later = At("shot", 20.0f);
    EXPECT_NE(later, nullptr);
    // Voice-over: the closer start plays too, the farther one not.
    snd::BUFFER* line = At("line", 30.0f);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->TestFlags(snd::BUFFER_VOICE_OVER));
    snd::BUFFER* closer = At("line", 20.0f);
    EXPECT_NE(closer, nullptr);
    EXPECT_EQ(At("line", 25.0f), nullptr);
    for (snd::BUFFER* sound : {first, later, line, closer})
        if (sound)
            Done(sound);
}

// Once more than 16 sounds became real in the frame an ordinary 3D sound
// starts virtual (a one-shot not at all): the 17th starts real, the 18th
// does not; a voice-over line still does. Each start comes 81 ms after the
// last, past the repeat window.
TEST_F(Voices, TheEighteenthStartInAFrameOfAnOrdinarySoundIsNotReal)
{
    snd::SYSTEM_KIT& system = Started();
    std::vector<snd::BUFFER*> sounds;
    for (int i = 0; i < 17; ++i) {
        gNow += 81;
        sounds.push_back(At("knock", 5.0f));
        ASSERT_NE(sounds.back(), nullptr) << i;
    }
    EXPECT_EQ(system.GetRealStartsThisFrame(), 17);
    gNow += 81;
    EXPECT_EQ(At("knock", 5.0f), nullptr);
    gNow += 81;
    snd::BUFFER* loop = At("hum", 5.0f);
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->TestFlags(snd::BUFFER_VIRTUAL));
    sounds.push_back(loop);
    gNow += 81;
    snd::BUFFER* line = At("line", 5.0f);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->TestFlags(snd::BUFFER_REAL));
    sounds.push_back(line);
    EXPECT_EQ(system.GetRealStartsThisFrame(), 18);
    for (snd::BUFFER* sound : sounds)
        Done(sound);
}

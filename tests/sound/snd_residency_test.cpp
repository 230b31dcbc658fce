// Event-data residency: an event's data stays while it is used and for a
// second after, is freed by the next pass after that, and is kept while its
// group loads or when its bank is held in memory without autoload.
#include "tests/sound/snd_test_support.h"

namespace {

using sndtest::gCounts;
using sndtest::gNow;

class Residency : public sndtest::SOUND_FOLDER {
protected:
    // Plays the sound and stops it; answers its info index.
    int32_t PlayAndStop(snd::SYSTEM_KIT& system, const char* id)
    {
        snd::BUFFER* sound = system.GetBuffer(dsSTRID(id), nullptr);
        EXPECT_NE(sound, nullptr) << id;
        if (!sound)
            return -1;
        sound->Play();
        EXPECT_TRUE(sound->TestFlags(snd::BUFFER_PLAYING));
        sound->Stop(true);
        system.DropBuffer(sound);
        return system.FindInfo(dsSTRID(id));
    }
    // Moves the clock and runs a frame.
    void After(snd::SYSTEM_KIT& system, uint64_t ms)
    {
        gNow += ms;
        EXPECT_TRUE(system.Update(float(ms) * 0.001f));
    }
    static bool Decoded(snd::SYSTEM_KIT& system, const char* bank)
    {
        const pltAUDIO_BANK* loaded = nullptr;
        // A table-only look: the entry as the kit holds it.
        return system.GetEventSystem()->NeedBank(bank, false, false, &loaded) == pltAUDIO_OK && !loaded->pcm.empty();
    }
};

TEST_F(Residency, DataUsedAgainWithinASecondIsNotReadAgain)
{
    snd::SYSTEM_KIT& system = Started();
    const int32_t hit = PlayAndStop(system, "crate_hit");
    const int reads = gCounts.Opens("demo.sbnk");
    EXPECT_EQ(system.GetMemUsers(hit), 0);
    EXPECT_TRUE(system.TestFlags(snd::SYSTEM_MEMORY_PASS));
    After(system, 600);
    PlayAndStop(system, "crate_hit");
    EXPECT_EQ(gCounts.Opens("demo.sbnk"), reads);
    After(system, 600);   // 600 ms since the last stop: kept
    EXPECT_EQ(system.GetMemUsers(hit), 0);
    EXPECT_TRUE(Decoded(system, "demo"));
    After(system, 500);   // 1.1 s since: freed, the record gone
    EXPECT_EQ(system.GetMemUsers(hit), -1);
    EXPECT_FALSE(Decoded(system, "demo"));
    EXPECT_FALSE(system.TestFlags(snd::SYSTEM_MEMORY_PASS));
    PlayAndStop(system, "crate_hit");
    EXPECT_EQ(gCounts.Opens("demo.sbnk"), reads + 1);
}

TEST_F(Residency, PassesAreSpacedAndNeedARelease)
{
    snd::SYSTEM_KIT& system = Started();
    After(system, 10);   // the first pass starts the spacing
    snd::BUFFER* sound = system.GetBuffer(dsSTRID("crate_hit"), nullptr);
    ASSERT_NE(sound, nullptr);
    sound->Play();
    const int32_t hit = system.FindInfo(dsSTRID("crate_hit"));
    EXPECT_EQ(system.GetMemUsers(hit), 1);
    // In use: no pass is asked for, and none frees it however long it plays.
    EXPECT_FALSE(system.TestFlags(snd::SYSTEM_MEMORY_PASS));
    After(system, 5000);
    EXPECT_EQ(system.GetMemUsers(hit), 1);
    sound->Stop(true);
    system.DropBuffer(sound);
    EXPECT_TRUE(system.TestFlags(snd::SYSTEM_MEMORY_PASS));
    After(system, 100);   // released 100 ms ago: kept, and asked for again
    EXPECT_EQ(system.GetMemUsers(hit), 0);
    EXPECT_TRUE(system.TestFlags(snd::SYSTEM_MEMORY_PASS));
    After(system, 1000);
    EXPECT_EQ(system.GetMemUsers(hit), -1);
    EXPECT_FALSE(system.TestFlags(snd::SYSTEM_MEMORY_PASS));
}

class LOADING_SYSTEM final : public snd::SYSTEM_KIT {
public:
    LOADING_SYSTEM() : SYSTEM_KIT(OUTPUT::LOOPBACK) {}
    bool loading = true;

protected:
    unsigned GroupState(pltAUDIO_EVENT_GROUP* group) override
    {
        return loading ? pltAUDIO_STATE_LOADING : SYSTEM_KIT::GroupState(group);
    }
};

TEST_F(Residency, AGroupStillLoadingKeepsItsRecord)
{
    LOADING_SYSTEM system;
    system.SetClock(sndtest::TestClock);
    ASSERT_TRUE(system.Init(snd::INIT_SETTINGS{0, 2}));
    const int32_t hit = PlayAndStop(system, "crate_hit");
    After(system, 2000);
    After(system, 2000);
    EXPECT_EQ(system.GetMemUsers(hit), 0);
    EXPECT_TRUE(system.TestFlags(snd::SYSTEM_MEMORY_PASS));
    system.loading = false;
    After(system, 400);
    EXPECT_EQ(system.GetMemUsers(hit), -1);
    system.Term();
}

TEST_F(Residency, APlaybackStillHeldIsTriedAgainLater)
{
    snd::SYSTEM_KIT& system = Started();
    snd::BUFFER* first = system.GetBuffer(dsSTRID("demo_loop"), nullptr);
    ASSERT_NE(first, nullptr);
    first->Play();
    const int32_t loop = system.FindInfo(dsSTRID("demo_loop"));
    // The kit still plays the event (a playback the system no longer
    // counts): it answers not ready, and the record waits.
    system.MemMarkUnused(loop);
    After(system, 1500);
    EXPECT_EQ(system.GetMemUsers(loop), 0);
    EXPECT_TRUE(system.TestFlags(snd::SYSTEM_MEMORY_PASS));
    first->Stop(true);   // its own release: -1 users
    system.DropBuffer(first);
    After(system, 1500);
    EXPECT_EQ(system.GetMemUsers(loop), -1);
}

TEST_F(Residency, AnInMemoryBankWithoutAutoloadKeepsItsData)
{
    snd::SYSTEM_KIT& system = Started();
    ASSERT_TRUE(system.RegisterWavebank("extra", nullptr, 0));
    After(system, 10);   // the first frame starts the passes' spacing
    const int32_t pad = PlayAndStop(system, "pad");
    EXPECT_EQ(system.GetMemUsers(pad), 0);
    After(system, 1500);
    EXPECT_EQ(system.GetMemUsers(pad), -1);
    EXPECT_TRUE(Decoded(system, "extra"));
    EXPECT_EQ(system.GetWavebank("extra", true)->useCount, 0);
}

TEST_F(Residency, AutoloadBankEventsLoadAndFreeByBank)
{
    snd::SYSTEM_KIT& system = Started();
    EXPECT_FALSE(Decoded(system, "demo"));
    EXPECT_TRUE(system.LoadWavebankEvents("demo", true));
    EXPECT_TRUE(Decoded(system, "demo"));
    // The load holds no playback: the event plays at once afterwards.
    PlayAndStop(system, "crate_hit");
    system.FreeWavebankEvents("demo");
    EXPECT_FALSE(Decoded(system, "demo"));
    // Not an autoload bank, or none: refused.
    EXPECT_FALSE(system.LoadWavebankEvents("extra", true));
    EXPECT_FALSE(system.LoadWavebankEvents("music_loading", true));
}

}   // namespace

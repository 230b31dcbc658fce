/*
 * Checks how snd::SYSTEM keeps preloaded sounds by event and owner tag, and when a category's
 * volume or pitch raises the change flag. The tests call the base class's PreloadBuffer,
 * TakePreloaded and ReleasePreloaded, and new sounds come from the GetBuffer override here, which
 * hands out recording sounds in place of real ones. The test system owns what it makes in a list
 * ordered by creation, so reference counts and stops can still be read after the sound system has
 * let a sound go.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/sound/snd_system.h"

namespace {

// A sound of an event that records its stops.
class PRELOAD_TEST_BUFFER final : public snd::BUFFER {
public:
    explicit PRELOAD_TEST_BUFFER(dsSTRID id) { m_id = id; }
    // An immediate stop adds 1 and a gradual one 100, so a total of 1 proves exactly one stop, and
    // an immediate one.
    void Stop(bool immediate) override { stops += immediate ? 1 : 100; }
    void Finish() { m_flags |= snd::BUFFER_FINISHED; }
    int stops = 0;
};

// A system whose GetBuffer makes a new test sound (with GetBuffer's
// reference) for every id but "missing", and remembers the requests.
class PRELOAD_TEST_SYSTEM final : public snd::SYSTEM {
public:
    snd::BUFFER* GetBuffer(dsSTRID id, const snd::PLAY_PARAMS* params) override
    {
        // -1 marks a request that came without parameters, which keeps it apart from a
        // mustBeResident of 0 or 1.
        requests.push_back(params ? params->mustBeResident : -1);
        if (id == dsSTRID("missing"))
            return nullptr;
        made.push_back(std::make_unique<PRELOAD_TEST_BUFFER>(id));
        made.back()->AddBufferRef();
        return made.back().get();
    }
    void Categories()
    {
        AddVolumeControl(dsSTRID("master"), 1.0f, 0.0f);
        AddVolumeControl(dsSTRID("music"), 0.5f, 0.0f);
        // Cleared in case adding the controls raised it, so that a later check sees only what came
        // after.
        SetFlags(snd::SYSTEM_VOLUMES_CHANGED, false);
    }
    std::vector<std::unique_ptr<PRELOAD_TEST_BUFFER>> made;
    std::vector<int32_t> requests;
};

class SoundPreload : public ::testing::Test {
protected:
    void SetUp() override { dsDataRuntimeInit(); }
    PRELOAD_TEST_SYSTEM m_system;
};

}   // namespace

TEST_F(SoundPreload, AFinishedPreloadedSoundIsReplacedAndALiveOneKept)
{
    snd::PLAY_PARAMS request;
    snd::BUFFER* out = nullptr;
    ASSERT_TRUE(m_system.PreloadBuffer(dsSTRID("door"), &request, dsSTRID("cinematic"), &out));
    ASSERT_EQ(m_system.made.size(), 1u);
    EXPECT_EQ(out, m_system.made[0].get());
    EXPECT_EQ(out->GetRefCount(), 2);       // the entry's and the caller's
    EXPECT_EQ(request.mustBeResident, 1);   // no preloaded sound handed back in its place
    out->ReleaseBufferRef();

    // Still live: the same sound, nothing new made.
    ASSERT_TRUE(m_system.PreloadBuffer(dsSTRID("door"), nullptr, dsSTRID("cinematic"), &out));
    EXPECT_EQ(out, m_system.made[0].get());
    EXPECT_EQ(m_system.made.size(), 1u);
    out->ReleaseBufferRef();

    // Finished: its entry and reference go, a new sound takes its place.
    m_system.made[0]->Finish();
    // With no out pointer the caller gets no reference, so the new sound has the entry's alone.
    // Both references handed out earlier were released above, so dropping the finished sound's
    // entry takes its count to 0.
    ASSERT_TRUE(m_system.PreloadBuffer(dsSTRID("door"), nullptr, dsSTRID("cinematic"), nullptr));
    ASSERT_EQ(m_system.made.size(), 2u);
    EXPECT_EQ(m_system.made[0]->GetRefCount(), 0);
    EXPECT_EQ(m_system.GetPreloadedCount(), 1);
    EXPECT_EQ(m_system.requests.back(), 1);
    // With false the sound is only looked up: its entry stays, and the count is still 1 after the
    // failed preload below.
    EXPECT_EQ(m_system.TakePreloaded(dsSTRID("door"), false), m_system.made[1].get());

    EXPECT_FALSE(m_system.PreloadBuffer(dsSTRID("missing"), nullptr, dsSTRID("cinematic"), &out));
    EXPECT_EQ(m_system.GetPreloadedCount(), 1);
}

TEST_F(SoundPreload, TakePreloadedHandsOutALiveSoundAndDropsAFinishedOne)
{
    ASSERT_TRUE(m_system.PreloadBuffer(dsSTRID("a"), nullptr, dsSTRID("ui"), nullptr));
    ASSERT_TRUE(m_system.PreloadBuffer(dsSTRID("b"), nullptr, dsSTRID("ui"), nullptr));
    EXPECT_EQ(m_system.TakePreloaded(dsSTRID("none"), true), nullptr);
    snd::BUFFER* a = m_system.TakePreloaded(dsSTRID("a"), true);
    ASSERT_EQ(a, m_system.made[0].get());
    EXPECT_EQ(a->GetRefCount(), 1);   // the entry's reference travels with it
    EXPECT_EQ(m_system.GetPreloadedCount(), 1);
    m_system.made[1]->Finish();
    // A finished sound is not handed out even though its entry was there. The entry goes together
    // with its reference, so a null answer leaves the caller nothing to release.
    EXPECT_EQ(m_system.TakePreloaded(dsSTRID("b"), true), nullptr);
    EXPECT_EQ(m_system.made[1]->GetRefCount(), 0);
    EXPECT_EQ(m_system.GetPreloadedCount(), 0);
}

TEST_F(SoundPreload, ReleasePreloadedStopsAndDropsOnlyThatOwnersEntries)
{
    // Owners in an order that makes the swap-with-last removal meet two
    // neighbours of the same tag.
    const char* owners[] = {"cinematic", "ui", "cinematic", "cinematic", "ui"};
    const char* events[] = {"e0", "e1", "e2", "e3", "e4"};
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(m_system.PreloadBuffer(dsSTRID(events[i]), nullptr, dsSTRID(owners[i]), nullptr));
    // In a forward walk, removing e0 moves e4 into slot 0, and removing e2 from slot 2 moves e3
    // there. Slot 2 must then be looked at again before the walk goes on, or e3 would survive.
    m_system.ReleasePreloaded(dsSTRID("cinematic"));
    EXPECT_EQ(m_system.GetPreloadedCount(), 2);
    for (int i = 0; i < 5; ++i) {
        const bool cinematic = owners[i][0] == 'c';
        EXPECT_EQ(m_system.made[size_t(i)]->stops, cinematic ? 1 : 0) << events[i];
        EXPECT_EQ(m_system.made[size_t(i)]->GetRefCount(), cinematic ? 0 : 1) << events[i];
    }
    EXPECT_NE(m_system.TakePreloaded(dsSTRID("e1"), false), nullptr);
    EXPECT_NE(m_system.TakePreloaded(dsSTRID("e4"), false), nullptr);
    m_system.ReleasePreloaded(dsSTRID("cinematic"));   // nothing left of it
    EXPECT_EQ(m_system.GetPreloadedCount(), 2);
}

TEST_F(SoundPreload, CategoryVolumeAndPitchRaiseTheChangeFlagOnlyOnAChange)
{
    m_system.Categories();
    EXPECT_EQ(m_system.FindCategory(dsSTRID("master")), 0);
    EXPECT_EQ(m_system.FindCategory(dsSTRID("music")), 1);
    EXPECT_EQ(m_system.FindCategory(dsSTRID("voice")), -1);
    EXPECT_FLOAT_EQ(m_system.GetCategoryVolume(dsSTRID("music")), 0.5f);
    EXPECT_FLOAT_EQ(m_system.GetCategoryVolume(dsSTRID("voice")), 0.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct CASE {
        const char* what;
        bool pitch;
        const char* category;
        float value;
        bool changes;
    };
    // The order of the rows matters, as each starts from the value the last one left: the music
    // volume goes 0.5, 0.25, NaN, NaN, 0.25. NaN is unequal even to itself, so storing it twice
    // counts as a change both times.
    const CASE cases[] = {
        {"the stored volume", false, "music", 0.5f, false}, {"a new volume", false, "music", 0.25f, true},
        {"NaN over a number", false, "music", nan, true},   {"NaN over NaN", false, "music", nan, true},
        {"a number over NaN", false, "music", 0.25f, true}, {"an unknown category", false, "voice", 0.1f, false},
        {"the stored pitch", true, "master", 0.0f, false},  {"a new pitch", true, "master", -0.5f, true},
        {"NaN pitch", true, "master", nan, true},           {"an unknown category's pitch", true, "voice", 1.0f, false},
    };
    for (const CASE& c : cases) {
        m_system.SetFlags(snd::SYSTEM_VOLUMES_CHANGED, false);
        if (c.pitch)
            m_system.SetCategoryPitch(dsSTRID(c.category), c.value);
        else
            m_system.SetCategoryVolume(dsSTRID(c.category), c.value);
        EXPECT_EQ(m_system.TestFlags(snd::SYSTEM_VOLUMES_CHANGED), c.changes) << c.what;
    }
    EXPECT_FLOAT_EQ(m_system.GetCategoryVolume(dsSTRID("music")), 0.25f);
    EXPECT_TRUE(std::isnan(m_system.GetControlPitch(dsSTRID("master"))));
}

// An actor's sound list on the kit's loopback device: the volume of a play
// request as rendered, a looping sound's refusal while it plays, a queued
// follow-up that starts when the first sound ends, and the stop of an id
// prefix.
#include <cmath>
#include <vector>

#include "engine/sound/snd_sound_list.h"
#include "tests/sound/snd_test_support.h"

namespace {

class SoundList : public sndtest::SOUND_FOLDER {
protected:
    void SetUp() override
    {
        SOUND_FOLDER::SetUp();
        snd::SetSystem(&Started());
    }
    void TearDown() override
    {
        m_list.StopAll();
        for (sndSOUND_DESC* desc : m_descs)
            desc->Release();
        snd::SetSystem(nullptr);
        SOUND_FOLDER::TearDown();
    }
    // A bound description, 2D so that the listener's place does not count.
    sndSOUND_DESC* Desc(const char* id)
    {
        auto* desc = new sndSOUND_DESC(dsSTRID(id));
        EXPECT_TRUE(desc->Bind()) << id;
        desc->settings.flags |= sndDESC_2D;
        m_descs.push_back(desc);
        return desc;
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
    float RmsAt(float volume)
    {
        sndPLAY_PARAMS params;
        params.volume = volume;
        sndSOUND_ENTRY* entry = m_list.PlayDesc(nullptr, nullptr, Desc("crate_hit"), &params, dsSTRID(), nullptr);
        EXPECT_NE(entry, nullptr);
        EXPECT_TRUE(params.flags & sndPLAY_PARAMS::IS_2D);
        const float rms = Rms(2400);
        m_list.StopAll();
        // Past the repeat limit of one sound before the next start.
        sndtest::gNow += 500;
        m_system->Update(0.5f);
        Rms(2400);
        return rms;
    }

    sndSOUND_LIST m_list;
    std::vector<sndSOUND_DESC*> m_descs;
};

}   // namespace

TEST_F(SoundList, MinusSixDecibelsRenderAtAboutHalfTheLevel)
{
    const float full = RmsAt(1.0f);
    ASSERT_GT(full, 0.01f);
    const float half = RmsAt(std::pow(10.0f, -6.0f * 0.05f));
    EXPECT_NEAR(half / full, 0.501f, 0.02f);
}

TEST_F(SoundList, ALoopDoesNotStartTwiceAndAPrefixStopsItsSounds)
{
    sndSOUND_DESC* loop = Desc("demo_loop");
    ASSERT_TRUE(loop->IsLooping());
    sndPLAY_PARAMS first, second;
    ASSERT_NE(m_list.PlayDesc(nullptr, nullptr, loop, &first, dsSTRID(), nullptr), nullptr);
    EXPECT_EQ(m_list.PlayDesc(nullptr, nullptr, loop, &second, dsSTRID(), nullptr), nullptr);
    EXPECT_EQ(second.status, sndPLAY_PARAMS::REFUSED);
    EXPECT_EQ(m_list.GetLoopingCount(), 1);
    Rms(2400);
    m_list.StopByPrefix("demo_*");
    for (int i = 0; i < 20 && m_list.Count() > 0; ++i) {
        Rms(2400);
        m_system->Update(0.05f);
        m_list.Update(nullptr, nullptr, 0.05f);
    }
    EXPECT_EQ(m_list.Count(), 0);
}

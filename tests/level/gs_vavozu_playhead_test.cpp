// The cinematic playhead: due frames, the end, delimiters and the clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/level/gs_vavozu_playhead.h"

namespace {

// 1000 ticks a frame.
constexpr int64_t FREQUENCY = 30000;
uint64_t gTicks = 0;

uint64_t FakeNow() { return gTicks; }
int64_t FakeFrequency() { return FREQUENCY; }

// Sets the fake clock to `frames` frame times after its origin.
void At(double frames) { gTicks = 1000000 + static_cast<uint64_t>(frames * 1000.0); }

struct SINK : gsVAVOZU_FRAME_SINK {
    explicit SINK(gsVAVOZU_PLAYHEAD& head) : playhead(head) {}
    bool ApplyDueFrame(int frame) override
    {
        EXPECT_EQ(playhead.CurrentFrame(), frame);
        EXPECT_EQ(playhead.Fraction(), 0.0f);
        due.push_back(frame);
        // The frame events of frame 1 start the clock.
        if (frame == 1)
            playhead.StartClock();
        return true;
    }
    void ApplyInBetween(int frame, float) override { inBetween.push_back(frame); }

    gsVAVOZU_PLAYHEAD& playhead;
    std::vector<int> due;
    std::vector<int> inBetween;
};

struct PLAYBACK {
    explicit PLAYBACK(int frames, std::vector<gsVAVOZU_DELIMITER> delimiters = {})
    {
        At(0);
        playhead.Begin(frames, std::move(delimiters));
    }
    // One update at `frames` frame times; the due frames it applied.
    std::vector<int> Update(double frames)
    {
        At(frames);
        sink.due.clear();
        ended = playhead.Update(sink);
        return sink.due;
    }

    gsVAVOZU_PLAYHEAD playhead{{FakeNow, FakeFrequency}};
    SINK sink{playhead};
    bool ended = false;
};

using FRAMES = std::vector<int>;

TEST(VavozuPlayhead, ZeroFramesEndsOnTheFirstUpdate)
{
    PLAYBACK p(0);
    EXPECT_EQ(p.Update(0), FRAMES{});
    EXPECT_TRUE(p.ended);
}

TEST(VavozuPlayhead, FirstUpdateShowsFrameOneWithoutTheClock)
{
    PLAYBACK p(10);
    // However late the first update comes, it shows frame 1 alone.
    EXPECT_EQ(p.Update(7.5), FRAMES{1});
    EXPECT_FALSE(p.ended);
    // The clock started with frame 1 counted as consumed.
    EXPECT_EQ(p.Update(8.2), FRAMES{});
    EXPECT_EQ(p.Update(10.0), FRAMES{2});
    EXPECT_EQ(p.playhead.CurrentFrame(), 2);
    EXPECT_NEAR(p.playhead.Fraction(), 0.5f / 30.0f, 1e-4f);
    ASSERT_FALSE(p.sink.inBetween.empty());
    EXPECT_EQ(p.sink.inBetween.back(), 2);
}

TEST(VavozuPlayhead, SeveralDueFramesStopAtTheLength)
{
    PLAYBACK p(5);
    p.Update(0);
    EXPECT_EQ(p.Update(10.5), (FRAMES{2, 3, 4}));
    EXPECT_TRUE(p.ended);
}

TEST(VavozuPlayhead, DelimiterFramesTakeNoTime)
{
    PLAYBACK p(100, {{40, 3}});
    p.Update(0);
    EXPECT_EQ(p.Update(39.5).back(), 39);
    // One frame of time passes 40, 41 and 42 free and consumes 43.
    EXPECT_EQ(p.Update(40.5), (FRAMES{40, 41, 42, 43}));
    EXPECT_TRUE(p.playhead.Delimiters().empty());
    EXPECT_EQ(p.Update(41.5), FRAMES{44});
}

TEST(VavozuPlayhead, DelimiterWidthsZeroAndOneAreEqual)
{
    for (int width : {0, 1}) {
        PLAYBACK p(100, {{40, width}});
        p.Update(0);
        p.Update(39.5);
        EXPECT_EQ(p.Update(40.5), (FRAMES{40, 41})) << width;
        EXPECT_TRUE(p.playhead.Delimiters().empty()) << width;
    }
}

TEST(VavozuPlayhead, RestartedClockDoesNotCatchUp)
{
    PLAYBACK p(100);
    p.Update(0);
    p.Update(5.5);
    EXPECT_EQ(p.playhead.CurrentFrame(), 5);
    // A pause of 50 frames, then the clock restarts.
    At(55.5);
    p.playhead.RestartClock();
    EXPECT_EQ(p.Update(55.9), FRAMES{});
    EXPECT_EQ(p.Update(56.6), FRAMES{6});
}

}   // namespace

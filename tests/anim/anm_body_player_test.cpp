// The sequence player's commands on an animation set reach its layers.
#include <gtest/gtest.h>

#include "engine/anim/anm_layer_runtime.h"
#include "tests/anim/anm_set_fixture.h"

namespace {

using anim_test::ANIM_SET_FIXTURE;

TEST(AnmBodyPlayer, AddedSequencesPlayOnOneMainLayer)
{
    objBODY_SET set;
    const anmSEQ_KEY walk = set.AddSequence("walk", 0.0f, 2.0f);
    const anmSEQ_KEY back = set.AddSequence("back", 3.0f, 1.0f);   // runs backwards
    ASSERT_EQ(set.GetPartsCount(), 1);
    EXPECT_STREQ(set.GetPartLayer(0).GetStr(), "MainLayer");
    EXPECT_EQ(set.GetAnimationCount(), 2);
    EXPECT_EQ(set.Find("back"), back);

    anmPLAY_COMMAND play;
    play.sequence = walk;
    set.Play(play);
    EXPECT_EQ(set.GetPartKey(0), walk);   // the layer plays it
    set.Advance(0.5f);
    EXPECT_FLOAT_EQ(set.GetTime(walk), 0.5f);
    EXPECT_FLOAT_EQ(set.GetPartTime(0), 0.5f);

    // Another animation replaces it on the layer.
    play.sequence = back;
    set.Play(play);
    EXPECT_FALSE(set.IsActive(walk));
    EXPECT_EQ(set.GetTime(walk), -1.0f);
    set.Advance(0.5f);
    EXPECT_FLOAT_EQ(set.GetTime(back), 2.5f);
    set.Advance(5.0f);
    EXPECT_TRUE(set.IsAtEnd(back));
    EXPECT_FLOAT_EQ(set.GetTime(back), 1.0f);
    set.Stop(back);
    EXPECT_FALSE(set.IsActive(back));
}

TEST(AnmBodyPlayer, StartEndAndSpeedOfAPlayCommand)
{
    objBODY_SET set;
    const anmSEQ_KEY seq = set.AddSequence("seq", 10.0f, 20.0f);
    struct CASE {
        float start;
        float end;
        float speed;
        float after1s;
        bool atEnd;
    };
    const CASE cases[] = {
        {0.0f, -1.0f, 1.0f, 11.0f, false},
        {2.0f, -1.0f, 2.0f, 14.0f, false},
        {0.0f, 10.5f, 1.0f, 10.5f, true},   // held at the play end
        {9.5f, -1.0f, 1.0f, 20.0f, true},
        {0.0f, 30.0f, 1.0f, 11.0f, false},   // an end past the animation's is its end
    };
    for (const CASE& c : cases) {
        anmPLAY_COMMAND play;
        play.sequence = seq;
        play.start = c.start;
        play.end = c.end;
        play.speed = c.speed;
        set.Play(play);
        set.Advance(1.0f);
        EXPECT_FLOAT_EQ(set.GetTime(seq), c.after1s) << c.start << " " << c.end;
        EXPECT_EQ(set.IsAtEnd(seq), c.atEnd) << c.start << " " << c.end;
    }
    // A set time past the play end stays at it.
    anmPLAY_COMMAND play;
    play.sequence = seq;
    play.end = 15.0f;
    play.mode = anmPLAY_MANUAL;
    set.Play(play);
    set.SetTime({seq, 18.0f});
    EXPECT_FLOAT_EQ(set.GetTime(seq), 15.0f);
    set.Advance(1.0f);
    EXPECT_FLOAT_EQ(set.GetTime(seq), 15.0f);
}

TEST(AnmBodyPlayer, TemplateAnimationsPlayOnTheirLayerAndMarkTheirEvents)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    const anmSEQ_KEY walk = set.Find("walk");
    ASSERT_TRUE(walk.IsValid());
    anmPLAY_COMMAND play;
    play.sequence = walk;
    set.Play(play);
    EXPECT_EQ(set.GetPlayCount(), 1);
    set.Advance(0.5f);   // frames 0 to 15 pass the step at frame 6
    EXPECT_FLOAT_EQ(set.GetTime(walk), 15.0f);
    EXPECT_TRUE(set.HasEvent(dsSTRID("step")));
    EXPECT_TRUE(set.IsEventRaised(walk, 0));
    set.Advance(0.1f);
    EXPECT_FALSE(set.HasEvent(dsSTRID("step")));   // the marks of one update

    // An unknown animation or a layer the set does not have plays nothing.
    play.sequence = {7, -1};
    set.Play(play);
    play.sequence = walk;
    play.layer = 3;
    set.Play(play);
    EXPECT_EQ(set.GetPlayCount(), 1);
    EXPECT_TRUE(set.IsActive(walk));
}

}   // namespace

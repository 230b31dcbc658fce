// Animation ranges: direction flags, time and frame mapping, passed
// frames, frame events and their tags.
#include <gtest/gtest.h>

#include "engine/obj/m3d_anim_range.h"

namespace {

// Only the end frames and duration are set here. UpdateDirection derives the flags and, as
// frameLength is left at its default, the length too, so it must run after the frames are written.
m3dANIM_RANGE MakeRange(float start, float end, float duration)
{
    m3dANIM_RANGE r;
    r.startFrame = start;
    r.endFrame = end;
    r.duration = duration;
    r.UpdateDirection();
    return r;
}

TEST(AnimRange, DirectionFlagsAndFrameLength)
{
    m3dANIM_RANGE back = MakeRange(10.0f, 0.0f, 1.0f);
    // The mask limits the check to these two bits. Running from 10 down to 0 is valid but not
    // forward, and the length is still the positive distance.
    EXPECT_EQ(back.flags & (m3dRANGE_VALID | m3dRANGE_FORWARD), m3dRANGE_VALID);
    EXPECT_FLOAT_EQ(back.frameLength, 10.0f);

    m3dANIM_RANGE fwd = MakeRange(5.0f, 25.0f, 1.0f);
    EXPECT_EQ(fwd.flags & (m3dRANGE_VALID | m3dRANGE_FORWARD), m3dRANGE_VALID | m3dRANGE_FORWARD);
    EXPECT_FLOAT_EQ(fwd.frameLength, 20.0f);

    // A stored frame length of at least 0.1 is kept.
    m3dANIM_RANGE kept;
    kept.startFrame = 0.0f;
    kept.endFrame = 30.0f;
    // This must be stored before UpdateDirection, which would otherwise put the span of 30 here.
    kept.frameLength = 12.0f;
    kept.UpdateDirection();
    EXPECT_FLOAT_EQ(kept.frameLength, 12.0f);
}

TEST(AnimRange, EqualFramesAnswerNothing)
{
    // With start equal to end neither flag is set, and the queries below answer zero or false.
    // Event 0 is still accepted, yet it does not count as passed although the move from 0 to 10
    // crosses its frame 3.
    m3dANIM_RANGE r = MakeRange(7.0f, 7.0f, 1.0f);
    EXPECT_EQ(r.flags & (m3dRANGE_VALID | m3dRANGE_FORWARD), 0u);
    ASSERT_TRUE(r.SetEvent(0, 3, "hit"));
    EXPECT_EQ(r.FrameAtTime(0.5f), 0.0f);
    EXPECT_EQ(r.TimeOfFrame(7.0f), 0.0f);
    EXPECT_FALSE(r.IsFramePassed(3.0f, 0.0f, 10.0f));
    EXPECT_FALSE(r.IsEventPassed(0, 0.0f, 10.0f));
    EXPECT_EQ(r.GetEventTime(0), 0.0f);
}

TEST(AnimRange, FrameAtTimeAndBack)
{
    m3dANIM_RANGE fwd = MakeRange(0.0f, 30.0f, 1.0f);
    EXPECT_NEAR(fwd.FrameAtTime(2.0f), 30.0f, 1e-4f);   // clamped at the end
    EXPECT_NEAR(fwd.FrameAtTime(0.5f), 15.0f, 1e-4f);
    EXPECT_NEAR(fwd.TimeOfFrame(15.0f), 0.5f, 1e-5f);
    // Frame 40 lies past the end, so the time is clamped to the duration.
    EXPECT_NEAR(fwd.TimeOfFrame(40.0f), 1.0f, 1e-5f);

    m3dANIM_RANGE back = MakeRange(30.0f, 0.0f, 2.0f);
    EXPECT_NEAR(back.FrameAtTime(0.0f), 30.0f, 1e-4f);
    // A quarter of the 2 s has gone, so 30 - 0.25 * 30 = 22.5.
    EXPECT_NEAR(back.FrameAtTime(0.5f), 22.5f, 1e-4f);
    EXPECT_NEAR(back.FrameAtTime(2.0f), 0.0f, 1e-4f);
    EXPECT_NEAR(back.TimeOfFrame(30.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(back.TimeOfFrame(0.0f), 2.0f, 1e-5f);

    // With a loop offset the frame wraps around the range.
    m3dANIM_RANGE loop = MakeRange(0.0f, 30.0f, 1.0f);
    loop.loopOffset = 10.0f;
    // Half the duration gives frame 15, and the offset moves it to 25. At 1.0 the sum is 40, which
    // wraps by the length of 30 to 10.
    EXPECT_NEAR(loop.FrameAtTime(0.5f), 25.0f, 1e-3f);
    EXPECT_NEAR(loop.FrameAtTime(1.0f), 10.0f, 1e-2f);

    // A zero duration is raised before the division.
    m3dANIM_RANGE instant = MakeRange(0.0f, 30.0f, 0.0f);
    EXPECT_NEAR(instant.FrameAtTime(1.0f), 30.0f, 1e-4f);
    EXPECT_NEAR(instant.duration, 1e-4f, 1e-9f);
}

TEST(AnimRange, FramesPassedByAMove)
{
    const m3dANIM_RANGE fwd = MakeRange(0.0f, 30.0f, 1.0f);
    struct CASE {
        float f, from, to;
        bool passed;
    };
    // Each row asks whether frame f is passed by a move between two frames. On a forward range,
    // from > to means a wrap: 28 to 2 covers 28 up to 30, then 0 up to 2, so 15 is missed. Leaving
    // out the move's end lets consecutive moves report a shared frame once.
    const CASE cases[] = {
        {1.0f, 28.0f, 2.0f, true},                                                              // wrapped forward move
        {29.0f, 28.0f, 2.0f, true},   {15.0f, 28.0f, 2.0f, false}, {5.0f, 2.0f, 10.0f, true},   // plain forward move
        {10.0f, 2.0f, 10.0f, false},    // the end of the move is not reached yet
        {30.0f, 20.0f, 30.0f, true},    // unless it is the range's end
        {2.0f, 2.0f, 10.0f, true},      // the start of the move counts
        {5.0f, 4.0f, 4.0001f, false},   // too short a move
    };
    for (const CASE& c : cases)
        EXPECT_EQ(fwd.IsFramePassed(c.f, c.from, c.to), c.passed) << c.f << " " << c.from << " " << c.to;

    // On a backward range a falling move is the plain one, and a rising move is read as a wrap.
    const m3dANIM_RANGE back = MakeRange(30.0f, 0.0f, 1.0f);
    EXPECT_TRUE(back.IsFramePassed(15.0f, 20.0f, 10.0f));
    EXPECT_FALSE(back.IsFramePassed(25.0f, 20.0f, 10.0f));
    // Wrapped backward move: 2 down to 0, then 30 down to 29.
    EXPECT_TRUE(back.IsFramePassed(29.5f, 2.0f, 29.0f));
    EXPECT_TRUE(back.IsFramePassed(1.0f, 2.0f, 29.0f));
    EXPECT_FALSE(back.IsFramePassed(28.0f, 2.0f, 29.0f));
    EXPECT_FALSE(back.IsFramePassed(15.0f, 2.0f, 29.0f));
}

TEST(AnimRange, EventTagsFromText)
{
    dsVECTOR<dsSTRID> tags;
    // Commas split the text. The second piece has no ampersand and the third has a space inside
    // its tag, so neither yields one.
    m3dParseEventTags("&step_left, no tag here, &two words", tags);
    ASSERT_EQ(tags.Count(), 1);
    EXPECT_STREQ(tags[0].GetStr(), "step_left");

    // The earlier result is replaced, not extended. Text before the ampersand and spaces around
    // the tag are dropped, and a bare ampersand adds nothing.
    m3dParseEventTags(" x &b ,&a,&a, &  c9 , &", tags);
    ASSERT_EQ(tags.Count(), 3);   // "b", "a" once, "c9"; each once, sorted by id
    // EXPECT_LT on C strings compares pointers, so this order need not be alphabetical. Being
    // strict, it also rules out duplicates.
    for (int32_t i = 1; i < tags.Count(); ++i)
        EXPECT_LT(tags[i - 1].GetStr(), tags[i].GetStr());
}

TEST(AnimRange, SetEventGrowsOrIgnores)
{
    m3dANIM_RANGE r = MakeRange(0.0f, 30.0f, 1.0f);
    ASSERT_TRUE(r.SetEvent(0, 4, "&a"));
    ASSERT_TRUE(r.SetEvent(1, 8, "&b"));
    // An event with frame 0 and no text past the end of the list is accepted but stores nothing,
    // so the count stays 2.
    EXPECT_TRUE(r.SetEvent(5, 0, ""));
    EXPECT_EQ(r.events.Count(), 2);

    // Writing index 3 into a list of two grows it to four and leaves index 2 as an empty event.
    ASSERT_TRUE(r.SetEvent(3, 12, "&c"));
    ASSERT_EQ(r.events.Count(), 4);
    EXPECT_EQ(r.GetEventFrame(2), 0);
    EXPECT_STREQ(r.GetEventText(2).CStr(), "");
    EXPECT_EQ(r.GetEventFrame(3), 12);
    ASSERT_EQ(r.GetEventTags(3).Count(), 1);
    EXPECT_STREQ(r.GetEventTags(3)[0].GetStr(), "c");
    // Frame 12 of 30 over one second is 0.4.
    EXPECT_NEAR(r.GetEventTime(3), 0.4f, 1e-5f);
    EXPECT_TRUE(r.IsEventPassed(3, 10.0f, 13.0f));

    // Beyond the list: frame 0, empty text, empty tags.
    EXPECT_EQ(r.GetEventFrame(9), 0);
    EXPECT_STREQ(r.GetEventText(-1).CStr(), "");
    EXPECT_EQ(r.GetEventTags(9).Count(), 0);

    // Indices from the cap on are refused.
    EXPECT_FALSE(r.SetEvent(m3dRANGE_MAX_EVENTS, 3, "&x"));
    EXPECT_FALSE(r.SetEvent(-1, 3, "&x"));
    EXPECT_EQ(r.events.Count(), 4);

    EXPECT_TRUE(r.EventsInRange());
    // SetEvent stores a frame beyond the range's end of 30, and only EventsInRange reports it.
    r.SetEvent(0, 31, "");
    EXPECT_FALSE(r.EventsInRange());
    r.ClearEvents();
    EXPECT_EQ(r.events.Count(), 0);
}

TEST(AnimRange, BuiltFromSequence)
{
    objANIM_SEQUENCE seq;
    seq.name = "walk";
    seq.startFrame = 20.0f;
    seq.endFrame = 0.0f;
    seq.SetMarker(0, 5, "&foot");
    // Index 1 is skipped, so the range gets three events with an empty one between.
    seq.SetMarker(2, 9, "plain");
    const m3dANIM_CLIP clip;
    const m3dANIM_RANGE r = m3dANIM_RANGE::FromSequence(seq, &clip);
    EXPECT_STREQ(r.name.CStr(), "walk");
    // The range keeps the caller's pointer, not a copy, so the clip must outlive any use through
    // it.
    EXPECT_EQ(r.clip, &clip);
    EXPECT_EQ(r.flags & (m3dRANGE_VALID | m3dRANGE_FORWARD), m3dRANGE_VALID);
    ASSERT_EQ(r.events.Count(), 3);
    EXPECT_EQ(r.GetEventFrame(0), 5);
    ASSERT_EQ(r.GetEventTags(0).Count(), 1);
    EXPECT_EQ(r.GetEventFrame(2), 9);
    // Text without an ampersand keeps its event and frame but gives no tags.
    EXPECT_EQ(r.GetEventTags(2).Count(), 0);
}

}   // namespace

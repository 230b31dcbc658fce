// The runtime layers' sequence commands and update over an animation set
// built from layer descriptions, the default manager kind and the
// playback texts.
#include "engine/anim/anm_layer_runtime.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/anim/anm_create_manager.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/anim/anm_set_fixture.h"

namespace {

using anim_test::ANIM_SET_FIXTURE;

// Drives animation sets through play, pause, time and stop commands and checks the time, key and
// events that each part then reports. Most tests build a set with the fixture, apply commands and
// advance it with Step, reading part 0 afterwards. Events belong to the latest update, so they
// have to be checked before the next Step. The last two tests need no set from the fixture: they
// check which manager kinds are made and how playback texts are read.
constexpr objBODY_KEY kIdle{0, -1};
constexpr objBODY_KEY kWalk{1, -1};

// Gives back the time of part 0 whichever part a command was for; the events of the update are
// read from the set itself.
float Step(objBODY_SET& set, float dt)
{
    uint32_t out = 0;
    set.Update(dt, 1.0f, 0, out);
    return set.GetPartTime(0);
}

}   // namespace

TEST(AnmLayerRuntime, PlaybackTypesAdvanceWrapClampOrHold)
{
    struct CASE {
        int32_t playback;
        float after;   // time after 1.25 s in five steps
    } cases[] = {
        {animPLAYBACK_CYCLE, 0.25f},
        {animPLAYBACK_CLAMP, 1.0f},
        {animPLAYBACK_NONE, 1.0f},
        {animPLAYBACK_MANUAL, 0.5f},
    };
    for (const CASE& c : cases) {
        ANIM_SET_FIXTURE f;
        objBODY_SET& set = f.Build();
        set.Apply(animCMD_PLAY(0, kWalk, c.playback, 0.5f));
        // The other types start from 0: five steps make 1.25 s, which wraps to 0.25 or stops at
        // the length of 1 s. The manual one keeps its start of 0.5, so that a time that was held
        // can be told from one that was reset.
        if (c.playback != animPLAYBACK_MANUAL)
            set.Apply(animCMD_SET_TIME(0, kWalk, 0.0f));
        for (int i = 0; i < 5; ++i)
            Step(set, 0.25f);
        EXPECT_NEAR(set.GetPartTime(0), c.after, 1e-3f) << c.playback;
        EXPECT_EQ(set.GetPartKey(0), kWalk) << "the animation stays current";
    }
}

TEST(AnmLayerRuntime, UpdatesMarkBeginMarksTagsEndAndLoop)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    set.Apply(animCMD_EXT_PLAY(0, kWalk, -1.0f, animPLAYBACK_CYCLE, 0.0f, 1.0f));
    Step(set, 0.1f);
    EXPECT_TRUE(set.IsEventRaised(kWalk, animSEQ_EVENT_BEGIN));
    EXPECT_TRUE(set.IsEventRaised(kWalk, animSEQ_EVENT_ADVANCED));
    // The time is 0.1 s here and event 0 lies at 0.2 s; the next step, to 0.3 s, passes it.
    EXPECT_FALSE(set.IsEventRaised(kWalk, 0));
    Step(set, 0.2f);   // past frame 6 (0.2 s)
    EXPECT_FALSE(set.IsEventRaised(kWalk, animSEQ_EVENT_BEGIN));
    EXPECT_TRUE(set.IsEventRaised(kWalk, 0));
    EXPECT_TRUE(set.GetEventMarks().HasTag(dsSTRID("step")));
    // 0.3 s and 0.8 s make 1.1 s, past the length of 1 s.
    Step(set, 0.8f);   // wraps
    EXPECT_TRUE(set.IsEventRaised(kWalk, animSEQ_EVENT_LOOPED));
    EXPECT_FALSE(set.IsEventRaised(kIdle, animSEQ_EVENT_LOOPED));

    // Clamped, the end is reported by the update that reaches it, once.
    set.Apply(animCMD_PLAY(0, kIdle, animPLAYBACK_CLAMP, 0.9f));
    // From 0.9 s this step would reach 1.1 s, so the end is met here and the time is already held
    // there in the next one.
    Step(set, 0.2f);
    EXPECT_TRUE(set.IsEventRaised(kIdle, animSEQ_EVENT_END));
    Step(set, 0.2f);
    EXPECT_FALSE(set.IsEventRaised(kIdle, animSEQ_EVENT_END));
}

TEST(AnmLayerRuntime, CommandsActOnlyOnTheAnimationPlayed)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    set.Apply(animCMD_PLAY(0, kWalk, animPLAYBACK_CYCLE, 0.0f));
    // Names an animation that part 0 is not playing, so the time still moves on to 0.25.
    set.Apply(animCMD_PAUSE(0, kIdle));
    EXPECT_NEAR(Step(set, 0.25f), 0.25f, 1e-5f);
    set.Apply(animCMD_PAUSE(0, kWalk));
    EXPECT_NEAR(Step(set, 0.25f), 0.25f, 1e-5f);
    // The pause belongs to kWalk, so a resume for kIdle must not lift it.
    set.Apply(animCMD_RESUME(0, kIdle));
    EXPECT_NEAR(Step(set, 0.25f), 0.25f, 1e-5f);
    set.Apply(animCMD_RESUME(0, kWalk));
    EXPECT_NEAR(Step(set, 0.25f), 0.5f, 1e-5f);

    set.Apply(animCMD_SET_TIME(0, kIdle, 0.9f));
    EXPECT_NEAR(set.GetPartTime(0), 0.5f, 1e-5f);
    // Times outside the animation are brought to its nearer end: 7 becomes 1, and -1 becomes 0.
    set.Apply(animCMD_SET_TIME(0, kWalk, 7.0f));
    EXPECT_NEAR(set.GetPartTime(0), 1.0f, 1e-5f);
    set.Apply(animCMD_SET_TIME(0, kWalk, -1.0f));
    EXPECT_NEAR(set.GetPartTime(0), 0.0f, 1e-5f);

    set.Apply(animCMD_STOP(0, kIdle));
    EXPECT_EQ(set.GetPartKey(0), kWalk);
    set.Apply(animCMD_STOP(objBODY_SET_ALL_PARTS));
    // The extra parentheses keep the macro from splitting the braces at their comma. A key of -1,
    // -1 means that nothing is played.
    EXPECT_EQ(set.GetPartKey(0), (objBODY_KEY{-1, -1}));

    // A handle outside the table, or a keyed one, plays nothing.
    for (objBODY_KEY bad : {objBODY_KEY{3, -1}, objBODY_KEY{-2, -1}, objBODY_KEY{0, 2}}) {
        // Starts a good animation first, so that the missing record shows that the bad key ended
        // it and was not merely ignored.
        set.Apply(animCMD_PLAY(0, kWalk, animPLAYBACK_CLAMP));
        set.Apply(animCMD_PLAY(0, bad, animPLAYBACK_CLAMP));
        EXPECT_EQ(set.GetPartPlayRecord(0), nullptr);
    }
}

TEST(AnmLayerRuntime, LayersFromDescriptionsOwnTheirAnimations)
{
    const std::string text = "base { Type = MainMultiStitch }\n"
                             "upper { Type = AuxMultiStitch; Props { AnimList = [open] } }";
    psPARSER parser;
    psSECTION root;
    ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root));
    animLAYER_DESC_LIST layers;
    // The order of the pushes gives the part indexes: base becomes part 0 and upper part 1.
    layers.Push(animReadLayerDesc(root.GetSectionDef("base")));
    layers.Push(animReadLayerDesc(root.GetSectionDef("upper")));
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build(layers);
    ASSERT_EQ(set.GetPartsCount(), 2);
    EXPECT_EQ(set.GetPartLayer(1), dsSTRID("upper"));
    const objBODY_KEY open = set.FindKeyByName("open");
    // The list of upper names open, which puts it in part 1; kWalk is in no list and falls to part
    // 0.
    EXPECT_EQ(set.GetPartIndexCached(open), 1);
    EXPECT_EQ(set.GetPartIndexCached(kWalk), 0);
    EXPECT_EQ(set.GetDefaultKey(0), kIdle);
    EXPECT_EQ(set.GetDefaultKey(1), open);
    // With two parts, index 2 is past the end and gives the empty key.
    EXPECT_EQ(set.GetDefaultKey(2), (objBODY_KEY{-1, -1}));
    // The main kind blends by its transitions; the auxiliary one plays plainly.
    EXPECT_FALSE(set.GetPart(0)->TakesPlainPlay());
    EXPECT_TRUE(set.GetPart(1)->TakesPlainPlay());

    set.Apply(animCMD_PLAY(1, open, animPLAYBACK_CLAMP));
    set.Apply(animCMD_PLAY(0, kWalk, animPLAYBACK_CLAMP));
    EXPECT_EQ(set.GetPartKey(1), open);
    EXPECT_EQ(set.GetPartKey(0), kWalk);
    // One command for all parts has to end both animations, which were started by separate
    // commands.
    set.Apply(animCMD_STOP(objBODY_SET_ALL_PARTS));
    EXPECT_EQ(set.GetPartKey(0), (objBODY_KEY{-1, -1}));
    EXPECT_EQ(set.GetPartKey(1), (objBODY_KEY{-1, -1}));
}

TEST(AnmLayerRuntime, OnlyTheDefaultManagerKindIsMade)
{
    struct CASE {
        const char* type;
        bool made;
    } cases[] = {{"", true}, {"ANIM_MNG", true}, {"anim_mng", false}, {"BANK_MNG", false}, {"PROPS_MNG", false}};
    for (const CASE& c : cases) {
        animMNG_CONFIG config;
        config.type = c.type;
        // An unknown kind gives null, and the kind is matched with its case. Deleting null below
        // does nothing, so both outcomes share that line.
        objBODY_SET* set = animCreateManager(nullptr, config, nullptr);
        EXPECT_EQ(set != nullptr, c.made) << c.type;
        delete set;
    }
}

TEST(AnmLayerRuntime, PlaybackTextsAreCaseSensitive)
{
    struct CASE {
        const char* text;
        int32_t type;
    } cases[] = {{"cycle", animPLAYBACK_CYCLE}, {"clamp", animPLAYBACK_CLAMP}, {"manual", animPLAYBACK_MANUAL},
                 {"Cycle", animPLAYBACK_NONE},  {"", animPLAYBACK_NONE},       {nullptr, animPLAYBACK_NONE}};
    // Unknown, empty and null texts all give the same type as no playback at all. The null text is
    // replaced for the failure message, because a null character pointer must not be streamed.
    for (const CASE& c : cases)
        EXPECT_EQ(animParsePlayback(c.text), c.type) << (c.text ? c.text : "null");
}

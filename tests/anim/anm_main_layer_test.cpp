// The blend-tree layers over animation sets built from layer
// descriptions: the sequence commands and the update, the kinds each
// description makes, the bones they write and how (main, auxiliary, noise
// and model-space), the fader, the visibility channel, the bone limit,
// the queries, the visit and the saved state; the default manager kind
// and the playback texts.
#include "engine/anim/anm_main_layer.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/anim/anm_aux_layer.h"
#include "engine/anim/anm_create_manager.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_noise_layers.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_wcs_layers.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/anim/anm_set_fixture.h"
#include "tests/anim/anm_skeleton_fixture.h"

namespace {

using anim_test::ANIM_SET_FIXTURE;

// The second member is -1 in a handle that plays; CommandsActOnlyOnTheAnimationPlayed shows that
// {0, 2}, with a key there, plays nothing although index 0 exists.
constexpr objBODY_KEY kLayerIdle{0, -1};
constexpr objBODY_KEY kLayerWalk{1, -1};

// Advances the whole set by dt at rate 1 and returns the time of layer 0 alone. The flags the
// update reports are dropped, so tests that need events ask the set for them afterwards.
float LayerStep(objBODY_SET& set, float dt)
{
    uint32_t out = 0;
    set.Update(dt, 1.0f, 0, out);
    return set.GetPartTime(0);
}

}   // namespace

// Each case runs five steps of 0.25 s over the one second "walk": 1.25 s in all, which wraps to
// 0.25, stops at 1.0, or leaves a manual time where it was put.
TEST(AnmMainLayer, PlaybackTypesAdvanceWrapClampOrHold)
{
    // NONE plays the sequence as it is made: a sequence without a cycling
    // mark and one marked CYCLIC wrap, one marked NON_CYCLIC stops at its
    // end. The other types decide for themselves.
    struct CASE {
        int32_t playback;
        uint32_t cycling;   // the sequence's animSEQ_ cycling mark
        float after;        // time after 1.25 s in five steps
    } cases[] = {
        {animPLAYBACK_NONE, 0u, 0.25f},
        {animPLAYBACK_NONE, animSEQ_CYCLIC, 0.25f},
        {animPLAYBACK_NONE, animSEQ_NON_CYCLIC, 1.0f},
        {animPLAYBACK_CYCLE, 0u, 0.25f},
        {animPLAYBACK_CYCLE, animSEQ_NON_CYCLIC, 0.25f},
        {animPLAYBACK_CLAMP, 0u, 1.0f},
        {animPLAYBACK_CLAMP, animSEQ_CYCLIC, 1.0f},
        {animPLAYBACK_MANUAL, 0u, 0.5f},
        {animPLAYBACK_MANUAL, animSEQ_CYCLIC, 0.5f},
        // The body states' restart: played once, as a clamp.
        {5, 0u, 1.0f},
    };
    for (const CASE& c : cases) {
        // A fresh fixture per case is needed because the cycling mark is ORed into the range's
        // flags and would otherwise carry over into the next case.
        ANIM_SET_FIXTURE f;
        objBODY_SET& set = f.Build();
        set.GetRange(kLayerWalk)->flags |= c.cycling;
        set.Apply(animCMD_PLAY(0, kLayerWalk, c.playback, 0.5f));
        // The play starts at 0.5, and the self-running types are then rewound to 0 so that the
        // expected times count from the beginning. A manual play keeps its 0.5, so the result can
        // be told apart from both a reset and an advance.
        if (c.playback != animPLAYBACK_MANUAL)
            set.Apply(animCMD_SET_TIME(0, kLayerWalk, 0.0f));
        for (int i = 0; i < 5; ++i)
            LayerStep(set, 0.25f);
        EXPECT_NEAR(set.GetPartTime(0), c.after, 1e-3f) << c.playback << " " << c.cycling;
        EXPECT_EQ(set.GetPartKey(0), kLayerWalk) << "the animation stays current";
    }
}

TEST(AnmMainLayer, UpdatesMarkBeginMarksTagsEndAndLoop)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    set.Apply(animCMD_EXT_PLAY(0, kLayerWalk, -1.0f, animPLAYBACK_CYCLE, 0.0f, 1.0f));
    LayerStep(set, 0.1f);
    EXPECT_TRUE(set.IsEventRaised(kLayerWalk, animSEQ_EVENT_BEGIN));
    EXPECT_TRUE(set.IsEventRaised(kLayerWalk, animSEQ_EVENT_ADVANCED));
    // Small event numbers are the sequence's own marks, so 0 is the mark at frame 6. At 0.1 s the
    // time is still short of it.
    EXPECT_FALSE(set.IsEventRaised(kLayerWalk, 0));
    LayerStep(set, 0.2f);   // past frame 6 (0.2 s)
    EXPECT_FALSE(set.IsEventRaised(kLayerWalk, animSEQ_EVENT_BEGIN));
    // This step went from 0.1 to 0.3 s and so crossed the mark at 0.2 s. Its tag is raised by the
    // same update.
    EXPECT_TRUE(set.IsEventRaised(kLayerWalk, 0));
    EXPECT_TRUE(set.GetEventMarks().HasTag(dsSTRID("step")));
    LayerStep(set, 0.8f);   // wraps
    EXPECT_TRUE(set.IsEventRaised(kLayerWalk, animSEQ_EVENT_LOOPED));
    EXPECT_FALSE(set.IsEventRaised(kLayerIdle, animSEQ_EVENT_LOOPED));

    // Clamped, the end is reported by the update that reaches it, once.
    set.Apply(animCMD_PLAY(0, kLayerIdle, animPLAYBACK_CLAMP, 0.9f));
    // 0.9 plus 0.2 passes the end at 1.0, so this update raises the end. The next one starts from
    // the end already reached and raises nothing.
    LayerStep(set, 0.2f);
    EXPECT_TRUE(set.IsEventRaised(kLayerIdle, animSEQ_EVENT_END));
    LayerStep(set, 0.2f);
    EXPECT_FALSE(set.IsEventRaised(kLayerIdle, animSEQ_EVENT_END));
}

// Pause, resume, set time and stop name the animation they are meant for, and the layer ignores
// them when it plays another. Each command is therefore tried with idle first, which must change
// nothing, and then with walk.
TEST(AnmMainLayer, CommandsActOnlyOnTheAnimationPlayed)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    set.Apply(animCMD_PLAY(0, kLayerWalk, animPLAYBACK_CYCLE, 0.0f));
    set.Apply(animCMD_PAUSE(0, kLayerIdle));
    EXPECT_NEAR(LayerStep(set, 0.25f), 0.25f, 1e-5f);
    set.Apply(animCMD_PAUSE(0, kLayerWalk));
    // Paused, the step still runs but the time stays at 0.25. Resuming idle below does not release
    // it; only the resume for walk lets the time go on to 0.5.
    EXPECT_NEAR(LayerStep(set, 0.25f), 0.25f, 1e-5f);
    set.Apply(animCMD_RESUME(0, kLayerIdle));
    EXPECT_NEAR(LayerStep(set, 0.25f), 0.25f, 1e-5f);
    set.Apply(animCMD_RESUME(0, kLayerWalk));
    EXPECT_NEAR(LayerStep(set, 0.25f), 0.5f, 1e-5f);

    set.Apply(animCMD_SET_TIME(0, kLayerIdle, 0.9f));
    EXPECT_NEAR(set.GetPartTime(0), 0.5f, 1e-5f);
    // A set time is clamped to the sequence and not wrapped, even for a cycling play: 7.0 gives
    // the end at 1.0, and -1.0 gives 0.
    set.Apply(animCMD_SET_TIME(0, kLayerWalk, 7.0f));
    EXPECT_NEAR(set.GetPartTime(0), 1.0f, 1e-5f);
    set.Apply(animCMD_SET_TIME(0, kLayerWalk, -1.0f));
    EXPECT_NEAR(set.GetPartTime(0), 0.0f, 1e-5f);

    set.Apply(animCMD_STOP(0, kLayerIdle));
    EXPECT_EQ(set.GetPartKey(0), kLayerWalk);
    // Stopping all parts takes no animation name, so it also stops what a named stop for idle left
    // running. An empty layer answers with the key {-1, -1}.
    set.Apply(animCMD_STOP(objBODY_SET_ALL_PARTS));
    EXPECT_EQ(set.GetPartKey(0), (objBODY_KEY{-1, -1}));

    // A handle outside the table, or a keyed one, plays nothing.
    for (objBODY_KEY bad : {objBODY_KEY{3, -1}, objBODY_KEY{-2, -1}, objBODY_KEY{0, 2}}) {
        // A valid play goes first so that the null record below can only come from the bad play. A
        // bad handle does not leave the earlier animation running, it empties the layer.
        set.Apply(animCMD_PLAY(0, kLayerWalk, animPLAYBACK_CLAMP));
        set.Apply(animCMD_PLAY(0, bad, animPLAYBACK_CLAMP));
        EXPECT_EQ(set.GetPartPlayRecord(0), nullptr);
    }
}

TEST(AnmMainLayer, LayersFromDescriptionsOwnTheirAnimations)
{
    const std::string text = "base { Type = MainMultiStitch }\n"
                             "upper { Type = AuxMultiStitch; Props { AnimList = [open] } }";
    psPARSER parser;
    psSECTION root;
    ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root));
    animLAYER_DESC_LIST layers;
    // The order of the pushes is the order of the parts: base becomes index 0 and upper index 1,
    // and the commands and queries below address them by these numbers.
    layers.Push(animReadLayerDesc(root.GetSectionDef("base")));
    layers.Push(animReadLayerDesc(root.GetSectionDef("upper")));
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build(layers);
    ASSERT_EQ(set.GetPartsCount(), 2);
    EXPECT_EQ(set.GetPartLayer(1), dsSTRID("upper"));
    const objBODY_KEY open = set.FindKeyByName("open");
    // An animation named in a layer's AnimList belongs to that layer, so "open" maps to part 1.
    // Walk is in no list and falls to the base layer, which has none.
    EXPECT_EQ(set.GetPartIndexCached(open), 1);
    EXPECT_EQ(set.GetPartIndexCached(kLayerWalk), 0);
    EXPECT_EQ(set.GetDefaultKey(0), kLayerIdle);
    EXPECT_EQ(set.GetDefaultKey(1), open);
    // An index past the last layer is answered with the empty key and is no error.
    EXPECT_EQ(set.GetDefaultKey(2), (objBODY_KEY{-1, -1}));
    // The main kind blends by its transitions; the auxiliary one plays plainly.
    EXPECT_FALSE(set.GetPart(0)->TakesPlainPlay());
    EXPECT_TRUE(set.GetPart(1)->TakesPlainPlay());

    // The two plays go to separate layers, and the checks after them make sure that neither
    // replaced the other. The stop for all parts must then empty both.
    set.Apply(animCMD_PLAY(1, open, animPLAYBACK_CLAMP));
    set.Apply(animCMD_PLAY(0, kLayerWalk, animPLAYBACK_CLAMP));
    EXPECT_EQ(set.GetPartKey(1), open);
    EXPECT_EQ(set.GetPartKey(0), kLayerWalk);
    set.Apply(animCMD_STOP(objBODY_SET_ALL_PARTS));
    EXPECT_EQ(set.GetPartKey(0), (objBODY_KEY{-1, -1}));
    EXPECT_EQ(set.GetPartKey(1), (objBODY_KEY{-1, -1}));
}

// Without the project registry and the banks the project kinds keep no
// holding and the bank kind is the plain set; unknown names make none.
TEST(AnmMainLayer, TheManagerKindsAreNamedExactly)
{
    struct CASE {
        const char* type;
        bool made;
    } cases[] = {{"", true},         {"ANIM_MNG", true},  {"anim_mng", false},
                 {"BANK_MNG", true}, {"PROPS_MNG", true}, {"props_mng", false}};
    for (const CASE& c : cases) {
        animMNG_CONFIG config;
        config.type = c.type;
        // The caller owns the set that is returned. For an unknown kind the result is null, which
        // the delete below accepts without a test.
        objBODY_SET* set = animCreateManager(nullptr, config, nullptr);
        EXPECT_EQ(set != nullptr, c.made) << c.type;
        delete set;
    }
}

TEST(AnmMainLayer, PlaybackTextsAreCaseSensitive)
{
    struct CASE {
        const char* text;
        int32_t type;
    } cases[] = {{"cycle", animPLAYBACK_CYCLE}, {"clamp", animPLAYBACK_CLAMP}, {"manual", animPLAYBACK_MANUAL},
                 {"Cycle", animPLAYBACK_NONE},  {"", animPLAYBACK_NONE},       {nullptr, animPLAYBACK_NONE}};
    // A null text is a legal input of the parser and gives NONE, like a text it does not know. The
    // message swaps it for a word because a null character pointer must not be streamed.
    for (const CASE& c : cases)
        EXPECT_EQ(animParsePlayback(c.text), c.type) << (c.text ? c.text : "null");
}

namespace main_layer_test {

using anim_test::SKELETON_FIXTURE;

// Bone positions are compared in frame units and matrix elements as plain numbers, both with this
// tolerance.
constexpr float kTol = 1e-3f;
// One frame at 30 frames a second, so a fade of 0.2 s takes six calls of Frame.
constexpr float kDt = 1.0f / 30.0f;

// The rotation about z of a matrix matches angle degrees.
void ExpectAngle(const m3dMATR& m, float angle, const char* what)
{
    // Only the first two elements of the first row are compared. For a rotation about z they hold
    // its cosine and signed sine, which together fix the angle, so a turn the wrong way fails as
    // well.
    m3dMATR expected;
    anim_test::FrameRotation(angle).ToMatrix(expected);
    EXPECT_NEAR(m.m[0][0], expected.m[0][0], kTol) << what << " " << angle;
    EXPECT_NEAR(m.m[0][1], expected.m[0][1], kTol) << what << " " << angle;
}

// Gives the set's layer as the class asked for, or null when it is of another class, so the call
// doubles as a check of the kind. The pointer is good only as long as the fixture that built the
// set.
template <class LAYER>
LAYER* Layer(objBODY_SET& set, int32_t index)
{
    return dynamic_cast<LAYER*>(set.GetPart(index));
}

// The base layer as a bare block without a trailing comma, so that it can be built alone or have
// further layers appended after ", ".
const char kMain[] = "{ Name = base; Type = MainMultiStitch; Props { MaxTreeDepth = 2 } }";

// Describes two layers: the base at index 0 and, above it at index 1, an auxiliary kind that lists
// "b". The props text is pasted after the AnimList entry, so it needs no leading semicolon. Tests
// append more blocks to the returned string to build taller stacks.
std::string Aux(const char* type, const char* props)
{
    return std::string(kMain) + ", { Name = upper; Type = " + type + "; Props { AnimList = [b]; " + props + " } }";
}

}   // namespace main_layer_test

using namespace main_layer_test;

// Builds one set per description kind and checks the class it makes, whether it counts as
// auxiliary, whether it starts enabled, and that its tree answers to the set.
TEST(AnmLayerKinds, EachDescriptionKindMakesItsClass)
{
    struct CASE {
        const char* type;
        // The lambdas capture nothing and so convert to this plain pointer. Those using typeid
        // demand the exact class, where a dynamic_cast would also accept a class derived from it.
        bool (*is)(objBODY_PART*);
        bool auxiliary;
    } cases[] = {
        {"MainMultiStitch", [](objBODY_PART* p) { return dynamic_cast<animMAIN_LAYER*>(p) != nullptr; }, false},
        {"MainMultiStitchNoTran", [](objBODY_PART* p) { return dynamic_cast<animMAIN_LAYER_NO_TRAN*>(p) != nullptr; },
         false},
        {"AuxMultiStitch", [](objBODY_PART* p) { return typeid(*p) == typeid(animAUX_LAYER); }, true},
        {"AuxNoiseMultiStitch", [](objBODY_PART* p) { return dynamic_cast<animAUX_NOISE_LAYER*>(p) != nullptr; }, true},
        {"AuxHierNoiseMultiStitch",
         [](objBODY_PART* p) { return dynamic_cast<animAUX_HIER_NOISE_LAYER*>(p) != nullptr; }, true},
        {"AuxAdditiveNoiseMultiStitch",
         [](objBODY_PART* p) { return dynamic_cast<animAUX_ADD_NOISE_LAYER*>(p) != nullptr; }, true},
        {"AuxWCSMultiStitch", [](objBODY_PART* p) { return typeid(*p) == typeid(animAUX_WCS_LAYER); }, true},
        {"AuxWCSAdditiveMultiStitch",
         [](objBODY_PART* p) { return dynamic_cast<animAUX_WCS_ADD_LAYER*>(p) != nullptr; }, true},
    };
    for (const CASE& c : cases) {
        SKELETON_FIXTURE f;
        objBODY_SET& set = f.Build(std::string("{ Name = l; Type = ") + c.type + " }");
        ASSERT_EQ(set.GetPartsCount(), 1) << c.type;
        EXPECT_TRUE(c.is(set.GetPart(0))) << c.type;
        auto* layer = Layer<animTREE_LAYER>(set, 0);
        ASSERT_NE(layer, nullptr) << c.type;
        EXPECT_EQ(layer->IsAuxiliary(), c.auxiliary ? 1 : 0) << c.type;
        EXPECT_EQ(layer->IsEnabled(), !c.auxiliary) << "an auxiliary layer starts disabled: " << c.type;
        EXPECT_EQ(layer->Tree().GetOwner(), &set) << c.type;
    }
}

// In the fixture a bone's x and its angle in degrees both equal the frame shown: "a" covers frames
// 0 to 30 and "b" starts at 30. Holding "a" at 15 and "b" at 45 makes the blended value 15 + 30 *
// weight, which can be checked in every frame of the fade.
TEST(AnmLayerKinds, MainAndAuxiliaryLayersMoveTheBonesByTheFadersWeight)
{
    SKELETON_FIXTURE f;
    objBODY_SET& set = f.Build(Aux("AuxMultiStitch", "Weight = 0.5; BlendTime = 0.2"));
    ASSERT_EQ(set.GetPartsCount(), 2);
    set.Apply(animCMD_PLAY(0, f.Key("a"), animPLAYBACK_MANUAL, 0.5f));   // held at frame 15
    set.Apply(animCMD_PLAY(1, f.Key("b"), animPLAYBACK_MANUAL, 0.5f));   // held at frame 45
    auto* aux = Layer<animAUX_LAYER>(set, 1);
    ASSERT_NE(aux, nullptr);
    float previous = -1.0f;
    for (int32_t frame = 1; frame <= 10; ++frame) {
        // Frame runs the update and the pass over the bones, so the weight read next is the one
        // the bones were just written with.
        f.Frame(kDt);
        const float w = aux->fader.weight;
        EXPECT_GT(w, previous) << frame;
        // The weight must rise strictly through frame 6, where 0.2 s are over. From then on it
        // stands still, so the bound is dropped to -1 and the check passes for a constant weight.
        previous = frame < 6 ? w : -1.0f;
        for (int32_t bone = 0; bone < 5; ++bone) {
            EXPECT_NEAR(f.X(bone), 15.0f + 30.0f * w, kTol) << frame << " " << bone;
            ExpectAngle(f.Bone(bone).GetLocal(), 15.0f + 30.0f * w, "blended rotation");
        }
    }
    EXPECT_EQ(aux->fader.state, animWEIGHT_FADER::ON);
    // At the full weight of 0.5 this is 15 + 30 * 0.5 = 30.
    EXPECT_NEAR(f.X(3), 30.0f, kTol);
}

TEST(AnmLayerKinds, ABoneTheAuxiliarySetHoldsTwiceIsBlendedTwice)
{
    // The head lies under the spine and is included again: its second
    // entry blends on from what its first wrote.
    SKELETON_FIXTURE f;
    // The set takes the spine's subtree from the root list and the head once more from the
    // inclusion list, so only the head has two entries.
    objBODY_SET& set = f.Build(Aux("AuxMultiStitch", "Weight = 0.5; BlendTime = 0.2; RootObjectNameList = [spine]; "
                                                     "RootObjectNameInclList = [head]"));
    set.Apply(animCMD_PLAY(0, f.Key("a"), animPLAYBACK_MANUAL, 0.5f));   // held at frame 15
    set.Apply(animCMD_PLAY(1, f.Key("b"), animPLAYBACK_MANUAL, 0.5f));   // held at frame 45
    for (int32_t frame = 1; frame <= 10; ++frame)
        f.Frame(kDt);
    // The values below hold only at the full weight of 0.5. Ten frames are about 0.33 s, well past
    // the fade of 0.2 s, and the test stops here if the fader is not yet done.
    ASSERT_EQ(Layer<animAUX_LAYER>(set, 1)->fader.state, animWEIGHT_FADER::ON);
    EXPECT_NEAR(f.X(1), 15.0f, kTol);   // the hips: outside the set
    EXPECT_NEAR(f.X(2), 30.0f, kTol);   // the spine: once
    EXPECT_NEAR(f.X(4), 30.0f, kTol);   // the arm: once
    // The first entry takes the head from 15 halfway to 45, which is 30. The second starts from
    // that 30 and goes halfway to 45 again, giving 37.5.
    EXPECT_NEAR(f.X(3), 37.5f, kTol);   // the head: twice
    ExpectAngle(f.Bone(3).GetLocal(), 37.5f, "the head blended twice");
}

TEST(AnmLayerKinds, EachOfAStackOfAuxiliaryLayersBlendsOverWhatTheOnesBelowWrote)
{
    // main a, then b by half, then a again by half, and the same with a
    // noise layer on top, whose pass reads the bones' matrices themselves.
    for (const char* top : {"", ", { Name = noise; Type = AuxNoiseMultiStitch; Props { AnimList = [a] } }"}) {
        SKELETON_FIXTURE f;
        // The parts from the bottom up are base, upper, top and, in the second run, noise. The
        // plays below use these indices, so a layer inserted lower down would shift them.
        objBODY_SET& set = f.Build(Aux("AuxMultiStitch", "Weight = 0.5; BlendTime = 0.2") +
                                   ", { Name = top; Type = AuxMultiStitch; Props { AnimList = [a]; Weight = 0.5; "
                                   "BlendTime = 0.2 } }" +
                                   top);
        set.Apply(animCMD_PLAY(0, f.Key("a"), animPLAYBACK_MANUAL, 0.5f));    // held at frame 15
        set.Apply(animCMD_PLAY(1, f.Key("b"), animPLAYBACK_MANUAL, 0.5f));    // held at frame 45
        // The noise layer gets no play, and the expected values are the same with and without it:
        // its presence must not disturb what the layers below wrote.
        set.Apply(animCMD_PLAY(2, f.Key("a"), animPLAYBACK_MANUAL, 0.25f));   // held at frame 7.5
        for (int32_t frame = 1; frame <= 10; ++frame)
            f.Frame(kDt);
        ASSERT_EQ(Layer<animAUX_LAYER>(set, 2)->fader.state, animWEIGHT_FADER::ON) << top;
        for (int32_t bone = 0; bone < 5; ++bone) {
            // The main layer writes 15, the second moves it halfway to 45, giving 30, and the
            // third moves that halfway to 7.5, giving 18.75. Blending each layer over the main one
            // alone would give another value.
            EXPECT_NEAR(f.X(bone), 18.75f, kTol) << bone << top;
            ExpectAngle(f.Bone(bone).GetLocal(), 18.75f, "three layers");
        }
    }
}

// Playing "b" over "a" puts a blend node at the root of the tree. Its weight grows from frame to
// frame until the blend is replaced by the leaf of "b", and the bone must follow that weight all
// the way.
TEST(AnmLayerKinds, TheMainLayerFadesFromOneSequenceToTheNext)
{
    SKELETON_FIXTURE f;
    const animTRANSITION_SET transitions;   // no table: interrupt, fade from the last beginning
    objBODY_SET& set = f.Build(kMain, &transitions);
    set.Apply(animCMD_PLAY(0, f.Key("a"), animPLAYBACK_MANUAL, 0.5f));
    f.Frame(kDt);
    EXPECT_NEAR(f.X(2), 15.0f, kTol);
    set.Apply(animCMD_PLAY(0, f.Key("b"), animPLAYBACK_MANUAL, 0.5f));
    auto* main = Layer<animMAIN_LAYER>(set, 0);
    ASSERT_NE(main, nullptr);
    ASSERT_FALSE(main->Tree().GetRoot()->IsLeaf());
    EXPECT_EQ(set.GetPartKey(0), f.Key("b")) << "the layer plays what it heads to";
    EXPECT_EQ(set.GetPartKey2(0), f.Key("a")) << "and shows the old sequence until the new one has weight";
    int32_t frames = 0;
    // The frame count bounds the loop, so a fade that does not finish fails the checks below and
    // does not hang the test.
    while (!main->Tree().GetRoot()->IsLeaf() && frames < 30) {
        f.Frame(kDt);
        ++frames;
        // The root is read again after each frame because the tree replaces it when the fade ends.
        // Once it is a leaf there is no blend weight left to ask for, and "b" counts in full: 15 +
        // 30 = 45.
        const float w = main->Tree().GetRoot()->IsLeaf() ? 1.0f : main->Tree().GetRoot()->GetWeight();
        EXPECT_NEAR(f.X(2), 15.0f + 30.0f * w, kTol) << frames;
    }
    EXPECT_GT(frames, 2);
    // 0.18 s are between five and six frames at this rate. The bounds are kept wide so that they
    // only rule out a jump and a fade that drags on.
    EXPECT_LT(frames, 20) << "an eased 0.18 s fade collapses";
    EXPECT_NEAR(f.X(2), 45.0f, kTol);
}

TEST(AnmLayerKinds, TheFaderFadesTheLayerInAndOut)
{
    SKELETON_FIXTURE f;
    objBODY_SET& set = f.Build(Aux("AuxMultiStitch", "Weight = 0.5; BlendTime = 0.2"));
    auto* aux = Layer<animAUX_LAYER>(set, 1);
    set.Apply(animCMD_PLAY(1, f.Key("b"), animPLAYBACK_CYCLE, 0.0f));
    EXPECT_TRUE(aux->IsEnabled());
    uint32_t result = 0;
    // The layer is stepped directly, without the set, so the fader moves by exactly 0.1 s. That is
    // half of the blend time and half of the target: 0.25 of 0.5.
    aux->UpdateStep(objBODY_STEP{0.1f}, result);
    EXPECT_NEAR(aux->fader.weight, 0.25f, 1e-5f);
    EXPECT_EQ(aux->fader.state, animWEIGHT_FADER::FADING_IN);
    aux->UpdateStep(objBODY_STEP{0.1f}, result);
    EXPECT_NEAR(aux->fader.weight, 0.5f, 1e-5f);
    EXPECT_EQ(aux->fader.state, animWEIGHT_FADER::ON);
    // A fade out over no time is off at once; the update reports the layer
    // finished and the set's refresh disables it.
    set.Apply(animCMD_TIMED_FADE_OUT(1, 0.0f));
    // These checks come before the next frame on purpose: the fader is off at once, while
    // disabling the layer is left to the frame that follows.
    EXPECT_TRUE(aux->fader.IsOff());
    EXPECT_EQ(aux->fader.weight, 0.0f);
    f.Frame(kDt);
    EXPECT_FALSE(aux->IsEnabled());
}

// An auxiliary layer does not hold a clamped sequence for good: when the sequence runs out the
// layer fades itself out and is disabled, which gives the bones back to the layers below.
TEST(AnmLayerKinds, AnIdleAuxiliaryLayerFadesOutAtItsSequencesEnd)
{
    SKELETON_FIXTURE f;
    objBODY_SET& set = f.Build(Aux("AuxMultiStitch", "Weight = 1.0; BlendTime = 0.1"));
    set.Apply(animCMD_PLAY(0, f.Key("a"), animPLAYBACK_MANUAL, 0.0f));
    // Starting at 0.9 leaves 0.1 s to play, two frames of 0.05 s, and the fade out takes about as
    // long again. The whole run therefore stays well under the ten frames allowed.
    set.Apply(animCMD_PLAY(1, f.Key("b"), animPLAYBACK_CLAMP, 0.9f));
    auto* aux = Layer<animAUX_LAYER>(set, 1);
    bool fadedOut = false;
    int32_t frames = 0;
    for (; frames < 20 && aux->IsEnabled(); ++frames) {
        f.Frame(0.05f);
        // The fading state lasts only a few frames and is gone when the loop ends, so having seen
        // it once is remembered here.
        fadedOut = fadedOut || aux->fader.state == animWEIGHT_FADER::FADING_OUT;
    }
    EXPECT_TRUE(fadedOut);
    EXPECT_FALSE(aux->IsEnabled()) << "disabled once faded out";
    EXPECT_LT(frames, 10);
    // The disabled layer still answers that its sequence has ended, so a caller can ask after the
    // fade is over.
    EXPECT_TRUE(aux->IsSequenceEnded(f.Key("b")));
    // One more frame writes the bones without the auxiliary layer. The main layer holds "a" at
    // frame 0, so x must be 0.
    f.Frame(0.05f);
    EXPECT_NEAR(f.X(2), 0.0f, kTol) << "the main layer's pose alone";
    // Another play enables it again.
    set.Apply(animCMD_PLAY(1, f.Key("b"), animPLAYBACK_CYCLE, 0.0f));
    EXPECT_TRUE(aux->IsEnabled());
}

TEST(AnmLayerKinds, AnyCoversTheSkeletonAndAnExclusionCutsItsSubtree)
{
    struct CASE {
        const char* props;
        int32_t entries;
        bool spineDriven;
    } cases[] = {
        {"RootObjectNameList = [\"~ANY~\"]", 5, true},
        {"RootObjectNameList = [\"~ANY~\"]; RootObjectNameExclList = [spine]", 2, false},
        {"", 5, true},
    };
    for (const CASE& c : cases) {
        SKELETON_FIXTURE f;
        objBODY_SET& set = f.Build(std::string("{ Name = l; Type = MainMultiStitch; Props { ") + c.props + " } }");
        auto* main = Layer<animMAIN_LAYER>(set, 0);
        // The five bones are root, hips, spine, head and arm. Excluding the spine also takes out
        // its children, the head and the arm, and leaves two.
        EXPECT_EQ(main->nodes.Count(), c.entries) << c.props;
        set.Apply(animCMD_PLAY(0, f.Key("b"), animPLAYBACK_MANUAL, 0.0f));
        f.Frame(kDt);
        EXPECT_NEAR(f.X(1), 30.0f, kTol) << c.props;
        // A bone outside the set is not written at all, so it keeps its rest x of 0 where driven
        // bones show frame 30, the start of "b".
        EXPECT_NEAR(f.X(2), c.spineDriven ? 30.0f : 0.0f, kTol) << c.props;
        EXPECT_NEAR(f.X(4), c.spineDriven ? 30.0f : 0.0f, kTol) << c.props << ": its subtree";
    }
}

TEST(AnmLayerKinds, ALayerOverTheSameBonesAsTheOneBelowDrivesWhatItsOwnSetHoldsInEveryPass)
{
    // The main layer holds a (frame 15), an auxiliary layer over the whole
    // skeleton, or over all but the spine's subtree, b (frame 45) by half.
    struct CASE {
        const char* props;
        // 30 is halfway from the main layer's 15 to 45. 15 is the main layer's value untouched,
        // for bones the auxiliary set leaves out.
        float spine;   // the spine's and its children's x
    } cases[] = {
        {"RootObjectNameList = [\"~ANY~\"]", 30.0f},
        {"RootObjectNameList = [\"~ANY~\"]; RootObjectNameExclList = [spine]", 15.0f},
    };
    for (const CASE& c : cases) {
        SKELETON_FIXTURE f;
        objBODY_SET& set =
            f.Build(Aux("AuxMultiStitch", (std::string("Weight = 0.5; BlendTime = 0.2; ") + c.props).c_str()));
        set.Apply(animCMD_PLAY(0, f.Key("a"), animPLAYBACK_MANUAL, 0.5f));
        set.Apply(animCMD_PLAY(1, f.Key("b"), animPLAYBACK_MANUAL, 0.5f));
        for (int32_t frame = 1; frame <= 10; ++frame)
            f.Frame(kDt);
        ASSERT_EQ(Layer<animAUX_LAYER>(set, 1)->fader.state, animWEIGHT_FADER::ON) << c.props;
        EXPECT_NEAR(f.X(1), 30.0f, kTol) << c.props;
        for (int32_t bone : {2, 3, 4})
            EXPECT_NEAR(f.X(bone), c.spine, kTol) << c.props << " " << bone;
        // A subtree taken out of the layers between frames is left alone by
        // both in the next pass; the rest follows the main layer's new frame.
        f.Bone(2).flags |= animOBJ_NO_LAYERS;
        set.Apply(animCMD_PLAY(0, f.Key("a"), animPLAYBACK_MANUAL, 0.25f));   // frame 7.5
        f.Frame(kDt);
        // The main layer now writes 7.5 and the auxiliary one moves it halfway to 45: 7.5 + 37.5 *
        // 0.5 = 26.25. The spine and its children keep the values of the last pass.
        EXPECT_NEAR(f.X(1), 26.25f, kTol) << c.props;
        for (int32_t bone : {2, 3, 4})
            EXPECT_NEAR(f.X(bone), c.spine, kTol) << c.props << " " << bone << ": out of the layers";
    }
}

TEST(AnmLayerKinds, ALocalOnlyBoneOfTheModelSpaceLayerBlendsAsTheAuxiliaryLayer)
{
    // Builds a two layer set, runs a single frame and returns one bone's local matrix. A blend
    // time of 0 gives the full weight in that one frame. The matrix is returned by value because
    // the fixture that holds the bone ends with the call.
    auto run = [](const char* type, const char* extra, int32_t bone) {
        SKELETON_FIXTURE f;
        objBODY_SET& set = f.Build(Aux(type, (std::string("Weight = 0.5; BlendTime = 0.0; ") + extra).c_str()));
        set.Apply(animCMD_PLAY(0, f.Key("a"), animPLAYBACK_MANUAL, 0.5f));
        set.Apply(animCMD_PLAY(1, f.Key("b"), animPLAYBACK_MANUAL, 0.5f));
        f.Frame(kDt);
        return f.Bone(bone).GetLocal();
    };
    const m3dMATR plain = run("AuxMultiStitch", "", 4);
    const m3dMATR local = run("AuxWCSMultiStitch", "listObjExlAdditive = [arm]", 4);
    // All four rows are compared, the last one being the translation, so the bone named in
    // listObjExlAdditive must match the auxiliary blend in position as well as in rotation.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(local.m[r][c], plain.m[r][c], 1e-4f) << r << " " << c;
    ExpectAngle(plain, 30.0f, "the auxiliary blend");
    // Bones driven in model space take the tree's model rotation over their
    // parent's: the spine's is not the plain blend.
    const m3dMATR model = run("AuxWCSMultiStitch", "listObjExlAdditive = [arm]", 2);
    ExpectAngle(model, 45.0f, "the model-space blend");
    // x stays at the main layer's 15 and does not go to the 30 of a plain blend: for this bone the
    // model-space kind changes the rotation only.
    EXPECT_NEAR(model.m[3][0], 15.0f, kTol) << "the translation is kept";
}

TEST(AnmLayerKinds, NoiseKindsAddTheirTreesChangeFromItsReference)
{
    struct CASE {
        const char* type;
        float start;   // the noise sequence's time: 0 is its reference
        int32_t bone;
        // The main layer gives 15 degrees. A noise time of 0.5 shows frame 15 of "a", a change of
        // 15 from its frame 0, so the sum is 30; a time of 0 changes nothing and leaves 15.
        float angle;
        // Only AuxNoiseMultiStitch adds the change to the translation too. With the other two
        // kinds x stays at the main layer's 15.
        float x;
    } cases[] = {
        {"AuxNoiseMultiStitch", 0.0f, 2, 15.0f, 15.0f},         {"AuxNoiseMultiStitch", 0.5f, 2, 30.0f, 30.0f},
        {"AuxHierNoiseMultiStitch", 0.0f, 2, 15.0f, 15.0f},     {"AuxHierNoiseMultiStitch", 0.5f, 2, 30.0f, 15.0f},
        {"AuxAdditiveNoiseMultiStitch", 0.0f, 2, 15.0f, 15.0f}, {"AuxAdditiveNoiseMultiStitch", 0.5f, 2, 30.0f, 15.0f},
        {"AuxAdditiveNoiseMultiStitch", 0.5f, 0, 15.0f, 15.0f},   // no parent: left
    };
    for (const CASE& c : cases) {
        SKELETON_FIXTURE f;
        // The noise plays "a" (frames 0-30) over the main layer's frame 15.
        objBODY_SET& set = f.Build(std::string(kMain) + ", { Name = n; Type = " + c.type +
                                   "; Props { Weight = 1.0; BlendTime = 0.0 } }");
        set.Apply(animCMD_PLAY(0, f.Key("a"), animPLAYBACK_MANUAL, 0.5f));
        set.Apply(animCMD_PLAY(1, f.Key("a"), animPLAYBACK_MANUAL, c.start));
        f.Frame(kDt);
        ExpectAngle(f.Bone(c.bone).GetLocal(), c.angle, c.type);
        EXPECT_NEAR(f.X(c.bone), c.x, kTol) << c.type << " " << c.start;
    }
}

// The skeleton has two bones more than animBLEND_BONES, so the last index inside the limit and the
// first two outside it can all be checked.
TEST(AnmLayerKinds, BonesPastTheLimitAreLeftOutAndLoggedOnce)
{
    std::vector<anim_test::BONE_DESC> bones{{"root", -1}};
    // The bone descriptions keep raw pointers to these strings, which must therefore outlive them.
    // Being static, the list survives the test and is cleared for a repeated run.
    static std::vector<std::string> names;
    names.clear();
    for (int32_t i = 1; i < animBLEND_BONES + 2; ++i)
        names.push_back("b" + std::to_string(i));
    // The descriptions are filled in a second loop, once all names are in place: a vector that
    // grows moves its strings, and pointers taken earlier could be left dangling.
    for (const std::string& name : names)
        bones.push_back({name.c_str(), 0});
    // The hook is a lambda without captures, so it can reach only a static counter. That counter
    // has to be reset by hand, as it keeps its value if the test is run again.
    static int gLogged = 0;
    gLogged = 0;
    const osOUTPUT_HOOK before = osSetLogOutputHook([](const char*) { ++gLogged; });
    {
        // The inner block ends the fixture while the hook is still set, so the count also covers
        // anything logged while the set is torn down.
        SKELETON_FIXTURE f(bones);
        objBODY_SET& set = f.Build(kMain);
        set.Apply(animCMD_PLAY(0, f.Key("b"), animPLAYBACK_MANUAL, 0.0f));
        f.Frame(kDt);
        // The second frame is there for the log: a message repeated with every pass would make the
        // count 2.
        f.Frame(kDt);
        EXPECT_NEAR(f.X(animBLEND_BONES - 1), 30.0f, kTol);
        EXPECT_NEAR(f.X(animBLEND_BONES), 0.0f, kTol) << "bone 150 is left";
        EXPECT_NEAR(f.X(animBLEND_BONES + 1), 0.0f, kTol);
    }
    // The earlier hook must be put back or later tests would log into this counter. The checks
    // above are EXPECTs for that reason of order: an ASSERT would return before this line.
    osSetLogOutputHook(before);
    EXPECT_EQ(gLogged, 1);
}

TEST(AnmLayerKinds, ALayerWithoutASequenceWritesNothing)
{
    SKELETON_FIXTURE f;
    objBODY_SET& set = f.Build(kMain);
    auto* main = Layer<animMAIN_LAYER>(set, 0);
    // Handle 9 is not in the table, so the play leaves the layer without a tree. All the queries
    // below must cope with a null root and answer with false or null.
    set.Apply(animCMD_PLAY(0, objBODY_KEY{9, -1}, animPLAYBACK_CYCLE));
    f.Frame(kDt);
    EXPECT_EQ(main->Tree().GetRoot(), nullptr);
    EXPECT_EQ(set.GetPartPlayRecord(0), nullptr);
    EXPECT_NEAR(f.X(2), 0.0f, kTol);
    EXPECT_NEAR(f.Bone(2).GetLocal().m[3][1], 2.0f, kTol) << "the rest pose stays";
    m3dV translation{};
    m3dQUAT rotation;
    EXPECT_FALSE(main->GetRootDelta(translation, rotation));
    m3dBOX box;
    EXPECT_FALSE(main->ComputeBounds(box));
    // A leaf whose sequence is none evaluates no rotations and has no root motion.
    animTRANSITION none;
    // This leaf is made by hand outside any layer, to reach the case of a node that exists but has
    // no sequence, which the failed play above does not create.
    const animSEQ_NODE leaf(none, &set, 0.0f);
    animROTATION_CONTEXT context;
    context.bones = f.instance->GetObjects();
    m3dQUAT out[5];
    EXPECT_FALSE(leaf.EvalRotations(context, out, 5));
    EXPECT_FALSE(leaf.GetRootDelta(translation, rotation));
}

TEST(AnmLayerKinds, TheVisibilityChannel)
{
    struct CASE {
        float v;
        // Between 0 and 1 the opacity is cut to a whole step of 255: 0.5 gives 127.5 and so 127,
        // and 0.004 gives 1.02 and so 1. A value as near to 1 as 0.999 counts as fully opaque and
        // not as 254.
        float opacity;   // x 255
        // Zero and negative values hide the node through its flag and not through the opacity,
        // which still reads 255.
        bool hidden;
    } cases[] = {{0.999f, 255.0f, false}, {1.0f, 255.0f, false}, {0.5f, 127.0f, false},
                 {0.004f, 1.0f, false},   {0.0f, 255.0f, true},  {-1.0f, 255.0f, true}};
    for (const CASE& c : cases) {
        m3dOBJECT object;
        // The opacity is kept in the geometry, so the object needs one before it is read through
        // geom below.
        object.CreateGeometry();
        object.hideFlags = m3dHIDE_NODE;   // shown again by any visibility above 0
        animApplyVisibility(object, c.v);
        EXPECT_NEAR(object.geom->opacity * 255.0f, c.opacity, 1e-3f) << c.v;
        EXPECT_EQ((object.hideFlags & m3dHIDE_NODE) != 0, c.hidden) << c.v;
    }
}

TEST(AnmLayerKinds, KeyQueriesAndTheVisit)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    set.Apply(animCMD_PLAY(0, kLayerWalk, animPLAYBACK_CLAMP, 0.0f));
    LayerStep(set, 0.25f);   // past "walk"'s mark at frame 6
    EXPECT_EQ(set.KeyQuery(kLayerWalk), 1);
    EXPECT_EQ(set.KeyQuery(kLayerIdle, 0), 0);
    // The time is 0.25 here: the value 0.0 has been passed and answers 1, while 1.0 is still ahead
    // and answers 0.
    EXPECT_EQ(set.KeyValueQuery(kLayerWalk, 0.0f), 1);
    EXPECT_EQ(set.KeyValueQuery(kLayerWalk, 1.0f), 0);
    EXPECT_EQ(set.KeyQueryC(kLayerWalk), 0);
    // The clamped play stops at 1.0 in this step, which turns KeyQueryC from 0 to 1.
    LayerStep(set, 1.0f);
    EXPECT_EQ(set.KeyQueryC(kLayerWalk), 1) << "held at its end";
    EXPECT_EQ(set.KeyQueryD(kLayerWalk), 1);

    struct VISITOR final : animLAYER_VISITOR {
        void AddWeight(float w) override { weights.push_back(w); }
        void Visit(const animSEQ_CURSOR& state, float w) override { leaves.push_back({state.handle, w}); }
        // The state may be null when nothing is current, so it is tested before its handle is
        // read.
        void OnCurrent(const animSEQ_CURSOR* state) override { current = state ? state->handle : objBODY_KEY{}; }
        void OnRequested(const animHANDLE& id, const animTREE_OWNER*) override { requested = id; }
        std::vector<float> weights;
        std::vector<std::pair<objBODY_KEY, float>> leaves;
        objBODY_KEY current;
        objBODY_KEY requested;
    } visitor;
    Layer<animTREE_LAYER>(set, 0)->Visit(visitor);
    EXPECT_TRUE(visitor.weights.empty()) << "a main layer has no fader to report";
    EXPECT_EQ(visitor.current, kLayerWalk);
    EXPECT_EQ(visitor.requested, kLayerWalk);
    ASSERT_EQ(visitor.leaves.size(), 1u);
    // Without a fade the tree is a single leaf, and it carries the whole weight of 1.
    EXPECT_EQ(visitor.leaves[0].second, 1.0f);
}

// Saves a set in the middle of things, with a fade running on the main layer and the auxiliary
// fader on its way, and reads it into a second set built from the same descriptions. Both are then
// compared piece by piece.
TEST(AnmLayerKinds, SavedLayersReadBackAsWritten)
{
    SKELETON_FIXTURE f;
    const animTRANSITION_SET transitions;
    objBODY_SET& set = f.Build(Aux("AuxMultiStitch", "Weight = 0.5; BlendTime = 0.2"), &transitions);
    set.Apply(animCMD_PLAY(0, f.Key("a"), animPLAYBACK_CYCLE, 0.25f));
    set.Apply(animCMD_EXT_PLAY(1, f.Key("b"), 0.2f, animPLAYBACK_CYCLE, 0.5f, 1.5f));
    f.Frame(kDt);
    set.Apply(animCMD_PLAY(0, f.Key("b"), animPLAYBACK_CYCLE, 0.0f));   // a fade on the main layer
    f.Frame(kDt);
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    set.WriteState(out);
    // The bytes are copied out so that they can be read many times, whole and cut short, without
    // depending on the file that wrote them.
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());

    SKELETON_FIXTURE g;
    objBODY_SET& back = g.Build(Aux("AuxMultiStitch", "Weight = 0.5; BlendTime = 0.2"), &transitions);
    fioFILE_MEM in;
    in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    ASSERT_TRUE(back.ReadState(in));
    // Nothing may be left over: the reader must consume exactly what the writer produced, or the
    // two have fallen out of step.
    EXPECT_EQ(in.GetBytesLeft(), 0);
    const auto* main = Layer<animMAIN_LAYER>(set, 0);
    const auto* mainBack = Layer<animMAIN_LAYER>(back, 0);
    // The fade was running when the state was saved, so the root read back must be a blend again
    // and not the leaf of "b". The weight is asked for only after this holds.
    ASSERT_TRUE(mainBack->Tree().GetRoot() && !mainBack->Tree().GetRoot()->IsLeaf());
    EXPECT_FLOAT_EQ(mainBack->Tree().GetRoot()->GetWeight(), main->Tree().GetRoot()->GetWeight());
    EXPECT_EQ(mainBack->GetSeqState()->handle, f.Key("b"));
    EXPECT_EQ(mainBack->GetRequestedSequence(), f.Key("b"));
    const auto* aux = Layer<animAUX_LAYER>(set, 1);
    const auto* auxBack = Layer<animAUX_LAYER>(back, 1);
    EXPECT_EQ(auxBack->disabled, 0);
    EXPECT_FLOAT_EQ(auxBack->fader.weight, aux->fader.weight);
    EXPECT_FLOAT_EQ(auxBack->fader.elapsed, aux->fader.elapsed);
    const animTRANSITION& r = aux->Tree().request.record;
    const animTRANSITION& rBack = auxBack->Tree().request.record;
    EXPECT_EQ(rBack.sequence, r.sequence);
    EXPECT_EQ(rBack.multiMixKey, r.multiMixKey);
    EXPECT_EQ(rBack.auxSequence, r.auxSequence);
    EXPECT_EQ(rBack.startTime, r.startTime);
    EXPECT_EQ(rBack.startKind, r.startKind);
    EXPECT_EQ(rBack.blendTime, r.blendTime);
    // The value is the play rate given to the extended play above, so this also proves that the
    // command's own setting reached the saved record.
    EXPECT_EQ(rBack.playRate, 1.5f);
    EXPECT_EQ(rBack.tran, r.tran);
    EXPECT_EQ(rBack.blend, r.blend);
    ASSERT_TRUE(auxBack->GetSeqState());
    EXPECT_FLOAT_EQ(auxBack->GetSeqState()->time, aux->GetSeqState()->time);

    // Every cut of the saved state fails.
    for (int32_t cut = 0; cut < int32_t(bytes.size()); ++cut) {
        // Each cut gets a new set, so none starts from what an earlier failed read left behind.
        // The lengths run from an empty file to one byte short of the full state.
        SKELETON_FIXTURE h;
        objBODY_SET& cutSet = h.Build(Aux("AuxMultiStitch", "Weight = 0.5"));
        fioFILE_MEM part;
        part.OpenBuffer(bytes.data(), cut, fioFLAG_READ);
        EXPECT_FALSE(cutSet.ReadState(part)) << cut;
    }
}

TEST(AnmLayerKinds, AMultiPlayMixesItsSequencesAndKeepsOneMixPerList)
{
    SKELETON_FIXTURE f;
    objBODY_SET& set = f.Build(kMain);
    auto* main = Layer<animMAIN_LAYER>(set, 0);
    ASSERT_NE(main, nullptr);
    const objBODY_KEY a = f.Key("a");
    const objBODY_KEY b = f.Key("b");
    // Sends one list of sequences with their weights to layer 0 and runs a frame. Both vectors
    // must have the same length, since the weights are read by the index of the keys.
    auto play = [&](std::vector<objBODY_KEY> keys, std::vector<float> weights) {
        animCMD_MULTI_PLAY command(0);
        command.count = int32_t(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            command.handles[i] = keys[i];
            command.weights[i] = weights[i];
        }
        set.Apply(command);
        f.Frame(kDt);
    };
    play({a, b}, {1.0f, 3.0f});
    EXPECT_EQ(set.GetPartKey(0), a) << "the first sequence answers for the layer";
    EXPECT_EQ(main->Tree().multiMixes.Count(), 1);
    // Kept only to compare addresses: if the same list is played again, an unchanged root shows
    // that the mix was reused and not built anew.
    const animBLEND_NODE* root = main->Tree().GetRoot();
    // The same list again: the same mix takes the weights, nothing restarts.
    play({a, b}, {3.0f, 1.0f});
    EXPECT_EQ(main->Tree().multiMixes.Count(), 1);
    EXPECT_EQ(main->Tree().GetRoot(), root);
    // Ever more lists: the tree keeps at most eight mixes.
    for (const objBODY_KEY& x : {a, b})
        for (const objBODY_KEY& y : {a, b})
            for (const objBODY_KEY& z : {a, b})
                play({x, y, z}, {1.0f, 1.0f, 1.0f});
    // This is the tenth different list: {a, b}, the eight triples and now {b, a}. The order of the
    // keys matters, and the count must stay within eight although more were asked for.
    play({b, a}, {1.0f, 1.0f});
    EXPECT_LE(main->Tree().multiMixes.Count(), 8);
    EXPECT_EQ(set.GetPartKey(0), b);
    // One sequence is a plain play; a first one the layer lacks stops it.
    play({a}, {1.0f});
    EXPECT_EQ(set.GetPartKey(0), a);
    // The second handle is valid, but the first one answers for the layer. As it is outside the
    // table, the whole play is turned into a stop.
    play({objBODY_KEY{99, -1}, b}, {1.0f, 1.0f});
    EXPECT_EQ(set.GetPartKey(0), (objBODY_KEY{-1, -1}));
}

// The animation set as the owner of blend trees, and the nodes of a
// transition between two keys.
#include <gtest/gtest.h>

#include "engine/anim/anm_blend_node.h"
#include "engine/anim/anm_body_set.h"
#include "tests/anim/anm_set_fixture.h"

namespace {

using anim_test::ANIM_SET_FIXTURE;

constexpr objBODY_KEY kTranIdle{0, -1};
constexpr objBODY_KEY kTranWalk{1, -1};
constexpr objBODY_KEY kTranOpen{2, -1};

// A layer that makes a controller when asked to, and remembers the
// instance it was asked for.
class CONTROLLER_PART final : public objBODY_PART {
public:
    animTRANSITION_CONTROLLER_REF CreateTransitionController(objINSTANCE* instance) override
    {
        askedFor = instance;
        ++asked;
        return answers ? animTRANSITION_CONTROLLER_REF(new animTRANSITION_CONTROLLER) : animTRANSITION_CONTROLLER_REF();
    }
    bool answers = true;
    objINSTANCE* askedFor = nullptr;
    int32_t asked = 0;
};

objBODY_PART* MakeControllerPart(objINSTANCE*, int32_t, int32_t) { return new CONTROLLER_PART; }

struct TRANSITION_FIXTURE : ANIM_SET_FIXTURE {
    TRANSITION_FIXTURE()
    {
        set = new objBODY_SET(instance);
        anmAttachBodySet(instance, set);
        const objBODY_PART_FACTORY factories[] = {{dsSTRID("MainLayer"), MakeControllerPart}};
        set->InitFromFactories(factories, 1);
        SetDurations();
    }
    CONTROLLER_PART& Part() { return *static_cast<CONTROLLER_PART*>(set->GetPart(0)); }
};

const animSEQ_CURSOR& StateOf(const animNODE_REF& node) { return *node->GetSeqState(); }

}   // namespace

TEST(AnmBodyBlend, ThePlainPartMakesNoController)
{
    objBODY_PART plain;
    EXPECT_FALSE(plain.CreateTransitionController(nullptr));
}

TEST(AnmBodyBlend, NoControllerWithoutTwoKeysARangeOrAnAnsweringPart)
{
    TRANSITION_FIXTURE f;
    const objBODY_KEY one[] = {kTranIdle};
    EXPECT_FALSE(f.set->CreateTransitionNodes(one, 1, false));
    EXPECT_FALSE(f.set->CreateTransitionNodes(nullptr, 2, false));
    EXPECT_EQ(f.Part().asked, 0);

    struct CASE {
        objBODY_KEY second;
        const char* why;
    } cases[] = {
        {{-1, -1}, "no animation"},
        {{3, -1}, "past the animation table"},
    };
    for (const CASE& c : cases) {
        const objBODY_KEY keys[] = {kTranIdle, c.second};
        EXPECT_FALSE(f.set->CreateTransitionNodes(keys, 2, false)) << c.why;
    }
    EXPECT_EQ(f.Part().asked, 0);

    // The range names a part the set does not have.
    f.set->GetRange(kTranWalk)->partIndex = 4;
    const objBODY_KEY toWalk[] = {kTranIdle, kTranWalk};
    EXPECT_FALSE(f.set->CreateTransitionNodes(toWalk, 2, false));
    EXPECT_EQ(f.Part().asked, 0);

    // The part that plays it answers no controller.
    f.Part().answers = false;
    const objBODY_KEY toOpen[] = {kTranIdle, kTranOpen};
    EXPECT_FALSE(f.set->CreateTransitionNodes(toOpen, 2, false));
    EXPECT_EQ(f.Part().asked, 1);
}

TEST(AnmBodyBlend, TheControllerGetsALeafOfEachKey)
{
    TRANSITION_FIXTURE f;
    const objBODY_KEY keys[] = {kTranWalk, kTranOpen, kTranIdle};
    animTRANSITION_CONTROLLER_REF controller = f.set->CreateTransitionNodes(keys, 3, false);
    ASSERT_TRUE(controller);
    EXPECT_EQ(f.Part().askedFor, f.instance);
    ASSERT_TRUE(controller->first);
    ASSERT_TRUE(controller->second);
    EXPECT_TRUE(controller->first->IsLeaf());
    EXPECT_TRUE(controller->first->HasSequence(kTranWalk));
    EXPECT_TRUE(controller->second->HasSequence(kTranOpen));
    // Default transitions: from the start, at rate 1 and base 1, the leaf's
    // user value 0.
    for (const animNODE_REF* node : {&controller->first, &controller->second}) {
        const animSEQ_CURSOR& state = StateOf(*node);
        EXPECT_EQ(state.time, 0.0f);
        EXPECT_EQ(state.playRate, 1.0f);
        EXPECT_EQ(state.playRateBase, 1.0f);
        EXPECT_EQ(static_cast<const animSEQ_NODE&>(**node).userValue, 0.0f);
    }
    EXPECT_EQ(StateOf(controller->first).sequence, f.set->GetRange(kTranWalk));
    EXPECT_EQ(controller->first.UseCount(), 1);   // the controller holds its nodes alone
}

TEST(AnmBodyBlend, WithTheFlagTheSecondLeafLastsTheFirstsPlayTime)
{
    TRANSITION_FIXTURE f;
    f.set->GetRange(kTranWalk)->duration = 2.0f;
    f.set->GetRange(kTranOpen)->duration = 3.0f;
    const objBODY_KEY keys[] = {kTranWalk, kTranOpen};
    struct CASE {
        bool flag;
        float base;   // the second leaf's play-rate base
        float lasts;
    } cases[] = {
        {false, 1.0f, 3.0f}, {true, 1.5f, 2.0f},   // 3 s of animation in walk's 2 s
    };
    for (const CASE& c : cases) {
        animTRANSITION_CONTROLLER_REF controller = f.set->CreateTransitionNodes(keys, 2, c.flag);
        ASSERT_TRUE(controller);
        EXPECT_FLOAT_EQ(StateOf(controller->second).playRateBase, c.base) << c.flag;
        EXPECT_FLOAT_EQ(StateOf(controller->second).Duration(), c.lasts) << c.flag;
        EXPECT_FLOAT_EQ(StateOf(controller->first).playRateBase, 1.0f);
    }

    // A first key without an animation leaves the second leaf as it is.
    const objBODY_KEY fromNothing[] = {{-1, -1}, kTranOpen};
    animTRANSITION_CONTROLLER_REF controller = f.set->CreateTransitionNodes(fromNothing, 2, true);
    ASSERT_TRUE(controller);
    EXPECT_FALSE(StateOf(controller->first).IsBound());
    EXPECT_FLOAT_EQ(StateOf(controller->second).playRateBase, 1.0f);
}

TEST(AnmBodyBlend, TheSetGivesSequencesBonesAndTakesEvents)
{
    TRANSITION_FIXTURE f;
    EXPECT_EQ(f.set->GetSequence(kTranWalk), f.set->GetRange(kTranWalk));
    EXPECT_EQ(f.set->GetSequence({1, 0}), nullptr);   // keyed: not in the table
    EXPECT_EQ(f.set->GetSequenceCount(), 3);
    EXPECT_EQ(f.set->GetBoneCount(), f.instance->GetObjectCount());
    EXPECT_EQ(f.set->GetBone(0), f.instance->GetObject(0));
    EXPECT_EQ(f.set->GetBone(-1), nullptr);
    f.set->OnSequenceEvent(kTranWalk, 0);
    f.set->OnSequenceEvent(kTranWalk, 32);   // not a mark bit
    EXPECT_TRUE(f.set->IsEventRaised(kTranWalk, 0));
    EXPECT_TRUE(f.set->HasEvent(dsSTRID("step")));
}

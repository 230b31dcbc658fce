// The layer commands of the body states: a command to every layer passes
// over the set's special layers, the forced stop, and the multi-mix
// commands on a main layer with their out fields.
#include "engine/anim/anm_layer_commands.h"

#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "engine/anim/anm_main_layer.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/anim/anm_set_fixture.h"

namespace {

using anim_test::ANIM_SET_FIXTURE;

// Both sequence keys carry -1 as their second member. The key of a layer that plays nothing is
// {-1, -1}, so these two differ from it in the first member alone.
constexpr objBODY_KEY kIdle{0, -1};
constexpr objBODY_KEY kWalk{1, -1};

// Advances the set by dt. Update needs somewhere to put its result, and the tests drop it because
// they look only at the layers afterwards.
void Step(objBODY_SET& set, float dt)
{
    uint32_t out = 0;
    set.Update(dt, 1.0f, 0, out);
}

TEST(AnmLayerCommands, EveryLayerMeansEveryOrdinaryLayer)
{
    const std::string text = "base { Type = MainMultiStitch }\n"
                             "upper { Type = AuxMultiStitch; Props { AnimList = [open] } }";
    psPARSER parser;
    psSECTION root;
    ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root));
    animLAYER_DESC_LIST layers;
    layers.Push(animReadLayerDesc(root.GetSectionDef("base")));
    layers.Push(animReadLayerDesc(root.GetSectionDef("upper")));
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build(layers);
    const objBODY_KEY open = set.FindKeyByName("open");
    set.Apply(animCMD_PLAY(1, open, animPLAYBACK_CLAMP));
    set.Apply(animCMD_PLAY(0, kWalk, animPLAYBACK_CLAMP));
    // Puts layer 1 among the special layers. It has to come before the stop below, which would
    // otherwise clear both layers instead of layer 0 alone.
    set.SkipPart(1);

    set.Apply(animCMD_STOP());
    EXPECT_EQ(set.GetPartKey(0), (objBODY_KEY{-1, -1}));
    EXPECT_EQ(set.GetPartKey(1), open) << "the special layer is passed over";
    // Addressed by its index, the special layer takes the command.
    set.Apply(animCMD_STOP(1));
    EXPECT_EQ(set.GetPartKey(1), (objBODY_KEY{-1, -1}));
    // Another negative index reaches no layer.
    set.Apply(animCMD_PLAY(0, kWalk, animPLAYBACK_CLAMP));
    set.Apply(animCMD_FORCE_STOP(-1));
    EXPECT_EQ(set.GetPartKey(0), kWalk);
    // Without an argument the target is objBODY_SET_ALL_PARTS, which is a different value from -1.
    // That is why this stop clears layer 0 while the one above left kWalk playing.
    set.Apply(animCMD_FORCE_STOP());
    EXPECT_EQ(set.GetPartKey(0), (objBODY_KEY{-1, -1}));
}

TEST(AnmLayerCommands, DefaultsAndKinds)
{
    EXPECT_EQ(animCMD_FORCE_STOP().GetTarget(), objBODY_SET_ALL_PARTS);
    EXPECT_EQ(animCMD_STOP().GetTarget(), objBODY_SET_ALL_PARTS);
    // The argument is the object index, not a layer.
    const animCMD_CAPTURE_POSE capture(-1);
    EXPECT_EQ(capture.objectIndex, -1);
    EXPECT_FALSE(capture.matrix.has_value());
    // A default add is addressed to -1, not to every layer as the stops are, so the caller must
    // name the layer.
    const animCMD_MULTI_MIX_ADD add;
    EXPECT_EQ(add.GetTarget(), -1);
    EXPECT_EQ(add.mainIndex, 0);
    EXPECT_EQ(add.entries.Count(), 0);
    EXPECT_EQ(add.key, -1);
    const animCMD_MULTI_MIX_PLAY play;
    EXPECT_EQ(play.key, -1);
    EXPECT_EQ(play.mainSequence, (objBODY_KEY{-1, -1}));
    EXPECT_EQ(animCMD_MULTI_MIX_REMOVE().key, -1);
    EXPECT_EQ(animCMD_MULTI_MIX_WEIGHTS().weights.Count(), 0);
    // One kind each, shared by no other command.
    const uint16_t kinds[] = {animCMD_FORCE_STOP().GetKind(),
                              animCMD_STOP().GetKind(),
                              capture.GetKind(),
                              add.GetKind(),
                              animCMD_MULTI_MIX_REMOVE().GetKind(),
                              play.GetKind(),
                              animCMD_MULTI_MIX_WEIGHTS().GetKind()};
    // Starting j after i compares each pair once and never a kind with itself: 7 kinds give 21
    // comparisons.
    for (size_t i = 0; i < std::size(kinds); ++i)
        for (size_t j = i + 1; j < std::size(kinds); ++j)
            EXPECT_NE(kinds[i], kinds[j]) << i << " " << j;
    // Arrays never applied go with their command.
    animCMD_MULTI_MIX_ADD unused;
    unused.entries.Push(animMULTI_MIX_ENTRY{kIdle, 1.0f});
    animCMD_MULTI_MIX_WEIGHTS unusedWeights;
    unusedWeights.weights.Push(0.5f);
}

TEST(AnmLayerCommands, AMultiMixIsAddedPlayedWeightedAndRemoved)
{
    ANIM_SET_FIXTURE f;
    objBODY_SET& set = f.Build();
    // The main layer is reached by its class so that the test can look into its blend tree. The
    // assert ends the test on null because the pointer is dereferenced from here on.
    auto* layer = dynamic_cast<animMAIN_LAYER*>(set.GetPart(0));
    ASSERT_NE(layer, nullptr);

    animCMD_MULTI_MIX_ADD add(0);
    add.entries.Push(animMULTI_MIX_ENTRY{kIdle, 0.5f});
    add.entries.Push(animMULTI_MIX_ENTRY{kWalk, 0.5f});
    // Selects the second entry, kWalk, as the main one. The play command below reports it in
    // mainSequence, and the layer then gives it as its own key.
    add.mainIndex = 1;
    // Apply writes the new key into the command itself, so the command is a named object that can
    // be read afterwards. A key above 0 means a mix was made, and -1 means none.
    set.Apply(add);
    ASSERT_GT(add.key, 0);
    EXPECT_EQ(layer->Tree().multiMixes.Count(), 1);

    animCMD_MULTI_MIX_PLAY play(0, add.key);
    set.Apply(play);
    EXPECT_EQ(play.mainSequence, kWalk);
    Step(set, 0.1f);
    const animBLEND_NODE* mixRoot = layer->Tree().GetRoot();
    EXPECT_NE(dynamic_cast<const animMULTI_MIX_NODE*>(mixRoot), nullptr);
    EXPECT_EQ(set.GetPartKey(0), kWalk);

    animCMD_MULTI_MIX_WEIGHTS weights(0, add.key);
    // One weight for each of the two entries pushed above.
    weights.weights.Push(0.2f);
    weights.weights.Push(0.8f);
    set.Apply(weights);
    Step(set, 0.1f);

    set.Apply(animCMD_MULTI_MIX_REMOVE(0, add.key));
    // The mix leaves the list at once, with no Step between, although it was being played.
    EXPECT_EQ(layer->Tree().multiMixes.Count(), 0);
    // A key without a multi-mix plays nothing and answers no sequence.
    animCMD_MULTI_MIX_PLAY again(0, add.key);
    set.Apply(again);
    EXPECT_EQ(again.mainSequence, (objBODY_KEY{-1, -1}));
    // An add without entries makes none.
    animCMD_MULTI_MIX_ADD none(0);
    set.Apply(none);
    EXPECT_EQ(none.key, -1);
}

}   // namespace

// The blend tree holder over a sequence table made here: the blend-time
// rules, proportional starts, waits and their interruption, the depth
// limit, requests for the sequence already playing, the request's
// handlers and copy-out, the multi-mix list and the interrupt list's pair.
#include "engine/anim/anm_blend_tree.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/anm_layer_commands.h"
#include "engine/obj/m3d_anim_range.h"

namespace {

constexpr objBODY_KEY kA{0, -1};
constexpr objBODY_KEY kB{1, -1};
constexpr objBODY_KEY kC{2, -1};
constexpr float kFrame = 1.0f / 30.0f;

// A sequence table whose transitions are all `next` (its target left to the
// requested one), with lengths given per sequence.
class TABLE final : public animTREE_OWNER {
public:
    explicit TABLE(std::vector<float> lengths)
    {
        for (float length : lengths) {
            m3dANIM_RANGE& r = ranges.emplace_back();
            r.endFrame = 30.0f;
            r.duration = length;
            r.UpdateDirection();
        }
        next.cell.blend = animBLEND_LAST_BEGINNING;
    }
    m3dANIM_RANGE* GetSequence(const animHANDLE& h) const override
    {
        return h.sub == -1 && h.index >= 0 && h.index < int32_t(ranges.size())
                   ? const_cast<m3dANIM_RANGE*>(&ranges[size_t(h.index)])
                   : nullptr;
    }
    float GetPlayRateBase(const animHANDLE&) const override { return 1.0f; }
    int32_t GetSequenceCount() const override { return int32_t(ranges.size()); }
    bool GetTransition(const animHANDLE&, const animHANDLE& to, objBODY_TRANSITION& out) const override
    {
        out = next;
        if (out.target < 0)
            out.target = to.index;
        return true;
    }
    bool GetSequenceLength(const animHANDLE& h, float& seconds, bool& isFake) const override
    {
        const m3dANIM_RANGE* r = GetSequence(h);
        if (!r)
            return false;
        seconds = r->duration;
        isFake = h.index == fake;
        return true;
    }
    int32_t GetSequenceClass(const animHANDLE& h) const override
    {
        return h.index >= 0 && h.index < int32_t(classes.size()) ? classes[size_t(h.index)] : 0;
    }
    animNODE_REF BuildPair(const animHANDLE* ids, int32_t count, bool matchDuration) override
    {
        pairs.push_back({ids[0], count, matchDuration});
        animTRANSITION t;
        t.sequence = ids[0];
        return animNODE_REF(new animMIX_NODE(0, animCreateSeqNode(t, this, 0.0f), animNODE_REF()));
    }

    struct PAIR {
        animHANDLE first;
        int32_t count;
        bool matchDuration;
    };
    std::vector<m3dANIM_RANGE> ranges;
    std::vector<int32_t> classes;
    std::vector<PAIR> pairs;
    objBODY_TRANSITION next;
    int32_t fake = -1;
};

// A tree of the table playing A as a leaf, depth limit 1.
struct TREE {
    TABLE table;
    animBLEND_TREE tree{&table};

    explicit TREE(std::vector<float> lengths = {1.0f, 1.0f, 1.0f}) : table(std::move(lengths))
    {
        tree.maxDepth = 1;
        Play(kA, animSTART_CYCLIC);
        tree.ApplyRequest();
    }
    void Play(const animHANDLE& id, int32_t kind = animSTART_CYCLIC, float start = 0.0f)
    {
        tree.request.Play(id, kind, start);
    }
    void Step(int32_t frames = 1)
    {
        for (int32_t i = 0; i < frames; ++i) {
            uint32_t flags = 0;
            tree.Update(kFrame, flags);
        }
    }
    // The record a request resolves into with A playing.
    animTRANSITION Resolved()
    {
        animTRANSITION record;
        tree.Resolve(tree.root->GetCurrentSeqState(), nullptr, record);
        return record;
    }
    bool RootPlays(const animHANDLE& id) const
    {
        return tree.root && tree.root->IsLeaf() && tree.root->HasSequence(id);
    }
    animSEQ_NODE& RootLeaf() { return static_cast<animSEQ_NODE&>(*tree.root); }
};

}   // namespace

TEST(AnmBlendTree, BlendTimeRulesByRequestAndTargetLength)
{
    struct CASE {
        float requested;
        float length;   // the target's, play-rate base 1
        float blendTime;
        float minStep;
    } cases[] = {
        {0.0f, 1.0f, 0.05f, 0.16f},      // none asked: quick, in large steps
        {0.005f, 1.0f, 0.05f, 0.008f},   // nearly none
        {0.3f, 0.4f, 0.2f, 0.01f},       // floor 0.15, cut to half the length
        {0.05f, 2.0f, 0.1f, -1.0f},      // raised to the floor of a long target
        {0.05f, 0.4f, 0.15f, -1.0f},     // and of a short one
        {0.3f, 2.0f, 0.3f, -1.0f},       // as asked
        {0.5f, 0.1f, 0.05f, 0.01f},      // the cut wins over the floor
    };
    for (const CASE& c : cases) {
        TREE t({1.0f, c.length});
        t.table.next.cell.time = c.requested;
        t.Play(kB);
        const animTRANSITION record = t.Resolved();
        EXPECT_EQ(record.sequence, kB);
        EXPECT_NEAR(record.blendTime, c.blendTime, 1e-6f) << c.requested << " " << c.length;
        EXPECT_FLOAT_EQ(record.minStep, c.minStep) << c.requested << " " << c.length;
    }
}

TEST(AnmBlendTree, ARequestWithoutBlendTimeEndsWithinTwoFrames)
{
    TREE t;
    t.table.next.cell.time = 0.0f;
    t.Play(kB);
    t.Step();
    EXPECT_FALSE(t.RootPlays(kA));
    t.Step();
    EXPECT_TRUE(t.RootPlays(kB)) << "the fade collapsed into its target";
}

TEST(AnmBlendTree, ProportionalModesStartAtThePlayedFraction)
{
    struct CASE {
        int32_t tran;
        float start;
    } cases[] = {{animTRAN_PROPORTIONAL, 0.5f}, {animTRAN_INV_PROPORTIONAL, 1.5f}, {animTRAN_DEFAULT, 0.0f}};
    for (const CASE& c : cases) {
        TREE t({1.0f, 2.0f});
        t.RootLeaf().state.time = 0.25f;   // a quarter of A
        t.table.next.cell.tran = c.tran;
        t.Play(kB);
        EXPECT_NEAR(t.Resolved().startTime, c.start, 1e-6f) << c.tran;
    }
}

TEST(AnmBlendTree, AWaitStartsNothingUntilTheCurrentSequenceEnds)
{
    TREE t;
    t.tree.request.PlayWaiting(kB, animSTART_CYCLIC);
    t.tree.ApplyRequest();
    t.Step(3);
    EXPECT_TRUE(t.RootPlays(kA));
    t.RootLeaf().state.flags |= animCURSOR_STOPPED;
    t.Step();
    ASSERT_FALSE(t.RootPlays(kA));
    EXPECT_TRUE(t.tree.root->GetSeqState()->handle == kB);

    // A wait whose interrupt list does not start with the current sequence
    // is forced into an interruption.
    TREE u;
    u.tree.request.PlayWaiting(kB, animSTART_CYCLIC);
    u.tree.request.record.interrupts.Push(kC);
    const animTRANSITION record = u.Resolved();
    EXPECT_EQ(record.tran, animTRAN_INTERRUPT);
    EXPECT_EQ(record.blend, animBLEND_LAST_BEGINNING);
    EXPECT_EQ(record.forcedInterrupt, 1);
    EXPECT_TRUE(u.tree.request.record.interrupts.IsEmpty()) << "the list is taken once";
    u.tree.request.PlayWaiting(kB, animSTART_CYCLIC);
    u.tree.request.record.interrupts.Push(kA);
    EXPECT_EQ(u.Resolved().tran, animTRAN_WAIT);
}

TEST(AnmBlendTree, AtTheDepthLimitALeafRootIsReplacedWithoutAFade)
{
    TREE t;
    t.tree.maxDepth = 0;
    t.Play(kB);
    t.tree.ApplyRequest();
    EXPECT_TRUE(t.RootPlays(kB));
    // Below the limit the same request fades; at it a fade root collapses
    // to its target before the next fade starts.
    TREE u;
    u.Play(kB);
    u.tree.ApplyRequest();
    ASSERT_EQ(u.tree.root->GetDepth(), 1);
    u.Play(kC);
    u.tree.ApplyRequest();
    ASSERT_EQ(u.tree.root->GetDepth(), 1);
    const auto& fade = static_cast<const animFADE_NODE&>(*u.tree.root);
    EXPECT_TRUE(fade.a->HasSequence(kB) && fade.a->IsLeaf());
    EXPECT_TRUE(fade.b->HasSequence(kC));
}

TEST(AnmBlendTree, RequestsForThePlayingSequence)
{
    TREE t;
    animSEQ_NODE* leaf = &t.RootLeaf();
    t.Step(3);
    const float time = leaf->state.time;
    // Start kind 4 never restarts: the same leaf takes the play rate.
    t.Play(kA, animSTART_RESET, -1.0f);
    t.tree.request.record.playRate = 2.0f;
    t.Step();
    ASSERT_EQ(&t.RootLeaf(), leaf);
    EXPECT_EQ(leaf->state.playRate, 2.0f);
    EXPECT_NEAR(leaf->state.time, time + kFrame, 1e-5f);
    EXPECT_EQ(t.tree.request.record.startKind, animSTART_ONCE) << "kind 4 is taken once";
    // The other kinds restart only when interrupting with a start time.
    t.Play(kA, animSTART_CYCLIC, 0.0f);
    t.Step();
    EXPECT_EQ(&t.RootLeaf(), leaf);
    t.Play(kA, animSTART_CYCLIC, 0.0f);
    t.tree.request.record.tran = animTRAN_INTERRUPT;
    t.tree.ApplyRequest();
    EXPECT_NE(t.tree.root.Get(), static_cast<animBLEND_NODE*>(leaf));
    // Kind 5 restarts when its start time is 0.005 s or more away from the
    // played time.
    const struct {
        float offset;   // of the start time from the played time
        bool restarts;
    } kindFive[] = {{0.0f, false}, {0.004f, false}, {-0.004f, false}, {0.006f, true}, {-0.006f, true}};
    for (const auto& c : kindFive) {
        TREE u;
        u.Step(6);
        animSEQ_NODE* first = &u.RootLeaf();
        u.Play(kA, 5, first->state.time + c.offset);
        u.tree.ApplyRequest();
        EXPECT_EQ(u.tree.root.Get() != static_cast<animBLEND_NODE*>(first), c.restarts) << c.offset;
    }
    TREE u;
    u.Step(6);
    animSEQ_NODE* first = &u.RootLeaf();
    u.Play(kA, 5, 0.0f);
    u.tree.ApplyRequest();
    EXPECT_NE(u.tree.root.Get(), static_cast<animBLEND_NODE*>(first));
}

TEST(AnmBlendTree, StopRequestsAndTargetsOfAnotherClass)
{
    TREE t;
    t.tree.request.Stop();
    t.Step(2);
    EXPECT_TRUE(t.RootPlays(kA)) << "a stop starts nothing";
    EXPECT_EQ(t.tree.request.record.tran, animTRAN_NOT_EXIST);

    // The table's pick of another sequence gives way to the request's target
    // when its class differs from the current one's, or it is a placeholder.
    struct CASE {
        std::vector<int32_t> classes;
        int32_t fake;
        objBODY_KEY expected;
    } cases[] = {{{0, 0, 0}, -1, kC}, {{0, 0, 1}, -1, kB}, {{0, 0, 0}, 2, kB}};
    for (const CASE& c : cases) {
        TREE u;
        u.table.classes = c.classes;
        u.table.fake = c.fake;
        u.table.next.target = kC.index;
        u.Play(kB);
        EXPECT_EQ(u.Resolved().sequence, c.expected) << c.fake;
    }
}

TEST(AnmBlendTree, RequestHandlersAndCopyOut)
{
    animLAYER_REQUEST request;
    request.record.interrupts.Push(kC);
    request.record.listMode = 1;
    request.record.multiMixKey = 4;
    request.Play(kB, animSTART_HOLD, 0.5f);
    EXPECT_EQ(request.record.sequence, kB);
    EXPECT_EQ(request.record.startKind, animSTART_HOLD);
    EXPECT_EQ(request.record.tran, animTRAN_DEFAULT);
    EXPECT_EQ(request.record.startTime, 0.5f);
    EXPECT_EQ(request.record.multiMixKey, 4) << "left alone";
    EXPECT_TRUE(request.fresh);

    request.PlayWaiting(kA, animSTART_ONCE);
    EXPECT_EQ(request.record.tran, animTRAN_WAIT);
    EXPECT_EQ(request.record.multiMixKey, -1);
    EXPECT_EQ(request.record.startTime, 0.0f);
    EXPECT_EQ(request.record.interrupts.Count(), 1);
    request.PlayWaiting(kA, animSTART_ONCE, true);
    EXPECT_TRUE(request.record.interrupts.IsEmpty());
    EXPECT_EQ(request.record.listMode, 0);

    animFULL_REQUEST full;
    full.tran = animTRAN_INTERRUPT;
    full.target = kC;
    full.startKind = animSTART_RESET;
    full.startTime = 0.25f;
    full.playRate = 1.5f;
    full.interrupts.Push(kA);
    full.interrupts.Push(kB);
    full.listMode = 1;
    request.Full(full);
    EXPECT_EQ(request.record.interrupts.Count(), 2);
    EXPECT_EQ(request.record.playRate, 1.5f);

    animTRANSITION out;
    request.CopyOut(out);
    EXPECT_EQ(out.sequence, kC);
    EXPECT_EQ(out.startKind, animSTART_RESET);
    EXPECT_EQ(out.startTime, 0.25f);
    EXPECT_EQ(out.interrupts.Count(), 2);
    EXPECT_EQ(request.record.startKind, animSTART_ONCE);
    EXPECT_EQ(request.record.startTime, -1.0f);
    request.record.tran = animTRAN_DEFAULT;
    request.CopyOut(out);
    EXPECT_EQ(out.tran, animTRAN_INTERRUPT) << "a default copy interrupts";
    request.Stop();
    request.CopyOut(out);
    EXPECT_EQ(out.tran, animTRAN_NOT_EXIST);
    EXPECT_EQ(out.sequence, (objBODY_KEY{-1, -1}));
}

TEST(AnmBlendTree, MultiMixesPlayByKey)
{
    TREE t;
    const animMULTI_MIX_ENTRY entries[] = {{kB, 1.0f}, {kC, 1.0f}};
    const int32_t key = t.tree.multiMixes.Add(&t.table, entries, 2, 1);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(t.tree.multiMixes.Add(&t.table, entries, 2, 0), 2);
    EXPECT_EQ(t.tree.multiMixes.Add(&t.table, entries, 0, 0), -1);

    // A key without an entry changes nothing.
    t.tree.request.fresh = false;
    const animTRANSITION before = t.tree.request.record;
    animHANDLE main{7, 7};
    EXPECT_FALSE(t.tree.request.PlayMultiMix(t.tree.multiMixes, 9, true, &main));
    EXPECT_FALSE(t.tree.request.fresh);
    EXPECT_EQ(t.tree.request.record.sequence, before.sequence);
    EXPECT_EQ(t.tree.request.record.multiMixKey, before.multiMixKey);
    EXPECT_EQ(main, (animHANDLE{7, 7}));
    EXPECT_FALSE(t.tree.multiMixes.SetWeights(9, nullptr, 0));

    ASSERT_TRUE(t.tree.request.PlayMultiMix(t.tree.multiMixes, key, true, &main));
    EXPECT_EQ(main, kC);
    t.tree.ApplyRequest();
    ASSERT_FALSE(t.tree.root->IsLeaf());
    const auto& fade = static_cast<const animFADE_NODE&>(*t.tree.root);
    EXPECT_EQ(fade.b.Get(), t.tree.multiMixes.Find(key)->node.Get()) << "the keyed multi-mix is played";
    const float weights[] = {1.0f, 3.0f};
    EXPECT_TRUE(t.tree.multiMixes.SetWeights(key, weights, 2));
    t.tree.multiMixes.Remove(key);
    EXPECT_EQ(t.tree.multiMixes.Find(key), nullptr);
    EXPECT_EQ(t.tree.multiMixes.Count(), 1);
    EXPECT_EQ(fade.b->GetCollapseState(), 2) << "the playing multi-mix is held by the tree too";
    t.tree.multiMixes.RemoveFrom(0);
    EXPECT_EQ(t.tree.multiMixes.Count(), 0);
}

TEST(AnmBlendTree, InterruptListsPlayTheOwnersPairFromTwoIds)
{
    TREE t;
    animTRANSITION record;
    record.sequence = kB;
    record.interrupts.Push(kB);
    // One id: the owner builds no pair, a fresh leaf plays.
    animNODE_REF one = t.tree.MakeLeaf(record);
    EXPECT_TRUE(one && one->IsLeaf() && one->HasSequence(kB));
    EXPECT_TRUE(t.table.pairs.empty());
    record.interrupts.Push(kC);
    record.listMode = 1;
    animNODE_REF two = t.tree.MakeLeaf(record);
    ASSERT_EQ(t.table.pairs.size(), 1u);
    EXPECT_EQ(t.table.pairs[0].first, kB);
    EXPECT_EQ(t.table.pairs[0].count, 2);
    EXPECT_TRUE(t.table.pairs[0].matchDuration);
    EXPECT_TRUE(two && !two->IsLeaf());
    // A multi-mix key leaves the list to the multi-mix.
    record.multiMixKey = 5;
    EXPECT_TRUE(t.tree.MakeLeaf(record)->IsLeaf());
    EXPECT_EQ(t.table.pairs.size(), 1u);
}

TEST(AnmBlendTree, RetargetAndTheTestFade)
{
    TREE t;
    animTRANSITION record;
    record.sequence = kB;
    record.startTime = 0.5f;
    animSEQ_NODE* leaf = &t.RootLeaf();
    t.tree.RetargetOrReplace(record);
    EXPECT_EQ(&t.RootLeaf(), leaf);
    EXPECT_TRUE(leaf->HasSequence(kB));
    EXPECT_FLOAT_EQ(leaf->state.time, 0.5f);

    t.tree.TestFade(kA, kC);
    ASSERT_FALSE(t.tree.root->IsLeaf());
    auto& fade = static_cast<animFADE_NODE&>(*t.tree.root);
    EXPECT_EQ(fade.blendTime, 10.0f);
    EXPECT_TRUE(fade.noSmoothing);
    for (int32_t i = 0; i < 50; ++i)
        fade.Advance(0.1f);
    uint32_t flags = 0;
    fade.Update(flags);
    EXPECT_NEAR(fade.weight, 0.5f, 1e-4f) << "linear over ten seconds";
    // Any other root gives way to a fresh leaf.
    t.tree.RetargetOrReplace(record);
    EXPECT_TRUE(t.RootPlays(kB));
}

// The process-wide count grows by one for each fade a transition builds,
// and by nothing for a change without one.
TEST(AnmBlendTree, TheFadeNodesTransitionsBuildAreCounted)
{
    struct CASE {
        const char* name;
        int32_t blend;
        int32_t maxDepth;
        uint32_t built;
    };
    const CASE cases[] = {
        {"a fading blend", animBLEND_LAST_BEGINNING, 1, 1},
        {"a synchronised blend fades too", animBLEND_DUAL_SYNC, 1, 1},
        {"no blend", animBLEND_NONE, 1, 0},
        {"a leaf root at the depth limit", animBLEND_LAST_BEGINNING, 0, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        TREE t;
        t.table.next.cell.blend = c.blend;
        t.tree.maxDepth = c.maxDepth;
        const uint32_t before = animFadeNodesBuilt();
        t.Play(kB);
        t.tree.ApplyRequest();
        EXPECT_TRUE(t.tree.root->HasSequence(kB));
        EXPECT_EQ(animFadeNodesBuilt() - before, c.built);
    }
    TREE t;
    const uint32_t before = animFadeNodesBuilt();
    t.tree.TestFade(kA, kC);
    EXPECT_EQ(animFadeNodesBuilt(), before) << "the test fade is no transition";
}

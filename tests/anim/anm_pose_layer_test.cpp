// The pose-controller layer over small trees made here: capture, the
// passes and their node filters, the commands, the update's finished
// report, the saved state, channels outside the pose buffer, the layer
// node and the node-finish step.
#include "engine/anim/anm_pose_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_layer_desc.h"
#include "engine/anim/anm_startup.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

// Puts a pose layer over small object trees and drives it by hand through the fixture's helpers:
// commands with Send, time with Update, blending with Pass. A capture fills the layer's pose
// buffer, one slot a channel, and starts the weight at 1; updates let the weight fall, and a pass
// pulls the objects' local matrices towards the buffer by what is left of it. Most tests therefore
// capture first, move the objects, and then read how far a pass brings them back.
constexpr float kPoseTol = 1e-4f;

// One object of a test tree. A parent has to stand earlier in the list than its children, because
// BuildPoseTree links while it walks the list.
struct POSE_NODE {
    int parent;   // index into the node list; -1 for the root
    // Becomes the object's nodeId and picks its slot in the pose buffer; it need not equal the
    // object's index. A value outside the buffer, such as -1, leaves the object without a slot.
    int16_t channel;
    // Carries the node filter bits, such as animOBJ_SECOND_PASS and animOBJ_KEEP_ENTRY_POS.
    uint32_t hideFlags;
};

// The list must hold at least the root. Only the tree under the first entry is handed to the
// instance, so every later entry needs a parent.
void BuildPoseTree(objINSTANCE& instance, const std::vector<POSE_NODE>& nodeDescs)
{
    std::vector<m3dOBJECT*> made;
    for (size_t i = 0; i < nodeDescs.size(); ++i) {
        m3dOBJECT* o = m3dOBJECT::Create();
        // Names run "a", "b", "c" from the root on. The variables a and b in the tests stand for
        // objects 1 and 2 instead, whose names are "b" and "c".
        const char name[2] = {char('a' + i), 0};
        o->SetName(name);
        // The index follows the list, which lets the tests ask GetObject(i) for entry i.
        o->nodeIndex = int16_t(i);
        o->nodeId = nodeDescs[i].channel;
        o->hideFlags = nodeDescs[i].hideFlags;
        o->AllocLocalMatrix().SetIdentity();
        if (nodeDescs[i].parent >= 0)
            m3dOBJECT::LinkToParent(o, made[nodeDescs[i].parent]);
        made.push_back(o);
    }
    // The tree is complete before it is handed over, and the object table is built from it
    // afterwards; the tests reach objects through that table.
    instance.AdoptTree(made[0]);
    instance.BuildObjectTable(false);
}

// Writes the whole translation row, not x alone, and leaves rotation and scale as they are, so a
// rotation set just before survives.
void SetPoseX(m3dOBJECT* o, float x, float y, float z)
{
    m3dMATR& m = o->AllocLocalMatrix();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
}

float PoseX(const m3dOBJECT* o) { return o->GetLocal().m[3][0]; }

class AnmPoseLayer : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The handlers it registers are shared by all
    // the tests here that use the fixture.
    static void SetUpTestSuite() { animInit(); }

    // A pose layer made by its description over the instance's tree.
    std::unique_ptr<animPOSE_LAYER> Make(objINSTANCE& instance)
    {
        // The caller owns the layer. It is made over the given instance, so the instance has to
        // outlive it; if the description made another type, the check fails and the pointer comes
        // back null.
        animLAYER_DESC_POSE desc(animLAYER_KIND::POSE_CONTROLLER);
        objBODY_PART* part = desc.CreateLayer(&instance, 0, false);
        auto* layer = dynamic_cast<animPOSE_LAYER*>(part);
        EXPECT_NE(layer, nullptr);
        return std::unique_ptr<animPOSE_LAYER>(layer);
    }

    // The result starts at 0 for each command, so the bits returned are that command's own.
    static uint32_t Send(animPOSE_LAYER& layer, const objBODY_SET_CHANGE& command)
    {
        uint32_t result = 0;
        layer.ApplyChange(command, result);
        return result;
    }
    static uint32_t Update(animPOSE_LAYER& layer, float dt)
    {
        uint32_t result = 0;
        layer.UpdateStep(objBODY_STEP{dt}, result);
        return result;
    }
    // The context is a new one without a source, so only the blend towards the captured pose takes
    // place.
    static void Pass(animPOSE_LAYER& layer, int32_t kind)
    {
        animPASS_CONTEXT context;
        layer.RunPass(kind, context);
    }

    // New for each test and destroyed after the test's local layers, which work on its tree.
    objINSTANCE m_instance;
};

// A source that answers one translation for every node.
struct FIXED_SOURCE final : animPOSE_SOURCE {
    void GetTransform(const animPASS_CONTEXT&, m3dXFORM& out) const override
    {
        // Only the position is flagged as given; rotation and scale are not offered to the blend.
        out.pos = m3dV{4.0f, 0.0f, 0.0f};
        out.flags = m3dXFORM_POS;
    }
};

}   // namespace

TEST_F(AnmPoseLayer, DescriptionMakesAnInactiveLayerThatDoesNothing)
{
    BuildPoseTree(m_instance, {{-1, 0, 0}, {0, 1, 0}});
    auto layer = Make(m_instance);
    EXPECT_EQ(layer->nodes.Count(), 2);
    EXPECT_EQ(layer->fader.target, 1.0f);
    EXPECT_EQ(layer->body.pose.Count(), animLAYER_SLOTS);
    EXPECT_FALSE(layer->HasState());   // the manager saves no state for it
    EXPECT_EQ(Update(*layer, 0.1f), 0u);
    SetPoseX(m_instance.GetObject(1), 3.0f, 0.0f, 0.0f);
    layer->body.pose[1].flags = m3dXFORM_FULL;   // a slot that would pull it back
    Pass(*layer, 0);
    EXPECT_NEAR(PoseX(m_instance.GetObject(1)), 3.0f, kPoseTol);
}

TEST_F(AnmPoseLayer, CaptureOnEmptyNodeSetStoresOnlyTheExtraObject)
{
    BuildPoseTree(m_instance, {{-1, 0, 0}, {0, 5, 0}});
    // Made directly and not by a description, so its node set is empty. It gets the instance
    // alone, which is where the capture finds the extra object.
    animPOSE_LAYER layer;
    layer.instance = &m_instance;
    m3dMATR matrix;
    matrix.SetIdentity();
    matrix.m[3][0] = 2.0f;
    // Object 1 has channel 5, so its matrix goes to slot 5 and not to slot 1.
    EXPECT_EQ(Send(layer, animCMD_POSE_CAPTURE(0, 1, matrix)), 0u);
    for (int32_t i = 0; i < animLAYER_SLOTS; ++i)
        EXPECT_EQ(layer.body.pose[i].flags, i == 5 ? m3dXFORM_FULL : 0u) << i;
    EXPECT_NEAR(layer.body.pose[5].pos.x, 2.0f, kPoseTol);
    EXPECT_TRUE(layer.IsActive());
    // A capture leaves the fader at full weight and already falling; no separate fade command is
    // needed.
    EXPECT_EQ(layer.fader.state, animWEIGHT_FADER::FADING_OUT);
    EXPECT_EQ(layer.fader.weight, 1.0f);
}

TEST_F(AnmPoseLayer, PassBlendsTowardsTheCapturedPoseByTheFallingWeight)
{
    BuildPoseTree(m_instance, {{-1, 0, 0}, {0, 1, 0}, {0, 2, 0}});
    m3dOBJECT* a = m_instance.GetObject(1);
    m3dOBJECT* b = m_instance.GetObject(2);
    a->AllocLocalMatrix().SetScaling(2.0f, 2.0f, 2.0f);
    auto layer = Make(m_instance);
    Send(*layer, animCMD_POSE_CAPTURE(0));
    // Clearing the slot after the capture gives the same state as a channel that was never
    // captured.
    layer->body.pose[2] = m3dXFORM{};   // b's channel never captured

    // The scale of 2 now exists only in the captured slot, so finding it again after the pass
    // shows that it came from there.
    a->AllocLocalMatrix().SetIdentity();
    SetPoseX(a, 4.0f, 0.0f, 0.0f);
    b->AllocLocalMatrix().SetRotationZDeg(90.0f);
    SetPoseX(b, 4.0f, 0.0f, 0.0f);
    // The weight falls from 1 to 0.5, so an x of 4 now is pulled to 2 by the captured 0.
    EXPECT_EQ(Update(*layer, 0.09f), 0u);   // half the default 0.18 s
    EXPECT_NEAR(layer->fader.weight, 0.5f, kPoseTol);
    Pass(*layer, 0);
    // Translation half way back; the captured scale whole.
    EXPECT_NEAR(PoseX(a), 2.0f, kPoseTol);
    float sx, sy, sz;
    a->GetLocal().GetScale(sx, sy, sz);
    // Scale does not follow the weight: half way between 1 and 2 would be 1.5, but the captured 2
    // is taken whole.
    EXPECT_NEAR(sx, 2.0f, kPoseTol);
    EXPECT_NEAR(sz, 2.0f, kPoseTol);
    // An empty slot leaves translation and rotation.
    EXPECT_NEAR(PoseX(b), 4.0f, kPoseTol);
    // The cosine of 90 degrees is 0, so the rotation is still the one set before the pass.
    EXPECT_NEAR(b->GetLocal().m[0][0], 0.0f, kPoseTol);
}

TEST_F(AnmPoseLayer, SourceBlendRunsWhenTheContextNamesASource)
{
    BuildPoseTree(m_instance, {{-1, 0, 0}});
    auto layer = Make(m_instance);
    Send(*layer, animCMD_POSE_CAPTURE(0));   // captured at x = 0, weight 1
    FIXED_SOURCE source;
    animPASS_CONTEXT context;
    context.source = &source;
    layer->RunPass(0, context);
    // Fully to the source (x = 4), then fully back to the capture.
    EXPECT_NEAR(PoseX(m_instance.GetObject(0)), 0.0f, kPoseTol);
    // The pass writes the object it is working on into the context; with one node, that is the
    // root.
    EXPECT_EQ(context.object, m_instance.GetObject(0));

    m3dXFORM record;
    record.flags = m3dXFORM_POS;
    // The context's weight is 0.25 and the fader's 0.5. Taking the larger moves x from 0 to 2,
    // half way to the source's 4; the smaller would give 1.
    context.weight = 0.25f;
    layer->fader.weight = 0.5f;
    EXPECT_TRUE(layer->BlendSource(context, record));
    EXPECT_NEAR(record.pos.x, 2.0f, kPoseTol);   // the larger weight
    context.source = nullptr;
    // Without a source the call reports false and leaves the record alone, so x is still 2.
    EXPECT_FALSE(layer->BlendSource(context, record));
    EXPECT_NEAR(record.pos.x, 2.0f, kPoseTol);
}

TEST_F(AnmPoseLayer, KeepEntryTranslationTakesTheEntryObjectsPosition)
{
    const std::vector<POSE_NODE> tree = {{-1, 0, 0}, {0, 1, animOBJ_KEEP_ENTRY_POS}};
    // A second tree of the same shape. The layer is made over it, so the node entries hold its
    // objects, while the passes move those of m_instance.
    objINSTANCE entries;
    BuildPoseTree(entries, tree);
    BuildPoseTree(m_instance, tree);
    SetPoseX(entries.GetObject(1), 7.0f, 0.0f, 0.0f);
    animLAYER_DESC_POSE desc(animLAYER_KIND::POSE_CONTROLLER);
    std::unique_ptr<objBODY_PART> part(desc.CreateLayer(&entries, 0, false));
    auto& layer = static_cast<animPOSE_LAYER&>(*part);
    layer.instance = &m_instance;   // entries recorded from another tree
    Send(layer, animCMD_POSE_CAPTURE(0));
    m3dOBJECT* a = m_instance.GetObject(1);
    a->AllocLocalMatrix().SetRotationZDeg(90.0f);
    Update(layer, 0.09f);
    Pass(layer, 0);
    // The position is taken whole: a weight of 0.5 does not make it 3.5. Only the rotation is
    // blended, from 90 degrees half way to the captured 0.
    EXPECT_NEAR(PoseX(a), 7.0f, kPoseTol);
    EXPECT_NEAR(a->GetLocal().m[0][0], std::cos(0.25f * 3.14159265f), kPoseTol);   // 45 degrees
}

TEST_F(AnmPoseLayer, PassKindsFilterAndPassOver)
{
    // root (no channel) -> a (flag 2) -> b; root -> c -> d (flag 2).
    BuildPoseTree(m_instance,
                  {{-1, -1, 0}, {0, 1, animOBJ_SECOND_PASS}, {1, 2, 0}, {0, 3, 0}, {3, 4, animOBJ_SECOND_PASS}});
    auto layer = Make(m_instance);
    // The root has channel -1 and gets no node of its own, so four of the five objects remain.
    ASSERT_EQ(layer->nodes.Count(), 4);
    Send(*layer, animCMD_POSE_CAPTURE(0));   // every object captured at x = 0
    // Kind 2 takes only flagged nodes and stops at an unflagged one, so d is not reached because c
    // is above it. Kind 4 steps over flagged nodes but goes on to their children, so b is taken
    // although a is not.
    const struct {
        int32_t kind;
        bool processed[4];   // a, b, c, d
    } cases[] = {
        {0, {true, true, true, true}},
        {2, {true, false, false, false}},
        {4, {false, true, true, false}},
    };
    for (const auto& c : cases) {
        // The pass before has pulled some objects to 0, so all four are put back to 1. No update
        // runs in between, so the weight stays 1 and a processed object lands exactly on 0.
        for (int i = 1; i <= 4; ++i)
            SetPoseX(m_instance.GetObject(i), 1.0f, 0.0f, 0.0f);
        Pass(*layer, c.kind);
        for (int i = 1; i <= 4; ++i)
            EXPECT_NEAR(PoseX(m_instance.GetObject(i)), c.processed[i - 1] ? 0.0f : 1.0f, kPoseTol)
                << "kind " << c.kind << " object " << i;
    }
    // A rejected object hides its subtree.
    m_instance.GetObject(1)->flags |= animOBJ_NO_LAYERS;
    // Object 2 does not carry the flag itself; it is left alone because its parent, object 1,
    // does.
    SetPoseX(m_instance.GetObject(2), 1.0f, 0.0f, 0.0f);
    Pass(*layer, 0);
    EXPECT_NEAR(PoseX(m_instance.GetObject(2)), 1.0f, kPoseTol);
}

TEST_F(AnmPoseLayer, FadeCommandsOnAnInactiveLayerDoNothing)
{
    BuildPoseTree(m_instance, {{-1, 0, 0}});
    auto layer = Make(m_instance);
    // None of these commands may start a layer that is off.
    Send(*layer, animCMD_STOP(0));
    Send(*layer, animCMD_LAYER_FADE_OUT(0));
    Send(*layer, animCMD_TIMED_FADE_OUT(0, 0.3f));
    Send(*layer, animCMD_LAYER_CHECK(0));
    EXPECT_FALSE(layer->IsActive());
    EXPECT_TRUE(layer->fader.IsOff());

    // Active and on: each fades out.
    const objBODY_SET_CHANGE* fades[] = {new animCMD_STOP(0), new animCMD_LAYER_FADE_OUT(0),
                                         new animCMD_TIMED_FADE_OUT(0, 0.3f)};
    for (const objBODY_SET_CHANGE* fade : fades) {
        Send(*layer, animCMD_PLAY(0));
        // One second is longer than the default blend time of 0.18 s, so the fade in is over and
        // the layer is fully on.
        Update(*layer, 1.0f);
        ASSERT_EQ(layer->fader.state, animWEIGHT_FADER::ON);
        EXPECT_EQ(Send(*layer, *fade), 0u);
        EXPECT_EQ(layer->fader.state, animWEIGHT_FADER::FADING_OUT) << fade->GetKind();
        // Ends the fade at once, so the next command meets the same inactive layer.
        Send(*layer, animCMD_LAYER_DONE(0));
        delete fade;
    }
    // The timed fade has to be last in the list: its 0.3 s is still in the fader here, after
    // layer-done has run.
    EXPECT_NEAR(layer->fader.blendTime, 0.3f, kPoseTol);   // the timed fade's own time
}

TEST_F(AnmPoseLayer, LayerDoneAndTheFinishedReport)
{
    BuildPoseTree(m_instance, {{-1, 0, 0}});
    auto layer = Make(m_instance);
    Send(*layer, animCMD_POSE_CAPTURE(0));
    // Switches the layer off with weight 0 at once, without waiting for the fade that the capture
    // started.
    Send(*layer, animCMD_LAYER_DONE(0));
    EXPECT_FALSE(layer->IsActive());
    EXPECT_TRUE(layer->fader.IsOff());
    EXPECT_EQ(layer->fader.weight, 0.0f);

    // The fade ends inside the first update; the next one reports it.
    Send(*layer, animCMD_POSE_CAPTURE(0));
    // 0.2 s outlasts the 0.18 s fade, yet this update returns 0. Code that waits for the finished
    // result has to run one update more.
    EXPECT_EQ(Update(*layer, 0.2f), 0u);
    EXPECT_TRUE(layer->fader.IsOff());
    EXPECT_EQ(Update(*layer, 0.01f), animLAYER_RESULT_FINISHED);
}

TEST_F(AnmPoseLayer, ExtendedPlayTakesItsBlendTime)
{
    BuildPoseTree(m_instance, {{-1, 0, 0}});
    auto layer = Make(m_instance);
    Send(*layer, animCMD_EXT_PLAY(0, objBODY_KEY::FromIndex(0), 0.5f));
    EXPECT_TRUE(layer->IsActive());
    // 0.25 s of the 0.5 s given is half the fade; the second update completes it.
    Update(*layer, 0.25f);
    EXPECT_NEAR(layer->fader.weight, 0.5f, kPoseTol);
    Update(*layer, 0.25f);
    EXPECT_EQ(layer->fader.state, animWEIGHT_FADER::ON);

    auto other = Make(m_instance);   // no transitions here: the default time
    // A negative blend time asks for the one of a transition, and with none found the default of
    // 0.18 s is used.
    Send(*other, animCMD_EXT_PLAY(0, objBODY_KEY::FromIndex(0), -1.0f));
    EXPECT_NEAR(other->fader.blendTime, 0.18f, kPoseTol);
}

TEST_F(AnmPoseLayer, SavedStateRestoresTheStateByteOnlyWhenValid)
{
    BuildPoseTree(m_instance, {{-1, 0, 0}});
    auto layer = Make(m_instance);
    Send(*layer, animCMD_POSE_CAPTURE(0));
    Update(*layer, 0.09f);
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    layer->WriteState(out);
    // One state byte and two floats of four bytes each: 1 + 8 = 9.
    ASSERT_EQ(out.GetSize(), 9);
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    EXPECT_EQ(bytes[0], 0);

    // The manager's restore: layer-done first, then the record.
    auto restored = Make(m_instance);
    Send(*restored, animCMD_LAYER_DONE(0));
    fioFILE_MEM in;
    in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    ASSERT_TRUE(restored->ReadState(in));
    EXPECT_TRUE(restored->IsActive());
    // The fader's phase is not in the record. The layer comes back active with weight 0.5 but with
    // its fader off, so the next update reports it finished.
    EXPECT_TRUE(restored->fader.IsOff());
    EXPECT_NEAR(restored->fader.weight, 0.5f, kPoseTol);
    EXPECT_EQ(Update(*restored, 0.01f), animLAYER_RESULT_FINISHED);

    bytes[0] = 7;
    auto kept = Make(m_instance);
    fioFILE_MEM in7;
    in7.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    // 7 is no valid state, so the layer keeps the one it had, inactive. The read still succeeds.
    ASSERT_TRUE(kept->ReadState(in7));
    EXPECT_FALSE(kept->IsActive());
    EXPECT_NEAR(kept->fader.weight, 0.5f, kPoseTol);   // the floats are still read
}

TEST_F(AnmPoseLayer, ChannelsOutsideTheBufferAreSkipped)
{
    // Channels 150 and -1 lie on either side of the buffer's range.
    BuildPoseTree(m_instance, {{-1, 0, 0}, {0, 150, 0}, {0, -1, 0}});
    auto layer = Make(m_instance);
    m3dMATR matrix;
    matrix.SetIdentity();
    // Objects 1 and 2 exist but have no slot; 99 and -5 name no object at all. None of the four
    // may write to the buffer.
    Send(*layer, animCMD_POSE_CAPTURE(0, 1, matrix));
    Send(*layer, animCMD_POSE_CAPTURE(0, 2, matrix));
    Send(*layer, animCMD_POSE_CAPTURE(0, 99, matrix));
    Send(*layer, animCMD_POSE_CAPTURE(0, -5, matrix));
    // Starts at 1 because slot 0 belongs to the root, whose channel is valid and is captured.
    for (int32_t i = 1; i < animLAYER_SLOTS; ++i)
        EXPECT_EQ(layer->body.pose[i].flags, 0u) << i;
    SetPoseX(m_instance.GetObject(1), 3.0f, 0.0f, 0.0f);
    Pass(*layer, 0);
    EXPECT_NEAR(PoseX(m_instance.GetObject(1)), 3.0f, kPoseTol);
}

TEST_F(AnmPoseLayer, RegistrationRunsOnce)
{
    // Counted after the suite's own animInit, so the calls below are repeats and must add nothing.
    const int32_t faders = animFaderMap().Count();
    EXPECT_GE(faders, 1);
    animInit();
    animRegisterPoseLayerHandlers();   // as a second layer kind would
    EXPECT_EQ(animFaderMap().Count(), faders);
}

TEST_F(AnmPoseLayer, LayerNodeAndRootReport)
{
    BuildPoseTree(m_instance, {{-1, 0, 0}, {0, 3, 0}});
    auto layer = Make(m_instance);
    animPASS_CONTEXT context;
    layer->RootReport(context);
    EXPECT_EQ(context.firstRoot, m_instance.GetObject(0));
    EXPECT_EQ(context.source, nullptr);

    // The caller owns the node. It refers to the layer, so it is declared after it and destroyed
    // before it.
    std::unique_ptr<animLAYER_BLEND_NODE> node(layer->CreateLayerNode(9));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->weight, 1.0f);
    EXPECT_EQ(&node->Layer(), layer.get());
    // The slot is chosen by channel: object 1 has channel 3, so GetTransform finds this slot
    // through the object in the context.
    node->Slot(3).pos = m3dV{1.0f, 2.0f, 3.0f};
    node->Slot(3).flags = m3dXFORM_POS;
    context.object = m_instance.GetObject(1);
    m3dXFORM out;
    node->GetTransform(context, out);
    EXPECT_EQ(out.flags, m3dXFORM_POS);
    EXPECT_EQ(out.pos.y, 2.0f);
}

TEST(AnmNodeFinish, SubtreeDoneByMaskAndObjectFlags)
{
    // A skin flag alone ends the subtree even with empty record flags, but not together with
    // m3dOBJ_PARENT_MATRIX.
    const struct {
        uint32_t objectFlags;
        uint32_t recordFlags;
        bool done;
    } cases[] = {
        {0, m3dXFORM_POS | m3dXFORM_ROT, false},
        {animOBJ_SUBTREE_DONE, m3dXFORM_POS, false},   // the old mark cleared
        {0, m3dXFORM_DEFAULT, true},
        {animOBJ_NO_LAYERS, 0, true},
        {m3dOBJ_SKIN, 0, true},
        {m3dOBJ_SKIN_ALT, 0, true},
        {m3dOBJ_LENDS, 0, true},
        {m3dOBJ_SKIN | m3dOBJ_PARENT_MATRIX, 0, false},
    };
    for (const auto& c : cases) {
        m3dOBJECT object;
        object.flags = c.objectFlags;
        m3dXFORM record;
        record.flags = c.recordFlags;
        EXPECT_EQ(animNodeFinish(object, record), c.done) << c.objectFlags << " " << c.recordFlags;
        // The answer is given twice, as the return value and as a bit on the object, and the two
        // must agree.
        EXPECT_EQ((object.flags & animOBJ_SUBTREE_DONE) != 0, c.done);
    }
}

TEST_F(AnmPoseLayer, TheSetsPosePassesRunTheLayersPassKinds)
{
    // b is taken by the second pass only; the root is not, which keeps the
    // second pass out of the whole tree.
    const std::vector<POSE_NODE> tree = {{-1, 0, 0}, {0, 1, 0}, {0, 2, animOBJ_SECOND_PASS}};
    struct CASE {
        // Pointers to the base class's members, so each case enters the layer the way a caller
        // that knows only objBODY_PART does.
        void (objBODY_PART::*pass)(objINSTANCE*, animPASS_CONTEXT&, const animPASS_CONTEXT&);
        bool back[3];   // pulled back to the captured x = 0
    };
    const CASE cases[] = {
        {&objBODY_PART::PosePassAll, {true, true, true}},
        {&objBODY_PART::PosePassSkeleton, {false, false, false}},
        {&objBODY_PART::PosePassOnly, {true, true, false}},
    };
    for (const CASE& c : cases) {
        // A new tree for each case, because a pass changes the matrices. It is declared before the
        // layer, which works on it.
        objINSTANCE instance;
        BuildPoseTree(instance, tree);
        auto layer = Make(instance);
        Send(*layer, animCMD_POSE_CAPTURE(0));
        for (int32_t i = 0; i < 3; ++i)
            SetPoseX(instance.GetObject(i), 4.0f, 0.0f, 0.0f);
        objBODY_PART& part = *layer;
        animPASS_CONTEXT reference;
        // ReportPass fills the reference context, which the pose pass then takes beside a fresh
        // one of its own.
        part.ReportPass(reference);
        EXPECT_EQ(reference.firstRoot, layer->nodes.FirstRoot());
        animPASS_CONTEXT context;
        (part.*c.pass)(&instance, context, reference);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_NEAR(PoseX(instance.GetObject(i)), c.back[i] ? 0.0f : 4.0f, kPoseTol) << (&c - cases) << " " << i;
    }
}

// The ragdoll's pose over a small instance: bones bound to parts by name,
// the bodies' pose into the parts by mode, the blend from the start pose,
// the bodies set to the animated pose, the twist, and the bone transform
// record.

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_cmd_ragdoll.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_ragdoll.h"
#include "engine/physkit/phys_system.h"
#include "engine/physkit/phys_world.h"
#include "tests/physkit/phys_ragdoll_fixture.h"

namespace {

constexpr float kNear = 1e-4f;

// Makes a part at a position relative to its parent. A null parent gives the root of a tree.
m3dOBJECT* Part(const char* name, m3dOBJECT* parent, const m3dV& at)
{
    m3dOBJECT* part = m3dOBJECT::Create();
    part->SetName(name);
    m3dMATR& local = part->AllocLocalMatrix();
    local.SetIdentity();
    local.m[3][0] = at.x;
    local.m[3][1] = at.y;
    local.m[3][2] = at.z;
    if (parent)
        parent->AddChild(part);
    return part;
}

// The parts of kFiveBones's bones where the template puts the bodies, under
// a root "Body"; "PROP" is a part without a bone.
m3dOBJECT* Tree(const m3dV& propAt)
{
    m3dOBJECT* body = Part("Body", nullptr, m3dV{0.0f, 0.0f, 0.0f});
    m3dOBJECT* pelvis = Part("PELVIS", body, m3dV{0.0f, 2.0f, 0.0f});
    // Offsets add up along the tree: the spine is at 2 + 0.5 = 2.5 and the head at 3, the heights
    // kFiveBones gives the bodies. If the two differed, parts and bodies would disagree before any
    // test moves them.
    m3dOBJECT* spine = Part("SPINE", pelvis, m3dV{0.0f, 0.5f, 0.0f});
    Part("HEAD", spine, m3dV{0.0f, 0.5f, 0.0f});
    Part("ARM1R", spine, m3dV{0.5f, 0.0f, 0.0f});
    Part("LEG1R", pelvis, m3dV{0.0f, -0.5f, 0.0f});
    Part("PROP", pelvis, propAt);
    // Numbered after the last part is added, so that the numbering covers the whole tree.
    m3dOBJECT::Renumber(body, 0);
    return body;
}

// The translation is in the fourth row of the matrix.
m3dV PositionOf(const m3dMATR& m) { return m3dV{m.m[3][0], m.m[3][1], m.m[3][2]}; }

// A tolerance of 0 asks for exact equality, which some tests use to show that a value was not
// touched.
void ExpectNear(const m3dV& a, const m3dV& b, float tolerance = kNear)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

void ExpectMatrixNear(const m3dMATR& a, const m3dMATR& b)
{
    // Compares three rows of axes and the translation row; the fourth column is left out.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], kNear) << "row " << i << " column " << j;
}

class PhysRagdollPose : public ::testing::Test {
public:
    void SetUp() override
    {
        osSetThreadIndex(0);
        // The template's prop is at x 3 and the instance's at 1. The prop is the one part without
        // a bone, so this difference is what a blend has to show.
        m_tpl.AdoptRoot(Tree(m3dV{3.0f, 0.0f, 0.0f}));
        // The template's prop is turned a quarter turn about y.
        m3dOBJECT* prop = m3dOBJECT::FindByName(m_tpl.root, "PROP");
        m3dMATR& local = prop->AllocLocalMatrix();
        local.SetIdentity();
        local.m[0][0] = 0.0f;
        local.m[0][2] = -1.0f;
        local.m[2][0] = 1.0f;
        local.m[2][2] = 0.0f;
        local.m[3][0] = 3.0f;
        m_instance.tpl = &m_tpl;
        m_instance.AdoptTree(Tree(m3dV{1.0f, 0.0f, 0.0f}));
        m_instance.BuildObjectTable(false);
    }

    void TearDown() override { osSetThreadIndex(-1); }

    // Writes the template to bytes and loads it back before creating the ragdoll. The ragdoll
    // belongs to the test's own scope, so it is destroyed before the fixture's world and instance.
    std::unique_ptr<physRAGDOLL> Make(const std::vector<phystest::BONE_ROW>& bones = phystest::kFiveBones)
    {
        std::vector<uint8_t> bytes;
        physWriteAsset(phystest::Template(bones), bytes);
        m_template = m_library.LoadTemplate("", bytes.data(), int32_t(bytes.size()));
        return m_library.CreateInstance(&m_instance, m_template.get(), &m_world);
    }

    m3dOBJECT* Find(const char* name) { return m_instance.FindObject(name); }

    // The part's world matrix through the instance.
    m3dV WorldPosition(const char* name)
    {
        // Marks the tree changed before updating, so that the world matrices are worked out again
        // from the local ones the ragdoll has just written.
        m_instance.SetDirty(objDIRTY_TREE);
        m_instance.Update(objDIRTY_TREE);
        return PositionOf(Find(name)->GetWorld());
    }

    // Every bone body moves by offset.
    void MoveBodies(physRAGDOLL& ragdoll, const m3dV& offset)
    {
        // Moves the bodies and leaves the parts alone, so a test can see whether and when a pose
        // call carries the motion over.
        for (int32_t i = 0; i < ragdoll.GetBoneCount(); ++i) {
            m3dMATR t;
            ragdoll.GetBoneTransform(i, t);
            t.m[3][0] += offset.x;
            t.m[3][1] += offset.y;
            t.m[3][2] += offset.z;
            ragdoll.SetBoneTransform(i, t);
        }
    }

    physSYSTEM m_system;
    physKIT_WORLD m_world{m3dV{-100.0f, -100.0f, -100.0f}, m3dV{100.0f, 100.0f, 100.0f}};
    physRAGDOLL_LIBRARY m_library;
    std::unique_ptr<physRAGDOLL_TEMPLATE> m_template;
    objTEMPLATE m_tpl;
    objINSTANCE m_instance;
};

TEST_F(PhysRagdollPose, BonesBindToThePartsOfTheirNames)
{
    std::vector<phystest::BONE_ROW> bones = phystest::kFiveBones;
    // A sixth bone whose name matches no part. The ragdoll must still be created, with a null part
    // for that bone.
    bones.push_back({"TAIL", 0, 0.0f, 1.8f, -0.3f, physASSET_RAGDOLL_JOINT});
    auto ragdoll = Make(bones);
    ASSERT_NE(ragdoll, nullptr);
    EXPECT_EQ(ragdoll->GetMode(), 1) << "a new ragdoll poses its parts only";
    const char* names[] = {"PELVIS", "SPINE", "HEAD", "ARM1R", "LEG1R"};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(ragdoll->GetBonePart(i), Find(names[i])) << names[i];
    EXPECT_EQ(ragdoll->GetBonePart(5), nullptr) << "no part of that name";
    EXPECT_EQ(ragdoll->GetBonePart(6), nullptr) << "out of range";

    m3dMATR chain;
    std::vector<const m3dOBJECT*> walked;
    // Combines the local matrices from the first part up to, but not including, the second: head
    // 0.5 plus spine 0.5 gives 1. The optional list receives the parts passed on the way.
    EXPECT_TRUE(ragdoll->ChainMatrix(Find("HEAD"), Find("PELVIS"), chain, &walked));
    ExpectNear(PositionOf(chain), m3dV{0.0f, 1.0f, 0.0f});
    EXPECT_EQ(walked, (std::vector<const m3dOBJECT*>{Find("HEAD"), Find("SPINE")}));
    // A chain needs at least two parts. From the head to the spine there is only the head itself,
    // and from the head to itself there is none; the matrix is left as identity.
    EXPECT_FALSE(ragdoll->ChainMatrix(Find("HEAD"), Find("SPINE"), chain)) << "one part";
    EXPECT_FALSE(ragdoll->ChainMatrix(Find("HEAD"), Find("HEAD"), chain));
    EXPECT_TRUE(chain.IsIdentity());
    m_instance.SetScale(2.0f, 2.0f, 2.0f, false);
    // A null end walks up to the root: 0.5 + 0.5 + 2 + 0 = 3, doubled by the instance's scale to
    // 6.
    ragdoll->ChainMatrix(Find("HEAD"), nullptr, chain);
    {
        SCOPED_TRACE("positions scaled by the instance");
        ExpectNear(PositionOf(chain), m3dV{0.0f, 6.0f, 0.0f});
    }
}

TEST_F(PhysRagdollPose, PartsFollowTheBodiesAndOnlyModeZeroMovesTheInstance)
{
    auto ragdoll = Make();
    const m3dV offset{1.0f, 0.0f, -2.0f};
    MoveBodies(*ragdoll, offset);
    // In mode 1 the parts take up the whole motion through their local matrices, so the instance's
    // own placement must stay identity.
    ragdoll->UpdatePose(false);
    m3dMATR placement;
    m_instance.GetMatrix(placement);
    EXPECT_TRUE(placement.IsIdentity()) << "mode 1 leaves the instance";
    const char* names[] = {"PELVIS", "SPINE", "HEAD", "ARM1R", "LEG1R"};
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i]);
        m3dMATR body;
        ragdoll->GetBoneTransform(i, body);
        ExpectNear(WorldPosition(names[i]), PositionOf(body));
    }
    {
        SCOPED_TRACE("carried by its bone's part");
        // The prop has no body. It keeps its offset of 1 from the pelvis, which followed its body
        // to (1, 2, -2).
        ExpectNear(WorldPosition("PROP"), m3dV{2.0f, 2.0f, -2.0f});
    }

    ragdoll->SetMode(0, 1);
    // Puts the root body to sleep so that the ragdoll counts as inactive. UpdatePose(false) then
    // does nothing in mode 0, while UpdatePose(true) poses it anyway.
    ragdoll->GetKitBody(0)->forceActivationState(ISLAND_SLEEPING);
    MoveBodies(*ragdoll, offset);
    ragdoll->UpdatePose(false);
    m_instance.GetMatrix(placement);
    EXPECT_TRUE(placement.IsIdentity()) << "an inactive ragdoll outside modes 1 and 2 poses nothing";
    ragdoll->UpdatePose(true);
    m_instance.GetMatrix(placement);
    {
        SCOPED_TRACE("mode 0 moves the instance to the root body");
        // The root body started at (0, 2, 0) and was moved twice by (1, 0, -2).
        ExpectNear(PositionOf(placement), m3dV{2.0f, 2.0f, -4.0f});
    }
    // The instance now carries the root body's whole placement. The root bone's part and the part
    // above it must be identity, or the placement would be counted twice.
    EXPECT_TRUE(Find("PELVIS")->GetLocal().IsIdentity());
    EXPECT_TRUE(Find("Body")->GetLocal().IsIdentity());
    for (int32_t i = 1; i < 5; ++i) {
        SCOPED_TRACE(names[i]);
        m3dMATR body;
        ragdoll->GetBoneTransform(i, body);
        ExpectNear(WorldPosition(names[i]), PositionOf(body));
    }
}

TEST_F(PhysRagdollPose, AnInstancePutAtItsRootBoneStillBoxesItsParts)
{
    // The template's box about its own origin: the pelvis 2 above it.
    m_tpl.bounds.min = m3dV{-0.5f, 1.0f, -0.5f};
    // Placing the instance at the pelvis lifts it by 2. This box carried along unchanged would
    // span heights 3 to 5 and miss the leg at 1.5, so the instance's box has to allow for the
    // shift.
    m_tpl.bounds.max = m3dV{3.5f, 3.0f, 0.5f};
    // Parts without vertices count by their pivots, as bone slots do.
    int32_t slot = 0;
    // Gives each part a slot number of its own; returning true keeps the walk going.
    m3dOBJECT::Walk(m_instance.root, [&slot](m3dOBJECT* o) {
        o->nodeId = slot++;
        return true;
    });
    auto ragdoll = Make();
    ragdoll->SetMode(0, 1);
    MoveBodies(*ragdoll, m3dV{1.0f, 0.0f, -2.0f});
    ragdoll->UpdatePose(true);
    // Taken before the loop, because WorldPosition updates the instance again.
    const m3dBOX box = m_instance.GetBox();
    for (const char* name : {"PELVIS", "SPINE", "HEAD", "ARM1R", "LEG1R", "PROP"}) {
        SCOPED_TRACE(name);
        const m3dV p = WorldPosition(name);
        EXPECT_GE(p.x, box.min.x - kNear);
        EXPECT_GE(p.y, box.min.y - kNear);
        EXPECT_GE(p.z, box.min.z - kNear);
        EXPECT_LE(p.x, box.max.x + kNear);
        EXPECT_LE(p.y, box.max.y + kNear);
        EXPECT_LE(p.z, box.max.z + kNear);
    }
}

TEST_F(PhysRagdollPose, ABlendMovesUnboundPartsHalfWayAndStiffensOnlyOverItsTime)
{
    auto ragdoll = Make();
    ragdoll->SetMode(0, 1);
    const float before = ragdoll->GetLimitStiffness(1);
    // The first argument is the stiffening time, the second the blend's duration. Two updates of
    // 0.25 reach half of the duration of 1.
    ragdoll->BeginBlend(0.0f, 1.0f);
    ragdoll->UpdateBlend(0.25f, true);
    ragdoll->UpdateBlend(0.25f, true);
    EXPECT_FLOAT_EQ(ragdoll->GetLimitStiffness(1), before) << "no stiffening time, no change";

    // Half way from the instance's prop (at 1, unturned) to the template's
    // (at 3, a quarter turn about y).
    const m3dMATR& prop = Find("PROP")->GetLocal();
    // Half way between 1 and 3. The turn is also halved, from 90 to 45 degrees.
    ExpectNear(PositionOf(prop), m3dV{2.0f, 0.0f, 0.0f});
    m3dQUAT turn;
    turn.SetFromRotation(prop);
    m3dQUAT eighth;
    eighth.SetAxisAngleDeg(45.0f, m3dV{0.0f, 1.0f, 0.0f});
    m3dMATR expected;
    // Compared as matrices, because a quaternion and its negative stand for the same turn and
    // would differ number by number.
    eighth.ToMatrix(expected);
    m3dMATR got;
    turn.ToMatrix(got);
    ExpectMatrixNear(got, expected);
    // Bound parts take the bodies' pose at once; the instance follows the
    // root body.
    ExpectNear(PositionOf(Find("SPINE")->GetLocal()), m3dV{0.0f, 0.5f, 0.0f});
    m3dMATR placement;
    m_instance.GetMatrix(placement);
    ExpectNear(PositionOf(placement), m3dV{0.0f, 2.0f, 0.0f});

    ragdoll->BeginBlend(1.0f, 2.0f);
    ragdoll->UpdateBlend(0.25f, true);
    // After 0.25 of a stiffening time of 1: 0.05 + 0.25 * (0.55 - 0.05) = 0.175.
    EXPECT_NEAR(ragdoll->GetLimitStiffness(1), 0.175f, 1e-6f) << "a quarter of the way from 0.05 to 0.55";
    EXPECT_NEAR(ragdoll->GetLimitStiffness(4), 0.175f, 1e-6f) << "the limited hinge too";
    // Brings the time to 1.25, past the stiffening time of 1 but short of the duration of 2. The
    // next update reaches 1.75, so the blend is still running while the stiffness stays put.
    ragdoll->UpdateBlend(1.0f, true);
    const float reached = ragdoll->GetLimitStiffness(1);
    ragdoll->UpdateBlend(0.5f, true);
    EXPECT_FLOAT_EQ(ragdoll->GetLimitStiffness(1), reached) << "past the stiffening time";
}

// In modes 1 and 2 a blend poses the parts as UpdatePose does: the
// instance stays, the bound parts go to the bodies, the rest blend.
TEST_F(PhysRagdollPose, APartsOnlyBlendLeavesTheInstanceWhereItIs)
{
    auto ragdoll = Make();
    for (const int32_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        ragdoll->SetMode(mode, 1);
        // The pass for the mode before has moved the prop, so it goes back to x 1, where the blend
        // is expected to start.
        Find("PROP")->AllocLocalMatrix().SetIdentity();
        Find("PROP")->AllocLocalMatrix().m[3][0] = 1.0f;
        ragdoll->BeginBlend(0.0f, 1.0f);
        // The move adds up over the two modes. That does no harm, since the parts are compared
        // with where the bodies are and not with fixed positions.
        MoveBodies(*ragdoll, m3dV{0.0f, 1.0f, 0.0f});
        ragdoll->UpdateBlend(0.5f, false);
        EXPECT_NEAR(ragdoll->GetBlendWeight(), 0.5f, 1e-6f);
        m3dMATR placement;
        m_instance.GetMatrix(placement);
        EXPECT_TRUE(placement.IsIdentity()) << "the instance stays";
        EXPECT_TRUE(Find("Body")->GetLocal().IsIdentity()) << "above the root bone's part: kept";
        const char* names[] = {"PELVIS", "SPINE", "HEAD", "ARM1R", "LEG1R"};
        for (int32_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(names[i]);
            m3dMATR body;
            ragdoll->GetBoneTransform(i, body);
            ExpectNear(WorldPosition(names[i]), PositionOf(body));
        }
        // The prop blends to half way between 1 and 3, though the bound parts are already fully at
        // their bodies.
        ExpectNear(PositionOf(Find("PROP")->GetLocal()), m3dV{2.0f, 0.0f, 0.0f});
        ragdoll->UpdateBlend(0.5f, false);
        EXPECT_FLOAT_EQ(ragdoll->GetBlendWeight(), 1.0f);
        m_instance.GetMatrix(placement);
        EXPECT_TRUE(placement.IsIdentity()) << "nor after the blend";
    }
}

TEST_F(PhysRagdollPose, ReachingTheDurationPosesFromTheBodiesInTheSameCall)
{
    auto ragdoll = Make();
    ragdoll->BeginBlend(0.0f, 1.0f);
    MoveBodies(*ragdoll, m3dV{0.0f, 1.0f, 0.0f});
    // One update covers the whole duration. The pose then comes from UpdatePose, which leaves the
    // prop at 1; a half-finished blend would show 2, and the template's pose 3.
    ragdoll->UpdateBlend(1.0f, false);
    m3dMATR placement;
    m_instance.GetMatrix(placement);
    EXPECT_TRUE(placement.IsIdentity()) << "UpdatePose in mode 1, not the blend";
    {
        SCOPED_TRACE("not blended");
        ExpectNear(PositionOf(Find("PROP")->GetLocal()), m3dV{1.0f, 0.0f, 0.0f});
    }
    ExpectNear(WorldPosition("PELVIS"), m3dV{0.0f, 3.0f, 0.0f});
}

TEST_F(PhysRagdollPose, MatchAnimationPutsTheBodiesWhereThePartsAre)
{
    auto ragdoll = Make();
    // Sends the bodies away first, so that finding them at the parts proves MatchAnimation moved
    // them.
    MoveBodies(*ragdoll, m3dV{0.0f, -7.0f, 0.0f});
    m3dMATR placement;
    placement.SetIdentity();
    placement.m[3][0] = 5.0f;
    m_instance.SetMatrix(placement);
    // The bodies go to the parts' world positions, instance placement included: the arm ends at 5
    // + 0.5 = 5.5.
    ragdoll->MatchAnimation();
    const m3dV expected[] = {
        {5.0f, 2.0f, 0.0f}, {5.0f, 2.5f, 0.0f}, {5.0f, 3.0f, 0.0f}, {5.5f, 2.5f, 0.0f}, {5.0f, 1.5f, 0.0f}};
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        m3dMATR body;
        ragdoll->GetBoneTransform(i, body);
        ExpectNear(PositionOf(body), expected[i]);
    }
}

TEST_F(PhysRagdollPose, TwistSpinsTheFirstFourBonesAboutItsDirection)
{
    auto ragdoll = Make();
    // Releases the bones from keyframing so that a twist can show as velocity.
    ragdoll->SetAllBonesKeyframed(false);
    // A zero direction and one with a NaN have no usable axis and must leave the bones at rest.
    ragdoll->Twist(m3dV{0.0f, 0.0f, 0.0f});
    ragdoll->Twist(m3dV{NAN, 0.0f, 0.0f});
    // Starts at 1 so that zeros read back must have been written by the call.
    m3dV linear{1.0f, 1.0f, 1.0f};
    m3dV angular{1.0f, 1.0f, 1.0f};
    ragdoll->GetBoneVelocities(0, linear, angular);
    ExpectNear(angular, m3dV{0.0f, 0.0f, 0.0f}, 0.0f);

    ragdoll->Twist(m3dV{0.0f, 3.0f, 0.0f});
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ragdoll->GetBoneVelocities(i, linear, angular);
        ExpectNear(linear, m3dV{0.0f, 0.0f, 0.0f});
        // Bones 0 to 3 spin about y and gain no linear velocity; bone 4 must keep exactly zero.
        if (i < 4) {
            EXPECT_GT(angular.y, 0.1f);
            EXPECT_NEAR(angular.x, 0.0f, kNear);
            EXPECT_NEAR(angular.z, 0.0f, kNear);
        } else {
            ExpectNear(angular, m3dV{0.0f, 0.0f, 0.0f}, 0.0f);
        }
    }

    // A ragdoll of two bones is not twisted at all, not even its root.
    auto small = Make({{"PELVIS", -1, 0.0f, 1.0f, 0.0f, 0}, {"SPINE", 0, 0.0f, 1.5f, 0.0f, physASSET_RAGDOLL_JOINT}});
    small->SetAllBonesKeyframed(false);
    small->Twist(m3dV{0.0f, 3.0f, 0.0f});
    small->GetBoneVelocities(0, linear, angular);
    ExpectNear(angular, m3dV{0.0f, 0.0f, 0.0f}, 0.0f);
}

TEST_F(PhysRagdollPose, BoneTransformsComeBackFromTheirRecordUnmirrored)
{
    auto ragdoll = Make();
    m3dQUAT turn;
    turn.SetAxisAngleDeg(30.0f, m3dV{0.0f, 0.0f, 1.0f});
    m3dMATR turned;
    turn.ToMatrix(turned);
    turned.m[3][0] = 1.0f;
    turned.m[3][1] = 2.0f;
    turned.m[3][2] = 3.0f;
    ragdoll->SetBoneTransform(1, turned);
    m3dMATR mirrored;
    mirrored.SetIdentity();
    // Reversing one axis makes the matrix a mirror, which a rotation cannot express. The record
    // stores two axes and rebuilds the first from them, so the mirroring is lost on reading.
    mirrored.m[0][0] = -1.0f;
    mirrored.m[3][1] = 4.0f;
    ragdoll->SetBoneTransform(2, mirrored);
    std::vector<m3dMATR> written(5);
    for (int32_t i = 0; i < 5; ++i)
        ragdoll->GetBoneTransform(i, written[size_t(i)]);

    fioFILE_MEM out;
    ASSERT_TRUE(out.OpenWrite(1024, fioFLAG_WRITE));
    ragdoll->WriteBoneTransforms(out);
    // Nine floats of 4 bytes for each bone: the position, then the second axis, then the third.
    ASSERT_EQ(out.GetSize(), 5 * 36);
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    // Moves the bodies away from the recorded pose, so that a read that did nothing would fail.
    MoveBodies(*ragdoll, m3dV{9.0f, 9.0f, 9.0f});

    fioFILE_MEM in;
    ASSERT_TRUE(in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ));
    ragdoll->ReadBoneTransforms(in);
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        m3dMATR back;
        ragdoll->GetBoneTransform(i, back);
        if (i == 2) {
            ExpectNear(PositionOf(back), m3dV{0.0f, 4.0f, 0.0f});
            EXPECT_NEAR(back.m[0][0], 1.0f, kNear) << "the first axis rebuilt";
            EXPECT_GT(back.Determinant3(), 0.0f);
        } else {
            ExpectMatrixNear(back, written[size_t(i)]);
        }
    }

    // A short record, a non-finite row or a zero axis leaves every bone.
    struct BAD {
        const char* what;
        size_t size;
        // Nine floats a bone: 9 * 3 is bone 3's x position, and 9 * 4 + 4 lies in bone 4's second
        // axis. The value 1000 is past the 45 floats of a full record, so nothing is written.
        size_t at;   // float index written, or past the record for none
        float value;
    };
    const BAD bad[] = {{"short", 5 * 36 - 4, 1000, 0.0f},
                       {"infinite position", 5 * 36, 9 * 3, INFINITY},
                       {"nan axis", 5 * 36, 9 * 4 + 4, NAN},
                       {"zero third axis", 5 * 36, 1000, 0.0f}};
    for (const BAD& b : bad) {
        SCOPED_TRACE(b.what);
        std::vector<float> floats(b.size / 4);
        std::memcpy(floats.data(), bytes.data(), b.size);
        if (b.at < floats.size())
            floats[b.at] = b.value;
        if (std::string(b.what) == "zero third axis")
            floats[9 * 2 + 6] = floats[9 * 2 + 7] = floats[9 * 2 + 8] = 0.0f;
        // Takes the bodies away from the record's pose, so that even a partly applied record would
        // show.
        MoveBodies(*ragdoll, m3dV{1.0f, 0.0f, 0.0f});
        std::vector<m3dMATR> now(5);
        for (int32_t i = 0; i < 5; ++i)
            ragdoll->GetBoneTransform(i, now[size_t(i)]);
        fioFILE_MEM file;
        ASSERT_TRUE(file.OpenBuffer(floats.data(), int32_t(b.size), fioFLAG_READ));
        ragdoll->ReadBoneTransforms(file);
        for (int32_t i = 0; i < 5; ++i) {
            m3dMATR after;
            ragdoll->GetBoneTransform(i, after);
            // A record is taken whole or not at all. The NaN sits in the last bone, so the four
            // sound rows before it must not be applied either.
            ExpectMatrixNear(after, now[size_t(i)]);
        }
    }
}

TEST_F(PhysRagdollPose, WholeRagdollSettingsReachEveryBone)
{
    auto ragdoll = Make();
    ragdoll->AddToWorld();
    ragdoll->SetGravityFactor(0.5f);
    ragdoll->SetLinearDamping(0.25f);
    ragdoll->SetAngularDamping(0.75f);
    ragdoll->SetBulletQuality();
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const btRigidBody* body = ragdoll->GetKitBody(i);
        // Half of a gravity of -9.8.
        EXPECT_NEAR(body->getGravity().y(), -4.9f, 1e-4f);
        EXPECT_FLOAT_EQ(ragdoll->GetBoneLinearDamping(i), 0.25f);
        EXPECT_FLOAT_EQ(ragdoll->GetBoneAngularDamping(i), 0.75f);
        // Bullet turns the sweep off at a threshold of 0 and otherwise sweeps a body that moves
        // further than the threshold in a step. A tiny positive value therefore gives the sweep
        // even at slow motion.
        EXPECT_GT(body->getCcdMotionThreshold(), 0.0f);
        EXPECT_LT(body->getCcdMotionThreshold(), 1e-6f) << "always swept";
    }
    ragdoll->SetMovingQuality();
    EXPECT_GT(ragdoll->GetKitBody(0)->getCcdMotionThreshold(), 0.01f) << "swept once it moves far";
    // Releases the bones first, because the velocities below are meant for dynamic bodies.
    ragdoll->SetAllBonesKeyframed(false);
    ragdoll->SetLinearVelocity(m3dV{0.0f, 0.0f, 2.0f});
    m3dV v;
    ragdoll->GetBoneLinearVelocity(3, v);
    ExpectNear(v, m3dV{0.0f, 0.0f, 2.0f});

    // A hard keyframe of a dynamic bone sets the velocity that reaches the
    // target in the time step.
    physKEYFRAME_SETTINGS hard;
    hard.flags = 0x01;
    m3dMATR target;
    ragdoll->GetBoneTransform(4, target);
    // A distance of 1 to cover in a time step of 0.5 needs a velocity of 2.
    target.m[3][0] += 1.0f;
    ragdoll->KeyframeBone(4, target, hard, 0.5f);
    ragdoll->GetBoneLinearVelocity(4, v);
    ExpectNear(v, m3dV{2.0f, 0.0f, 0.0f});
}

TEST_F(PhysRagdollPose, TheInstanceGravityFactorReachesItsRagdoll)
{
    auto ragdoll = Make();
    objINSTANCE other;
    {
        // The braces end the lock before the final checks, which read results that were already
        // applied.
        physMEQ_LOCK lock;   // operations apply at once
        ragdoll->AddToWorld();
        const float before = float(ragdoll->GetKitBody(2)->getGravity().y());
        // The ragdoll was created for this instance, but the operation finds it through the
        // instance's own pointer, which is not set yet.
        physCmdInstanceGravityFactor(&m_instance, 0.5f);
        EXPECT_FLOAT_EQ(float(ragdoll->GetKitBody(2)->getGravity().y()), before)
            << "an instance that points at no ragdoll: its bones are not its own";
        // As the physics system's CreateRagdoll leaves it.
        physSetRagdoll(&m_instance, ragdoll.get());
        physCmdInstanceGravityFactor(&m_instance, 0.5f);
        // Aimed at an instance without a ragdoll and then at null. Had either reached these bones,
        // their gravity would read 0 and not -4.9.
        physCmdInstanceGravityFactor(&other, 0.0f);
        physCmdInstanceGravityFactor(nullptr, 0.0f);
    }
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_NEAR(ragdoll->GetKitBody(i)->getGravity().y(), -4.9f, 1e-4f) << i;
    // The ragdoll's end must clear the instance's pointer to it, or later operations on the
    // instance would follow a pointer to a destroyed object.
    ragdoll.reset();
    EXPECT_EQ(physGetRagdoll(&m_instance), nullptr) << "a ragdoll that dies leaves its owner";
}

}   // namespace

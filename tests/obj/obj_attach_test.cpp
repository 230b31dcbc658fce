// Attachment records: the setters, the matrix each kind gives, path texts,
// and the owner instance that takes its placement from the record.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_attach.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_section.h"

namespace {

m3dV Pos(const m3dMATR& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }

void ExpectV(const m3dV& got, float x, float y, float z, const char* what = "")
{
    EXPECT_NEAR(got.x, x, 1e-4f) << what;
    EXPECT_NEAR(got.y, y, 1e-4f) << what;
    EXPECT_NEAR(got.z, z, 1e-4f) << what;
}

// An instance "crate" of a template whose root "crate" has a child "lid"
// one unit up, placed at (10, 0, 0); a second instance "follower".
class AttachTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        objSetScene(&m_scene);
        m_root = new m3dOBJECT();
        m_root->SetName("crate");
        m3dOBJECT* lid = new m3dOBJECT();
        lid->SetName("lid");
        lid->AllocLocalMatrix().SetTranslation(0.0f, 1.0f, 0.0f);
        m_root->AddChild(lid);
        m3dOBJECT::Renumber(m_root, 0);
        objTEMPLATE* tpl = m_scene.AllocTemplate();
        tpl->SetName("crate");
        tpl->root = m_root;
        m_crate = m_scene.CreateInstance(tpl, nullptr);
        m_crate->SetName("crate");
        m3dMATR at;
        at.SetTranslation(10.0f, 0.0f, 0.0f);
        m_crate->SetMatrix(at);
        m_lid = m_crate->FindObject("lid");
        ASSERT_NE(m_lid, nullptr);
        m_follower = m_scene.CreateInstance(nullptr, nullptr);
        m_follower->SetName("follower");
    }
    void TearDown() override
    {
        objSetScene(nullptr);
        m3dOBJECT::DeleteTree(m_root);
    }

    objSCENE m_scene;
    m3dOBJECT* m_root = nullptr;
    m3dOBJECT* m_lid = nullptr;
    objINSTANCE* m_crate = nullptr;
    objINSTANCE* m_follower = nullptr;
};

TEST_F(AttachTest, SettersAndTheirMatrices)
{
    objATTACH record;
    EXPECT_EQ(record.Set(m_crate, nullptr), 1);
    EXPECT_EQ(record.GetKind(), objATTACH::KIND_INSTANCE);
    ExpectV(record.GetPosition(), 10.0f, 0.0f, 0.0f, "instance");

    EXPECT_EQ(record.Set(m_crate, m_lid), 1);
    EXPECT_EQ(record.GetKind(), objATTACH::KIND_OBJECT);
    ExpectV(record.GetPosition(), 10.0f, 1.0f, 0.0f, "object");

    // A node without its instance: its placement of now, and 0.
    EXPECT_EQ(record.Set(nullptr, m_lid), 0);
    EXPECT_EQ(record.GetKind(), objATTACH::KIND_MATRIX);
    ExpectV(record.GetPosition(), 10.0f, 1.0f, 0.0f, "frozen");

    EXPECT_EQ(record.SetInstance(nullptr), 0);
    EXPECT_EQ(record.GetKind(), objATTACH::KIND_NONE);

    m3dMATR offset;
    offset.SetTranslation(0.0f, 0.0f, 2.0f);
    record.SetInstanceObjectOffset(m_crate, m_lid, offset);
    ExpectV(record.GetPosition(), 10.0f, 1.0f, 2.0f, "object offset");
    EXPECT_TRUE(record.HasLocal());

    // The external matrix comes back with its x axis negated.
    m3dMATR external;
    external.SetTranslation(1.0f, 2.0f, 3.0f);
    record.SetExternalMatrix(&external);
    m3dMATR out;
    record.GetMatrix(out);
    EXPECT_FLOAT_EQ(out.m[0][0], -1.0f);
    ExpectV(Pos(out), 1.0f, 2.0f, 3.0f, "external");

    // Position only: the node's position, the instance's up axis.
    m3dMATR tilted;
    tilted.SetRotationZDeg(90.0f);
    tilted.Translate(10.0f, 0.0f, 0.0f, 2);
    m_crate->SetMatrix(tilted);
    record.Set(m_crate, m_lid);
    record.MakePositionOnly();
    EXPECT_EQ(record.GetKind(), objATTACH::KIND_OBJECT_UP);
    record.GetMatrix(out);
    ExpectV(Pos(out), 9.0f, 0.0f, 0.0f, "object position");
    ExpectV({out.m[1][0], out.m[1][1], out.m[1][2]}, -1.0f, 0.0f, 0.0f, "instance up");
}

TEST_F(AttachTest, PathTexts)
{
    // clang-format off
    const struct { const char* text; const char* head; const char* tail; } splits[] = {
        {"crate", "crate", "crate"}, {"crate\\lid", "crate", "lid"}, {"crate/lid", "crate", "lid"},
        {"a/b\\c", "a/b", "c"}, {"", "", ""},
    };
    // clang-format on
    for (const auto& c : splits) {
        dsSTRING head, tail;
        objATTACH::SplitPath(c.text, head, tail);
        EXPECT_STREQ(head.CStr(), c.head) << c.text;
        EXPECT_STREQ(tail.CStr(), c.tail) << c.text;
    }

    objATTACH record;
    EXPECT_EQ(record.SetToPath("crate"), 1);
    EXPECT_EQ(record.GetObject(), m_crate->GetRootObject());
    EXPECT_EQ(record.SetToPath("crate\\lid"), 1);
    EXPECT_EQ(record.GetObject(), m_lid);
    EXPECT_EQ(record.SetToPath("crate"), 1);
    EXPECT_EQ(record.SetToPath("crate/lid"), 1);
    EXPECT_EQ(record.GetObject(), m_lid);
    // Naming no instance leaves the record as it was.
    EXPECT_EQ(record.SetToPath("nothing/lid"), 0);
    EXPECT_EQ(record.GetObject(), m_lid);
    // A node name not found follows the instance itself.
    EXPECT_EQ(record.SetToPath("crate/handle"), 1);
    EXPECT_EQ(record.GetKind(), objATTACH::KIND_INSTANCE);

    // From a script key: a missing key or an empty text is 0 and changes
    // nothing.
    psSECTION section;
    section.Create();
    section.SetValue("target", dsDATA::FromString("crate\\lid"));
    section.SetValue("empty", dsDATA::FromString(""));
    EXPECT_EQ(record.SetToPathKey(section, "missing"), 0);
    EXPECT_EQ(record.SetToPathKey(section, "empty"), 0);
    EXPECT_EQ(record.GetKind(), objATTACH::KIND_INSTANCE);
    EXPECT_EQ(record.SetToPathKey(section, "target"), 1);
    EXPECT_EQ(record.GetObject(), m_lid);
    EXPECT_EQ(record.SetToPathKey(psSECTION(), "target"), 0);
}

TEST_F(AttachTest, OwnerTakesItsPlacementFromTheRecord)
{
    m3dMATR start;
    start.SetTranslation(0.0f, 5.0f, 0.0f);
    m_follower->SetMatrix(start);
    {
        objATTACH record;
        record.SetOwner(m_follower);
        record.Set(m_crate, m_lid);
        EXPECT_EQ(m_follower->GetAttach(), &record);
        // Announcing leaves the owner where it is until it is refreshed.
        m3dMATR out;
        m_follower->GetMatrix(out);
        ExpectV(Pos(out), 0.0f, 5.0f, 0.0f, "announced");
        m_follower->SetDirty(objDIRTY_MATRIX);
        m_follower->GetMatrix(out);
        ExpectV(Pos(out), 10.0f, 1.0f, 0.0f, "refreshed");
        m3dV position;
        m_follower->GetPos(position);
        ExpectV(position, 10.0f, 1.0f, 0.0f, "position read without the lock");

        // The extra matrix applies in the followed frame.
        m3dMATR extra;
        extra.SetTranslation(0.0f, 0.0f, -3.0f);
        record.SetExtraMatrix(extra);
        m_follower->SetDirty(objDIRTY_MATRIX);
        m_follower->GetMatrix(out);
        ExpectV(Pos(out), 10.0f, 1.0f, -3.0f, "extra");
    }
    // The record ended: the owner keeps its last placement.
    EXPECT_EQ(m_follower->GetAttach(), nullptr);
    m_follower->SetDirty(objDIRTY_MATRIX);
    m3dMATR out;
    m_follower->GetMatrix(out);
    ExpectV(Pos(out), 10.0f, 1.0f, -3.0f, "released");

    // An owner removed before its record: the record forgets it.
    objATTACH record;
    record.SetOwner(m_follower);
    record.Set(m_crate, nullptr);
    m_scene.RemoveInstance(m_follower);
    EXPECT_EQ(record.GetOwner(), nullptr);
    record.Reset();
}

TEST_F(AttachTest, ReparentKeepsTheWorldPlacement)
{
    m3dMATR turned;
    turned.SetRotationYDeg(90.0f);
    turned.Translate(10.0f, 0.0f, 4.0f, 2);
    m_crate->SetMatrix(turned);

    objATTACH record;
    m3dMATR placed;
    placed.SetRotationZDeg(30.0f);
    placed.Translate(5.0f, 1.0f, -2.0f, 2);
    record.SetMatrix(placed);
    m3dMATR before, after;
    record.GetMatrix(before);
    record.Reparent(m_crate);
    EXPECT_EQ(record.GetKind(), objATTACH::KIND_INSTANCE_OFFSET);
    EXPECT_EQ(record.GetInstance(), m_crate);
    record.GetMatrix(after);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(after.m[r][c], before.m[r][c], 1e-4f) << r << "," << c;

    // Following an instance already, or given none: nothing changes.
    record.Reparent(m_follower);
    EXPECT_EQ(record.GetInstance(), m_crate);
    objATTACH none;
    none.SetPosition({1.0f, 2.0f, 3.0f});
    none.Reparent(nullptr);
    EXPECT_EQ(none.GetKind(), objATTACH::KIND_POSITION);
}

TEST_F(AttachTest, OwnMatrixEditsOnlyForKindsThatHaveOne)
{
    m3dMATR up;
    up.SetTranslation(0.0f, 2.0f, 0.0f);

    objATTACH position;
    position.SetPosition({1.0f, 0.0f, 0.0f});
    position.TransformLocal(up, 2);
    ExpectV(position.GetPosition(), 1.0f, 2.0f, 0.0f, "transformed");
    position.MoveLocal({7.0f, 0.0f, 0.0f});
    ExpectV(position.GetPosition(), 7.0f, 0.0f, 0.0f, "moved");

    m3dMATR offset;
    offset.SetTranslation(0.0f, 0.0f, 1.0f);
    objATTACH withOffset;
    withOffset.SetInstanceOffset(m_crate, offset);
    withOffset.MoveLocal({0.0f, 3.0f, 0.0f});
    ExpectV(withOffset.GetPosition(), 10.0f, 3.0f, 0.0f, "offset moved");

    objATTACH instance;
    instance.SetInstance(m_crate);
    instance.TransformLocal(up, 2);
    instance.MoveLocal({7.0f, 0.0f, 0.0f});
    ExpectV(Pos(instance.GetLocal()), 0.0f, 0.0f, 0.0f, "instance");
    ExpectV(instance.GetPosition(), 10.0f, 0.0f, 0.0f, "instance");
}

TEST_F(AttachTest, RemoveScaleChangesOnlyFixedPlacements)
{
    auto axisLength = [](const m3dMATR& m, int row) {
        return std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2]);
    };
    m3dMATR doubled;
    doubled.SetScaling(2.0f, 2.0f, 2.0f);

    // The extra matrix scales the placement: the own matrix is divided by it.
    objATTACH fixed;
    m3dMATR placed;
    placed.SetScaling(3.0f, 3.0f, 3.0f);
    placed.Translate(1.0f, 2.0f, 3.0f, 0);
    fixed.SetMatrix(placed);
    fixed.SetExtraMatrix(doubled);
    fixed.RemoveScale();
    EXPECT_NEAR(axisLength(fixed.GetLocal(), 0), 1.5f, 1e-5f);
    ExpectV(Pos(fixed.GetLocal()), 1.0f, 2.0f, 3.0f, "position kept");

    // A flat scale cannot be divided out: a translation to where it is.
    objATTACH flat;
    flat.SetMatrix(placed);
    m3dMATR squashed;
    squashed.SetScaling(0.0f, 1.0f, 1.0f);
    flat.SetExtraMatrix(squashed);
    m3dMATR world;
    flat.GetMatrix(world);
    flat.RemoveScale();
    EXPECT_NEAR(axisLength(flat.GetLocal(), 0), 1.0f, 1e-5f);
    ExpectV(Pos(flat.GetLocal()), world.m[3][0], world.m[3][1], world.m[3][2], "translation");

    // Kind 3 and an unscaled placement: nothing.
    objATTACH instance;
    instance.SetInstance(m_crate);
    instance.SetExtraMatrix(doubled);
    instance.RemoveScale();
    EXPECT_EQ(instance.GetKind(), objATTACH::KIND_INSTANCE);
    EXPECT_NEAR(axisLength(instance.GetLocal(), 0), 1.0f, 1e-6f);
    objATTACH plain;
    plain.SetMatrix(placed);
    plain.RemoveScale();
    EXPECT_NEAR(axisLength(plain.GetLocal(), 0), 3.0f, 1e-5f);
}

TEST_F(AttachTest, MirroredExternalMatrixAndUnknownKinds)
{
    m3dMATR mirror;
    mirror.SetIdentity();
    objATTACH link;
    ASSERT_EQ(link.SetExternalMatrix(&mirror), 1);
    m3dMATR out;
    EXPECT_EQ(link.GetMatrix(out), 1);
    // diag(-1, 1, 1, 1); removing the scale keeps the first row (-1, 0, 0).
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(out.m[r][c], r != c ? 0.0f : (r == 0 ? -1.0f : 1.0f)) << r << c;
    // Following an instance takes its scaled placement with the scale
    // removed: a mirroring scale keeps its flipped axis.
    m_crate->SetScale(-2.0f, 3.0f, 1.0f, false);
    objATTACH follow;
    follow.SetInstance(m_crate);
    follow.GetMatrix(out);
    ExpectV({out.m[0][0], out.m[0][1], out.m[0][2]}, -1.0f, 0.0f, 0.0f, "x row");
    ExpectV({out.m[1][0], out.m[1][1], out.m[1][2]}, 0.0f, 1.0f, 0.0f, "y row");
    ExpectV(Pos(out), 10.0f, 0.0f, 0.0f, "position");
    // A record that follows nothing gives the identity and 0: an owner
    // keeps its matrix.
    objATTACH none;
    out.SetTranslation(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(none.GetMatrix(out), 0);
    EXPECT_TRUE(out.IsIdentity());
}

}   // namespace

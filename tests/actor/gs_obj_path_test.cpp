// Object-path references over a small scene: a "door" instance owned by an
// entity, with the tree crate { lid, "a/b" }, and a "rock" instance of
// scene geometry without objects.
#include <gtest/gtest.h>

#include <string>

#include "engine/actor/ent_entity.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"

namespace {

// Allows 1e-4 on each axis, since the positions come out of matrix products. A failure is reported
// at these lines, not at the caller's.
void ExpectNear(const m3dV& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

bool IsIdentity(const m3dMATR& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::abs(m.m[r][c] - (r == c ? 1.0f : 0.0f)) > 1e-5f)
                return false;
    return true;
}

// The translation sits in row 3, which is where the later checks of m[3][0] and m[3][2] look for
// it.
m3dMATR Shift(float x, float y, float z)
{
    m3dMATR m;
    m.SetTranslation(x, y, z);
    return m;
}

class ObjPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scene is made current before anything is built in it.
        objSetScene(&m_scene);
        m_tree = Node("crate");
        m3dOBJECT* lid = Node("lid");
        lid->AllocLocalMatrix().SetTranslation(0.0f, 1.0f, 0.0f);
        m_tree->AddChild(lid);
        m_tree->AddChild(Node("a/b"));
        // Numbers the tree from 0 once the last child is attached; a child added later would not
        // be covered. The template gets its root after this and before an instance is created from
        // it.
        m3dOBJECT::Renumber(m_tree, 0);
        objTEMPLATE* crate = m_scene.AllocTemplate();
        crate->SetName("crate");
        crate->root = m_tree;

        m_door = m_scene.CreateInstance(crate, nullptr);
        m_door->SetName("door");
        m_door->Show();
        m_door->SetMatrix(Shift(10.0f, 0.0f, 0.0f));
        m_entity = new entENTITY();
        // This link is what makes a reference to the door a weak one. The rock below gets no
        // entity and no template, so it has neither an owner to watch nor nodes to find.
        m_entity->SetInstance(m_door);

        m_rock = m_scene.CreateInstance(nullptr, nullptr);
        m_rock->SetName("rock");
        m_rock->SetMatrix(Shift(0.0f, 0.0f, 5.0f));
    }
    // The entity goes first, while its instance still exists, and the tree last. The scene
    // pointer, the entity map and the camera list are global, so entries left in them would reach
    // the next test.
    void TearDown() override
    {
        delete m_entity;
        objSetScene(nullptr);
        mpENTITY_MAP::Get().Clear();
        gsClearCameras();
        m3dOBJECT::DeleteTree(m_tree);
    }
    static m3dOBJECT* Node(const char* name)
    {
        m3dOBJECT* o = new m3dOBJECT();
        o->SetName(name);
        return o;
    }
    // Kills the door's entity; the door instance itself stays in the scene.
    void KillEntity()
    {
        // The instance lets go of the entity before the delete, so it is not left pointing at
        // freed memory. Clearing m_entity then makes the delete in TearDown do nothing.
        m_door->SetEntity(nullptr);
        delete m_entity;
        m_entity = nullptr;
    }

    objSCENE m_scene;
    // Owned by the fixture: it is built with new in SetUp and deleted in TearDown, although the
    // template points at it too.
    m3dOBJECT* m_tree = nullptr;
    objINSTANCE* m_door = nullptr;
    objINSTANCE* m_rock = nullptr;
    entENTITY* m_entity = nullptr;
};

TEST_F(ObjPathTest, PathsSplitAtTheBackslashFirstAndNameTheRootWithoutANode)
{
    // "door\a/b" splits at the backslash and finds the node "a/b". "door/a" splits at the slash,
    // finds no node "a" and keeps just the instance. A path without a node, or one that repeats
    // the instance name, gives the root "crate"; the rock has no root, so it stays an instance.
    struct CASE {
        const char* path;
        bool found;
        gsOBJ_PATH::KIND kind;
        const char* node;   // null: no node
    };
    // clang-format off
    const CASE cases[] = {
        {"door\\a/b",     true,  gsOBJ_PATH::KIND_NODE,     "a/b"},
        {"door/lid",      true,  gsOBJ_PATH::KIND_NODE,     "lid"},
        {"DOOR/lid",      true,  gsOBJ_PATH::KIND_NODE,     "lid"},
        {"door",          true,  gsOBJ_PATH::KIND_NODE,     "crate"},
        {"door/door",     true,  gsOBJ_PATH::KIND_NODE,     "crate"},
        {"door/a",        true,  gsOBJ_PATH::KIND_INSTANCE, nullptr},
        {"rock",          true,  gsOBJ_PATH::KIND_INSTANCE, nullptr},
        {"ghost/lid",     false, gsOBJ_PATH::KIND_NONE,     nullptr},
        {"door\\",        true,  gsOBJ_PATH::KIND_NODE,     "crate"},
        {"",              false, gsOBJ_PATH::KIND_NONE,     nullptr},
    };
    // clang-format on
    for (const CASE& c : cases) {
        gsOBJ_PATH path;
        // Gives the reference a value first, so a path that is not found must clear it to
        // KIND_NONE and not leave the old position.
        path.SetPosition({1.0f, 2.0f, 3.0f});
        EXPECT_EQ(path.SetByPath(c.path), c.found) << c.path;
        EXPECT_EQ(path.GetKind(), c.kind) << c.path;
        if (c.node) {
            ASSERT_NE(path.GetNode(), nullptr) << c.path;
            EXPECT_STREQ(path.GetNode()->GetName(), c.node) << c.path;
            EXPECT_EQ(path.GetNode()->instance, path.GetInstance()) << c.path;
        } else {
            EXPECT_EQ(path.GetNode(), nullptr) << c.path;
        }
    }
}

TEST_F(ObjPathTest, EntityInstanceIsHeldWeaklyAndReadsAsGoneOnceTheEntityDies)
{
    gsOBJ_PATH path;
    ASSERT_TRUE(path.SetObject(m_door));
    EXPECT_TRUE(path.HasWeakOwner());
    // Copied while the entity lives, so the loop below proves that a copy watches the owner just
    // as the first reference does.
    gsOBJ_PATH copy = path;
    m3dV p;
    ASSERT_TRUE(path.GetPosition(p));
    ExpectNear(p, 10.0f, 0.0f, 0.0f);

    KillEntity();
    for (gsOBJ_PATH* ref : {&path, &copy}) {
        EXPECT_FALSE(ref->IsInstanceAlive());
        // Sevens are put in so that a failed call is seen to write zeros and not merely to leave
        // the output alone.
        p = {7.0f, 7.0f, 7.0f};
        EXPECT_FALSE(ref->GetPosition(p));
        ExpectNear(p, 0.0f, 0.0f, 0.0f);
        m3dMATR m;
        EXPECT_FALSE(ref->GetMatrix(m));
        EXPECT_TRUE(IsIdentity(m));
        EXPECT_STREQ(ref->GetName().CStr(), "err_bad_inst");
    }

    // Scene geometry has no entity: it is held plainly, and a reference
    // that held an entity's instance before holds no weak owner afterwards.
    ASSERT_TRUE(path.SetObject(m_rock));
    EXPECT_FALSE(path.HasWeakOwner());
    EXPECT_TRUE(path.IsInstanceAlive());
    EXPECT_STREQ(path.GetName().CStr(), "rock");
}

TEST_F(ObjPathTest, OffsetsFollowTheirInstanceOrNodeAndFallBackToTheOffsetAlone)
{
    // Each part acts on its own axis: the door gives x 10, the lid y 1 and the offset z 2. A sum
    // such as 10, 1, 2 therefore shows at once which parts were applied.
    gsOBJ_PATH onInstance, onNode, node;
    onInstance.SetObjectOffset(m_door, Shift(0.0f, 0.0f, 2.0f));
    m3dOBJECT* lid = m_door->FindObject("lid");
    onNode.SetNodeOffset(m_door, Shift(0.0f, 0.0f, 2.0f), lid);
    node.SetObjectNode(m_door, lid);

    m3dV p;
    ASSERT_TRUE(onInstance.GetPosition(p));
    ExpectNear(p, 10.0f, 0.0f, 2.0f);
    ASSERT_TRUE(onNode.GetPosition(p));
    ExpectNear(p, 10.0f, 1.0f, 2.0f);
    ASSERT_TRUE(node.GetPosition(p));
    ExpectNear(p, 10.0f, 1.0f, 0.0f);

    // The instance moves: every reference follows.
    m_door->SetMatrix(Shift(-4.0f, 0.0f, 0.0f));
    ASSERT_TRUE(onNode.GetPosition(p));
    ExpectNear(p, -4.0f, 1.0f, 2.0f);
    m3dMATR m;
    ASSERT_TRUE(onInstance.GetMatrix(m));
    EXPECT_NEAR(m.m[3][0], -4.0f, 1e-5f);
    EXPECT_NEAR(m.m[3][2], 2.0f, 1e-5f);
    // These calls also build the names that are kept, which is why onNode can still give its full
    // name after the entity is gone.
    EXPECT_STREQ(onNode.GetName().CStr(), "door/lid/matr");
    EXPECT_STREQ(onInstance.GetName().CStr(), "door/matr");
    EXPECT_STREQ(node.GetName().CStr(), "door/lid");

    KillEntity();
    // With the instance gone the calls report false, yet they still write the stored offset, 0, 0,
    // 2. The plain node reference has no offset and gives zeros.
    for (gsOBJ_PATH* ref : {&onInstance, &onNode}) {
        EXPECT_FALSE(ref->GetPosition(p));
        ExpectNear(p, 0.0f, 0.0f, 2.0f);
        EXPECT_FALSE(ref->GetMatrix(m));
        EXPECT_NEAR(m.m[3][2], 2.0f, 1e-5f);
        EXPECT_NEAR(m.m[3][0], 0.0f, 1e-5f);
    }
    EXPECT_FALSE(node.GetPosition(p));
    ExpectNear(p, 0.0f, 0.0f, 0.0f);
    // A name built while alive is kept until a setter empties it.
    EXPECT_STREQ(onNode.GetName().CStr(), "door/lid/matr");
}

TEST_F(ObjPathTest, CameraMatrixMirrorsXInTheMatrixButNotThePosition)
{
    const int index = gsAddCamera();
    m3dCAMERA* camera = gsGetCamera(index);
    camera->SetPosition(1.0f, 2.0f, 3.0f);
    gsOBJ_PATH path;
    // The reference keeps the address of the camera's placement, so the camera has to outlive its
    // use.
    ASSERT_TRUE(path.SetExternalMatrix(&camera->GetPlacement()));
    m3dMATR m;
    ASSERT_TRUE(path.GetMatrix(m));
    const m3dMATR& placement = camera->GetPlacement();
    for (int c = 0; c < 4; ++c) {
        // Row 0 is negated in all four columns and compared exactly, as changing a float's sign
        // loses nothing. The position is read from row 3 and so stays 1, 2, 3.
        EXPECT_EQ(m.m[0][c], -placement.m[0][c]) << c;
        EXPECT_EQ(m.m[1][c], placement.m[1][c]) << c;
    }
    m3dV p;
    ASSERT_TRUE(path.GetPosition(p));
    ExpectNear(p, 1.0f, 2.0f, 3.0f);
    // A matrix set from outside has no name of its own here; the same kind read back from a stream
    // is called "trkCamera".
    EXPECT_STREQ(path.GetName().CStr(), "TRK_ERR");
}

TEST_F(ObjPathTest, StreamRoundTripOfEveryKind)
{
    // Ties a network id to the entity, so that the stream can name the door by id and the reader
    // can find it again. Without this entry the door cases would fail to read.
    mpSYNC_RECORD record{0x01000007, m_entity};
    ASSERT_TRUE(mpENTITY_MAP::Get().Register(&record));
    gsAddCamera();
    // The second camera is the one used, so a reader that ignored the index and took the first
    // would be caught.
    const int second = gsAddCamera();

    m3dOBJECT* ab = m_door->FindObject("a/b");
    m3dMATR offset = Shift(0.5f, 0.25f, -1.0f);
    // One element outside the translation makes sure the whole matrix travels. The values are sums
    // of powers of two, so the floats hold them exactly.
    offset.m[0][1] = 0.125f;
    struct CASE {
        const char* what;
        gsOBJ_PATH path;
        const char* name;
    };
    // The last case gets no setter call and stands for an empty reference.
    CASE cases[8];
    cases[0].what = "position";
    cases[0].path.SetPosition({1.5f, -2.0f, 3.0f});
    cases[0].name = "pos";
    cases[1].what = "matrix";
    cases[1].path.SetMatrix(offset);
    cases[1].name = "matr";
    cases[2].what = "instance";
    cases[2].path.SetObject(m_door);
    cases[2].name = "door";
    cases[3].what = "node";
    cases[3].path.SetObjectNode(m_door, ab);
    cases[3].name = "door/a/b";
    cases[4].what = "instance offset";
    cases[4].path.SetObjectOffset(m_door, offset);
    cases[4].name = "door/matr";
    cases[5].what = "camera";
    cases[5].path.SetExternalMatrix(&gsGetCamera(second)->GetPlacement());
    cases[5].name = "trkCamera";
    cases[6].what = "node offset";
    cases[6].path.SetNodeOffset(m_door, offset, ab);
    cases[6].name = "door/a/b/matr";
    cases[7].what = "none";
    cases[7].name = "TRK_ERR";

    for (bool swap : {false, true}) {
        for (CASE& c : cases) {
            ds::BIT_STREAM stream(256);
            // Writer and reader must use the same byte order setting; the loop tries both.
            stream.SetByteSwap(swap);
            c.path.WriteStream(stream);
            // Eight known bits follow the reference. They read back right only if the reader took
            // exactly as many bits as the writer put in.
            stream.Write(0xC3, 8);
            ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
            reader.SetByteSwap(swap);
            gsOBJ_PATH back;
            back.SetPosition({9.0f, 9.0f, 9.0f});
            ASSERT_TRUE(back.ReadStream(reader)) << c.what;
            EXPECT_EQ(back.GetKind(), c.path.GetKind()) << c.what;
            EXPECT_EQ(back.GetInstance(), c.path.GetInstance()) << c.what;
            EXPECT_EQ(back.GetNode(), c.path.GetNode()) << c.what;
            EXPECT_EQ(back.HasWeakOwner(), c.path.HasWeakOwner()) << c.what;
            m3dMATR a, b;
            // Both start equal, so the element check does not depend on what a failing GetMatrix
            // writes.
            a.SetIdentity();
            b.SetIdentity();
            EXPECT_EQ(c.path.GetMatrix(a), back.GetMatrix(b)) << c.what;
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(a.m[r][k], b.m[r][k]) << c.what << " " << r << k;
            EXPECT_STREQ(back.GetName().CStr(), c.name) << c.what;
            uint32_t tail = 0;
            ASSERT_TRUE(reader.Read(tail, 8)) << c.what;
            EXPECT_EQ(tail, 0xC3u) << c.what;
        }
    }
}

TEST_F(ObjPathTest, UnknownEntityOrCameraGivesKindNoneAndKeepsTheStreamInStep)
{
    gsOBJ_PATH unknown;
    m3dMATR offset = Shift(1.0f, 2.0f, 3.0f);
    // The door's entity is not registered in this test, so its id cannot be resolved on reading,
    // although the reference itself is good.
    unknown.SetNodeOffset(m_door, offset, m_door->FindObject("lid"));
    gsOBJ_PATH orphan;   // scene geometry has no network id
    orphan.SetObjectOffset(m_rock, offset);
    const int index = gsAddCamera();
    gsOBJ_PATH camera;
    camera.SetExternalMatrix(&gsGetCamera(index)->GetPlacement());

    // Three references share one stream. Each failed read must still pass over its whole body, or
    // the next one, and the 12-bit mark at the end, would start at the wrong bit.
    ds::BIT_STREAM stream(256);
    unknown.WriteStream(stream);
    orphan.WriteStream(stream);
    camera.WriteStream(stream);
    stream.Write(0x2A5, 12);
    gsClearCameras();   // the reader has no camera of that index

    ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
    for (const char* what : {"unknown entity", "no network id", "no camera"}) {
        gsOBJ_PATH back;
        back.SetPosition({1.0f, 1.0f, 1.0f});
        EXPECT_FALSE(back.ReadStream(reader)) << what;
        EXPECT_EQ(back.GetKind(), gsOBJ_PATH::KIND_NONE) << what;
        EXPECT_EQ(back.GetInstance(), nullptr) << what;
    }
    uint32_t tail = 0;
    ASSERT_TRUE(reader.Read(tail, 12));
    EXPECT_EQ(tail, 0x2A5u);
}

TEST_F(ObjPathTest, CameraOutsideTheListIsWrittenAsNothingAndBadKindsFail)
{
    m3dMATR elsewhere = Shift(1.0f, 0.0f, 0.0f);
    gsOBJ_PATH path;
    path.SetExternalMatrix(&elsewhere);
    ds::BIT_STREAM stream(16);
    path.WriteStream(stream);
    // A matrix outside the camera list has no index to send, so just the 4-bit kind is written.
    // Reading it back succeeds, unlike the lookups that fail above, because an empty reference is
    // a valid value.
    EXPECT_EQ(stream.GetBitPos(), 4u);
    ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
    gsOBJ_PATH back;
    back.SetPosition({1.0f, 1.0f, 1.0f});
    EXPECT_TRUE(back.ReadStream(reader));
    EXPECT_EQ(back.GetKind(), gsOBJ_PATH::KIND_NONE);

    for (uint32_t kind : {8u, 11u, 15u}) {
        ds::BIT_STREAM bad(16);
        bad.Write(kind, 4);
        // Bits follow the bad kind, so the read must fail because of the kind and not because the
        // stream ran out.
        bad.Write(0xFFFF, 16);
        ds::BIT_STREAM badReader(bad.GetData(), bad.GetByteSize());
        gsOBJ_PATH target;
        // The target holds the rock beforehand, so a failed read is seen to clear it.
        target.SetObject(m_rock);
        EXPECT_FALSE(target.ReadStream(badReader)) << kind;
        EXPECT_EQ(target.GetKind(), gsOBJ_PATH::KIND_NONE) << kind;
    }

    // A body cut short fails too.
    gsOBJ_PATH matrix;
    matrix.SetMatrix(Shift(1.0f, 2.0f, 3.0f));
    ds::BIT_STREAM full(128);
    matrix.WriteStream(full);
    // Four bytes are taken off the end, so the kind can be read but the matrix body is incomplete.
    ds::BIT_STREAM cut(full.GetData(), full.GetByteSize() - 4);
    EXPECT_FALSE(back.ReadStream(cut));
    EXPECT_EQ(back.GetKind(), gsOBJ_PATH::KIND_NONE);
}

TEST_F(ObjPathTest, NormaliseScaleDividesTheAxesOrKeepsOnlyThePosition)
{
    struct CASE {
        // Each axis is divided by its own length, so 4 and 0.5 both become 1. Lengths within about
        // 5e-7 of one count as unit and are left exactly as they are, while a length of 5e-7
        // counts as zero and drops the whole rotation, even for the axes that could be divided.
        float sx, sy, sz;
        float x0;    // resulting m[0][0]
        float y1;    // resulting m[1][1]
        bool kept;   // the matrix unchanged
    };
    // clang-format off
    const CASE cases[] = {
        {1.0f,       1.0f,       1.0f,        1.0f, 1.0f, true},
        {1.0000005f, 0.9999995f, 1.0f,        1.0000005f, 0.9999995f, true},
        {2.0f,       1.0f,       1.0f,        1.0f, 1.0f, false},
        {1.0f,       4.0f,       0.5f,        1.0f, 1.0f, false},
        {2.0f,       0.0f,       1.0f,        1.0f, 1.0f, false},   // a zero axis: translation only
        {3.0f,       3.0f,       0.0000005f,  1.0f, 1.0f, false},
    };
    // clang-format on
    for (const CASE& c : cases) {
        m3dMATR m;
        m.SetScaling(c.sx, c.sy, c.sz);
        // The position must come through every branch, including the one that keeps nothing else.
        m.m[3][0] = 4.0f;
        m.m[3][1] = 5.0f;
        m.m[3][2] = 6.0f;
        gsOBJ_PATH path;
        path.SetMatrix(m);
        path.NormaliseScale();
        const m3dMATR& out = path.GetStoredMatrix();
        EXPECT_FLOAT_EQ(out.m[0][0], c.x0) << c.sx << " " << c.sy << " " << c.sz;
        EXPECT_FLOAT_EQ(out.m[1][1], c.y1) << c.sx << " " << c.sy << " " << c.sz;
        EXPECT_FLOAT_EQ(out.m[2][2], c.kept ? c.sz : 1.0f) << c.sx << " " << c.sy << " " << c.sz;
        EXPECT_FLOAT_EQ(out.m[3][1], 5.0f);
    }
    // Other kinds keep their matrix.
    gsOBJ_PATH offset;
    m3dMATR scaled;
    scaled.SetScaling(2.0f, 2.0f, 2.0f);
    offset.SetObjectOffset(m_door, scaled);
    offset.NormaliseScale();
    EXPECT_EQ(offset.GetStoredMatrix().m[0][0], 2.0f);
}

TEST_F(ObjPathTest, AttachKeepsThePlacementAndThenFollows)
{
    gsOBJ_PATH path;
    path.SetPosition({5.0f, 1.0f, 0.0f});
    // The offset is worked out from the door's place at that moment: 5 - 10 is -5 in x. When the
    // door moves to 11, the reference gives 11 - 5, which is 6.
    path.AttachKeepPlacement(m_door);
    EXPECT_EQ(path.GetKind(), gsOBJ_PATH::KIND_INSTANCE_OFFSET);
    m3dV p;
    ASSERT_TRUE(path.GetPosition(p));
    ExpectNear(p, 5.0f, 1.0f, 0.0f);
    m_door->SetMatrix(Shift(11.0f, 0.0f, 0.0f));
    ASSERT_TRUE(path.GetPosition(p));
    ExpectNear(p, 6.0f, 1.0f, 0.0f);

    // A live instance is kept; null does nothing.
    path.AttachKeepPlacement(m_rock);
    EXPECT_EQ(path.GetInstance(), m_door);
    gsOBJ_PATH none;
    none.AttachKeepPlacement(nullptr);
    EXPECT_EQ(none.GetKind(), gsOBJ_PATH::KIND_NONE);
}

TEST_F(ObjPathTest, NodeWithoutInstanceGivesItsMatrixAndName)
{
    m3dOBJECT* lid = m_door->FindObject("lid");
    gsOBJ_PATH path;
    // The result is false as no instance was set, but the node's world placement is still stored
    // as a plain matrix: the door's 10 in x and the lid's 1 in y.
    EXPECT_FALSE(path.SetObjectNode(nullptr, lid));
    EXPECT_EQ(path.GetKind(), gsOBJ_PATH::KIND_MATRIX);
    EXPECT_STREQ(path.GetName().CStr(), "lid");
    m3dV p;
    ASSERT_TRUE(path.GetPosition(p));
    ExpectNear(p, 10.0f, 1.0f, 0.0f);

    // With this flag the node has no matrix to fall back on, so the reference ends up empty.
    lid->flags |= m3dOBJ_NO_MATRIX;
    gsOBJ_PATH other;
    EXPECT_FALSE(other.SetObjectNode(nullptr, lid));
    EXPECT_EQ(other.GetKind(), gsOBJ_PATH::KIND_NONE);
    EXPECT_FALSE(other.SetObject(nullptr));
    EXPECT_FALSE(other.SetByNodeName(nullptr, "lid"));
}

}   // namespace

// Placed instances: names, the object tree and its table, creation records
// with the animation side, the deferred update (dirty marks, frozen
// instances, the grid refresh, the order of the stages), bounds with odd
// scales, the transform setters and readers, the position read without the
// lock, motion, and readers on job threads while the main thread moves the
// instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_anim_side.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_instance_grid.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"

namespace {

// Drives one placed instance through its setters, updates and reads and compares the results with
// numbers worked out by hand from a small template. The fixture builds a new scene, template and
// instance for every test, so state carries over only inside a test, where later lines often build
// on what earlier ones left. A spy stands in for the animation side: it answers from its fields
// and records the calls it gets. Setters mark dirty bits, and an update or a refreshing read
// settles them, so the order of setter, update and read is part of what is checked.
void InExpectV(const m3dV& got, const m3dV& want, float eps = 1e-4f, const char* what = "")
{
    // The difference may be as large as eps, so an eps of 0 demands equal values. Callers pass 0
    // where a number must arrive unchanged.
    EXPECT_NEAR(got.x, want.x, eps) << what;
    EXPECT_NEAR(got.y, want.y, eps) << what;
    EXPECT_NEAR(got.z, want.z, eps) << what;
}

// Rows 0 to 2 hold the axes and row 3 the translation, so a point is transformed as a row vector
// times the matrix. The hand-made matrices below follow the same layout.
m3dV InPos(const m3dMATR& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }

// Records what the instance asks of its animation side.
struct IN_SIDE_SPY : objANIM_SIDE {
    // Serves both as the answer of GetPartCount and as the switch of GetCurrentPart, which reports
    // no current part while this is 0.
    int32_t parts = 0;
    // The modes in call order, so a test can check the latest request with back() and detect a
    // missing request by an unchanged size.
    std::vector<int32_t> poseModes;
    int32_t selected = -1;
    float selectedTime = -1.0f;
    bool selectedLoops = false;
    int32_t selections = 0;
    int32_t cleared = 0;
    bool hasBox = false;
    m3dBOX box{};

    void SetViewDistanceSq(float) override {}
    int32_t GetPartCount() const override { return parts; }
    void UpdatePose(int32_t mode) override { poseModes.push_back(mode); }
    bool GetPoseBox(m3dBOX& out) const override
    {
        // Without a box the caller's variable stays untouched, and only the return value tells
        // that nothing was written.
        if (hasBox)
            out = box;
        return hasBox;
    }
    void ClearParts() override { ++cleared; }
    bool GetCurrentPart(int32_t& part, float& time, bool& loops) const override
    {
        // These constants do not follow SelectPart. A captured part of 1 therefore shows that the
        // instance asked its side and did not hand back the part it selected earlier.
        part = 1;
        time = 0.25f;
        loops = true;
        return parts > 0;
    }
    bool SelectPart(int32_t part, float time, bool loops) override
    {
        ++selections;
        selected = part, selectedTime = time, selectedLoops = loops;
        return true;
    }
};

// A scene over 0..300 (grids built) with a template whose box runs from
// (0, 0, 0) to (1, 2, 3) and whose tree is root -> child (one unit up).
class PlacedInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bounds = {{20, 20, 20}, {280, 40, 280}};
        // The bounds are set before the grid is built. The positions used with the grid later,
        // such as 100 and 200, lie well inside them.
        m_scene.SetBounds(&m_bounds);
        ASSERT_TRUE(m_scene.BuildInstanceGrid());
        m_tpl = m_scene.AllocTemplate();
        m_tpl->bounds = {{0, 0, 0}, {1, 2, 3}};
        m_tpl->propertyText = dsSTRING("template_block\n");
        m3dOBJECT* root = new m3dOBJECT();
        root->SetName("root");
        m3dOBJECT* child = new m3dOBJECT();
        child->SetName("child");
        child->AllocLocalMatrix().SetTranslation(0.0f, 1.0f, 0.0f);
        root->AddChild(child);
        // Numbering from 0 makes the root node 0 and the child node 1, the index that GetObject(1)
        // and SetTrackedObject(1) rely on below.
        m3dOBJECT::Renumber(root, 0);
        m_tpl->root = root;
        // Created last, because the instance takes its objects from the template's tree. A
        // template without a root at this point would leave the object table without the two nodes
        // the tests expect.
        m_inst = m_scene.CreateInstance(m_tpl, nullptr);
        ASSERT_NE(m_inst, nullptr);
    }
    // The root was assigned directly to the template, and the fixture deletes that tree itself.
    // This runs before the members are destroyed, so m_tpl still points into a living scene.
    void TearDown() override { m3dOBJECT::DeleteTree(m_tpl->root); }

    std::vector<int> InGrid(const m3dBOX& box)
    {
        cgmGRID_RESULT_LIST r(64);
        EXPECT_TRUE(m_scene.GetInstanceGrids()->QueryBox(box, r, nullptr));
        return std::vector<int>(r.items, r.items + r.count);
    }

    objSCENE m_scene;
    m3dBOX m_bounds{};
    objTEMPLATE* m_tpl = nullptr;
    objINSTANCE* m_inst = nullptr;
};

TEST_F(PlacedInstanceTest, NamesEmptyAndNull)
{
    for (const char* text : {"", static_cast<const char*>(nullptr)}) {
        // A non-empty name goes in first, so the check fails if setting an empty or null text is
        // merely ignored.
        m_inst->SetName("x");
        m_inst->SetName(text);
        EXPECT_TRUE(m_inst->GetName().IsEmpty());
        m_inst->SetAltName(text);
        m_inst->SetTemplateName(text);
        EXPECT_TRUE(m_inst->GetAltName().IsEmpty());
        EXPECT_TRUE(m_inst->GetTemplateName().IsEmpty());
    }
    m_inst->SetName("crate");
    EXPECT_STREQ(m_inst->GetName().CStr(), "crate");
}

TEST_F(PlacedInstanceTest, ObjectTreeAndTable)
{
    ASSERT_EQ(m_inst->GetObjectCount(), 2);
    m3dOBJECT* child = m_inst->GetObject(1);
    ASSERT_NE(child, nullptr);
    // The back pointer leads to the placed instance, so this is the instance's own node and not
    // the template's child, which several instances could share.
    EXPECT_EQ(child->instance, m_inst);
    EXPECT_NE(child->worldMatrix, nullptr) << "bound objects get their matrices";

    // An empty tree leaves the table as it was.
    objINSTANCE* bare = m_scene.CreateInstance(nullptr, nullptr);
    bare->BuildObjectTable(false);
    EXPECT_EQ(bare->GetObjectCount(), 0);
    m_inst->AdoptTree(nullptr);
    m_inst->AdoptTree(m3dOBJECT::CloneTree(m_tpl->root));
    // (the new tree is not in the table until it is built again)
    EXPECT_EQ(m_inst->GetObjectCount(), 2);

    // Removing the only part empties the list.
    m3dOBJECT* only = m_inst->GetRootObject();
    m_inst->SetParts(&only, 1);
    m_inst->RemoveObject(only);
    EXPECT_EQ(m_inst->GetPartCount(), 0);
    EXPECT_EQ(m_inst->GetRootObject(), nullptr) << "a root without parent is the root";
    // RemoveObject only unlinks the object from the instance. The tree is still allocated and
    // belongs to the test from then on, so it is deleted here.
    m3dOBJECT::DeleteTree(only);
}

TEST_F(PlacedInstanceTest, CreationRecordsAndTheAnimationSide)
{
    IN_SIDE_SPY side;
    side.parts = 3;
    m_inst->SetAnimSide(&side);
    struct CASE {
        int32_t part;
        bool selects;
    };
    // With three parts the valid indices are 0 to 2. The record with 3 is one past the end, the
    // negative ones select nothing, and 2 is the last index that works.
    for (const CASE& c : {CASE{-1, false}, CASE{3, false}, CASE{-2, false}, CASE{2, true}}) {
        side.selections = 0;
        objINST_PARAMS record;
        record.bodyPart = c.part;
        record.animTime = 0.5f;
        record.animFlag = 1;
        m_inst->ApplyCreateParams(record);
        EXPECT_EQ(side.selections, c.selects ? 1 : 0) << c.part;
    }
    // Only the last record selects a part, so these fields hold its values: part 2, time 0.5, and
    // an animFlag of 1 passed on as looping.
    EXPECT_EQ(side.selected, 2);
    EXPECT_FLOAT_EQ(side.selectedTime, 0.5f);
    EXPECT_TRUE(side.selectedLoops);

    // An empty property text gives the template's; a non-empty one stays.
    objINST_PARAMS record;
    // The instance's own text is set first to show that a record with an empty text overwrites it
    // with the template's and does not keep it.
    m_inst->SetPropertyText(dsSTRING("mine\n"));
    m_inst->ApplyCreateParams(record);
    EXPECT_STREQ(m_inst->GetPropertyText().CStr(), "template_block\n");
    // The blank line between the two words must not end the reading of the text: both flags are
    // expected below, while the word that is absent leaves its flag at 0.
    record.propertyText = dsSTRING("cdt_fence\n\ncdt_off_ai_look\n");
    record.flags = 0xFFFFFFFF;
    record.name = dsSTRING("placed");
    m3dMATR scaled;
    scaled.SetScaling(2.0f, 2.0f, 2.0f);
    scaled.m[3][0] = 40.0f;
    record.matrix = scaled;
    // The scale inside the matrix is multiplied by the record's own: (2, 2, 2) times (1, 3, 1)
    // gives (2, 6, 2). The stored matrix keeps axes of length 1, and its translation of 40 is not
    // scaled.
    record.scale = {1.0f, 3.0f, 1.0f};
    m_inst->ApplyCreateParams(record);
    EXPECT_STREQ(m_inst->GetPropertyText().CStr(), "cdt_fence\n\ncdt_off_ai_look\n");
    EXPECT_EQ(m_inst->GetFlags() & objINST_CREATE_KEPT, objINST_CREATE_KEPT);
    EXPECT_EQ(m_inst->GetFlags2() & (cdtINST2_FENCE | cdtINST2_OFF_AI_LOOK), cdtINST2_FENCE | cdtINST2_OFF_AI_LOOK);
    EXPECT_EQ(m_inst->GetFlags2() & cdtINST2_OFF_AI_MOVE, 0u);
    EXPECT_STREQ(m_inst->GetName().CStr(), "placed");
    InExpectV(m_inst->GetScale(), {2.0f, 6.0f, 2.0f});
    m3dMATR unit;
    m_inst->GetMatrix(unit);
    InExpectV({unit.m[0][0], unit.m[1][1], unit.m[2][2]}, {1.0f, 1.0f, 1.0f}, 1e-5f, "unit axes");

    // Capture: the side's part, the unit matrix and the scale back.
    objINST_PARAMS captured;
    m_inst->CaptureCreateParams(captured);
    EXPECT_EQ(captured.bodyPart, 1);
    EXPECT_FLOAT_EQ(captured.animTime, 0.25f);
    EXPECT_EQ(captured.animFlag, 1);
    InExpectV(captured.scale, {2.0f, 6.0f, 2.0f});
    InExpectV(InPos(captured.matrix), {40.0f, 0.0f, 0.0f});
    EXPECT_TRUE(captured.paramsPresent);

    m_inst->ClearBodyParts();
    EXPECT_EQ(side.cleared, 1);
    // The spy lives on this test's stack while the instance belongs to the fixture, so it is
    // detached before it goes out of scope. The other tests with a spy do the same.
    m_inst->SetAnimSide(nullptr);
}

TEST_F(PlacedInstanceTest, DirtyMarksAndFrozenInstances)
{
    objINSTANCE* fresh = m_scene.CreateInstance(nullptr, nullptr);
    EXPECT_FALSE(fresh->IsClean(objDIRTY_MATRIX));
    m3dMATR m;
    // The plain GetMatrix is a refreshing read: it clears the matrix bit that a new instance
    // starts with, even though no update has run.
    fresh->GetMatrix(m);
    EXPECT_TRUE(fresh->IsClean(objDIRTY_MATRIX));

    // SetDirty marks the closure: 0x800 gives 0x2901.
    fresh->Update(0xFFFFFFFF);
    const uint32_t before = fresh->GetDirty();
    // The mask leaves out 0x100, so nothing is asserted about that bit after a full update. The
    // closure check that follows does include it.
    EXPECT_EQ(before & 0x2801, 0u);
    fresh->SetDirty(objDIRTY_MATRIX);
    EXPECT_EQ(fresh->GetDirty() & 0x2901, 0x2901u);

    // A frozen instance ignores the request.
    fresh->Update(0xFFFFFFFF);
    fresh->SetFlags2On(objINST2_FROZEN);
    // Taken after the flag is set, so the comparison covers the whole dirty word and would show a
    // single bit added by the refused request.
    const uint32_t clean = fresh->GetDirty();
    fresh->SetDirty(objDIRTY_MATRIX | objDIRTY_POSE);
    EXPECT_EQ(fresh->GetDirty(), clean);
}

TEST_F(PlacedInstanceTest, MarkingTheMatrixRefreshesTheGridOfACollidableInstance)
{
    m_inst->SetPosition({100.0f, 30.0f, 100.0f});
    m_inst->Show();
    m_scene.RefreshInstanceGrid();
    // At (100, 30, 100) the template's box spans (100, 30, 100) to (101, 32, 103). This query box
    // leaves one unit around it, and the far one does the same around (200, 30, 200).
    const m3dBOX near = {{99, 29, 99}, {102, 33, 104}};
    const m3dBOX far = {{199, 29, 199}, {202, 33, 204}};
    EXPECT_EQ(InGrid(near).size(), 1u);
    // Moving it marks the dirty closure, and the grid files it anew.
    m_inst->SetPosition({200.0f, 30.0f, 200.0f});
    EXPECT_EQ(m_inst->GetDirty() & 0x2901, 0x2901u);
    // Moving only marks the instance. The grid answers for the new place after this refresh, so
    // each query below follows one.
    m_scene.RefreshInstanceGrid();
    EXPECT_TRUE(InGrid(near).empty());
    EXPECT_EQ(InGrid(far).size(), 1u);
    // Collision off: out of the grid, and moving it does not file it.
    m_inst->CollisionOff();
    m_inst->SetPosition({100.0f, 30.0f, 100.0f});
    m_scene.RefreshInstanceGrid();
    EXPECT_TRUE(InGrid(near).empty());
}

TEST_F(PlacedInstanceTest, UpdateStagesInOrder)
{
    IN_SIDE_SPY side;
    m_inst->SetAnimSide(&side);
    m_inst->Update(0xFFFFFFFF);
    // Pose and skeleton dirty: mode 1; the pose alone: mode 4; the
    // skeleton alone: mode 2.
    ASSERT_EQ(side.poseModes.size(), 1u);
    EXPECT_EQ(side.poseModes[0], objPOSE_ALL);
    m_inst->SetDirty(objDIRTY_ANIMATED);
    m_inst->Update(objDIRTY_TREE);
    m_inst->SetDirty(objDIRTY_SKELETON);
    m_inst->Update(objDIRTY_SKELETON);
    EXPECT_EQ(side.poseModes.back(), objPOSE_SKELETON);
    // Settles whatever the partial updates left dirty, so that the next request starts from a
    // clean state and its mode comes from the pose mark alone.
    m_inst->Update(0xFFFFFFFF);
    m_inst->SetDirty(objDIRTY_POSE);
    m_inst->Update(objDIRTY_POSE);
    EXPECT_EQ(side.poseModes.back(), objPOSE_ALL) << "the pose closure dirties the skeleton too";
    // Not driven by updates: nothing asked.
    m_inst->SetFlags2On(objINST2_NO_BODY_UPDATE);
    const size_t asked = side.poseModes.size();
    m_inst->SetDirty(objDIRTY_POSE);
    m_inst->Update(objDIRTY_POSE);
    EXPECT_EQ(side.poseModes.size(), asked);
    m_inst->SetAnimSide(nullptr);

    // The tree: the child's world is its local times the scaled placement.
    m_inst->SetScale(2.0f, 2.0f, 2.0f, false);
    m_inst->SetPosition({5.0f, 0.0f, 0.0f});
    m3dMATR world;
    // Asked for before the tree update, so the call has to work out the placement itself. The
    // child's (0, 1, 0) scaled by 2 is (0, 2, 0), and adding (5, 0, 0) gives (5, 2, 0). The update
    // then has to store the same result.
    ASSERT_TRUE(m_inst->GetObject(1)->GetWorldMatrix(m_inst, &world));
    InExpectV(InPos(world), {5.0f, 2.0f, 0.0f});
    m_inst->Update(objDIRTY_TREE);
    InExpectV(InPos(m_inst->GetObject(1)->GetWorld()), {5.0f, 2.0f, 0.0f});
}

TEST_F(PlacedInstanceTest, BoundsWithZeroAndNegativeScales)
{
    // On x, width 1 times scale 0 comes out as 0.001 and not as a flat box. On z, 0..3 times -3
    // runs from -9 to 0, so the ends are swapped to keep min below max, and the oriented size is a
    // positive 9.
    m_inst->SetScale(0.0f, 2.0f, -3.0f, false);
    const m3dBOX box = m_inst->GetBox();
    InExpectV(box.min, {0.0f, 0.0f, -9.0f});
    InExpectV(box.max, {0.001f, 4.0f, 0.0f});
    const m3dOBOX obox = m_inst->GetOBox(true);
    EXPECT_NEAR(obox.size[0], 0.001f, 1e-6f);
    EXPECT_NEAR(obox.size[2], 9.0f, 1e-5f);
    EXPECT_FALSE(m_inst->IsClean(objDIRTY_BOUNDS)) << "the bounds bit stays set";

    // The first animation part's pose box replaces the template's.
    IN_SIDE_SPY side;
    side.parts = 1;
    side.hasBox = true;
    side.box = {{-1, -1, -1}, {1, 1, 1}};
    m_inst->SetAnimSide(&side);
    m_inst->SetScale(1.0f, 1.0f, 1.0f, false);
    InExpectV(m_inst->GetBox().min, {-1.0f, -1.0f, -1.0f});
    m_inst->SetAnimSide(nullptr);

    // Frozen bounds keep their boxes.
    m_inst->SetFlags2On(objINST2_BOUNDS_FROZEN);
    m_inst->SetPosition({50.0f, 0.0f, 0.0f});
    // The expected corner is that of the last box computed, with the spy attached and the instance
    // at the origin. Neither the detached side nor the move to 50 was read before the freeze, so
    // neither shows.
    InExpectV(m_inst->GetBox().min, {-1.0f, -1.0f, -1.0f});
}

// A refreshing read keeps the boxes while nothing they are computed from
// changed: each change below shows in the next read, and in the scene's
// copy of the box.
TEST_F(PlacedInstanceTest, KeptBoundsFollowEveryChange)
{
    IN_SIDE_SPY side;
    side.parts = 1;
    side.hasBox = true;
    side.box = {{-1, -1, -1}, {1, 1, 1}};
    const m3dBOX pose = {{-2, 0, -2}, {2, 1, 2}};
    m3dMATR turned;   // a quarter turn about up: forward along +x, side along -z
    turned.SetIdentity();
    // With these rows a local point (x, y, z) lands at (10 + z, y, 20 - x). The box (0, 0, 0) to
    // (1, 2, 3) therefore becomes (10, 0, 19) to (13, 2, 20), the value expected in the "turned"
    // step.
    turned.m[0][0] = 0.0f, turned.m[0][2] = -1.0f;
    turned.m[2][0] = 1.0f, turned.m[2][2] = 0.0f;
    turned.m[3][0] = 10.0f, turned.m[3][2] = 20.0f;
    struct STEP {
        const char* what;
        std::function<void()> change;
        m3dBOX want;
    };
    // The steps build on one another and must stay in this order: "moved again" keeps the turn of
    // the step before, and the margin is added to a box already scaled on x. That margin is not
    // scaled itself: 0..2 becomes -0.5..2.5. The wanted boxes are copied when the table is built,
    // so the first animated step still expects -1..1 although a later step changes side.box.
    const STEP steps[] = {
        {"as placed", [] {}, {{0, 0, 0}, {1, 2, 3}}},
        {"moved",
         [&] {
             m_inst->SetPosition({10.0f, 0.0f, 0.0f});
         },
         {{10, 0, 0}, {11, 2, 3}}},
        {"turned", [&] { m_inst->SetMatrix(turned); }, {{10, 0, 19}, {13, 2, 20}}},
        {"moved again, the turn kept",
         [&] {
             m_inst->SetPosition({0.0f, 5.0f, 0.0f});
         },
         {{0, 5, -1}, {3, 7, 0}}},
        {"scaled",
         [&] {
             m3dMATR identity;
             identity.SetIdentity();
             m_inst->SetMatrix(identity);
             m_inst->SetScale(2.0f, 1.0f, 1.0f, false);
         },
         {{0, 0, 0}, {2, 2, 3}}},
        {"margin", [&] { m_inst->SetBoundsMargin(0.5f); }, {{-0.5f, -0.5f, -0.5f}, {2.5f, 2.5f, 3.5f}}},
        {"pose bounds",
         [&] {
             m_inst->SetBoundsMargin(0.0f);
             m_inst->SetScale(1.0f, 1.0f, 1.0f, false);
             m_inst->SetPoseBounds(&pose);
         },
         pose},
        {"template box edited in place",
         [&] {
             m_inst->SetPoseBounds(nullptr);
             // No setter runs for this edit, so the instance gets no notice of it. The next read
             // has to find out by itself that the source box differs from the one it used.
             m_tpl->bounds = {{0, 0, 0}, {4, 4, 4}};
         },
         {{0, 0, 0}, {4, 4, 4}}},
        {"animated pose", [&] { m_inst->SetAnimSide(&side); }, side.box},
        {"animated pose moved on",
         [&] {
             // Only the spy's answer changes here, again without a call on the instance, so a kept
             // box has to be checked against the current pose box.
             side.box = {{0, 0, 0}, {1, 1, 1}};
         },
         {{0, 0, 0}, {1, 1, 1}}},
        {"animation gone", [&] { m_inst->SetAnimSide(nullptr); }, {{0, 0, 0}, {4, 4, 4}}},
        {"frozen, then moved",
         [&] {
             m_inst->SetFlags2On(objINST2_BOUNDS_FROZEN);
             m_inst->SetPosition({30.0f, 0.0f, 0.0f});
         },
         {{0, 0, 0}, {4, 4, 4}}},
        {"thawed", [&] { m_inst->SetFlags2Off(objINST2_BOUNDS_FROZEN); }, {{30, 0, 0}, {34, 4, 4}}},
    };
    for (const STEP& step : steps) {
        step.change();
        // The first read follows the change and the second finds nothing changed. Both must give
        // the same boxes, so a kept result is tested as well as a computed one.
        for (int read = 0; read < 2; ++read) {
            const m3dBOX box = m_inst->GetBox();
            InExpectV(box.min, step.want.min, 1e-4f, step.what);
            InExpectV(box.max, step.want.max, 1e-4f, step.what);
            InExpectV(m_scene.GetSlotBox(m_inst->GetSlot()).min, step.want.min, 1e-4f, step.what);
            m3dV centre;
            // A turned box and the axis-aligned box around it share their centre, so the one
            // wanted box also serves to check the oriented one.
            m_inst->GetOBox().GetCenter(centre);
            InExpectV(centre, (step.want.min + step.want.max) * 0.5f, 1e-4f, step.what);
        }
    }
}

TEST_F(PlacedInstanceTest, ScaleTestReadsOnlyX)
{
    struct CASE {
        m3dV scale;
        bool nonUnit;
    };
    // The y and z scales play no part, even when negative. On x there is a small tolerance: a
    // difference of about 0.0000005 still counts as unit scale, while 0.00001 does not.
    for (const CASE& c : {CASE{{1, 2, 1}, false}, CASE{{1, 1, -1}, false}, CASE{{2, 1, 1}, true},
                          CASE{{1.0000005f, 1, 1}, false}, CASE{{0.99999f, 1, 1}, true}}) {
        m_inst->SetScale(c.scale.x, c.scale.y, c.scale.z, false);
        EXPECT_EQ(m_inst->HasNonUnitScale(), c.nonUnit) << c.scale.x << " " << c.scale.y;
    }
}

TEST_F(PlacedInstanceTest, SettersAndReaders)
{
    m_inst->SetScale(2.0f, 4.0f, 0.5f, false);
    m_inst->SetOrientation({1.0f, 2.0f, 3.0f}, {1.0f, 0.0f, 0.0f});
    m3dV dir, up, left;
    m_inst->GetDir(dir);
    m_inst->GetUp(up);
    m_inst->GetLeft(left);
    // The three directions come back with length 1 although the scale is (2, 4, 0.5), so these
    // readers use the unscaled axes.
    InExpectV(dir, {1.0f, 0.0f, 0.0f});
    InExpectV(up, {0.0f, 1.0f, 0.0f});
    InExpectV(left, {0.0f, 0.0f, -1.0f});
    // The inverse undoes the scaled matrix.
    m3dMATR scaled, inverse, product;
    m_inst->GetScaledMatrix(scaled);
    m_inst->GetInverseMatrix(inverse);
    m3dMATR::Mul(scaled, inverse, product);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f) << r << c;

    // Turning about a pivot keeps the pivot's place in the frame.
    m_inst->SetOrientation({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    // The pivot lies 2 along the forward axis, at (0, 0, 2) in the world. Facing +x while keeping
    // it there puts the instance at (-2, 0, 2). The z scale of 0.5 does not enter; it would have
    // placed the pivot at 1.
    m_inst->LookAtAroundPivot({10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f});
    m3dMATR m;
    m_inst->GetMatrix(m);
    InExpectV({m.m[2][0], m.m[2][1], m.m[2][2]}, {1.0f, 0.0f, 0.0f}, 1e-4f, "forward");
    InExpectV(InPos(m) + m3dV{m.m[2][0], m.m[2][1], m.m[2][2]} * 2.0f, {0.0f, 0.0f, 2.0f}, 1e-4f, "pivot");

    // TranslateV with keepClean marks nothing.
    m_inst->Update(0xFFFFFFFF);
    m_inst->TranslateV({1.0f, 0.0f, 0.0f}, 2, true);
    EXPECT_TRUE(m_inst->IsClean(objDIRTY_MATRIX));
    m_inst->RotateY(90.0f, 1);
    EXPECT_FALSE(m_inst->IsClean(objDIRTY_MATRIX));
    EXPECT_TRUE(m_inst->IsPosInside({{-5, -5, -5}, {5, 5, 5}}));
}

// GetPos and GetMatrix read the published matrix: they follow every setter
// exactly, as the locked read of the matrix (the scaled one at scale 1).
TEST_F(PlacedInstanceTest, PositionAndMatrixReadsFollowEverySetter)
{
    m3dMATR placed;
    placed.SetTranslation(3.0f, 4.0f, 5.0f);
    const struct {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers and get the
        // instance and the matrix as arguments.
        void (*change)(objINSTANCE&, const m3dMATR&);
    } cases[] = {
        {"SetMatrix", [](objINSTANCE& i, const m3dMATR& m) { i.SetMatrix(m); }},
        {"SetMatrix world", [](objINSTANCE& i, const m3dMATR& m) { i.SetMatrix(m, 2); }},
        {"Translate", [](objINSTANCE& i, const m3dMATR&) { i.Translate(1.0f, -2.0f, 0.5f, 1); }},
        {"TranslateV kept clean",
         [](objINSTANCE& i, const m3dMATR&) {
             i.TranslateV({0.0f, 7.0f, 0.0f}, 2, true);
         }},
        {"RotateX world", [](objINSTANCE& i, const m3dMATR&) { i.RotateX(30.0f, 2); }},
        {"RotateY world", [](objINSTANCE& i, const m3dMATR&) { i.RotateY(45.0f, 2); }},
        {"RotateZ world", [](objINSTANCE& i, const m3dMATR&) { i.RotateZ(60.0f, 2); }},
        {"SetOrientation",
         [](objINSTANCE& i, const m3dMATR&) {
             i.SetOrientation({-1, 2, -3}, {0, 0, 1});
         }},
        {"SetPosition",
         [](objINSTANCE& i, const m3dMATR&) {
             i.SetPosition({8.0f, 9.0f, 10.0f});
         }},
    };
    m_inst->SetScale(1.0f, 1.0f, 1.0f, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m3dMATR before;
        m_inst->GetMatrix(before);
        c.change(*m_inst, placed);
        m3dMATR locked, kept, refreshed;
        m_inst->GetScaledMatrix(locked);
        // Read before the refreshing form below, so that a stale published matrix is not covered
        // up by that later call.
        m_inst->GetMatrix(kept, true);
        m_inst->GetMatrix(refreshed);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(kept.m[i / 4][i % 4], locked.m[i / 4][i % 4]) << i;
            EXPECT_EQ(refreshed.m[i / 4][i % 4], locked.m[i / 4][i % 4]) << i;
        }
        // Guards against a case that does nothing: all the reads would then agree without showing
        // that they followed a setter.
        EXPECT_FALSE(std::equal(&before.m[0][0], &before.m[0][0] + 16, &locked.m[0][0]));
        m3dV p;
        m_inst->GetPos(p);
        InExpectV(p, InPos(locked), 0.0f, c.what);
    }
}

// Writers set matrices whose sixteen entries are equal; readers without the
// lock never see a mix of two positions or two matrices.
TEST_F(PlacedInstanceTest, PositionAndMatrixReadsAreNeverTorn)
{
    std::vector<objINSTANCE*> all;
    m3dMATR zero;
    std::fill(&zero.m[0][0], &zero.m[0][0] + 16, 0.0f);
    for (int i = 0; i < 4; ++i) {
        all.push_back(m_scene.CreateInstance(nullptr, nullptr));
        // Done before the readers start, because they count any matrix with unequal entries as
        // torn, and one with ordinary axes would count although nothing was mixed.
        all.back()->SetMatrix(zero);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> passes{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                for (objINSTANCE* inst : all) {
                    m3dV p;
                    inst->GetPos(p);
                    if (p.x != p.y || p.y != p.z)
                        torn.fetch_add(1);
                    m3dMATR m;
                    inst->GetMatrix(m, true);
                    if (!std::all_of(&m.m[0][0], &m.m[0][0] + 16, [&m](float v) { return v == m.m[0][0]; }))
                        torn.fetch_add(1);
                }
                passes.fetch_add(1);
            }
        });
    // Whole numbers up to 20000 are exact as floats, so entries from one write compare equal and
    // entries from two writes differ.
    for (int step = 1; step <= 20000; ++step)
        for (objINSTANCE* inst : all) {
            m3dMATR same;
            std::fill(&same.m[0][0], &same.m[0][0] + 16, float(step));
            inst->SetMatrix(same);
        }
    // The count is shared by the three readers, so this waits for three passes in total, perhaps
    // by one thread, and keeps the test from ending before anything was read.
    while (passes.load() < 3)
        std::this_thread::yield();
    stop.store(true);
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(torn.load(), 0);
    m3dV p;
    all[3]->GetPos(p);
    InExpectV(p, {20000.0f, 20000.0f, 20000.0f}, 0.0f);
}

TEST_F(PlacedInstanceTest, FrameUpdateMotion)
{
    m3dMATR identity;
    identity.SetIdentity();
    m_inst->SetPosition({0.0f, 0.0f, 0.0f});
    m_inst->SnapshotPosition();
    m_inst->SetPosition({3.0f, 0.0f, 0.0f});
    EXPECT_EQ(m_inst->FrameUpdate(0.0f, false, identity, identity, 0), -1);
    InExpectV(m_inst->GetVelocity(), {0.0f, 0.0f, 0.0f}, 0.0f, "dt 0");
    m_inst->SetPosition({4.0f, 0.0f, 0.0f});
    // Velocity is the move since the last snapshot divided by dt: (4 - 3) / 0.5 = 2. The call with
    // dt 0 gave no velocity but still took its snapshot at 3; measured from 0 the result would be
    // 8.
    m_inst->FrameUpdate(0.5f, false, identity, identity, 0);
    InExpectV(m_inst->GetVelocity(), {2.0f, 0.0f, 0.0f});
    m3dV moved;
    m_inst->GetDisplacement(moved);
    // The update has just taken the current position as its snapshot, so no displacement is left
    // until the next move.
    InExpectV(moved, {0.0f, 0.0f, 0.0f});
    // A disabled instance keeps its velocity.
    m_inst->SetFlagsOn(objINST_DISABLED);
    m_inst->SetPosition({10.0f, 0.0f, 0.0f});
    m_inst->FrameUpdate(0.5f, false, identity, identity, 0);
    // The move from 4 to 10 in 0.5 would give 12. The old 2 shows that a disabled instance skips
    // the velocity step.
    InExpectV(m_inst->GetVelocity(), {2.0f, 0.0f, 0.0f});
    // The tracked object's world position.
    m_inst->SetTrackedObject(1);
    // Returns the tracked index, where it gave -1 before one was set. The instance is still
    // disabled, yet the tracked position is worked out: (10, 0, 0) plus the child's (0, 1, 0).
    EXPECT_EQ(m_inst->FrameUpdate(0.5f, false, identity, identity, 0), 1);
    InExpectV(m_inst->GetTrackedPosition(), {10.0f, 1.0f, 0.0f});
    // Metric mode 2 resets the metric.
    m_inst->FrameUpdate(0.5f, true, identity, identity, 2);
    EXPECT_EQ(m_inst->GetMotionMetric(), 0.0f);
}

TEST_F(PlacedInstanceTest, JobThreadsReadWhileTheMainThreadMoves)
{
    std::vector<objINSTANCE*> all;
    for (int i = 0; i < 8; ++i) {
        objINSTANCE* inst = m_scene.CreateInstance(nullptr, nullptr);
        inst->SetPosition({float(30 + i * 10), 30.0f, 30.0f});
        inst->Show();
        all.push_back(inst);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                for (objINSTANCE* inst : all) {
                    // The readers pass true here and to GetMatrix and GetOBox, while the plain
                    // GetBox that refreshes the bounds is called by the main thread alone.
                    const m3dBOX box = inst->GetBox(true);
                    m3dMATR m;
                    inst->GetMatrix(m, true);
                    m3dV p;
                    inst->GetPos(p);
                    // The box ends may disagree by up to one unit. The flag bit must stay 0
                    // because the main thread turns on a bit of the second flag word and leaves
                    // the first alone.
                    const bool ok = box.min.x <= box.max.x + 1.0f && (inst->GetFlags() & 0x1) == 0 && p.IsFinite();
                    EXPECT_TRUE(ok);
                    inst->GetOBox(true);
                    (void)inst->GetGroups();
                }
                reads.fetch_add(1);
            }
        });
    for (int step = 0; step < 200; ++step)
        for (objINSTANCE* inst : all) {
            inst->Translate(0.1f, 0.0f, 0.0f, 2);
            inst->GetBox();
            inst->SetFlags2On(0x20);
            inst->SetGroups(uint32_t(step));
        }
    // Let the readers run at least once before stopping them.
    while (reads.load() < 3)
        std::this_thread::yield();
    stop.store(true);
    for (std::thread& t : readers)
        t.join();
    m3dV p;
    all[0]->GetPos(p);
    // 200 steps of 0.1 add 20 to the first instance's start at 30. The wide tolerance allows for
    // the rounding that builds up over repeated additions.
    EXPECT_NEAR(p.x, 30.0f + 20.0f, 1e-2f);
}

}   // namespace

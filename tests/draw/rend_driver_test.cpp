// The render driver base through a driver that logs each per-object call.

#include "engine/draw/rend_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/colgeom/cdt_shared_geom.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"

namespace {

// Drives the render driver base through overrides that log instead of rendering, so call order and
// results can be compared exactly. The fixture tests take a small scene through prepare, finish
// and release, and follow the shared collision objects that the driver makes, moves and empties
// along the way. The free-standing tests cover reference counts, object centres, camera and
// projection matrices, flags, view lists and layer keys. Video hooks are process-wide, so the test
// that installs them puts empty ones back at its end.
class RecordingDriver : public rendDRIVER {
public:
    int BuildRecords(m3dOBJECT* o, int flag) override
    {
        log.push_back("layers " + std::string(o->name ? o->name : "") + " " + std::to_string(flag));
        // A value unlike 0 and 256, so a test can tell that PrepareSceneObject passed on this
        // result and not one of its own.
        return 7;
    }
    void PrepareObjectBuffers(m3dOBJECT* o) override { log.push_back("buffers " + std::string(o->name)); }
    void ReleaseObjectBuffers(m3dOBJECT* o) override { log.push_back("release " + std::string(o->name)); }
    void SetCameraMatrices(int index, const m3dMATR& view, const m3dMATR&, const m3dMATR&, const float eye[4]) override
    {
        log.push_back("camera " + std::to_string(index));
        // Copied, so that a test can still compare the matrix after the call; the unused
        // projection matrices are dropped.
        lastView = view;
        lastEye = {eye[0], eye[1], eye[2]};
    }

    std::vector<std::string> log;
    m3dMATR lastView = {};
    m3dV lastEye = {};
};

m3dOBJECT* Node(const char* name)
{
    // The node belongs to the caller until it is added to a parent, after which DeleteTree on the
    // root takes it along.
    m3dOBJECT* o = new m3dOBJECT();
    o->SetName(name);
    return o;
}

// A scene with a root "level" (child "floor"), one template "crate" (child
// "lid") and one instance of it whose root is renamed "crate#1".
class RendDriverScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_level = Node("level");
        m_level->AddChild(Node("floor"));
        m_scene.staticRoot = m_level;
        m_crate = Node("crate");
        m_crate->AddChild(Node("lid"));
        m3dOBJECT::Renumber(m_crate, 0);
        objTEMPLATE* tpl = m_scene.AllocTemplate();
        tpl->SetName("crate");
        tpl->root = m_crate;
        m_instance = m_scene.CreateInstance(tpl, nullptr);
        ASSERT_NE(m_instance, nullptr);
        m_instance->GetRootObject()->SetName("crate#1");
    }
    void TearDown() override
    {
        // The level and template trees were allocated by the fixture and are deleted here, with
        // the level first detached from the scene that outlives this call.
        m_scene.staticRoot = nullptr;
        m3dOBJECT::DeleteTree(m_level);
        m3dOBJECT::DeleteTree(m_crate);
    }

    objSCENE m_scene;
    m3dOBJECT* m_level = nullptr;
    m3dOBJECT* m_crate = nullptr;
    objINSTANCE* m_instance = nullptr;
};

TEST_F(RendDriverScene, PrepareSceneWalksRootTemplatesThenInstances)
{
    RecordingDriver driver;
    m_level->stateFlags = 0x7ff;
    // Flag 0 still reports success with 1, but visits no node and leaves the state bits as they
    // were.
    EXPECT_EQ(driver.PrepareScene(&m_scene, 0), 1);
    EXPECT_TRUE(driver.log.empty());
    EXPECT_EQ(m_level->stateFlags, 0x7ff);

    EXPECT_EQ(driver.PrepareScene(&m_scene, 1), 1);
    // The level tree is walked twice, buffers for all its nodes first and then layers with the
    // flag passed on. Template and instance trees get buffers only, so no "layers" entry follows
    // them.
    const std::vector<std::string> expected = {
        "buffers level", "buffers floor", "layers level 1",  "layers floor 1",
        "buffers crate", "buffers lid",   "buffers crate#1", "buffers lid",
    };
    EXPECT_EQ(driver.log, expected);
    EXPECT_EQ(m_level->stateFlags, 0x0ff);   // 0x700 cleared

    driver.log.clear();
    driver.ReleaseScene(&m_scene);
    // Release takes the groups in the opposite order to prepare, instances before templates before
    // the level, yet a parent still comes before its child within each tree.
    const std::vector<std::string> released = {
        "release crate#1", "release lid", "release crate", "release lid", "release level", "release floor",
    };
    EXPECT_EQ(driver.log, released);
}

TEST_F(RendDriverScene, SceneForRenderingAndFinish)
{
    RecordingDriver driver;
    // Static, so that the lambdas below can reach them without a capture. They are zeroed by hand
    // because statics keep their values if the test runs again in the same process.
    static int flushes, materials;
    flushes = materials = 0;
    rendVIDEO_HOOKS hooks;
    hooks.setupMaterials = [](m3dOBJECT*) { materials++; };
    hooks.flushDrawQueues = [] { flushes++; };
    hooks.endShaderFrame = [] { return 42; };
    rendSetVideoHooks(hooks);
    // Set on the instance's root to show that preparing for rendering clears it; the check below
    // expects 0.
    m_instance->GetRootObject()->stateFlags = 0x100;

    driver.PrepareSceneForRendering(&m_scene);
    EXPECT_TRUE(driver.GetFlagWord() & rendFLAG_SCENE_PREPARED);
    // The preparing state lasts only for the call, while the prepared flag stays set until
    // FinishScene.
    EXPECT_FALSE(rendIsPreparingScene());
    // One call, although the scene holds several nodes.
    EXPECT_EQ(materials, 1);
    EXPECT_EQ(m_instance->GetRootObject()->stateFlags, 0);
    // The result of endShaderFrame comes back as the result of FinishScene.
    EXPECT_EQ(driver.FinishScene(&m_scene), 42);
    EXPECT_FALSE(driver.GetFlagWord() & rendFLAG_SCENE_PREPARED);
    EXPECT_EQ(flushes, 1);

    // Without materials: no material setup and no flush.
    driver.SetFlags(rendFLAG_NO_MATERIALS);
    driver.PrepareSceneForRendering(&m_scene);
    driver.FinishScene(&m_scene);
    EXPECT_EQ(materials, 1);
    EXPECT_EQ(flushes, 1);
    // Empty hooks replace the test's own, so later tests do not count into these statics.
    rendSetVideoHooks({});
}

TEST_F(RendDriverScene, SceneObjectAndDrawableInstance)
{
    RecordingDriver driver;
    m3dOBJECT* lid = m3dOBJECT::FindByName(m_instance->GetRootObject(), "lid");
    EXPECT_EQ(driver.PrepareSceneObject(lid), 0);   // no faces
    // With no faces anywhere in the instance there is nothing to draw, so the result is null and
    // bit 0x400000 stays off.
    EXPECT_EQ(driver.MarkInstanceDrawable(m_instance), nullptr);
    EXPECT_FALSE(m_instance->GetFlags() & 0x400000);

    lid->faceCount = 2;
    // The instance's root still has no faces, so the search has to go on to its child; the node
    // found is returned and the instance gets the bit.
    EXPECT_EQ(driver.MarkInstanceDrawable(m_instance), lid);
    EXPECT_TRUE(m_instance->GetFlags() & 0x400000);

    // clang-format off
    const struct { uint16_t state; int result; std::vector<std::string> log; } cases[] = {
        {0x000, 7,   {"buffers lid", "layers lid 1"}},
        {0x400, 7,   {"buffers lid", "layers lid 1"}},
        {0x600, 7,   {"layers lid 1"}},
        {0x700, 256, {}},
        {0x100, 256, {"buffers lid"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        driver.log.clear();
        lid->stateFlags = c.state;
        // In these rows bit 0x200 suppresses the buffer step and bit 0x100 the layer step, which
        // then yields 256 in place of the 7 from BuildRecords. Bit 0x400 alone changes nothing:
        // 0x400 gives the same log as 0x000, while 0x600 skips only the buffers and 0x700 skips
        // both.
        EXPECT_EQ(driver.PrepareSceneObject(lid), c.result) << c.state;
        EXPECT_EQ(driver.log, c.log) << c.state;
    }
}

// A node with faces and a geometry record whose local bounds run from lo to hi.
m3dOBJECT* Solid(const char* name, const m3dV& lo, const m3dV& hi)
{
    m3dOBJECT* o = Node(name);
    o->CreateGeometry();
    o->GetDesc()->bounds = {lo, hi};
    // Only the count is set, with no face data behind it, which is enough for code that asks
    // whether a node has faces.
    o->faceCount = 1;
    return o;
}

TEST_F(RendDriverScene, SharedObjectsOfStaticObjectsFollowTheirCentres)
{
    // "made": kind flag 0x100000, holder empty: made and placed at its centre.
    // "plain": no flag, holder empty: left alone. "held": already holds an
    // object. "busy": holds an active object, which stays where it is.
    m3dOBJECT* made = Solid("made", {0, 0, 0}, {2, 4, 6});
    // With m3dOBJ_NO_MATRIX the bounds already are in world space, so the centre is half of (2, 4,
    // 6), the (1, 2, 3) expected below.
    made->flags |= 0x100000 | m3dOBJ_NO_MATRIX;
    m3dOBJECT* plain = Solid("plain", {0, 0, 0}, {1, 1, 1});
    m3dOBJECT* held = Solid("held", {-1, -1, -1}, {1, 1, 1});
    // The bounds are symmetric about the origin, so the centre is the translation itself, (10, 0,
    // 0).
    held->AllocWorldMatrix().SetTranslation(10.0f, 0.0f, 0.0f);
    m3dOBJECT* busy = Solid("busy", {0, 0, 0}, {1, 1, 1});
    m3dOBJECT* faceless = Node("faceless");
    faceless->CreateGeometry();
    // Carries the same kind flag as "made" but has no faces, so its holder must stay empty: the
    // flag alone is not enough.
    faceless->flags |= 0x100000;
    auto* heldObject = new cdtSHARED_GEOM(held);
    // The holder keeps the object alive, so the raw pointer stays usable for the checks until the
    // node is deleted.
    held->GetDesc()->sharedObject.Set(heldObject);
    auto* busyObject = new cdtSHARED_GEOM(busy);
    busy->GetDesc()->sharedObject.Set(busyObject);
    busyObject->SetActive(true);
    // Far from the node's own centre of (0.5, 0.5, 0.5), so an unwanted move would be seen.
    busyObject->SetPosition({7, 7, 7});
    m3dOBJECT* nodes[] = {made, plain, held, busy, faceless};
    for (m3dOBJECT* n : nodes)
        m_scene.staticObjects.Push(n);

    RecordingDriver driver;
    driver.PrepareSceneForRendering(&m_scene);
    const cdtSHARED_GEOM* madeObject = made->GetDesc()->sharedObject.Get();
    ASSERT_NE(madeObject, nullptr);
    EXPECT_EQ(madeObject->GetSourceObject(), made);
    // The holder's reference is the only one; the driver keeps none of its own after making the
    // object.
    EXPECT_EQ(madeObject->GetRefCount(), 1);
    EXPECT_TRUE(madeObject->IsActive());
    EXPECT_TRUE(m3dV::IsNear(madeObject->GetPosition(), {1, 2, 3}, 1e-6f));
    EXPECT_TRUE(plain->GetDesc()->sharedObject.IsEmpty());
    EXPECT_TRUE(faceless->GetDesc()->sharedObject.IsEmpty());
    EXPECT_TRUE(heldObject->IsActive());
    EXPECT_TRUE(m3dV::IsNear(heldObject->GetPosition(), {10, 0, 0}, 1e-6f));
    EXPECT_TRUE(m3dV::IsNear(busyObject->GetPosition(), {7, 7, 7}, 1e-6f));
    driver.FinishScene(&m_scene);

    for (m3dOBJECT* n : nodes)
        m3dOBJECT::DeleteTree(n);
}

TEST_F(RendDriverScene, InstancesWithTemplateDataMoveTheirSharedObjects)
{
    // The instance's template box runs 0..2 on every axis, placed at (5, 0, 0):
    // centre (6, 1, 1).
    m_instance->tpl->bounds = {{0, 0, 0}, {2, 2, 2}};
    m_instance->SetPosition({5, 0, 0});
    m3dOBJECT* lid = m3dOBJECT::FindByName(m_instance->GetRootObject(), "lid");
    lid->CreateGeometry();
    lid->faceCount = 3;
    auto* lidObject = new cdtSHARED_GEOM(lid);
    lid->GetDesc()->sharedObject.Set(lidObject);
    // Built after the lid has its geometry and face count, so that it is the one part; the
    // instance's root has no faces.
    m_instance->BuildPartList();
    ASSERT_EQ(m_instance->GetPartCount(), 1);
    auto* data = new cdtSHARED_GEOM(nullptr);
    m_instance->SetTemplateData(data);

    RecordingDriver driver;
    driver.PrepareSceneForRendering(&m_scene);
    EXPECT_TRUE(lidObject->IsActive());
    EXPECT_TRUE(data->IsActive());
    // The lid's object is placed at the centre of the whole instance, not at one worked out from
    // the lid's own bounds, which this test leaves unset. That is why both objects end up at the
    // same point.
    EXPECT_TRUE(m3dV::IsNear(lidObject->GetPosition(), {6, 1, 1}, 1e-5f));
    EXPECT_TRUE(m3dV::IsNear(data->GetPosition(), {6, 1, 1}, 1e-5f));

    // Already active: a move of the instance does not move them again.
    m_instance->SetPosition({9, 0, 0});
    driver.UpdateInstanceRenderData(m_instance);
    // Following the instance to x = 9 would have given (10, 1, 1).
    EXPECT_TRUE(m3dV::IsNear(data->GetPosition(), {6, 1, 1}, 1e-5f));

    // The frame's end frees both per-frame lists and clears the drawn bit of
    // every template, keeping its other bits.
    data->frameList.Append(1);
    lidObject->frameList.Append(2);
    lidObject->frameList.Append(3);
    m_instance->tpl->frameBits = objTPL_FRAME_DRAWN | 0x4;
    driver.FinishScene(&m_scene);
    EXPECT_EQ(data->frameList.Count(), 0);
    // A capacity of 0 shows that the storage itself is given back, not just the count reset.
    EXPECT_EQ(data->frameList.Capacity(), 0);
    EXPECT_EQ(lidObject->frameList.Capacity(), 0);
    EXPECT_EQ(m_instance->tpl->frameBits, 0x4);

    // Leaving out materials leaves the drawn bit, not the lists.
    driver.SetFlags(rendFLAG_NO_MATERIALS);
    data->frameList.Append(1);
    m_instance->tpl->frameBits = objTPL_FRAME_DRAWN;
    driver.FinishScene(&m_scene);
    EXPECT_EQ(data->frameList.Capacity(), 0);
    EXPECT_EQ(m_instance->tpl->frameBits, objTPL_FRAME_DRAWN);
}

TEST_F(RendDriverScene, InstanceWithoutTemplateDataIsLeftAlone)
{
    m3dOBJECT* lid = m3dOBJECT::FindByName(m_instance->GetRootObject(), "lid");
    lid->CreateGeometry();
    lid->faceCount = 3;
    auto* lidObject = new cdtSHARED_GEOM(lid);
    lid->GetDesc()->sharedObject.Set(lidObject);
    m_instance->BuildPartList();
    // One entry is put in, so that an emptied list can be told from one that was not touched.
    lidObject->frameList.Append(5);

    RecordingDriver driver;
    driver.PrepareSceneForRendering(&m_scene);
    // Having a part with a shared object is not enough: without template data on the instance, its
    // parts are neither activated here nor have their lists freed at the frame's end.
    EXPECT_FALSE(lidObject->IsActive());
    driver.FinishScene(&m_scene);
    EXPECT_EQ(lidObject->frameList.Count(), 1);
}

TEST(RendDriver, EnsureSharedObjectMakesOrTakesAndCountsReferences)
{
    m3dOBJECT* node = Solid("node", {0, 0, 0}, {1, 1, 1});
    cdtSHARED_GEOM_HOLDER& holder = node->GetDesc()->sharedObject;

    // Without an owner and with an empty holder, a new object is made for the node; the value 0
    // leaves its stored value at 0.
    rendDRIVER::EnsureSharedObject(holder, nullptr, node, 0);
    // GetSharedObject adds a reference for the caller, unlike Get used further down. The count of
    // 2 is the holder's and this test's, and the test has to release its own.
    cdtSHARED_GEOM* first = holder.GetSharedObject();   // one more reference
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(first->GetValue(), 0u);

    // With an owner the holder takes the owner's template data and lets the
    // old object go; a non-zero value is stored in it.
    objINSTANCE owner;
    auto* data = new cdtSHARED_GEOM(nullptr);
    owner.SetTemplateData(data);
    rendDRIVER::EnsureSharedObject(holder, &owner, node, 17);
    EXPECT_EQ(holder.Get(), data);
    // One reference belongs to the owner and one to the holder.
    EXPECT_EQ(data->GetRefCount(), 2);
    EXPECT_EQ(data->GetValue(), 17u);
    EXPECT_EQ(first->GetRefCount(), 1);
    // The holder has already let go, so this drops the last reference to the first object.
    first->Release();

    // A clone shares the record and its holder; a clone that takes its own
    // record holds its own reference, dropped with it.
    m3dOBJECT* clone = node->Clone(true);
    EXPECT_EQ(data->GetRefCount(), 2);
    ASSERT_TRUE(clone->UnshareGeomDesc());
    // The owner, the node's holder and the clone's new holder now have one reference each.
    EXPECT_EQ(data->GetRefCount(), 3);
    EXPECT_EQ(clone->GetDesc()->sharedObject.Get(), data);
    m3dOBJECT::Destroy(clone);
    EXPECT_EQ(data->GetRefCount(), 2);

    // An owner without template data empties the holder.
    objINSTANCE bare;
    rendDRIVER::EnsureSharedObject(holder, &bare, node, 3);
    EXPECT_TRUE(holder.IsEmpty());
    // The holder does not fall back to making a new object when an owner is given; only the first
    // owner's reference to the data is left.
    EXPECT_EQ(data->GetRefCount(), 1);
    m3dOBJECT::Destroy(node);
}

TEST(RendDriver, ObjectCentreIsItsBoundsPlacedByItsWorldMatrix)
{
    m3dOBJECT* node = Solid("node", {0, 0, 0}, {2, 2, 2});
    m3dV c;
    node->GetCenter(c);
    EXPECT_TRUE(m3dV::IsNear(c, {1, 1, 1}, 1e-6f));
    node->AllocWorldMatrix().SetTranslation(0.0f, 5.0f, 0.0f);
    node->GetCenter(c);
    EXPECT_TRUE(m3dV::IsNear(c, {1, 6, 1}, 1e-6f));
    node->flags |= m3dOBJ_NO_MATRIX;   // vertices already in world space
    // The matrix with its shift of 5 is still attached; the flag alone makes GetCenter ignore it.
    node->GetCenter(c);
    EXPECT_TRUE(m3dV::IsNear(c, {1, 1, 1}, 1e-6f));
    m3dOBJECT::Destroy(node);
}

TEST(RendDriver, MirroredCameraFlipsViewAndSetsFlag)
{
    RecordingDriver driver;
    m3dCAMERA camera;
    camera.SetPosition(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(driver.SetCamera(4, &camera), 1);
    ASSERT_EQ(driver.log.back(), "camera 4");
    const m3dMATR normalView = driver.lastView;
    EXPECT_TRUE(m3dV::IsNear(driver.lastEye, {1.0f, 2.0f, 3.0f}, 1e-6f));
    EXPECT_FALSE(driver.GetFlagWord() & rendFLAG_MIRRORED);

    m3dCAMERA mirrored;
    mirrored.SetPosition(1.0f, 2.0f, 3.0f);
    // The negative width makes the viewport run from x = 640 back to 0, which is what the driver
    // takes as mirrored.
    mirrored.SetViewport(640.0f, 0.0f, -640.0f, 480.0f);
    driver.SetCamera(0, &mirrored);
    EXPECT_TRUE(driver.GetFlagWord() & rendFLAG_MIRRORED);
    // All four rows are checked, so the translation row must be flipped in x along with the
    // rotation.
    for (int r = 0; r < 4; ++r) {
        EXPECT_FLOAT_EQ(driver.lastView.m[r][0], -normalView.m[r][0]) << r;   // x column flipped
        EXPECT_FLOAT_EQ(driver.lastView.m[r][1], normalView.m[r][1]) << r;
        EXPECT_FLOAT_EQ(driver.lastView.m[r][2], normalView.m[r][2]) << r;
    }
    driver.SetCamera(0, &camera);
    // The flag follows the latest camera, so setting an ordinary one has to clear it again.
    EXPECT_FALSE(driver.GetFlagWord() & rendFLAG_MIRRORED);

    // With 0x10 the view-space reference point follows the camera.
    driver.SetFlags(rendFLAG_TRACK_REFERENCE);
    driver.SetReferencePoint({1.0f, 2.0f, -2.0f}, {0.0f, 0.0f, -1.0f});
    // The camera is at z = 3 and the point at z = -2 with the same x and y, so the view depth is 3
    // - (-2) = 5. Moving the camera to z = 0 below makes it 2 with no new call to
    // SetReferencePoint.
    EXPECT_TRUE(m3dV::IsNear(driver.GetViewReferencePoint(), {0.0f, 0.0f, 5.0f}, 1e-5f));
    camera.SetPosition(1.0f, 2.0f, 0.0f);
    driver.SetCamera(0, &camera);
    EXPECT_TRUE(m3dV::IsNear(driver.GetViewReferencePoint(), {0.0f, 0.0f, 2.0f}, 1e-5f));
}

TEST(RendDriver, ProjectionShiftsOffCentreWindows)
{
    rendDRIVER driver;
    m3dCAMERA camera;
    m3dMATR p;
    driver.BuildProjection(camera, 1.0f, 101.0f, p);
    EXPECT_EQ(p.m[2][0], 0.0f);
    // The default camera's half angle is 40 degrees across.
    EXPECT_NEAR(p.m[0][0], 1.0f / std::tan(40.0f * m3dDEG_TO_RAD), 1e-5f);
    // With near 1 and far 101 the terms are far / (far - near) and -near * far / (far - near),
    // here 1.01 and -1.01. Depth therefore runs from 0 to 1: z = 1 gives 1.01 - 1.01 = 0, and z =
    // 101 gives 101 / 101 = 1 after the division by w.
    EXPECT_NEAR(p.m[2][2], 101.0f / 100.0f, 1e-6f);
    EXPECT_NEAR(p.m[3][2], -101.0f / 100.0f, 1e-6f);
    // Copies view depth into w, which the perspective division then uses.
    EXPECT_EQ(p.m[2][3], 1.0f);
    EXPECT_EQ(p.m[3][3], 0.0f);

    camera.SetWindow(-0.05f, -0.05f, 0.2f, 0.1f);
    driver.BuildProjection(camera, 1.0f, 101.0f, p);
    // The window starts at x = -0.05 and is 0.2 wide, so its middle is 0.05 and its half width
    // 0.1; the shift is -0.05 / 0.1 = -0.5. It sits in the depth row, so it stays the same at any
    // distance after the division by w, and the translation row keeps its 0.
    EXPECT_NEAR(p.m[2][0], -0.5f, 1e-6f);
    EXPECT_EQ(p.m[3][0], 0.0f);
}

TEST(RendDriver, FlagsAndMode)
{
    rendDRIVER driver;
    EXPECT_EQ(driver.GetFlagWord(), rendFLAG_ON);
    EXPECT_EQ(driver.SetFlags(0x10 | 0x20 | 0x40), 0x70u);
    EXPECT_EQ(driver.SetFlags(0), 0u);
    // Bit 0x40 stays once it is set: passing 0 takes 0x10 and 0x20 out of the word but leaves 0x40
    // and the on bit. The return value therefore does not show the whole word.
    EXPECT_EQ(driver.GetFlagWord(), rendFLAG_ON | 0x40u);
    EXPECT_EQ(driver.SetMode(3), 1);
    EXPECT_EQ(driver.GetModeValue(), 3);
}

TEST(RendDriver, ViewsShareEyesUnlessPrimaryAndStopWhenFull)
{
    rendVIEW_LIST& list = *new rendVIEW_LIST;
    m3dCAMERA a, b;
    b.SetPosition(5.0f, 0.0f, 0.0f);
    rendVIEW_VALUES values;
    EXPECT_EQ(rendDRIVER::AddView(list, a, 0x10B, 7, values), 0);
    EXPECT_EQ(rendDRIVER::AddView(list, a, 0x10B, 7, values), 1);
    // The same camera added twice as a primary view still gets two eye slots.
    EXPECT_NE(list.views[0].eyeSlot, list.views[1].eyeSlot);
    // The 7 passed in is not kept for this primary view, while the view added with 0x4 below does
    // keep its 9.
    EXPECT_EQ(list.views[0].index, 0);
    EXPECT_EQ(rendDRIVER::AddView(list, b, 0x4, 7, values), 2);
    EXPECT_EQ(rendDRIVER::AddView(list, b, 0x4, 9, values), 3);
    EXPECT_EQ(list.views[2].eyeSlot, list.views[3].eyeSlot);
    EXPECT_EQ(list.views[3].index, 9);
    EXPECT_EQ(list.views[3].viewIndex, 3);
    EXPECT_EQ(list.views[3].camera.GetFrustum().planeCount, 5);
    // Two slots for the primary views and one that both views of camera b share.
    EXPECT_EQ(list.eyeCount, 3);
    EXPECT_EQ(list.primaryCount, 2);

    // Removes the views after the primary ones together with their eye, so the counts fall from 4
    // and 3 to 2 and 2.
    rendDRIVER::TrimViews(list);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.eyeCount, 2);

    // A view added where a trimmed one was holds only what it was given.
    m3dCAMERA c0;
    c0.SetPosition(9.0f, 0.0f, 0.0f);
    rendVIEW_VALUES given;
    given.range[0] = 3.0f;
    given.weight = 0.5f;
    given.bytes2[1] = 4;
    ASSERT_EQ(rendDRIVER::AddView(list, c0, 0x2000, 0, given), 2);
    const rendVIEW& reused = list.views[2];
    EXPECT_EQ(reused.flags, 0x2000u);
    EXPECT_EQ(reused.range[0], 3.0f);
    // Not set in the values given, so the default has to appear here and nothing left from the
    // earlier view in this slot.
    EXPECT_EQ(reused.range[1], 2000000.0f);
    EXPECT_EQ(reused.weight, 0.5f);
    EXPECT_EQ(reused.index, 0);
    EXPECT_EQ(reused.bytes2[1], 4);
    EXPECT_EQ(reused.camera.GetPosition().x, 9.0f);

    // 16 eyes: one more distinct eye is refused, a shared one still fits.
    for (int i = 0; i < 13; ++i) {
        m3dCAMERA c;
        c.SetPosition(float(i + 10), 0.0f, 0.0f);
        EXPECT_GE(rendDRIVER::AddView(list, c, 0x2000, 0, values), 0);
    }
    // Two primary eyes, the one at x = 9 and the 13 from x = 10 to 22 make 16.
    EXPECT_EQ(list.eyeCount, 16);
    // Camera b had a slot before the trim but has none now, so it counts as a new eye and is
    // refused.
    EXPECT_EQ(rendDRIVER::AddView(list, b, 0, 0, values), -1);
    while (list.count < rendVIEW_LIST::kMaxViews)
        ASSERT_GE(rendDRIVER::AddView(list, a, 0x2000, 0, values), 0);
    // Camera a's eye is in the list already, so this refusal comes from the full view array and
    // not from the eyes.
    EXPECT_EQ(rendDRIVER::AddView(list, a, 0x2000, 0, values), -1);
    EXPECT_EQ(list.count, rendVIEW_LIST::kMaxViews);

    rendDRIVER::ClearViews(list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.eyeCount, 0);
    EXPECT_EQ(list.primaryCount, 0);
    delete &list;
}

TEST(RendDriver, LayerKeysMergeIntoOneMask)
{
    rendLAYER_KEYS keys;
    EXPECT_TRUE(keys.AddLayerKey(1.0f, 0.5f, 3, 0));
    EXPECT_TRUE(keys.AddLayerKey(1.0f, 0.5f, 3, 40));
    EXPECT_TRUE(keys.AddLayerKey(0.5f, 0.5f, 3, 2));
    // The mask has 64 bits, numbered 0 to 63, so layer 64 is refused and adds no entry.
    EXPECT_FALSE(keys.AddLayerKey(0.5f, 0.5f, 3, 64));
    ASSERT_EQ(keys.Entries().size(), 2u);
    // The first two keys are equal in all but the layer, so they share an entry with bits 0 and 40
    // set.
    EXPECT_EQ(keys.Entries()[0].mask, (uint64_t(1) << 40) | 1u);
    keys.FinishLayerKeys();
    ASSERT_EQ(keys.Entries().size(), 2u);
    // In little-endian memory the bytes are 00 00 00 3F and 00 00 80 3F, so the third byte
    // decides.
    EXPECT_EQ(keys.Entries()[0].value, 0.5f);   // 0.5f's bytes sort before 1.0f's
}

}   // namespace

// An instance's view pass: the flag checks, the box and distance tests, the
// size test, the level-of-detail distance, the per-object masks with their
// packed distances, the bounds of the view records, and passes run on
// several threads for different instances.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/draw/rend_driver.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_anim_side.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_light_sample.h"
#include "engine/obj/obj_lod.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"

namespace {

constexpr float kUnset = -7.0f;
constexpr float kFar = 2000000.0f;

// Records the squared distance the level of detail hands on (-1 unseen).
class RECORDING_SIDE : public objANIM_SIDE {
public:
    void SetViewDistanceSq(float squaredDistance) override { last = squaredDistance; }
    float last = 12345.0f;
};

// A camera at the origin looking down -z; the instances' template is the
// box (-1, -1, -1)..(1, 1, 1) with one level of detail, so one 5 ahead is
// 4 from the camera.
class InstanceView : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = m3dOBJECT::Create();
        m_root->CreateGeometry();
        m_root->faceCount = 1;
        m_tpl = m_scene.AllocTemplate();
        m_tpl->SetName("box");
        m_tpl->bounds = {{-1, -1, -1}, {1, 1, 1}};
        m_tpl->AdoptRoot(m_root);
        m_tpl->lodList.Push(objLOD_ITEM{uint16_t(m_root->nodeIndex), 0, 1});
        m_camera.SetPosition(0.0f, 0.0f, 0.0f);
        m_camera.SetDirection({0.0f, 0.0f, -1.0f});
        m_camera.SetFar(1000.0f);
        m_camera.BuildFrustum();
    }
    void TearDown() override
    {
        while (objINSTANCE* i = m_scene.NextInstance(nullptr)) {
            i->SetAnimSide(nullptr);
            m_scene.RemoveInstance(i);
        }
        // The instances' light samples asked for refreshes that no frame
        // ran: the queue's references would keep them registered for the
        // tests after this one.
        objDropLightSetRefreshes();
    }

    objINSTANCE* Place(float z)
    {
        objINSTANCE* i = m_scene.CreateInstance(m_tpl, nullptr);
        i->SetPosition({0.0f, 0.0f, z});
        i->Show();
        i->InitLod();
        i->SetAnimSide(&m_side);
        for (int s = 0; s < objINSTANCE::kViewSlots; ++s)
            i->GetViewDistances()[s] = kUnset;
        return i;
    }
    // A view of camera index k into slot; range and scale as rendVIEW's.
    rendVIEW View(uint32_t flags, int32_t k, uint8_t slot, float range = kFar, float scale = kFar,
                  float weight = 0.0f) const
    {
        rendVIEW v;
        v.flags = flags;
        v.index = k;
        v.eyeSlot = slot;
        v.range[0] = range;
        v.range[1] = scale;
        v.weight = weight;
        v.camera = m_camera;
        return v;
    }

    objSCENE m_scene;
    m3dOBJECT* m_root = nullptr;
    objTEMPLATE* m_tpl = nullptr;
    m3dCAMERA m_camera;
    RECORDING_SIDE m_side;
};

TEST_F(InstanceView, DisabledRootlessOrUnseenByCamerasRunsNothing)
{
    const rendVIEW views[] = {View(0, 0, 0)};
    enum { DISABLED, NO_ROOT, NO_CAMERA, NOT_IN_SET, NO_VIEWS_WANTED };
    for (int c : {DISABLED, NO_ROOT, NO_CAMERA, NOT_IN_SET, NO_VIEWS_WANTED}) {
        objINSTANCE* i = Place(-5.0f);
        i->SetViewMask(~uint64_t(0));
        m_side.last = 12345.0f;
        m3dOBJECT* root = i->root;
        if (c == DISABLED)
            i->SetFlagsOn(objINST_DISABLED);
        if (c == NO_ROOT)
            i->root = nullptr;
        if (c == NO_CAMERA)
            i->SetVisState(objVIS_NO_CAMERA);
        if (c == NOT_IN_SET)
            i->SetFlags2Off(objINST2_IN_RENDER_SET);
        if (c == NO_VIEWS_WANTED)
            i->SetFlags2Off(objINST2_VIEW_SET);
        EXPECT_EQ(i->UpdateViewSet(views, 1, 1, 9, 0.1f), 0) << c;
        EXPECT_EQ(i->GetViewMask(), 0u) << c;
        EXPECT_EQ(m_side.last, 12345.0f) << c;   // no level-of-detail call
        EXPECT_EQ(i->GetFrameStamp(), 0u) << c;
        EXPECT_EQ(i->GetViewDistances()[0], kUnset) << c;
        i->root = root;
    }
}

TEST_F(InstanceView, InEveryViewTakesEveryPassingViewAtDistanceZero)
{
    objINSTANCE* i = Place(50.0f);   // behind the camera
    i->SetFlagsOn(objINST_IN_EVERY_VIEW | cdtINST_EXCLUDE_MIRROR);
    const rendVIEW views[] = {View(0, 0, 0), View(0x800, 0, 1), View(0x10, 0, 2), View(0, 1, 3)};
    EXPECT_EQ(i->UpdateViewSet(views, 4, 1, 9, 0.1f), 1);
    EXPECT_EQ(i->GetViewMask(), 0b1001u);   // no instances in 1, mirrors exclude it
    const float* d = i->GetViewDistances();
    EXPECT_EQ(d[0], 0.0f);
    EXPECT_EQ(d[1], kUnset);
    EXPECT_EQ(d[2], kUnset);
    EXPECT_EQ(d[3], 0.0f);
    EXPECT_EQ(i->GetFrameStamp(), 9u);
}

TEST_F(InstanceView, FlagChecksPerView)
{
    struct CASE {
        const char* what;
        uint32_t instFlags, instFlags2;
        uint8_t state;
        rendVIEW view;
        bool in;
    };
    const CASE cases[] = {
        {"plain", 0, 0, objVIS_CAMERA0 | objVIS_CAMERA1, View(0, 0, 0), true},
        {"disabled (a hidden entity)", objINST_DISABLED, 0, objVIS_CAMERA0, View(0, 0, 0), false},
        // No collision parts: collision off, drawn all the same.
        {"collision off", objINST_HIDDEN, 0, objVIS_CAMERA0, View(0, 0, 0), true},
        {"hidden from views", objINST_VIEW_HIDDEN, 0, objVIS_CAMERA0, View(0, 0, 0), false},
        {"hidden, mirror", objINST_VIEW_HIDDEN, 0, objVIS_CAMERA0, View(0x10, 0, 0), true},
        {"hidden, hiding mirror", objINST_VIEW_HIDDEN, 0, objVIS_CAMERA0, View(0x30, 0, 0), false},
        {"camera 0 unseen", 0, 0, objVIS_CAMERA1, View(0, 0, 0), false},
        {"camera 1 unseen", 0, 0, objVIS_CAMERA0, View(0, 1, 0), false},
        {"hidden from camera 0", 0, objINST2_HIDDEN_CAMERA0, objVIS_CAMERA0, View(0, 0, 0), false},
        {"hidden from camera 1", 0, objINST2_HIDDEN_CAMERA1, objVIS_CAMERA1, View(0, 1, 0), false},
        {"sized views see all", 0, objINST2_HIDDEN_CAMERA0 | objINST2_SIZED_SEES_ALL, objVIS_CAMERA0,
         View(0x4, 0, 0, kFar, kFar, 1000.0f), true},
        {"no instances", 0, 0, objVIS_CAMERA0, View(0x800, 0, 0), false},
        {"beyond the range", 0, 0, objVIS_CAMERA0, View(0, 0, 0, 3.5f), false},
    };
    for (const CASE& c : cases) {
        objINSTANCE* i = Place(-5.0f);
        i->SetFlagsOn(c.instFlags);
        i->SetFlags2On(c.instFlags2);
        i->SetVisState(c.state);
        EXPECT_EQ(i->UpdateViewSet(&c.view, 1, 1, 9, 0.1f), c.in ? 1 : 0) << c.what;
        EXPECT_EQ(i->GetViewMask(), c.in ? 1u : 0u) << c.what;
        if (c.in) {
            EXPECT_NEAR(i->GetViewDistances()[0], 4.0f, 1e-4f) << c.what;
        }
        m_scene.RemoveInstance(i);
    }
}

TEST_F(InstanceView, OutsideEveryVolumeMeasuredViewsStillGetTheDistance)
{
    objINSTANCE* i = Place(10.0f);   // behind the camera, 9 away
    const rendVIEW views[] = {View(0x1, 0, 0, 3.0f), View(0, 0, 1)};
    EXPECT_EQ(i->UpdateViewSet(views, 2, 1, 9, 0.1f), 0);
    EXPECT_EQ(i->GetViewMask(), 0u);
    EXPECT_NEAR(i->GetViewDistances()[0], 9.0f, 1e-4f);   // unlimited, whatever the view's range
    EXPECT_EQ(i->GetViewDistances()[1], kUnset);
    EXPECT_EQ(i->GetFrameStamp(), 0u);
}

TEST_F(InstanceView, LevelOfDetailDistance)
{
    objINSTANCE* i = Place(-5.0f);
    const rendVIEW none[] = {View(0x800, 0, 0)};
    i->UpdateViewSet(none, 1, 1, 9, 0.1f);
    EXPECT_EQ(m_side.last, -1.0f);   // unseen: (0, 2,000,000)

    const rendVIEW plain[] = {View(0, 0, 0)};
    i->UpdateViewSet(plain, 1, 1, 10, 0.1f);
    EXPECT_NEAR(m_side.last, 16.0f, 1e-3f);   // (1, 4)

    // The second view belongs to camera 0, whose record has 0x1000.
    const rendVIEW near[] = {View(0x1000, 0, 0), View(0, 0, 1)};
    i->UpdateViewSet(near, 2, 1, 11, 0.1f);
    EXPECT_EQ(m_side.last, 0.0f);   // (1, 0)
}

TEST_F(InstanceView, SizeTest)
{
    objINSTANCE* i = Place(-5.0f);
    i->GetBox();
    const float metric = i->GetSizeMetric();
    ASSERT_GT(metric, 0.0f);
    // distance 4 in slot 0 (camera 0's too); the limit 4.5.
    struct CASE {
        float range, scale;
        bool in;
    };
    const CASE cases[] = {
        {kFar, 1.0f, true},       // unlimited range: g = 1
        {1000.0f, 1.0f, false},   // g = sqrt(4 / 1) = 2
        {1000.0f, 16.0f, true},   // g = 0.5
    };
    for (const CASE& c : cases) {
        const rendVIEW view = View(0x4, 0, 0, c.range, c.scale, 4.5f / metric);
        i->GetViewDistances()[0] = 4.0f;
        EXPECT_EQ(i->UpdateViewSet(&view, 1, 1, 9, 0.1f), c.in ? 1 : 0) << c.range << " " << c.scale;
    }
}

// Two world-space sub-objects 4 and 20 ahead; views of camera 0 (slot 0)
// and camera 1 (slot 1).
TEST_F(InstanceView, ObjectMasksCarryPackedDistances)
{
    m3dOBJECT* near = m3dOBJECT::Create();
    m3dOBJECT* far = m3dOBJECT::Create();
    m_root->AddChild(near);
    m_root->AddChild(far);
    m3dOBJECT::Renumber(m_root, 0);
    for (m3dOBJECT* o : {near, far}) {
        o->CreateGeometry();
        o->faceCount = 1;
        o->flags |= m3dOBJ_NO_MATRIX;
        o->byte = 0x2;
    }
    near->geom->desc->bounds = {{-1, -1, -5}, {1, 1, -4}};
    far->geom->desc->bounds = {{-1, -1, -21}, {1, 1, -20}};
    objINSTANCE* i = Place(-5.0f);
    i->SetFlags2On(objINST2_OBJECT_VIEW_MASKS);
    i->BuildViewObjectList(false);
    ASSERT_EQ(i->GetObjectCount(), 3);
    // The instance's own copies of the two.
    near = i->GetObject(1);
    far = i->GetObject(2);
    ASSERT_TRUE(near && far);
    const rendVIEW views[] = {View(0x100, 0, 0), View(0x200, 1, 1)};
    ASSERT_EQ(i->UpdateViewSet(views, 2, 2, 9, 0.1f), 1);
    ASSERT_EQ(i->GetViewMask(), 0b11u);
    auto packed = [](uint64_t m, int shift) { return int((m >> (32 + shift)) & 0x7F); };
    // View 1 needs view bit 2, which neither object has.
    const uint64_t n = i->GetObjectViewMask(1), f = i->GetObjectViewMask(2);
    EXPECT_EQ(n & 0xFFFFFFFF, 0b01u);
    EXPECT_EQ(packed(n, 18), 4);
    EXPECT_EQ(packed(n, 25), 0);
    EXPECT_EQ(packed(f, 18), 20);

    // Both views take both: the second distance is packed with a packed
    // count of 2 only; a far distance is clamped to 127.
    near->byte = far->byte = 0x6;
    far->geom->desc->bounds = {{-1, -1, -301}, {1, 1, -300}};
    ASSERT_EQ(i->UpdateViewSet(views, 2, 2, 10, 0.1f), 1);
    EXPECT_EQ(i->GetObjectViewMask(1) & 0xFFFFFFFF, 0b11u);
    EXPECT_EQ(packed(i->GetObjectViewMask(1), 25), 4);
    EXPECT_EQ(packed(i->GetObjectViewMask(2), 18), 127);
    ASSERT_EQ(i->UpdateViewSet(views, 2, 1, 11, 0.1f), 1);
    EXPECT_EQ(packed(i->GetObjectViewMask(1), 25), 0);
}

// The per-object distance tests of sized views on objects with state flag
// 0x20: dropped by 0x4000, by the view's distance limit, and when the
// camera's view was dropped and the camera slot's distance is above 15.
TEST_F(InstanceView, ObjectDistanceTests)
{
    m3dOBJECT* part = m3dOBJECT::Create();
    m_root->AddChild(part);
    m3dOBJECT::Renumber(m_root, 0);
    part->CreateGeometry();
    part->faceCount = 1;
    part->flags |= m3dOBJ_NO_MATRIX;
    part->stateFlags |= 0x20;
    part->geom->desc->bounds = {{-1, -1, -5}, {1, 1, -4}};
    struct CASE {
        const char* what;
        rendVIEW second;
        bool cameraViewIn;   // the object in camera 0's own view
        bool secondIn;
    };
    const CASE cases[] = {
        {"kept", View(0x4, 0, 1, kFar, 10.0f, 1000.0f), true, true},
        {"0x4000", View(0x4004, 0, 1, kFar, 10.0f, 1000.0f), true, false},
        {"beyond the limit", View(0x4, 0, 1, kFar, 3.0f, 1000.0f), true, false},
        {"camera view dropped, camera slot far", View(0x4, 0, 1, kFar, 10.0f, 1000.0f), false, false},
    };
    for (const CASE& c : cases) {
        objINSTANCE* i = Place(-5.0f);
        i->SetFlags2On(objINST2_OBJECT_VIEW_MASKS);
        i->BuildViewObjectList(false);
        // Camera 0's view needs view bit 1; the object has it or not.
        m3dOBJECT* copy = i->GetObject(part->nodeIndex);
        ASSERT_NE(copy, nullptr);
        copy->byte = c.cameraViewIn ? 0x2 : 0x0;
        copy->stateFlags |= 0x20;
        const rendVIEW views[] = {View(0x100, 0, 0), c.second};
        ASSERT_EQ(i->UpdateViewSet(views, 2, 1, 9, 0.1f), 1) << c.what;
        ASSERT_EQ(i->GetViewMask(), 0b11u) << c.what;
        const uint64_t m = i->GetObjectViewMask(part->nodeIndex);
        EXPECT_EQ((m >> 1) & 1, c.secondIn ? 1u : 0u) << c.what;
        m_scene.RemoveInstance(i);
    }
}

// Views past the 64th are ignored; a camera index, slot or node index out
// of range reads nothing.
TEST_F(InstanceView, OutOfRangeIndicesAreSkipped)
{
    objINSTANCE* i = Place(-5.0f);
    std::vector<rendVIEW> many(70, View(0, 0, 0));
    EXPECT_EQ(i->UpdateViewSet(many.data(), 70, 1, 9, 0.1f), 1);
    EXPECT_EQ(i->GetViewMask(), ~uint64_t(0));

    const rendVIEW bad[] = {View(0, 5, 0), View(0, -1, 0), View(0, 0, 200), View(0, 0, 0)};
    EXPECT_EQ(i->UpdateViewSet(bad, 4, 1, 10, 0.1f), 1);
    EXPECT_EQ(i->GetViewMask(), 0b1000u);

    // An object whose node index lies outside the table gets no mask.
    i->SetFlags2On(objINST2_OBJECT_VIEW_MASKS);
    i->BuildViewObjectList(false);
    ASSERT_EQ(i->GetViewObjectList().Count(), 1);
    i->root->nodeIndex = 40;
    EXPECT_EQ(i->UpdateViewSet(bad, 4, 1, 11, 0.1f), 1);
    EXPECT_EQ(i->GetObjectViewMask(0), 0u);
    EXPECT_EQ(i->GetObjectViewMask(40), 0u);
    i->root->nodeIndex = 0;
    EXPECT_EQ(i->UpdateViewSet(bad, 4, 1, 12, 0.1f), 1);
    EXPECT_EQ(i->GetObjectViewMask(0) & 0xFFFFFFFF, 0b1000u);
}

// Threads claim instances through their pass flag, as the render jobs do:
// every instance gets exactly one pass.
TEST_F(InstanceView, ThreadsClaimEachInstanceOnce)
{
    std::vector<objINSTANCE*> all;
    for (int k = 0; k < 64; ++k) {
        objINSTANCE* i = Place(-5.0f - float(k % 8));
        i->SetAnimSide(nullptr);
        i->SetLightSample(nullptr);
        all.push_back(i);
    }
    const rendVIEW views[] = {View(0x1, 0, 0), View(0x4, 0, 1, kFar, kFar, 1000.0f)};
    std::atomic<int> passes{0};
    auto work = [&] {
        for (objINSTANCE* i : all) {
            int32_t expected = objPREP_FREE;
            if (!i->PreparedState().compare_exchange_strong(expected, objPREP_CLAIMED))
                continue;
            i->UpdateViewSet(views, 2, 1, 9, 0.05f);
            passes.fetch_add(1);
            i->PreparedState().store(objPREP_DONE, std::memory_order_release);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(work);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(passes.load(), 64);
    for (objINSTANCE* i : all) {
        EXPECT_EQ(i->GetViewMask(), 0b11u);
        EXPECT_EQ(i->GetFrameStamp(), 9u);
    }
}

}   // namespace

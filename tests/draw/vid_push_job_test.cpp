// The scene-object push job: blocks of 300 objects claimed through one
// counter, the view masks in normal and group mode, the staggered distance
// refresh, objects that are never pushed, the recent-push tests, the two
// driving jobs, and every object pushed exactly once per submission on 1,
// 2 and 4 threads (a fake job manager that queues the threads one after
// the other while the earlier ones already run, and the real one).

#include "engine/draw/vid_push_inst.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/draw/rend_driver.h"
#include "engine/jbm/jbm_manager.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_box_hull.h"
#include "engine/obj/obj_instance.h"

namespace {

constexpr int kMaxObjects = 4096;
constexpr uint32_t kPrimary = 0x100;   // a main camera view (needs visibility byte 0x2)

// What the push hook saw of each object, by its node index.
struct PUSH_RECORD {
    std::atomic<int> pushes{0};
    uint64_t mask = 0;
    int32_t targetList = -2;
    float distance0 = -1.0f;   // distance slot 0
};
PUSH_RECORD gPushed[kMaxObjects];

void RecordPush(const rendVIEW_LIST&, m3dOBJECT* object, uint64_t mask, const float* distances, int32_t targetList)
{
    PUSH_RECORD& r = gPushed[object->nodeIndex];
    r.mask = mask;
    r.targetList = targetList;
    r.distance0 = distances[0];
    r.pushes.fetch_add(1, std::memory_order_relaxed);
}

void ClearRecords()
{
    for (PUSH_RECORD& r : gPushed) {
        r.pushes.store(0);
        r.mask = 0;
        r.targetList = -2;
        r.distance0 = -1.0f;
    }
}

// Runs one submission the way the job manager does, but with every thread
// started right after its own queueing, so that earlier threads claim
// blocks while later ones are still being queued. The submission was begun
// by the caller.
void RunOnFakeManager(jbmJOB& job, int threads)
{
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        job.OnQueued(t);
        running.emplace_back([&job, t]() {
            job.OnBegin(t);
            job.Run(t);
            job.OnEnd(t);
        });
    }
    for (std::thread& th : running)
        th.join();
}

// Objects with a unit box 50 ahead of a camera at the origin (looking
// along -z), node index = list position, seen by main views.
class PushJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearRecords();
        objGetBoxHullSet()->Clear();   // no distance boxes: a refresh answers 2,000,000
        vidPUSH_HOOKS hooks;
        hooks.pushObject = RecordPush;
        vidSetPushHooks(hooks);
        SetFrame(10);
    }
    void TearDown() override
    {
        vidSetFrameRender({});
        vidSetPushHooks({});
        for (m3dOBJECT* o : m_objects)
            m3dOBJECT::Destroy(o);
    }
    void SetFrame(uint32_t counter)
    {
        vidFRAME_RENDER frame;
        frame.views = m_views.get();
        frame.frameValue = counter;
        vidSetFrameRender(frame);
    }
    int AddView(uint32_t flags, float range = 2000000.0f, uint16_t groupId = 0xFFFF, uint16_t groupMask = 0xFFFF)
    {
        rendVIEW_VALUES values;
        values.range[0] = range;
        values.shorts[0] = groupId;
        values.shorts[1] = groupMask;
        return rendDRIVER::AddView(*m_views, m3dCAMERA(), flags, 0, values);
    }
    m3dOBJECT* MakeObject(float z = -50.0f)
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->CreateGeometry();
        o->GetDesc()->bounds = {{-0.5f, -0.5f, z - 0.5f}, {0.5f, 0.5f, z + 0.5f}};
        o->nodeIndex = int16_t(m_objects.size());
        o->byte = 0x6;
        m_objects.push_back(o);
        return o;
    }
    void MakeObjects(int n)
    {
        while (int(m_objects.size()) < n)
            MakeObject();
    }

    std::unique_ptr<rendVIEW_LIST> m_views = std::make_unique<rendVIEW_LIST>();
    std::vector<m3dOBJECT*> m_objects;
};

TEST_F(PushJob, BlocksOf300)
{
    AddView(kPrimary);
    MakeObjects(601);
    vidPUSH_JOB job("push");
    const int32_t cases[][2] = {{-1, 0}, {0, 0}, {1, 1}, {300, 1}, {301, 2}, {600, 2}, {601, 3}};
    for (const auto& c : cases) {
        job.SetupPush(c[0], m_objects.data(), nullptr);
        EXPECT_EQ(job.GetBlockCount(), c[1]) << c[0] << " objects";
    }
    job.SetupPush(601, nullptr, nullptr);
    EXPECT_EQ(job.GetBlockCount(), 0);

    // 301 objects on two threads: the first 300 go together to one thread,
    // the last one alone, each object once.
    job.SetupPush(301, m_objects.data(), nullptr);
    job.BeginSubmission(vidPUSH_NORMAL);
    RunOnFakeManager(job, 2);
    for (int i = 0; i < 601; ++i)
        ASSERT_EQ(gPushed[i].pushes.load(), i < 301 ? 1 : 0) << i;
    for (int i = 1; i < 300; ++i)
        ASSERT_EQ(gPushed[i].targetList, gPushed[0].targetList) << i;
    EXPECT_TRUE(gPushed[300].targetList == 0 || gPushed[300].targetList == 1);
}

TEST_F(PushJob, NeverPushedObjectGetsItsMaskButNoPushNorStamp)
{
    AddView(kPrimary);
    m3dOBJECT* kept = MakeObject();
    m3dOBJECT* never = MakeObject();
    never->flags |= vidOBJ_NEVER_PUSHED;
    never->frameStamp.store(3);
    float distances[vidPUSH_MAX_VIEWS] = {};
    EXPECT_EQ(vidPUSH_JOB::ViewMask(*m_views, never, never->GetDesc()->bounds, distances, vidPUSH_NORMAL), 1u);

    vidPUSH_JOB job("push");
    job.SetupPush(int32_t(m_objects.size()), m_objects.data(), nullptr);
    job.BeginSubmission(vidPUSH_NORMAL);
    job.RunPush(0);
    EXPECT_EQ(gPushed[kept->nodeIndex].pushes.load(), 1);
    EXPECT_EQ(gPushed[kept->nodeIndex].mask, 1u);
    EXPECT_EQ(kept->frameStamp.load(), 10u);
    EXPECT_EQ(gPushed[never->nodeIndex].pushes.load(), 0);
    EXPECT_EQ(never->frameStamp.load(), 3u);
}

// One view and one object per case.
struct VIEW_CASE {
    const char* what;
    uint32_t viewFlags;
    uint16_t groupId, groupMask;
    uint32_t objectFlags;
    uint32_t groupWord;   // the object's first word
    uint8_t visibility;
    uint8_t mode;
    bool seen;
};

TEST_F(PushJob, ViewMaskCases)
{
    const VIEW_CASE cases[] = {
        {"plain view", 0x1, 0xFFFF, 0xFFFF, 0, 0, 0, vidPUSH_NORMAL, true},
        {"disabled view, normal mode", 0x400, 0xFFFF, 0xFFFF, 0, 0, 0, vidPUSH_NORMAL, false},
        {"disabled view, group matches", 0x400, 7, 0x0A, 0, 0x00020007, 0, vidPUSH_GROUP, true},
        {"group id differs", 0x1, 8, 0x0A, 0, 0x00020007, 0, vidPUSH_GROUP, false},
        {"group mask shares no bit", 0x1, 7, 0x05, 0, 0x00020007, 0, vidPUSH_GROUP, false},
        {"group mode ignores exclusion", 0x1, 7, 0x02, vidOBJ_EXCLUDE, 0x00020007, 0, vidPUSH_GROUP, true},
        {"0x10 view, object 0x100", 0x10, 0xFFFF, 0xFFFF, vidOBJ_EXCLUDE_SELECTED, 0, 0, vidPUSH_NORMAL, false},
        {"0x10 view, object 0x200", 0x10, 0xFFFF, 0xFFFF, vidOBJ_EXCLUDE, 0, 0, vidPUSH_NORMAL, true},
        {"plain view, object 0x200", 0x1, 0xFFFF, 0xFFFF, vidOBJ_EXCLUDE, 0, 0, vidPUSH_NORMAL, false},
        {"plain view, object 0x100", 0x1, 0xFFFF, 0xFFFF, vidOBJ_EXCLUDE_SELECTED, 0, 0, vidPUSH_NORMAL, true},
        {"0x100 view, byte lacks 0x2", 0x100, 0xFFFF, 0xFFFF, 0, 0, 0x4, vidPUSH_NORMAL, false},
        {"0x100 view, byte has 0x2", 0x100, 0xFFFF, 0xFFFF, 0, 0, 0x2, vidPUSH_NORMAL, true},
        {"0x200 view, byte lacks 0x4", 0x200, 0xFFFF, 0xFFFF, 0, 0, 0x2, vidPUSH_NORMAL, false},
        {"0x200 view, byte has 0x4", 0x200, 0xFFFF, 0xFFFF, 0, 0, 0x4, vidPUSH_NORMAL, true},
        {"0x4 view, byte has 0x1", 0x4, 0xFFFF, 0xFFFF, 0, 0, 0x1, vidPUSH_NORMAL, false},
        {"0x4 | 0x8000 view, byte has 0x1", 0x8004, 0xFFFF, 0xFFFF, 0, 0, 0x1, vidPUSH_NORMAL, true},
        {"0x4 view, byte without 0x1", 0x4, 0xFFFF, 0xFFFF, 0, 0, 0x6, vidPUSH_NORMAL, true},
    };
    for (const VIEW_CASE& c : cases) {
        rendDRIVER::ClearViews(*m_views);
        AddView(c.viewFlags, 2000000.0f, c.groupId, c.groupMask);
        m3dOBJECT* o = MakeObject();
        o->flags = c.objectFlags;
        o->flags64[0] = c.groupWord;
        o->byte = c.visibility;
        float distances[vidPUSH_MAX_VIEWS] = {};
        const uint64_t mask = vidPUSH_JOB::ViewMask(*m_views, o, o->GetDesc()->bounds, distances, c.mode);
        EXPECT_EQ(mask, c.seen ? 1u : 0u) << c.what;
        if (c.seen) {
            EXPECT_NEAR(distances[0], 49.5f, 1e-3f) << c.what;   // camera to the box's near face
        }
    }
}

TEST_F(PushJob, ViewMaskFrustumRangeAndManyViews)
{
    AddView(0x1);          // view 0
    AddView(0x1, 10.0f);   // view 1: reaches 10
    AddView(0x400);        // view 2: disabled
    m3dOBJECT* ahead = MakeObject(-50.0f);
    m3dOBJECT* near = MakeObject(-5.0f);
    m3dOBJECT* behind = MakeObject(50.0f);
    float d[vidPUSH_MAX_VIEWS] = {};
    EXPECT_EQ(vidPUSH_JOB::ViewMask(*m_views, ahead, ahead->GetDesc()->bounds, d, vidPUSH_NORMAL), 0x1u);
    EXPECT_EQ(vidPUSH_JOB::ViewMask(*m_views, near, near->GetDesc()->bounds, d, vidPUSH_NORMAL), 0x3u);
    EXPECT_EQ(vidPUSH_JOB::ViewMask(*m_views, behind, behind->GetDesc()->bounds, d, vidPUSH_NORMAL), 0u);

    // A view count beyond the list's records stops at the records.
    for (int i = m_views->count; i < rendVIEW_LIST::kMaxViews; ++i)
        m_views->views[i] = m_views->views[0];
    m_views->count = 1000;
    const uint64_t all = vidPUSH_JOB::ViewMask(*m_views, ahead, ahead->GetDesc()->bounds, d, vidPUSH_NORMAL);
    EXPECT_EQ(all >> rendVIEW_LIST::kMaxViews, 0u);
    EXPECT_EQ(all & 0x7, 0x1u);
}

TEST_F(PushJob, DistancesRefreshOneFrameInFive)
{
    AddView(kPrimary);   // a main camera: its distances are refreshed
    MakeObjects(7);
    m3dOBJECT* everyFrame = MakeObject();   // node index 7, render flag 0x2
    everyFrame->stateFlags |= vidRFLAG_DISTANCES_EVERY_FRAME;
    vidPUSH_JOB job("push");
    job.SetupPush(int32_t(m_objects.size()), m_objects.data(), nullptr);
    job.BeginSubmission(vidPUSH_NORMAL);
    job.RunPush(0);
    // (index + 10) mod 5 = 0 for 0 and 5: refreshed from the (empty)
    // distance boxes; the others keep the view's own distance.
    for (int i = 0; i < 7; ++i) {
        const bool refreshed = i == 0 || i == 5;
        ASSERT_EQ(gPushed[i].pushes.load(), 1) << i;
        EXPECT_FLOAT_EQ(gPushed[i].distance0, refreshed ? vidPUSH_FAR_DISTANCE : 49.5f) << i;
    }
    EXPECT_FLOAT_EQ(gPushed[7].distance0, vidPUSH_FAR_DISTANCE);

    // A view that is not a main camera gets no refresh.
    ClearRecords();
    rendDRIVER::ClearViews(*m_views);
    AddView(0x1);
    job.BeginSubmission(vidPUSH_NORMAL);
    job.RunPush(0);
    EXPECT_FLOAT_EQ(gPushed[5].distance0, 49.5f);
    EXPECT_FLOAT_EQ(gPushed[7].distance0, 49.5f);
}

TEST_F(PushJob, WasPushedRecently)
{
    m3dOBJECT* o = MakeObject();
    auto instance = std::make_unique<objINSTANCE>();
    const uint32_t cases[][3] = {
        // frame counter, stamp, recent
        {10, 10, 1}, {10, 8, 1}, {10, 7, 0}, {1, 0, 1}, {0, 0, 1}, {100000, 0, 0},
    };
    for (const auto& c : cases) {
        SetFrame(c[0]);
        o->frameStamp.store(c[1]);
        instance->SetFrameStamp(c[1]);
        EXPECT_EQ(vidPUSH_JOB::WasPushedRecently(o), c[2] != 0) << c[0] << " " << c[1];
        EXPECT_EQ(vidPUSH_JOB::WasInstancePushedRecently(instance.get()), c[2] != 0) << c[0] << " " << c[1];
    }
    EXPECT_FALSE(vidPUSH_JOB::WasPushedRecently(nullptr));
}

TEST_F(PushJob, FixedTargetListAndInterruption)
{
    AddView(kPrimary);
    MakeObjects(700);
    vidPUSH_JOB job("push");
    job.SetupPush(700, m_objects.data(), nullptr);
    job.BeginSubmission(vidPUSH_NORMAL, 5);
    RunOnFakeManager(job, 3);
    for (int i = 0; i < 700; ++i) {
        ASSERT_EQ(gPushed[i].pushes.load(), 1) << i;
        ASSERT_EQ(gPushed[i].targetList, 5) << i;
    }

    // An interrupted job claims nothing more.
    ClearRecords();
    job.BeginSubmission(vidPUSH_NORMAL);
    job.Interrupt(0);
    job.RunPush(0);
    job.Resume(0);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(gPushed[i].pushes.load(), 0) << i;
}

TEST_F(PushJob, EveryObjectOncePerSubmissionOnOneTwoFourThreads)
{
    AddView(kPrimary);
    MakeObjects(2000);
    vidPUSH_JOB job("push");
    job.SetupPush(2000, m_objects.data(), nullptr);
    for (int threads : {1, 2, 4}) {
        for (int submission = 0; submission < 8; ++submission) {
            ClearRecords();
            SetFrame(uint32_t(100 + submission));
            job.BeginSubmission(vidPUSH_NORMAL);
            RunOnFakeManager(job, threads);
            for (int i = 0; i < 2000; ++i) {
                ASSERT_EQ(gPushed[i].pushes.load(), 1) << threads << " threads, object " << i;
                ASSERT_EQ(m_objects[i]->frameStamp.load(), uint32_t(100 + submission));
            }
        }
    }
}

TEST_F(PushJob, SubmitThroughTheJobManager)
{
    AddView(kPrimary);
    MakeObjects(1000);
    vidPUSH_JOB job("push");
    job.SetupPush(1000, m_objects.data(), nullptr);
    for (int workers : {1, 2, 4}) {
        jbmMANAGER manager;
        manager.InitWithCount(workers, 0x20000);
        ASSERT_EQ(manager.GetWorkerCount(), workers);
        // Only the worker threads (worker 0 stands for this thread and
        // takes no queued job); with one worker the job runs here.
        const uint32_t mask = workers == 1 ? 0x1u : ((1u << workers) - 1) & ~0x1u;
        for (int submission = 0; submission < 4; ++submission) {
            ClearRecords();
            job.Submit(manager, mask, vidPUSH_NORMAL);
            manager.WaitJobs(mask);
            for (int i = 0; i < 1000; ++i)
                ASSERT_EQ(gPushed[i].pushes.load(), 1) << workers << " workers, object " << i;
        }
        manager.Shutdown();
    }
}

// The shadow-map candidates the collector hands over.
std::vector<m3dOBJECT*>* gCandidates = nullptr;
bool gCandidateBoxes = true;

void CollectCandidates(dsVECTOR<m3dOBJECT*>& objects, dsVECTOR<m3dBOX>& boxes)
{
    for (m3dOBJECT* o : *gCandidates) {
        objects.Push(o);
        if (gCandidateBoxes)
            boxes.Push(o->GetDesc()->bounds);
    }
}

TEST_F(PushJob, DrivingJobs)
{
    AddView(0x1, 2000000.0f, 3, 0x1);
    MakeObjects(4);
    m_objects[3]->flags64[0] = 0x00010003;   // group 3, mask bit 0x1

    vidPUSH_STAT_JOB stat;
    EXPECT_STREQ(stat.GetName(), "push_stat");
    EXPECT_EQ(stat.GetMode(), 2u);
    EXPECT_FALSE(stat.Prepare());   // no list yet
    stat.SetList(3, m_objects.data(), nullptr);
    ASSERT_TRUE(stat.Prepare());
    EXPECT_EQ(stat.GetPushMode(), vidPUSH_NORMAL);
    RunOnFakeManager(stat, 2);
    EXPECT_EQ(gPushed[0].pushes.load() + gPushed[1].pushes.load() + gPushed[2].pushes.load(), 3);
    EXPECT_EQ(gPushed[3].pushes.load(), 0);

    // Group mode: only the object of the view's group; a collector that
    // gives no boxes leaves the geometry's.
    vidPUSH_STATIC_SM_JOB shadows;
    EXPECT_STREQ(shadows.GetName(), "render_obj_list_static_SM");
    EXPECT_FALSE(shadows.Prepare());   // no collector
    gCandidates = &m_objects;
    for (bool withBoxes : {true, false}) {
        ClearRecords();
        gCandidateBoxes = withBoxes;
        shadows.SetCollector(CollectCandidates);
        ASSERT_TRUE(shadows.Prepare());
        EXPECT_EQ(shadows.GetPushMode(), vidPUSH_GROUP);
        RunOnFakeManager(shadows, 2);
        EXPECT_EQ(gPushed[0].pushes.load(), 0);
        EXPECT_EQ(gPushed[3].pushes.load(), 1);
    }
    gCandidates = nullptr;
}

}   // namespace

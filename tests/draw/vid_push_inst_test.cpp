// The instance render-preparation jobs: the batch table, validation claimed
// once per frame, the push over the scene's slots on 1, 2 and 4 job
// threads, and the bone palette.

#include "engine/draw/vid_push_inst.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_mtl_setup.h"
#include "engine/jbm/jbm_manager.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_lod.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"

namespace {

// Every part draws through the one stream set; registrations counted per
// instance slot.
vidMTL_DRAW_DESC gDesc;
vidDIP_MATERIAL gMaterial;
vidSTREAM_SET gStreams;
std::atomic<int> gRegistered[objSCENE_INSTANCE_SLOTS];

const vidSTREAM_SET* PartStreams(const m3dOBJECT*) { return &gStreams; }
void RegisterPart(m3dOBJECT* part) { gRegistered[part->instance->GetSlot()].fetch_add(1); }

size_t ItemsOfList0()
{
    size_t n = 0;
    for (const auto& v : vidGetDipList(0).items)
        n += v.size();
    return n;
}

// A scene of instances of one template whose root has faces; a main view
// that sees everything.
class PushInst : public ::testing::Test {
protected:
    void SetUp() override
    {
        gDesc.firstCount = 1;
        gDesc.first[0][0].kind = 1;
        gMaterial.draw = &gDesc;
        gStreams.materials = &gMaterial;
        gStreams.materialCount = 1;
        vidPUSH_HOOKS hooks;
        hooks.partStreams = PartStreams;
        hooks.registerPart = RegisterPart;
        vidSetPushHooks(hooks);
        for (auto& r : gRegistered)
            r.store(0);
        m_root = m3dOBJECT::Create();
        m_root->CreateGeometry();
        m_root->faceCount = 1;
        m_tpl = m_scene.AllocTemplate();
        m_tpl->SetName("box");
        m_tpl->bounds = {{-1, -1, -1}, {1, 1, 1}};
        m_tpl->root = m_root;
        m3dCAMERA camera;
        rendDRIVER::AddView(*m_views, camera, 0x101, 0, rendVIEW_VALUES{});
        ASSERT_TRUE(vidInitDrawLists(4));
        vidFRAME_RENDER frame;
        frame.scene = &m_scene;
        frame.views = m_views.get();
        vidSetFrameRender(frame);
    }
    void TearDown() override
    {
        vidSetFrameRender({});
        vidSetPushHooks({});
        vidFreeDrawLists();
        while (objINSTANCE* i = m_scene.NextInstance(nullptr))
            m_scene.RemoveInstance(i);
        m3dOBJECT::DeleteTree(m_root);
    }
    // An instance 5 ahead of the camera, drawn by the renderer unless said.
    objINSTANCE* Place(bool rendered = true)
    {
        m_tpl->root = m_root;
        objINSTANCE* i = m_scene.CreateInstance(m_tpl, nullptr);
        i->SetPosition({0.0f, 0.0f, -5.0f});
        i->Show();
        if (!rendered)
            i->SetFlags2Off(objINST2_IN_RENDER_SET);
        i->BuildPartList();
        return i;
    }

    objSCENE m_scene;
    m3dOBJECT* m_root = nullptr;
    objTEMPLATE* m_tpl = nullptr;
    std::unique_ptr<rendVIEW_LIST> m_views = std::make_unique<rendVIEW_LIST>();
};

TEST_F(PushInst, EveryRegisteredInstanceOnceWhateverTheWorkers)
{
    std::vector<objINSTANCE*> all;
    for (int k = 0; k < 60; ++k)
        all.push_back(Place(k % 3 != 0));
    all[1]->SetFlagsOn(objINST_DISABLED);   // registered but seen by no view (a hidden entity's)
    const int savedIndex = osGetThreadIndex();
    for (int workers : {1, 2, 4}) {
        for (auto& r : gRegistered)
            r.store(0);
        vidSwapClearDrawLists();
        all[0]->PreparedState().store(objPREP_DONE);   // left over: the frame's reset clears it
        jbmMANAGER manager;
        manager.InitWithCount(workers, 0x20000);
        ASSERT_EQ(manager.GetWorkerCount(), workers);
        const uint32_t mask = (1u << workers) - 1;
        vidResetInstanceStates(&m_scene);
        vidResetInstanceCounter();
        vidPUSH_INST_JOB push;
        manager.AddJob(mask, &push);
        manager.WaitJobs(mask);
        manager.Shutdown();
        size_t expectedItems = 0;
        for (int k = 0; k < 60; ++k) {
            objINSTANCE* i = all[size_t(k)];
            const bool rendered = k % 3 != 0;
            EXPECT_EQ(gRegistered[i->GetSlot()].load(), rendered && k != 1 ? 1 : 0) << workers << " " << k;
            EXPECT_EQ(i->PreparedState().load(), objPREP_FREE) << workers << " " << k;
            expectedItems += rendered && k != 1 ? 1 : 0;
        }
        EXPECT_EQ(ItemsOfList0(), expectedItems) << workers;
    }
    osSetThreadIndex(savedIndex);
}

TEST_F(PushInst, DisabledInstanceGivesNoPaletteAndNoItems)
{
    objINSTANCE* i = Place();
    objSKELETON skeleton;
    skeleton.boneCount = 3;
    i->SetSkeleton(&skeleton);
    i->SetFlagsOn(objINST_DISABLED);
    vidPrepareInstance(0, i, *m_views, 1, 0.5f);
    EXPECT_EQ(i->GetViewMask(), 0u);
    EXPECT_EQ(i->PreparedState().load(), objPREP_FREE);
    EXPECT_TRUE(vidThreadBoneMatrices(0).empty());
    EXPECT_EQ(ItemsOfList0(), 0u);

    // Collision off does not keep it out of the views.
    i->SetFlagsOff(objINST_DISABLED);
    i->Hide();
    vidPrepareInstance(0, i, *m_views, 1, 0.5f);
    EXPECT_EQ(i->GetViewMask(), 1u);
    EXPECT_EQ(vidThreadBoneMatrices(0).size(), 3u);
    EXPECT_EQ(vidThreadBoneExtras(0).size(), 3u);
    ASSERT_EQ(ItemsOfList0(), 1u);
    EXPECT_EQ(vidGetDipList(0).items[0][0].paletteMatrices, 0);
    EXPECT_NEAR(vidGetDipList(0).items[0][0].sortValue, 4.0f, 1e-4f);   // the eye's distance to the box
    i->SetSkeleton(nullptr);
}

// Which part kind flags keep a part out of the items: the skip bits and
// "never pushed" do; the material setup's light-data mark does not (no list
// of its own draws such parts).
TEST_F(PushInst, PartKindFlagsThatKeepAPartOut)
{
    const struct {
        uint32_t flags;
        size_t items;
    } cases[] = {
        {0, 1},       {vidMTL_OBJ_OWN_DRAW_LIST, 1},        {0x1, 0}, {0x4000000, 0}, {0x10000, 0},
        {0x80000, 0}, {vidMTL_OBJ_OWN_DRAW_LIST | 0x40, 0},
    };
    objINSTANCE* i = Place();
    ASSERT_EQ(i->GetPartCount(), 1);
    m3dOBJECT* part = i->GetPart(0);
    for (const auto& c : cases) {
        vidFreeDrawLists();
        part->flags = c.flags;
        vidPrepareInstance(0, i, *m_views, 1, 0.5f);
        EXPECT_EQ(ItemsOfList0(), c.items) << std::hex << c.flags;
    }
    part->flags = 0;
}

// A node hidden on its own gets no items and leaves its children drawn: a
// breakable whose root shows it whole and whose pieces below hide, and the
// same after the break (root hidden, pieces shown). Other hide bits draw.
TEST_F(PushInst, HiddenNodesGetNoItemsTheirChildrenDecideForThemselves)
{
    m3dOBJECT* pieces[2] = {m3dOBJECT::Create(), m3dOBJECT::Create()};
    for (m3dOBJECT* piece : pieces) {
        piece->CreateGeometry();
        piece->faceCount = 1;
        m_root->AddChild(piece);
    }
    objINSTANCE* i = Place();
    ASSERT_EQ(i->GetPartCount(), 3);
    const struct {
        const char* what;
        uint32_t root, piece0, piece1;
        size_t items;
    } cases[] = {
        {"nothing hidden", 0, 0, 0, 3},
        {"whole: pieces hidden", 0, m3dHIDE_NODE, m3dHIDE_NODE, 1},
        {"broken: root hidden", m3dHIDE_NODE, 0, 0, 2},
        {"one piece gone", m3dHIDE_NODE, 0, m3dHIDE_NODE, 1},
        {"all hidden", m3dHIDE_NODE, m3dHIDE_NODE, m3dHIDE_NODE, 0},
        {"other hide bits", 0x4 | m3dHIDE_KEEP_PREV, 0, 0, 3},
    };
    for (const auto& c : cases) {
        vidFreeDrawLists();
        i->GetPart(0)->hideFlags = c.root;
        i->GetPart(1)->hideFlags = c.piece0;
        i->GetPart(2)->hideFlags = c.piece1;
        vidPrepareInstance(0, i, *m_views, 1, 0.5f);
        EXPECT_EQ(ItemsOfList0(), c.items) << c.what;
    }
}

TEST_F(PushInst, TheLevelOfDetailFadeIsWrittenBeforeTheItems)
{
    m_tpl->lodList.Push(objLOD_ITEM{uint16_t(m_root->nodeIndex), 0, 1});
    objINSTANCE* i = Place();
    i->InitLod();
    objLOD& lod = *i->GetLod();
    ASSERT_EQ(lod.levels.Count(), 1);
    lod.fade = 0.25f;             // a fade toward level 0: it shows with 1 - fade
    lod.flags |= objLOD_FROZEN;   // the view pass's level choice leaves the fade as set
    vidPrepareInstance(0, i, *m_views, 1, 0.5f);
    EXPECT_EQ(lod.levels[0][0]->geom->opacity, 0.75f);
    EXPECT_EQ(ItemsOfList0(), 1u);
    m_tpl->lodList.Destroy();
}

TEST_F(PushInst, UpdateOnlyBatchesLeaveTheClaimAlone)
{
    objINSTANCE* i = Place();
    vidVALIDATE_INST_JOB batch;
    batch.Add(i);
    batch.updateOnly = 1;
    batch.Run(0);
    EXPECT_EQ(i->PreparedState().load(), objPREP_FREE);
    EXPECT_EQ(i->GetViewMask(), 0u);

    batch.updateOnly = 0;
    batch.Run(0);
    EXPECT_EQ(i->PreparedState().load(), objPREP_DONE);
    EXPECT_EQ(i->GetViewMask(), 1u);
    EXPECT_EQ(batch.views, nullptr);
    // The push takes the batch's result and frees the claim.
    vidPrepareInstance(0, i, *m_views, 1, 0.5f);
    EXPECT_EQ(i->PreparedState().load(), objPREP_FREE);
    EXPECT_EQ(ItemsOfList0(), 1u);
}

TEST_F(PushInst, PushWaitsForAValidationInProgress)
{
    objINSTANCE* i = Place();
    i->PreparedState().store(objPREP_CLAIMED);   // another thread validates it
    std::atomic<bool> done{false};
    std::thread pusher([&] {
        vidPrepareInstance(1, i, *m_views, 1, 0.5f);
        done.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(done.load());
    i->SetViewMask(1);
    i->PreparedState().store(objPREP_DONE, std::memory_order_release);
    pusher.join();
    EXPECT_EQ(i->PreparedState().load(), objPREP_FREE);
    EXPECT_EQ(vidGetDipList(0).items[1].size(), 1u);
}

TEST(PushInstBatches, TwentyPerBatchAndNothingAfter150)
{
    auto batches = std::make_unique<vidVALIDATE_BATCHES>();
    objINSTANCE instance;
    for (int k = 0; k < 19; ++k)
        EXPECT_EQ(batches->Append(&instance), 0);
    EXPECT_EQ(batches->Append(&instance), 1);
    EXPECT_EQ(batches->GetBatch(0).count, 20);
    EXPECT_TRUE(batches->GetBatch(0).IsFull());
    // A closed batch is done at its next append.
    batches->GetBatch(1).closed = 1;
    EXPECT_EQ(batches->Append(&instance), 2);
    EXPECT_EQ(batches->GetBatch(1).count, 1);
    while (batches->GetCurrent() < vidVALIDATE_BATCHES::kBatches)
        batches->Append(&instance);
    EXPECT_EQ(batches->Append(&instance), vidVALIDATE_BATCHES::kBatches);
    EXPECT_EQ(batches->GetBatch(149).count, 20);
    batches->Reset();
    EXPECT_EQ(batches->GetCurrent(), 0);
    EXPECT_EQ(batches->GetBatch(149).count, 0);
    EXPECT_EQ(batches->GetBatch(1).closed, 0);
}

// Bones: 0 has an object at (1, 2, 3); 1 is hidden by its flags; 2 has no
// object and walks up to bone 0 through its local matrix; 3 has no object
// and is collapsed.
TEST(PushInstPalette, HiddenCollapsedAndInheritedBones)
{
    objINSTANCE instance;
    m3dOBJECT* root = m3dOBJECT::Create();
    m3dOBJECT* hidden = m3dOBJECT::Create();
    m3dOBJECT* gap1 = m3dOBJECT::Create();
    m3dOBJECT* gap2 = m3dOBJECT::Create();
    root->AddChild(hidden);
    root->AddChild(gap1);
    root->AddChild(gap2);
    m3dOBJECT::Renumber(root, 0);
    instance.AdoptTree(root);
    instance.BuildObjectTable(false);
    instance.RemoveObject(gap1);   // bones 2 and 3 have no object
    instance.RemoveObject(gap2);
    root->AllocWorldMatrix().SetTranslation(1.0f, 2.0f, 3.0f);
    hidden->flags |= 0x1;
    const uint8_t parents[4] = {255, 0, 0, 0};
    m3dMATR locals[4];
    for (m3dMATR& m : locals)
        m.SetIdentity();
    locals[2].SetTranslation(0.0f, 10.0f, 0.0f);
    const uint32_t collapse[1] = {1u << 3};
    objSKELETON skeleton;
    skeleton.boneCount = 4;
    skeleton.parents = parents;
    skeleton.locals = locals;
    skeleton.collapseMask = collapse;
    instance.SetSkeleton(&skeleton);

    vidBONE_MATRIX m[4];
    vidBONE_EXTRA e[4] = {};
    vidComputeBonePalette(&instance, m, e);
    // Rows are the matrix's columns: the translation is the fourth value.
    EXPECT_EQ(m[0].rows[0][3], 1.0f);
    EXPECT_EQ(m[0].rows[1][3], 2.0f);
    EXPECT_EQ(m[0].rows[0][0], 1.0f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(m[1].rows[r][c], 0.0f);
            EXPECT_EQ(m[3].rows[r][c], 0.0f);
        }
    EXPECT_EQ(m[2].rows[1][3], 12.0f);   // local (0, 10, 0) then bone 0's (1, 2, 3)
    EXPECT_EQ(m[2].rows[0][3], 1.0f);
    EXPECT_EQ(e[2].groups[0][0], 0.0f);
    EXPECT_EQ(e[2].groups[1][3], 1.0f);
    instance.SetSkeleton(nullptr);
}

TEST(PushInstPalette, CollapseMaskStopsAtBone250)
{
    // 300 bones, only bone 0 with an object; every other bone walks up to
    // bone 0. The collapse mask has every bit set: bones below 250 collapse,
    // the others do not.
    objINSTANCE instance;
    m3dOBJECT* root = m3dOBJECT::Create();
    for (int k = 1; k < 300; ++k)
        root->AddChild(m3dOBJECT::Create());
    m3dOBJECT::Renumber(root, 0);
    instance.AdoptTree(root);
    instance.BuildObjectTable(false);
    ASSERT_EQ(instance.GetObjectCount(), 300);
    for (int k = 1; k < 300; ++k)
        instance.RemoveObject(instance.GetObject(k));
    std::vector<uint8_t> parents(300, 0);
    std::vector<m3dMATR> locals(300);
    for (m3dMATR& m : locals)
        m.SetIdentity();
    std::vector<uint32_t> collapse(10, 0xFFFFFFFFu);
    objSKELETON skeleton;
    skeleton.boneCount = 300;
    skeleton.parents = parents.data();
    skeleton.locals = locals.data();
    skeleton.collapseMask = collapse.data();
    instance.SetSkeleton(&skeleton);
    std::vector<vidBONE_MATRIX> m(300);
    std::vector<vidBONE_EXTRA> e(300);
    vidComputeBonePalette(&instance, m.data(), e.data());
    EXPECT_EQ(m[0].rows[0][0], 1.0f);
    EXPECT_EQ(m[100].rows[0][0], 0.0f);
    EXPECT_EQ(m[249].rows[0][0], 0.0f);
    EXPECT_EQ(m[250].rows[0][0], 1.0f);
    EXPECT_EQ(m[299].rows[0][0], 1.0f);
    instance.SetSkeleton(nullptr);
}

// A render driver that goes takes its views out of the frame, so that a
// later frame's push does not read them.
TEST(PushInstFrame, AGoneDriverLeavesNoViewsBehind)
{
    auto driver = std::make_unique<rendDRIVER>();
    rendVIEW_LIST other;
    vidFRAME_RENDER frame;
    frame.views = &other;
    vidSetFrameRender(frame);
    driver.reset();
    EXPECT_EQ(vidGetFrameRender().views, &other);   // another list stays

    driver = std::make_unique<rendDRIVER>();
    frame.views = &driver->GetViews();
    vidSetFrameRender(frame);
    driver.reset();
    EXPECT_EQ(vidGetFrameRender().views, nullptr);
    vidSetFrameRender({});
}

}   // namespace

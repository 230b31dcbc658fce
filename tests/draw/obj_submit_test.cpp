// Render item submission over a render-state interface on the null device:
// what reaches the device (its call log) and what the interface is asked.

#include "engine/draw/obj_submit.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_thread.h"
#include "engine/video/vid_pass_obj.h"
#include "engine/video/vid_visibility.h"
#include "tests/draw/obj_submit_fixture.h"
#include "tests/support/byte_pass.h"

namespace {

using namespace submit_test;

TEST_F(Submit, ItemsDifferingOnlyInVertexShaderSetItOnceBetweenThem)
{
    std::vector<vidDIP> items = {Item(), Item(), Item()};
    items[1].state1 = 1;
    items[2].state1 = 1;
    EXPECT_EQ(Run(items), 3);
    // The interface is asked for the vertex shader twice: the first item and
    // the change; everything else once, with the first item.
    EXPECT_EQ(m_driver->vertexShaders, 2);
    EXPECT_EQ(m_driver->pixelShaders, 1);
    EXPECT_EQ(m_driver->materials, 1);
    EXPECT_EQ(m_driver->formats, 1);
    EXPECT_EQ(m_driver->streams, 1);
    EXPECT_EQ(gKindStates, 2);   // the vertex shader is part of the kind mask
    // On the device: between the first and the second draw exactly one
    // SetVertexShader and no other shader or state call.
    std::vector<size_t> draws;
    const std::vector<d3d9CALL>& log = m_system->Log();
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].op == d3d9OP_DrawIndexedPrimitive)
            draws.push_back(i);
    ASSERT_EQ(draws.size(), 3u);
    int between = 0;
    for (size_t i = draws[0] + 1; i < draws[1]; ++i) {
        EXPECT_TRUE(log[i].op == d3d9OP_SetVertexShader) << d3d9FormatCall(log[i]);
        between += log[i].op == d3d9OP_SetVertexShader;
    }
    EXPECT_EQ(between, 1);
    EXPECT_EQ(draws[2], draws[1] + 1);   // the third item changes nothing
    EXPECT_EQ(objGetSubmitStats()[0], 3u);
}

TEST_F(Submit, TheFirstItemOfARunSendsAllItsState)
{
    std::vector<vidDIP> items = {Item(), Item()};
    ASSERT_EQ(Run(items), 2);
    std::vector<vidDIP> again = {Item()};
    ASSERT_EQ(Run(again), 1);
    // Two runs: each asked once, though the second run's item equals the
    // last one sent.
    EXPECT_EQ(m_driver->vertexShaders, 2);
    EXPECT_EQ(m_driver->pixelShaders, 2);
    EXPECT_EQ(m_driver->materials, 2);
    EXPECT_EQ(m_driver->formats, 2);
    EXPECT_EQ(m_driver->streams, 2);
    EXPECT_EQ(gKindStates, 2);
    // The queue resets the interface's state, so the device sees both shaders
    // again in the second run.
    EXPECT_EQ(Count(d3d9OP_SetVertexShader), 2u);
    EXPECT_EQ(Count(d3d9OP_SetPixelShader), 2u);
    EXPECT_EQ(Count(d3d9OP_DrawIndexedPrimitive), 3u);
}

TEST_F(Submit, AlphaReferenceIsSentOnlyWhenItChangesInAlphaTestModeOne)
{
    std::vector<vidDIP> items;
    for (uint8_t alpha : {10, 10, 200, 200, 10}) {
        items.push_back(Item());
        items.back().alphaRef = alpha;
    }
    ASSERT_EQ(Run(items, 0), 5);
    EXPECT_TRUE(m_driver->alphaRefs.empty());
    ASSERT_EQ(Run(items, 1), 5);
    ASSERT_EQ(m_driver->alphaRefs.size(), 3u);
    EXPECT_FLOAT_EQ(m_driver->alphaRefs[0], 10.0f / 255.0f);
    EXPECT_FLOAT_EQ(m_driver->alphaRefs[1], 200.0f / 255.0f);
    EXPECT_FLOAT_EQ(m_driver->alphaRefs[2], 10.0f / 255.0f);
    auto* null = m_system->Device();
    EXPECT_FLOAT_EQ(null->PixelConstant(39)[0], 10.0f / 255.0f);
    int uploads39 = 0;
    for (const d3d9CALL& c : m_system->Calls(d3d9OP_SetPixelShaderConstantF))
        uploads39 += c.args[0] <= 39 && c.args[0] + c.args[1] > 39;   // (start, count)
    EXPECT_EQ(uploads39, 3);
}

TEST_F(Submit, ItemsWithAFlagByteOf64OrMoreAreWrappedInAQueryOnceTheAnswersAreRead)
{
    // clang-format off
    const struct { uint16_t flags; bool query; } cases[] = {
        {0x3F, false}, {0x40, true}, {0x80, true}, {0xC0, true}, {0x100 | 0x20, false},
    };
    // clang-format on
    for (const bool wanted : {false, true}) {
        vidSetVisibilityWanted(wanted);
        for (const auto& c : cases) {
            m_system->ClearLog();
            std::vector<vidDIP> items = {Item()};
            items[0].flags = c.flags;
            items[0].queryWord = 0x1230 | 3;
            ASSERT_EQ(Run(items), 1);
            std::vector<int64_t> sequence;   // Issue flags, 0 for the draw
            for (const d3d9CALL& call : m_system->Log()) {
                if (call.op == d3d9OP_Issue)
                    sequence.push_back(call.args[0]);
                else if (call.op == d3d9OP_DrawIndexedPrimitive)
                    sequence.push_back(0);
            }
            if (c.query && wanted)
                EXPECT_EQ(sequence, (std::vector<int64_t>{D3DISSUE_BEGIN, 0, D3DISSUE_END})) << std::hex << c.flags;
            else
                EXPECT_EQ(sequence, (std::vector<int64_t>{0})) << std::hex << c.flags << " wanted " << wanted;
        }
    }
    vidSetVisibilityWanted(false);
}

TEST_F(Submit, QueuesAnswerZeroWhenEmptyAndMinusOneWhenNotReady)
{
    std::vector<vidDIP> none;
    EXPECT_EQ(Run(none), 0);
    std::vector<vidDIP> items = {Item()};
    m_driver->ready = false;
    EXPECT_EQ(Run(items), -1);
    EXPECT_EQ(Count(d3d9OP_DrawIndexedPrimitive), 0u);
    EXPECT_EQ(m_driver->vertexShaders, 0);
    m_driver->ready = true;
    EXPECT_EQ(Run(items), 1);
}

TEST_F(Submit, OptionalItemsWithoutThePassAndShadowConstants)
{
    objSUBMIT_SERVICES services = objGetSubmitServices();
    services.materialHasPass = HasPassOne;
    objSetSubmitServices(services);
    std::vector<vidDIP> items = {Item(), Item(), Item()};
    items[0].flags = objITEM_PASS_OPTIONAL | objITEM_OBJECT_CONSTANTS;
    items[1].flags = objITEM_OBJECT_CONSTANTS | objITEM_QUERY_A;
    items[2].flags = objITEM_OBJECT_CONSTANTS | objITEM_QUERY_B;
    EXPECT_EQ(Run(items, 0, 0), 2);   // the optional item has no entry for pass 0
    EXPECT_EQ(Run(items, 0, 1), 3);
    // Shadow: 0x40 items in pass 0, 0x80 items in pass 1.
    EXPECT_EQ(gShadowFlags, (std::vector<bool>{true, false, false, false, true}));
}

TEST_F(Submit, TransformComesFromTheDrawnMatrixList)
{
    m3dOBJECT* object = m3dOBJECT::Create();
    m3dMATR& world = object->AllocWorldMatrix();
    world.SetIdentity();
    world.m[3][0] = 4.0f;
    ASSERT_EQ(objAppendObjectMatrix(0, object), 0);
    vidSwapClearDrawLists();   // the matrix now lies in the drawn arrays
    std::vector<vidDIP> items = {Item()};
    items[0].flags = objITEM_TRANSFORM;
    items[0].matrixIndex = 0;
    ASSERT_EQ(Run(items), 1);
    auto* null = m_system->Device();
    EXPECT_EQ(null->VertexConstant(15)[3], 4.0f);
    EXPECT_EQ(null->VertexConstant(15)[0], 1.0f);
    // No matrix: the identity rows.
    items[0].matrixIndex = 0xFFFF;
    ASSERT_EQ(Run(items), 1);
    EXPECT_EQ(null->VertexConstant(15)[3], 0.0f);
    m3dOBJECT::Destroy(object);
}

TEST_F(Submit, ThePassJobBindsTheInterfaceToItsThread)
{
    std::vector<vidDIP> items = {Item(), Item()};
    objSUBMIT_PASS_JOB job;
    job.driver = m_driver;
    job.queues.resize(3);
    job.queues[0].items = items.data();
    job.queues[0].count = 2;
    job.queues[1].pendingQuery = true;   // nothing to draw: its query is released
    job.queues[2].items = items.data();
    job.queues[2].count = 0;   // no work: left alone
    job.queues[2].result = 77;
    static int released = 0;
    released = 0;
    job.releaseQuery = [](objQUEUE&) { ++released; };
    m_driver->BindThread();
    const int mainIndex = osGetThreadIndex();
    EXPECT_EQ(m_driver->GetOwnerThread(), mainIndex);
    std::thread worker([&] {
        osSetThreadIndex(5);   // as the job manager numbers its threads
        job.Run(5);
    });
    worker.join();
    ASSERT_NE(mainIndex, 5);
    EXPECT_EQ(m_driver->GetOwnerThread(), 5);
    EXPECT_TRUE(job.started);
    EXPECT_EQ(job.queues[0].result, 2);
    EXPECT_TRUE(job.queues[0].drew);
    EXPECT_EQ(job.queues[1].result, 0);
    EXPECT_FALSE(job.queues[1].drew);
    EXPECT_EQ(job.queues[2].result, 77);
    EXPECT_EQ(released, 1);
    // Skip: the views are set up, nothing is submitted.
    job.skip = true;
    job.Run(0);
    EXPECT_EQ(job.queues[0].result, -1);
}

TEST_F(Submit, ViewSetUpLowersTheMipBiasInPassFour)
{
    // clang-format off
    const struct { int32_t pass; int32_t kind; bool on; float bias; } cases[] = {
        {4, 1, true, -1.0f}, {4, 2, true, -2.0f}, {4, 0, true, 0.0f}, {3, 2, true, 0.0f}, {4, 2, false, 0.0f},
    };
    // clang-format on
    rendVIEW view;
    view.camera.SetPosition(1.0f, 2.0f, 3.0f);
    for (const auto& c : cases) {
        objSetMipBiasSwitch(c.on);
        objQUEUE queue;
        queue.state.pass = c.pass;
        queue.viewKind = c.kind;
        queue.view = &view;
        m_driver->GetSettings()->mipBias = 5.0f;
        EXPECT_EQ(objSubmitQueueInView(queue, *m_driver, false), 0);
        EXPECT_EQ(m_driver->GetSettings()->mipBias, c.bias) << c.pass << " " << c.kind;
        EXPECT_EQ(queue.position[0], 1.0f);
        EXPECT_EQ(queue.position[2], 3.0f);
        EXPECT_EQ(queue.position[3], 1.0f);
    }
    objSetMipBiasSwitch(true);
}

TEST(SubmitRuns, KeysFindTheMatchingItemsOfTheirView)
{
    // Items sorted by group: view in the high byte, level bytes as given.
    // clang-format off
    const struct { uint16_t group; uint8_t level; } layout[] = {
        {0x0014, 0}, {0x0118, 0}, {0x0114, 1}, {0x0118, 2}, {0x0124, 1}, {0x0118, 5}, {0x0214, 0},
    };
    // clang-format on
    std::vector<vidDIP> items;
    for (const auto& l : layout) {
        items.emplace_back();
        items.back().group = l.group;
        items.back().level = l.level;
    }
    // clang-format off
    const struct { uint16_t group; uint8_t low, high; int32_t first, last; } cases[] = {
        {0x0100, 0, 255, 1, 5},   // every item of view 1
        {0x0110, 0, 255, 1, 5},   // 0x10 held by 0x18, 0x14, 0x18, 0x18 (not 0x24)
        {0x0108, 1, 4, 3, 3},     // 0x08 and a level in 1..4
        {0x0104, 0, 0, -1, -1},   // 0x04 items have levels 1 and 1
        {0x0004, 0, 9, 0, 0},
        {0x0214, 0, 0, 6, 6},
        {0x0300, 0, 255, -1, -1},   // a view with no items
    };
    // clang-format on
    for (const auto& c : cases) {
        vidDRAW_KEY key;
        key.group = c.group;
        key.low = c.low;
        key.high = c.high;
        int32_t first = 0, last = 0;
        EXPECT_EQ(objFindItemRun(items.data(), int32_t(items.size()), key, first, last), c.first >= 0)
            << std::hex << c.group;
        EXPECT_EQ(first, c.first) << std::hex << c.group;
        EXPECT_EQ(last, c.last) << std::hex << c.group;
    }
}

TEST_F(Submit, AnItemRunSendsOnlyTheMatchingItems)
{
    std::vector<vidDIP> items = {Item(), Item(), Item(), Item()};
    const uint16_t groups[] = {0x0014, 0x0118, 0x0124, 0x0118};
    for (size_t i = 0; i < items.size(); ++i)
        items[i].group = groups[i];
    vidDRAW_KEY key;
    key.group = 0x0110;
    const m3dMATR identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    EXPECT_EQ(objSubmitItemRun(*m_driver, items.data(), 4, key, objPASS_STATE{}, m3dV{0, 0, 0}, identity), 2);
    EXPECT_EQ(Count(d3d9OP_DrawIndexedPrimitive), 2u);
    key.group = 0x0300;
    EXPECT_EQ(objSubmitItemRun(*m_driver, items.data(), 4, key, objPASS_STATE{}, m3dV{0, 0, 0}, identity), 0);
}

// A pass that counts its two constant halves, with the records they got.
class HalvesPass final : public tvxtest::BYTE_PASS {
public:
    HalvesPass() : BYTE_PASS("halves") {}
    void SetInstanceConstants(vidDRIVER_INTERFACE&, const m3dOBJECT* instance, const vidSHADER_KEY&,
                              const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                              const void* record) const override
    {
        calls.push_back(std::string("instance ") + static_cast<const char*>(record) + (instance ? "+" : "-"));
    }
    void SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                              const void* record) const override
    {
        calls.push_back(std::string("material ") + static_cast<const char*>(record));
    }
    mutable std::vector<std::string> calls;
};

HalvesPass gHalves;
const vidPASS_OBJ gHalvesObject;

// Each item names its record by params0 (0 "a", 1 "b") and its block kind
// by params1; item.object is its instance.
bool HalvesDraw(const vidDIP& item, objPASS_DRAW& out)
{
    static const char* const kRecords[] = {"a", "b"};
    out.pass = &gHalves;
    out.record = kRecords[item.params0 & 1];
    out.block.block = uint8_t(item.params1);
    out.object = &gHalvesObject;
    out.instance = static_cast<const m3dOBJECT*>(item.drawSource.part);
    return true;
}

// The material half once per record, shader or block; the instance half
// for every item.
TEST_F(Submit, AnItemsPassLoadsItsMaterialHalfOnChangeAndItsInstanceHalfEveryTime)
{
    objSUBMIT_SERVICES services = objGetSubmitServices();
    services.passDraw = HalvesDraw;
    objSetSubmitServices(services);
    const m3dOBJECT* instance = reinterpret_cast<const m3dOBJECT*>(this);
    std::vector<vidDIP> items = {Item(), Item(), Item(), Item(), Item(), Item(), Item()};
    for (vidDIP& item : items)
        item.drawSource.part = instance;
    items[3].params0 = 1;   // another record
    items[4].params0 = 1;
    items[4].drawSource.part = nullptr;   // no instance
    items[5].params0 = 1;
    items[5].state2 = 1;   // another pixel shader
    items[6].params0 = 1;
    items[6].state2 = 1;
    items[6].params1 = vidBLOCK_DEPTH;   // another block
    gHalves.calls.clear();
    EXPECT_EQ(Run(items), 7);
    EXPECT_EQ(gHalves.calls, (std::vector<std::string>{"material a", "instance a+", "instance a+", "instance a+",
                                                       "material b", "instance b+", "instance b-", "material b",
                                                       "instance b+", "material b", "instance b+"}));
    // Without the service nothing reaches the pass.
    objSetSubmitServices({});
    gHalves.calls.clear();
    EXPECT_EQ(Run(items), 7);
    EXPECT_TRUE(gHalves.calls.empty());
}

}   // namespace

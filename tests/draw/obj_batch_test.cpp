// Batch records: their order and insert modes, the lookup by key, variants,
// drawing by key from a buffer recorded on the job manager, the render
// driver's batch order and slots, and the fixed cameras of flag-4 views.
#include "engine/draw/obj_batch.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/draw/d3d_rend_driver.h"
#include "engine/draw/rend_driver.h"
#include "engine/jbm/jbm_manager.h"
#include "tests/draw/obj_submit_fixture.h"

namespace {

objBATCH_RECORD Record(uint32_t identity, uint16_t group, uint8_t low = 0, uint8_t high = 255, uint32_t serial = 0)
{
    objBATCH_RECORD r;
    r.identity = identity;
    r.key.group = group;
    r.key.low = low;
    r.key.high = high;
    r.serial = serial;
    return r;
}

TEST(BatchRecords, TheListKeepsTheFullOrderAndItsInsertModes)
{
    objBATCH_LIST list;
    // Out of order: identity first, then group high byte, low byte, low, high.
    EXPECT_EQ(list.Insert(Record(2, 0x0101), objBATCH_FIND), 0);
    EXPECT_EQ(list.Insert(Record(1, 0x0201), objBATCH_FIND), 0);
    EXPECT_EQ(list.Insert(Record(1, 0x0102), objBATCH_FIND), 0);
    EXPECT_EQ(list.Insert(Record(1, 0x0102, 3), objBATCH_FIND), 1);
    objBATCH_RECORD valued = Record(1, 0x0102, 3);
    valued.key.values[1] = 0.5f;
    EXPECT_EQ(list.Insert(valued, objBATCH_FIND), 2);
    ASSERT_EQ(list.Count(), 5);
    for (int32_t i = 1; i < list.Count(); ++i)
        EXPECT_LT(objCompareBatches(list[i - 1], list[i], true), 0) << i;

    // Find keeps the record there; replace overwrites it; another equal
    // record goes in after it by serial, and not twice.
    objBATCH_RECORD equal = Record(1, 0x0102, 3);
    equal.count = 9;
    EXPECT_EQ(list.Insert(equal, objBATCH_FIND), 1);
    EXPECT_EQ(list[1].count, 0);
    EXPECT_EQ(list.Insert(equal, objBATCH_REPLACE), 1);
    EXPECT_EQ(list[1].count, 9);
    equal.serial = 4;
    EXPECT_EQ(list.Insert(equal, objBATCH_INSERT_EQUAL), 2);
    EXPECT_EQ(list.Insert(equal, objBATCH_INSERT_EQUAL), -1);
    EXPECT_EQ(list.Count(), 6);
    EXPECT_EQ(list[2].serial, 4u);
}

TEST(BatchRecords, KeysFindTheMatchingRecordsOfTheirIdentityAndView)
{
    objBATCH_LIST list;
    // clang-format off
    const struct { uint32_t identity; uint16_t group; uint8_t low, high; } layout[] = {
        {1, 0x0014, 0, 9}, {1, 0x0118, 2, 4}, {1, 0x0124, 0, 9}, {1, 0x0138, 5, 6}, {1, 0x0210, 0, 9},
        {2, 0x0118, 2, 4},
    };
    // clang-format on
    for (const auto& l : layout)
        ASSERT_GE(list.Insert(Record(l.identity, l.group, l.low, l.high), objBATCH_FIND), 0);
    // clang-format off
    const struct { uint32_t identity; uint16_t group; uint8_t low, high; int32_t first, last; } cases[] = {
        {1, 0x0110, 0, 255, 1, 3},    // view 1, bit 0x10: 0x118 and 0x138
        {1, 0x0110, 2, 5,   1, 1},    // 0x138's range 5..6 is not inside 2..5
        {1, 0x0100, 0, 255, 1, 3},    // every record of view 1
        {1, 0x0104, 0, 255, 2, 2},
        {2, 0x0110, 0, 255, 5, 5},    // the other identity's own
        {3, 0x0110, 0, 255, -1, -1},
        {1, 0x0301, 0, 255, -1, -1},
    };
    // clang-format on
    for (const auto& c : cases) {
        vidDRAW_KEY key;
        key.group = c.group;
        key.low = c.low;
        key.high = c.high;
        int32_t first = 0, last = 0;
        EXPECT_EQ(objFindBatchRun(list, c.identity, key, first, last), c.first >= 0) << std::hex << c.group;
        EXPECT_EQ(first, c.first) << c.identity << " " << std::hex << c.group;
        EXPECT_EQ(last, c.last) << c.identity << " " << std::hex << c.group;
    }
}

TEST(BatchRecords, AVariantIsSelectedOnlyWhenEnabledAndPresent)
{
    const objBATCH_RECORD variants[2] = {Record(1, 0x10), Record(1, 0x20)};
    objBATCH_RECORD record = Record(1, 0x01);
    record.variants = variants;
    record.variantCount = 2;
    EXPECT_EQ(objSelectVariant(&record, true, 1), &variants[1]);
    EXPECT_EQ(objSelectVariant(&record, true, 0), &variants[0]);
    EXPECT_EQ(objSelectVariant(&record, false, 1), &record);   // not enabled
    EXPECT_EQ(objSelectVariant(&record, true, 2), &record);    // no such variant
    EXPECT_EQ(objSelectVariant(&record, true, -1), &record);
    const objBATCH_RECORD bare = Record(1, 0x01);
    EXPECT_EQ(objSelectVariant(&bare, true, 0), &bare);
    EXPECT_EQ(objSelectVariant(nullptr, true, 0), nullptr);
}

class BatchSubmit : public submit_test::Submit {};

TEST_F(BatchSubmit, ABatchRecordedOnAWorkerDrawsAsItsItemsDo)
{
    std::vector<vidDIP> items = {Item(), Item(), Item(), Item()};
    items[1].state1 = 1;
    items[2].stateA = 2;
    items[3].alphaRef = 9;
    const objPASS_STATE state{0, 1};
    const m3dMATR identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    for (vidDIP& item : items)
        item.group = 0x0118;
    vidDRAW_KEY key;
    key.group = 0x0110;

    // Without a batch record: the matching items directly.
    auto direct = Fresh();
    ASSERT_EQ(objSubmitByKey(*direct, nullptr, 1, items.data(), 4, key, state, m3dV{0, 0, 0}, identity), 4);
    const std::vector<CALL> directCalls = Calls();

    // A batch over items 0..3, recorded by worker 1 of a job manager.
    jbmMANAGER manager;
    manager.InitWithCount(2, 0x20000);
    ASSERT_GE(manager.GetWorkerCount(), 2);
    objBATCH_LIST list;
    objBATCH_RECORD batch = Record(1, 0x0118);
    batch.items = items.data();
    batch.count = 4;
    const int32_t at = list.Insert(batch, objBATCH_FIND);
    objCOMMAND_BUFFER buffer;
    objBATCH_RECORD_JOB job;
    EXPECT_FALSE(objRecordBatch(manager, 9, list[at], buffer, job, state, m3dV{0, 0, 0}, identity));
    ASSERT_TRUE(objRecordBatch(manager, 1, list[at], buffer, job, state, m3dV{0, 0, 0}, identity));
    EXPECT_EQ(list[at].commands, &buffer);

    auto replayed = Fresh();
    objResetSubmitStats();
    // The submission waits for the recording, then replays it.
    EXPECT_EQ(objSubmitByKey(*replayed, &list, 1, items.data(), 4, key, state, m3dV{0, 0, 0}, identity), 4);
    EXPECT_TRUE(Calls() == directCalls);
    EXPECT_EQ(objGetSubmitStats()[0], 4u);
    EXPECT_EQ(buffer.SubmittedCount(), 4);

    // A record without a buffer draws its own item range; a key of another
    // identity finds no record and draws the matching items.
    objBATCH_RECORD plain = Record(1, 0x0114);
    plain.items = items.data();
    plain.first = 1;
    plain.count = 2;
    list.Insert(plain, objBATCH_FIND);
    key.group = 0x0104;
    m_system->ClearLog();
    EXPECT_EQ(objSubmitByKey(*m_driver, &list, 1, items.data(), 4, key, state, m3dV{0, 0, 0}, identity), 2);
    EXPECT_EQ(Count(d3d9OP_DrawIndexedPrimitive), 2u);
    EXPECT_EQ(objSubmitByKey(*m_driver, &list, 7, items.data(), 4, key, state, m3dV{0, 0, 0}, identity), 0);
    manager.Shutdown();
}

int32_t RenderOrderOf(uint16_t material) { return material == 3 ? 42 : -1; }

TEST(BatchOrder, TheDirect3DDriverGivesABatchItsFirstItemsRenderOrder)
{
    objSUBMIT_SERVICES services;
    services.renderOrder = RenderOrderOf;
    objSetSubmitServices(services);
    std::vector<vidDIP> items(2);
    items[0].stateA = 7;
    items[1].stateA = 3;
    d3dREND_DRIVER driver;
    objBATCH_RECORD batch;
    batch.items = items.data();
    batch.first = 1;
    batch.count = 1;
    vidREND_DRIVER& base = driver;
    objBATCH_RECORD same = batch;
    EXPECT_FALSE(base.vidREND_DRIVER::AssignBatchOrder(same));   // the base assigns nothing
    ASSERT_TRUE(base.AssignBatchOrder(batch));
    EXPECT_EQ(batch.order, 42);
    batch.order = 5;   // an order already given stays
    EXPECT_FALSE(driver.AssignBatchOrder(batch));
    EXPECT_EQ(batch.order, 5);
    objBATCH_RECORD unknown = batch;
    unknown.order = -1;
    unknown.first = 0;   // material 7 has no order
    EXPECT_FALSE(driver.AssignBatchOrder(unknown));
    objBATCH_RECORD empty = unknown;
    empty.first = 1;
    empty.count = 0;
    EXPECT_FALSE(driver.AssignBatchOrder(empty));
    EXPECT_EQ(empty.order, -1);
    objSetSubmitServices({});

    // The table's other slots.
    EXPECT_EQ(base.GetNoIndex(), -1);
    EXPECT_EQ(base.GetLimitA(), 150000);
    EXPECT_EQ(base.GetLimitB(), 150000);
    EXPECT_EQ(base.GetFixedCameraPositions(), vidFixedCameraPositions());
    EXPECT_EQ(base.GetFixedCameraMatrices(), vidFixedCameraMatrices());
    EXPECT_TRUE(base.UpdateInstance(nullptr));
}

TEST_F(BatchSubmit, AFlagFourViewTakesItsCameraFromTheFixedTables)
{
    m3dV& position = vidFixedCameraPositions()[3];
    m3dMATR& matrix = vidFixedCameraMatrices()[3];
    position = m3dV{4, 5, 6};
    matrix.SetIdentity();
    matrix.m[3][0] = 9.0f;
    rendVIEW view;
    view.camera.SetPosition(1.0f, 2.0f, 3.0f);
    view.index = 3;
    // clang-format off
    const struct { uint32_t flags; int32_t index; float x, tx; } cases[] = {
        {0, 3, 1.0f, view.camera.GetView().m[3][0]},       // computed from the camera
        {rendVIEW_TRIM, 3, 4.0f, 9.0f},                     // the fixed entry of index 3
        {rendVIEW_TRIM | 0x100, 3, 4.0f, 9.0f},
        {rendVIEW_TRIM, vidFIXED_CAMERA_COUNT, -1.0f, -1.0f},   // no entry: the queue's own stay
    };
    // clang-format on
    for (const auto& c : cases) {
        view.flags = c.flags;
        view.index = c.index;
        objQUEUE queue;
        queue.view = &view;
        queue.position[0] = -1.0f;
        queue.viewMatrix.m[3][0] = -1.0f;
        EXPECT_EQ(objSubmitQueueInView(queue, *m_driver, false), 0);
        EXPECT_EQ(queue.position[0], c.x) << std::hex << c.flags;
        EXPECT_EQ(queue.viewMatrix.m[3][0], c.tx) << std::hex << c.flags;
    }
    position = m3dV{0, 0, 0};
    matrix.SetIdentity();
}

}   // namespace

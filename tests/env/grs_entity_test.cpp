// The grass entity: one at a time, its batches' distances and fades from
// the cameras, the active list, the wind state, the constant blocks, and
// the cut and restore requests.
#include "engine/env/grass/grs_entity.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/env/services/grs_system.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_grass.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// A square batch of side 10 from (x, 0, z), 0 to 2 high, with instances
// on a 1-unit grid at height 0.5 (fade 30 to 45 unless given).
grsBATCH Square(float x, float z, uint8_t flags = 0)
{
    grsBATCH batch;
    batch.flags = flags;
    batch.origin[0] = x;
    // The origin and edges lie in the ground plane: index 0 is x and index 1 is z, while the
    // height comes from minY and maxY.
    batch.origin[1] = z;
    batch.edgeA[0] = 10.0f;
    batch.edgeB[1] = 10.0f;
    batch.minY = 0.0f;
    batch.maxY = 2.0f;
    // The box is derived from the origin, edges and heights, so it follows them and precedes the
    // quantising of positions.
    batch.UpdateQuantBox();
    for (int32_t i = 0; i < 10; ++i)
        for (int32_t j = 0; j < 10; ++j) {
            grsPACKED_INSTANCE& instance = batch.packed.PushDefault();
            // The centres run from 0.5 to 9.5 along both axes, which gives 100 instances, none of
            // them on the batch's border.
            batch.Quantise(m3dV{x + 0.5f + float(i), 0.5f, z + 0.5f + float(j)}, instance.position);
            instance.state = grsSTATE_VISIBLE;
        }
    batch.count = uint16_t(batch.packed.Count());
    return batch;
}

// Masks out the one visibility bit because the state byte carries other bits too. The cut tests
// compare this number with the full 100.
int32_t Visible(const grsBATCH& batch)
{
    int32_t n = 0;
    for (const grsPACKED_INSTANCE& instance : batch.packed)
        n += (instance.state & grsSTATE_VISIBLE) ? 1 : 0;
    return n;
}

// Gives each test one started grass entity, no cameras and a fixed frame time and counter. A test
// adopts batches, places cameras, runs Frame() and then reads the results through Batch().
class GrsEntity : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // The class has to be registered before StartEntity can start an entity of it by name.
        ASSERT_TRUE(grsRegisterGrassClass());
        gsClearCameras();
        gsFRAME_STATE::SetFrameTime(0.02f);
        gsFRAME_STATE::SetFrameCounter(1);
        m_grass = dynamic_cast<grsGRASS*>(StartEntity(grsGRASS_CLASS, "grass"));
        // A fatal failure in SetUp keeps the test body from running, so the tests use m_grass
        // without checking it again.
        ASSERT_NE(m_grass, nullptr);
    }
    // The cameras and the pass's patch table are global and would otherwise carry over into the
    // next test.
    void TearDown() override
    {
        gsClearCameras();
        grsSYSTEM::ClearPatches();
        EntityTest::TearDown();
    }
    // Grows or shrinks the global camera list to the given number, then places the cameras in
    // order. Removal is from the end, so the lower indices keep their cameras, and a call with the
    // same number only moves them.
    void Cameras(std::initializer_list<m3dV> positions)
    {
        while (gsGetCameraCount() < int(positions.size()))
            gsAddCamera();
        while (gsGetCameraCount() > int(positions.size()))
            gsRemoveCamera(gsGetCameraCount() - 1);
        int index = 0;
        for (const m3dV& p : positions)
            gsGetCamera(index++)->SetPositionV(p);
    }
    // Replaces whatever batches the entity had. The elements of an initializer list are const, so
    // they are copied into the list, which is then moved into the entity.
    void Adopt(std::initializer_list<grsBATCH> batches)
    {
        grsBATCH_LIST list;
        for (const grsBATCH& batch : batches)
            list.Push(batch);
        m_grass->AdoptBatches(std::move(list));
    }
    // One frame: the update, the active list, the frame callback.
    void Frame()
    {
        m_grass->Update();
        grsUpdateActive();
        grsFrameCallback();
        // The counter moves last so that all three steps above run under the same frame number.
        gsFRAME_STATE::IncrementFrameCounter();
    }
    // The reference points into the entity's own list, so take it anew after Adopt or LevelEnd,
    // which replace or empty that list.
    grsBATCH& Batch(int32_t i) { return m_grass->GetBatches()[i]; }

    grsGRASS* m_grass = nullptr;
};

TEST_F(GrsEntity, ASecondGrassEntityFailsInitAndTheFirstStaysTheSingleton)
{
    EXPECT_EQ(grsGetGrass(), m_grass);
    // The failed start must neither take over the singleton nor clear it, hence the same check
    // before and after.
    EXPECT_EQ(StartEntity(grsGRASS_CLASS, "second"), nullptr);
    EXPECT_EQ(grsGetGrass(), m_grass);
}

TEST_F(GrsEntity, DistanceAndFadeFromTheNearestCamera)
{
    // The square from (0, 0) to (10, 10), fading from 30 to 45.
    struct CASE {
        const char* what;
        m3dV camera;
        float distance;
        float fade;
        bool active;
    };
    // The box ends at z = 10, so a camera at z = 47.5 is 37.5 away and the fade is (45 - 37.5) /
    // (45 - 30) = 0.5. At z = 60 the true distance would be 50, but past the fade end the batch
    // gets the far distance instead.
    const CASE cases[] = {
        {"inside the box", {5, 1, 5}, 0.0f, 1.0f, true},
        {"within the fade start", {5, 1, 30}, 20.0f, 1.0f, true},
        {"half way through the fade", {5, 1, 47.5f}, 37.5f, 0.5f, true},
        {"beyond the fade end", {5, 1, 60}, grsFAR_DISTANCE, 0.0f, false},
        {"outside every reach", {500, 0, 500}, grsFAR_DISTANCE, 0.0f, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh batches for each case: the first update after a build evaluates all of them, so
        // one frame is enough.
        Adopt({Square(0, 0)});
        Cameras({c.camera});
        Frame();
        EXPECT_NEAR(Batch(0).distance, c.distance, 1e-3f);
        EXPECT_NEAR(Batch(0).fade, c.fade, 1e-4f);
        EXPECT_EQ(m_grass->GetActiveCount(), c.active ? 1 : 0);
        // The render object's hide flag must agree with the active list: shown while active,
        // hidden otherwise.
        EXPECT_EQ((Batch(0).renderObject->hideFlags & m3dHIDE_NODE) == 0, c.active);
        EXPECT_EQ(m_grass->GetDrawList().Count(), c.active ? 1 : 0);
    }
}

TEST_F(GrsEntity, AFarBatchStaysInactiveAtTheFarDistanceWhileANearOneTurnsActive)
{
    // Batches 0 and 1 each contain one of the two cameras; batch 2 is near neither. Batch 1 is
    // about 1000 from the first camera, so it turns active only if the nearest camera counts.
    Adopt({Square(0, 0), Square(1000, 0), Square(0, 1000)});
    Cameras({{5, 1, 5}, {1005, 1, 5}});
    for (int32_t frame = 0; frame < 5; ++frame)
        Frame();
    EXPECT_EQ(m_grass->GetActiveCount(), 2);
    EXPECT_FLOAT_EQ(Batch(2).distance, grsFAR_DISTANCE);
    EXPECT_EQ(Batch(2).flags & grsBATCH_FADED, grsBATCH_FADED);
    EXPECT_FALSE(Batch(2).link.linked);
    int32_t rows = -1;
    // An inactive batch must have no entry in the pass's table either, besides being off the
    // active list.
    EXPECT_EQ(grsSYSTEM::GetPatchConstants(Batch(2).renderObject, rows), nullptr);
}

TEST_F(GrsEntity, StillCamerasEvaluateOneInactiveBatchAFrameAndASplitScreenChangeAllOfThem)
{
    // Eight batches in a row along x, 20 apart; the camera far from all.
    grsBATCH_LIST list;
    for (int32_t i = 0; i < 8; ++i)
        list.Push(Square(float(20 * i), 0));
    m_grass->AdoptBatches(std::move(list));
    Cameras({{-500, 0, -500}});
    Frame();   // the first update after the build evaluates all
    // No evaluation gives a negative distance, so a batch still at -1 was not looked at.
    for (grsBATCH& batch : m_grass->GetBatches())
        batch.distance = -1.0f;   // marks what the next frames evaluate
    Frame();                      // still: one batch
    int32_t evaluated = 0;
    for (const grsBATCH& batch : m_grass->GetBatches())
        evaluated += batch.distance >= 0.0f ? 1 : 0;
    EXPECT_EQ(evaluated, 1);
    // A second camera: every previous position becomes (1000, 1000, 1000),
    // far from both cameras, and every batch is evaluated.
    for (grsBATCH& batch : m_grass->GetBatches())
        batch.distance = -1.0f;
    // The first camera stays where it was, so the full evaluation comes from the changed number of
    // cameras and not from that camera's movement.
    Cameras({{-500, 0, -500}, {-400, 0, -500}});
    Frame();
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(Batch(i).distance, grsFAR_DISTANCE) << i;
}

TEST_F(GrsEntity, TheWindStateIsOnUpToTheSumOfTheFalloffValues)
{
    // Falloff 5 and 20: on up to 25; fade range 100 so the batch stays
    // active beyond it.
    const struct {
        float z;   // camera's z; the box ends at z 10
        bool wind;
    } cases[] = {{12.0f, true}, {34.9f, true}, {35.1f, false}, {60.0f, false}};
    // The camera is within the box in x and y, so the distance is z - 10: 2 and 24.9 are within
    // 25, while 25.1 and 50 are beyond it. With the default fade end of 45 the last case would not
    // be active at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        grsBATCH batch = Square(0, 0, grsBATCH_WIND);
        batch.fadeStart = 90.0f;
        batch.fadeEnd = 100.0f;
        const float anim[5] = {1.0f, 2.0f, 3.0f, 5.0f, 20.0f};
        std::copy(anim, anim + 5, batch.anim);
        Adopt({batch});
        Cameras({{5, 0.5f, c.z}});
        Frame();
        ASSERT_EQ(m_grass->GetActiveCount(), 1);
        ASSERT_NE(Batch(0).renderState, nullptr);
        EXPECT_EQ(Batch(0).renderState->isAffectedByWind != 0, c.wind);
    }
}

TEST_F(GrsEntity, TheConstantBlockHoldsTheFadeTheQuantisationBoxAndTheWindRegisters)
{
    grsBATCH wind = Square(0, 0, grsBATCH_WIND);
    const float anim[5] = {2.0f, 4.0f, 3.0f, 5.0f, 20.0f};
    std::copy(anim, anim + 5, wind.anim);
    // The second batch spans z 20 to 30, 15 from the camera, so both batches are active.
    Adopt({wind, Square(0, 20)});
    Cameras({{5, 1, 5}});
    gsFRAME_STATE::SetGameTime(10.0f);
    Frame();
    // Changed after the frame has run, so the stamp of 7 checked below shows that the block is
    // stamped when its constants are asked for.
    gsFRAME_STATE::SetFrameCounter(7);
    int32_t count = 0;
    const float* rows = grsGetConstants(Batch(0).renderObject, count);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(count, 7);
    EXPECT_EQ(m_grass->GetConstantBlock(0).frameStamp, 7);
    // Row 0 is the fade start and the fade length, 45 - 30 = 15. The clock entry is the speed 3
    // times the game time 10, and 1/15 is 1 / (20 - 5), from the two falloff values.
    const float expected[7][4] = {
        {30, 15, 0, 0},
        {float(Batch(0).quantMin[0]), float(Batch(0).quantMin[1]), float(Batch(0).quantMin[2]), 0},
        {float(Batch(0).quantMax[0]), float(Batch(0).quantMax[1]), float(Batch(0).quantMax[2]), 0},
        {0, 0, 0, 30},   // speed x game clock
        {0.2f, 0.4f, 0.02f, 0},
        {5, 1.0f / 15.0f, 0, 0},
        {0, 0, 1, 0}};
    for (int32_t r = 0; r < 7; ++r)
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_NEAR(rows[4 * r + k], expected[r][k], 1e-5f) << r << " " << k;
    // A batch without wind: the neutral rows.
    rows = grsGetConstants(Batch(1).renderObject, count);
    ASSERT_EQ(count, 7);
    EXPECT_FLOAT_EQ(rows[4 * 4 + 0], 1.0f);
    // This batch has the same fade range as the first, yet holds 1 where that one has 1/15, so the
    // entry depends on the wind settings and not on the fade.
    EXPECT_FLOAT_EQ(rows[4 * 5 + 1], 1.0f);
    EXPECT_FLOAT_EQ(rows[4 * 3 + 3], 0.0f);
    EXPECT_EQ(grsGetInstanceCount(Batch(1).renderObject), 100);
    // Another object has none.
    m3dOBJECT other;
    EXPECT_EQ(grsGetConstants(&other, count), nullptr);
    // The count still held 7 from the call before, so a failed look-up must write 0 and not leave
    // it alone.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(grsGetInstanceCount(&other), 0);
    // The pass's table got both active batches with their rows and counts.
    int32_t drawn = 0;
    ASSERT_NE(grsSYSTEM::GetDrawList(drawn), nullptr);
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(grsSYSTEM::GetInstanceCount(Batch(0).renderObject), 100);
    // The pass's single look-up gives the rows and the same count.
    int32_t patchRows = 0, patchInstances = -1;
    EXPECT_NE(grsSYSTEM::GetPatchConstants(Batch(0).renderObject, patchRows, &patchInstances), nullptr);
    EXPECT_GT(patchRows, 0);
    EXPECT_EQ(patchInstances, 100);
    EXPECT_EQ(grsSYSTEM::GetPatchConstants(&other, patchRows, &patchInstances), nullptr);
    EXPECT_EQ(patchInstances, 0);
}

TEST_F(GrsEntity, BatchesThatKeptTheLodDefaultsTakeTheClassValues)
{
    Derive("t_grass_lod", grsGRASS_CLASS, "lod {\n mul = 2\n add = 3\n pow = 4\n}\n");
    // The fixture's entity has to go first, since a second one fails to start while the singleton
    // exists. From here on the test uses the new entity directly, because Adopt() and Batch() go
    // through m_grass.
    iaMANAGER::Get().RemoveObject(m_grass, nullptr);
    auto* grass = dynamic_cast<grsGRASS*>(StartEntity("t_grass_lod", "lod"));
    ASSERT_NE(grass, nullptr);
    grsBATCH kept = Square(0, 0);
    grsBATCH own = Square(20, 0);
    // One changed value is enough to make the settings the batch's own: its lodAdd stays at the
    // default 1 instead of taking the class's 3.
    own.lodMul = 0.5f;
    grsBATCH_LIST list;
    list.Push(kept);
    list.Push(own);
    grass->AdoptBatches(std::move(list));
    EXPECT_FLOAT_EQ(grass->GetBatches()[0].lodMul, 2.0f);
    EXPECT_FLOAT_EQ(grass->GetBatches()[0].lodAdd, 3.0f);
    EXPECT_FLOAT_EQ(grass->GetBatches()[0].lodPow, 4.0f);
    EXPECT_FLOAT_EQ(grass->GetBatches()[1].lodMul, 0.5f);
    EXPECT_FLOAT_EQ(grass->GetBatches()[1].lodAdd, 1.0f);
}

TEST_F(GrsEntity, ACutReachesOnlyActiveBatchesUnlessAllAndARestoreBringsEveryInstanceBack)
{
    // Batch 0 near the camera, batch 1 beyond its fade range; a cut of
    // radius 2 around (5, 0.5, 5) takes the 12 instances whose centres lie
    // strictly within 2 of it; one around (1005, 0.5, 5) reaches batch 1's
    // instances only with "all".
    Adopt({Square(0, 0), Square(1000, 0)});
    Cameras({{5, 1, 5}});
    Frame();
    ASSERT_EQ(m_grass->GetActiveCount(), 1);
    // Along each axis the nearby centres are 0.5 or 1.5 from the middle, 16 in all. The four at
    // (1.5, 1.5) have a squared distance of 4.5, above 4, which leaves 12. The next ones in are at
    // 2.5, so the rounding of quantised positions cannot change the number.
    grsCutGrass(5.0f, 0.5f, 5.0f, 2.0f, false);
    grsCutGrass(1005.0f, 0.5f, 5.0f, 2.0f, false);
    Frame();
    // A request is used up by the next frame even when it reached nothing; the second cut does not
    // wait for batch 1 to become active.
    EXPECT_EQ(m_grass->GetRequestCount(), 0);
    EXPECT_EQ(Visible(Batch(0)), 100 - 12);
    EXPECT_EQ(Visible(Batch(1)), 100);
    grsCutGrass(1005.0f, 0.5f, 5.0f, 2.0f, true);
    Frame();
    EXPECT_EQ(Visible(Batch(1)), 100 - 12);
    // The restore takes no position and also reaches batch 1, which is still inactive.
    grsRestoreGrass();
    Frame();
    EXPECT_EQ(Visible(Batch(0)), 100);
    EXPECT_EQ(Visible(Batch(1)), 100);
}

TEST_F(GrsEntity, LoadingTheSameLevelAgainKeepsTheGrassAndItsCuts)
{
    Adopt({Square(0, 0)});
    Cameras({{5, 1, 5}});
    Frame();
    grsCutGrass(5.0f, 0.5f, 5.0f, 2.0f, false);
    Frame();
    const m3dOBJECT* object = Batch(0).renderObject;
    // The flag has to be set before LevelEnd, which empties the batches without it, as the end of
    // this test shows. It is held through the start and the message after it, so the whole reload
    // counts as the same level.
    apSetState2(APP_SAME_LEVEL);
    m_grass->LevelEnd();
    m_grass->LevelStart();
    m_grass->DefaultMessage(iaMSG_LEVEL_AFTER_START, 0, nullptr);
    // The flag is global state, and the LevelEnd below must run without it.
    apClearState2(APP_SAME_LEVEL);
    ASSERT_EQ(m_grass->GetBatches().Count(), 1);
    // The same pointer shows that the batch was kept and not built again; the cut instances below
    // confirm it.
    EXPECT_EQ(Batch(0).renderObject, object);
    EXPECT_EQ(Visible(Batch(0)), 100 - 12);
    EXPECT_TRUE(m_grass->IsBuilt());
    // Another level: everything goes.
    m_grass->LevelEnd();
    EXPECT_EQ(m_grass->GetBatches().Count(), 0);
    EXPECT_FALSE(m_grass->IsBuilt());
}

TEST_F(GrsEntity, WithoutASingletonRequestsAndEntriesDoNothing)
{
    // Removing the entity also clears the singleton, which the calls below must then find missing.
    iaMANAGER::Get().RemoveObject(m_grass, nullptr);
    ASSERT_EQ(grsGetGrass(), nullptr);
    grsCutGrass(0, 0, 0, 1, true);
    grsRestoreGrass();
    grsUpdateActive();
    grsFrameCallback();
    // Starts at a value other than 0 so that the check below proves the call wrote to it.
    int32_t count = 5;
    EXPECT_EQ(grsGetConstants(nullptr, count), nullptr);
    EXPECT_EQ(count, 0);
}

}   // namespace

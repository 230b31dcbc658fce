// The point entity on a fake frame clock: its class and description, the
// rest stop reported once, straight flight with its far probe, the clamp of
// each frame's motion, hits on a wall, the world's position test, the path
// filter, and the mover's saved state with its bounded reading.
#include "engine/physactor/phys_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_delay.h"
#include "engine/col/cdt_world.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/physactor/phys_point_mover.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Counts the notifications a projectile would act on.
class COUNTING_POINT : public physPOINT {
public:
    void OnHit(const cdtRESULT& hit) override { hits.push_back(hit); }
    void OnStop() override { ++stops; }
    // Results are kept by value and in order of arrival, so front() is the first contact even when
    // later updates add more.
    std::vector<cdtRESULT> hits;
    int stops = 0;
};

// A collision world whose position test answers as told.
class POSITION_WORLD : public cdtDELAY_WORLD {
public:
    POSITION_WORLD() : cdtDELAY_WORLD(nullptr) {}
    bool TestPosition(const m3dV&) const override { return accepts; }
    // Read at each call, so a test can flip the answer between two launches without setting the
    // world again.
    bool accepts = true;
};

// Each test starts with the point class registered, m_world as the physics world and a frame of
// 0.033 s, which equals the default clamp. A test that wants the clamp to matter has to set a
// longer frame itself.
class PhysPoint : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(physRegisterPoint());
        objSetPhysWorld(&m_world);
        gsFRAME_STATE::SetFrameTime(0.033f);
    }
    void TearDown() override
    {
        // The world pointer is global while m_world dies with the fixture, so the pointer must be
        // cleared before the next test builds its own.
        objSetPhysWorld(nullptr);
        // Repeats the clearing done by the one test that sets a collision world, because a failed
        // ASSERT there returns before its own last line.
        cdtSetWorld(nullptr);
        EntityTest::TearDown();
    }

    // A started counting point on a new instance, launched with the record.
    COUNTING_POINT* Launch(const physPOINT_LAUNCH& launch)
    {
        auto* point = new COUNTING_POINT;
        point->SetInstance(NewInstance("point"));
        // The record travels as an address inside an integer argument. Callers pass a temporary
        // that lives only until Launch returns, so the start has to read it during this call and
        // must not keep the address.
        if (!iaMANAGER::Get().StartObject(point, reinterpret_cast<intptr_t>(&launch))) {
            // After a failed start the point is still this function's to delete. After a
            // successful one the tests never delete it themselves.
            delete point;
            return nullptr;
        }
        return point;
    }
    // Only the two vectors are set; flags, matrix and entity flag mask keep the record's defaults,
    // and a test that needs others changes the returned copy.
    static physPOINT_LAUNCH Flying(const m3dV& velocity, const m3dV& acceleration)
    {
        physPOINT_LAUNCH launch;
        launch.velocity = velocity;
        launch.acceleration = acceleration;
        return launch;
    }

    // Shared by all launches of one test, so a box or a recorded ray length stays until the test
    // changes it.
    phystest::TEST_WORLD m_world;
};

TEST_F(PhysPoint, RegistersOnceAndItsDescriptionTakesPriorityAndClamp)
{
    BRAND_KIND* brand = iaGetActorBrand();
    // SetUp has already registered the class, so the count is taken with it present; a second
    // registration must succeed and add nothing.
    const int32_t kinds = brand->GetKindCount();
    ASSERT_TRUE(physRegisterPoint());
    EXPECT_EQ(brand->GetKindCount(), kinds);
    EXPECT_TRUE(physPOINT_DESC::s_classMask.Includes(entity::ClassMask()));
    // Includes alone would also hold for two equal masks. The non-zero comparison shows that the
    // point's class is derived from the entity class and not the same one.
    EXPECT_NE(dsCLASS_MASK::Compare(physPOINT_DESC::s_classMask, entity::ClassMask()), 0);
    // This actor is created but never started, so the unique_ptr is what deletes it.
    std::unique_ptr<iaIACTOR> made(iaCreateActorByClass("phys_point"));
    EXPECT_NE(dynamic_cast<physPOINT*>(made.get()), nullptr);

    struct CASE {
        const char* text;
        int32_t priority;
        float maxElapsed;
    };
    // The first row gives the defaults, 40 and 0.033. Each other row changes one key, which also
    // shows that the key leaves the other value at its default.
    const CASE cases[] = {
        {"", 40, 0.033f},
        {"maxElapsedTime = 0.05\n", 40, 0.05f},
        {"priority = 45\n", 45, 0.033f},
    };
    int n = 0;
    for (const CASE& c : cases) {
        // Every row needs a class name of its own, here point_0 to point_2, since Derive adds a
        // class under the name and Desc looks it up again.
        const std::string name = "point_" + std::to_string(n++);
        Derive(name.c_str(), "phys_point", c.text);
        const auto* desc = dynamic_cast<physPOINT_DESC*>(Desc(name.c_str()));
        ASSERT_NE(desc, nullptr) << c.text;
        EXPECT_EQ(desc->GetPriority(), c.priority) << c.text;
        EXPECT_FLOAT_EQ(desc->GetMaxElapsedTime(), c.maxElapsed) << c.text;
        physPOINT_DESC copy;
        // The row with 0.05 is the one that proves the assignment carries the clamp: a fresh
        // description already holds 0.033, so the other rows would pass without it.
        copy = *desc;
        EXPECT_FLOAT_EQ(copy.GetMaxElapsedTime(), c.maxElapsed) << c.text;
    }
}

TEST_F(PhysPoint, AtRestItIsSlowAtOnceAndStopsAfterMoreThanThreeTenthsReportingOnce)
{
    COUNTING_POINT* point = Launch(Flying({0, 0, 0}, {0, 0, 0}));
    ASSERT_NE(point, nullptr);
    physPOINT_MOVER* mover = point->GetMover();
    EXPECT_EQ(mover->IsSlow(0.033f), 1);
    // The first update only arms the probe; the rest time counts from the
    // second: ten more steps of 0.033 pass 0.3 s.
    for (int i = 0; i < 10; ++i)
        point->Update();
    // Ten updates are one that arms and nine that count, 9 * 0.033 = 0.297 s, just short of the
    // limit. The eleventh makes 0.330 s.
    EXPECT_FALSE(mover->IsStopped());
    point->Update();
    EXPECT_TRUE(mover->IsStopped());
    EXPECT_EQ(point->stops, 1);
    for (int i = 0; i < 20; ++i)
        point->Update();
    // The twenty extra updates add 0.66 s, enough to pass the limit twice more if the rest time
    // started again after a stop.
    EXPECT_EQ(point->stops, 1);
    EXPECT_TRUE(point->hits.empty());
}

TEST_F(PhysPoint, OnlyFlightWithoutVerticalAccelerationIsStraightWithAFarProbe)
{
    struct CASE {
        m3dV velocity;
        m3dV acceleration;
        bool straight;
        m3dV probeEnd;
    };
    // The direction (3, 0, 4) has length 5, so its unit vector (0.6, 0, 0.8) over a probe of 10000
    // ends at (6000, 0, 8000). The second row shows that sideways acceleration still counts as
    // straight; only the y part decides.
    const CASE cases[] = {
        {{3, 0, 4}, {0, 0, 0}, true, {6000, 0, 8000}},
        {{3, 0, 4}, {1, 0, 0}, true, {6000, 0, 8000}},
        {{3, 0, 4}, {0, -10, 0}, false, {0, 0, 0}},
        // Nothing ahead to probe without a direction.
        {{0, 0, 0}, {0, 0, 0}, true, {0, 0, 0}},
    };
    for (const CASE& c : cases) {
        // The world remembers the last ray. Without this reset the two rows that cast none would
        // still see the 10000 left by the row before.
        m_world.lastRayLength = 0.0f;
        COUNTING_POINT* point = Launch(Flying(c.velocity, c.acceleration));
        ASSERT_NE(point, nullptr);
        const physPOINT_MOVER* mover = point->GetMover();
        EXPECT_EQ((mover->GetFlags() & physPOINT_STRAIGHT) != 0, c.straight);
        // No update has run yet, so the request and its ray must come from the launch itself.
        const m3dV end = mover->GetProbeRequest().to;
        EXPECT_NEAR(end.x, c.probeEnd.x, 0.01f);
        EXPECT_NEAR(end.y, c.probeEnd.y, 0.01f);
        EXPECT_NEAR(end.z, c.probeEnd.z, 0.01f);
        // The probe was cast over its whole length.
        EXPECT_NEAR(m_world.lastRayLength.load(), c.probeEnd.Length() > 0 ? physPOINT_PROBE_LENGTH : 0.0f, 0.5f);
    }
}

TEST_F(PhysPoint, ASlowFrameMovesThePointByTheClampOnly)
{
    // The frame is about three times the clamp, so clamped and unclamped motion are easy to tell
    // apart: 0.33 against 1.0 per update at speed 10.
    gsFRAME_STATE::SetFrameTime(0.1f);
    COUNTING_POINT* point = Launch(Flying({10, 0, 0}, {0, 0, 0}));
    ASSERT_NE(point, nullptr);
    physPOINT_MOVER* mover = point->GetMover();
    point->Update();   // arms the probe
    for (int i = 0; i < 4; ++i) {
        // Differences are measured per update, so an error in one frame shows at its own index and
        // is not hidden in a total.
        const float x = mover->GetPosition().x;
        const float elapsed = mover->GetElapsedTime();
        point->Update();
        EXPECT_NEAR(mover->GetPosition().x - x, 10.0f * 0.033f, 1e-4f) << i;
        EXPECT_NEAR(mover->GetElapsedTime() - elapsed, 0.033f, 1e-6f) << i;
        // The entity's own velocity is over the whole frame.
        EXPECT_NEAR(point->GetFrameVelocity().x, 10.0f * 0.033f / 0.1f, 1e-3f) << i;
    }
    m3dV placed;
    // The mover's position must also reach the instance; a point that only moved inside the mover
    // would pass the checks above.
    point->GetInstance()->GetPos(placed);
    EXPECT_NEAR(placed.x, mover->GetPosition().x, 1e-5f);
}

TEST_F(PhysPoint, AStepIntoAWallReportsAContactOnItsSurface)
{
    // The box is set before the launch because straight flight casts its far probe there.
    m_world.hasBox = true;
    m_world.box = m3dBOX{{5, -2, -2}, {6, 2, 2}};
    // Straight flight stops at the far probe's held contact, a ballistic
    // flight at its path cast.
    const m3dV accelerations[] = {{0, 0, 0}, {0, -1, 0}};
    for (const m3dV& acceleration : accelerations) {
        COUNTING_POINT* point = Launch(Flying({30, 0, 0}, acceleration));
        ASSERT_NE(point, nullptr);
        // Each step covers 30 * 0.033 = 0.99, so five steps reach 4.95 and the sixth would reach
        // 5.94, past the face at x = 5. Ten updates leave room for the arming one, and the loop
        // ends at the first hit.
        for (int i = 0; i < 10 && point->hits.empty(); ++i)
            point->Update();
        ASSERT_FALSE(point->hits.empty()) << acceleration.y;
        const cdtRESULT& hit = point->hits.front();
        EXPECT_TRUE(hit.IsHit());
        EXPECT_NEAR(hit.point.x, 5.0f, 1e-4f) << acceleration.y;
        // The mover is put back on the surface, not left at the 5.94 its step would have reached.
        EXPECT_NEAR(point->GetMover()->GetPosition().x, 5.0f, 1e-4f) << acceleration.y;
        EXPECT_EQ(point->GetMover()->GetHitCount(), 1);
        // Straight flight had the probe's contact in hand.
        EXPECT_EQ((point->GetMover()->GetFlags() & physPOINT_HELD_CONTACT) != 0, acceleration.y == 0.0f);
    }
}

TEST_F(PhysPoint, APositionTheWorldRefusesQueuesTheEntitysEnd)
{
    POSITION_WORLD world;
    cdtSetWorld(&world);
    // The accepting pass is the control: it shows that the end is queued because of the refused
    // position and not by the flight itself.
    for (const bool accepts : {true, false}) {
        world.accepts = accepts;
        COUNTING_POINT* point = Launch(Flying({1, 0, 0}, {0, 0, 0}));
        ASSERT_NE(point, nullptr);
        point->Update();
        // The end is only queued by the update, so the point still exists here and its flags can
        // be read.
        EXPECT_EQ((point->GetFlags() & iaFLAG_TERM_QUEUED) != 0, !accepts);
    }
    // The world is a local of this test and must be unset before it goes out of scope.
    cdtSetWorld(nullptr);
}

TEST_F(PhysPoint, ThePathFilterRefusesFlaggedAndIgnoredEntitiesUntilTheyGo)
{
    // A mover on its own, without an entity, is enough here: the filter and the ignore list belong
    // to it.
    physPOINT_MOVER mover;
    physPOINT_LAUNCH launch;
    launch.entityFlagMask = int32_t(entFLAG_FORCE_FIELD);
    launch.acceleration = m3dV{0, -10, 0};
    ASSERT_TRUE(mover.Init(launch));
    cdtFILTER* filter = mover.GetFilter();

    entENTITY* plain = Make("entity", "plain");
    entENTITY* flagged = Make("entity", "flagged");
    flagged->SetEntityFlags(entFLAG_FORCE_FIELD);
    entENTITY* ignored = Make("entity", "ignored");
    // All three get the same group, so the group cannot be what makes the filter treat them
    // differently.
    for (entENTITY* e : {plain, flagged, ignored})
        e->GetInstance()->SetGroups(1);
    ASSERT_TRUE(mover.AddIgnored(ignored));
    EXPECT_TRUE(filter->AcceptInstance(plain->GetInstance()));
    EXPECT_FALSE(filter->AcceptInstance(flagged->GetInstance()));
    EXPECT_FALSE(filter->AcceptInstance(ignored->GetInstance()));
    // Binding the mover to an ignored entity's instance takes that entity off the list. The list
    // is then empty again, which the five additions below depend on.
    mover.BindObject(ignored->GetInstance());
    EXPECT_TRUE(filter->AcceptInstance(ignored->GetInstance()));

    // Five entries at most, each once.
    std::vector<entENTITY*> many;
    for (int i = 0; i < physPOINT_MAX_IGNORED; ++i) {
        many.push_back(Make("entity", "many"));
        EXPECT_TRUE(mover.AddIgnored(many.back()));
    }
    // With the list full, an entity already in it still reports success and takes no second place,
    // while a new one is refused.
    EXPECT_TRUE(mover.AddIgnored(many.front()));
    EXPECT_FALSE(mover.AddIgnored(plain));
    for (entENTITY* e : many)
        delete e;
    for (entENTITY* e : {plain, flagged, ignored})
        delete e;
}

TEST_F(PhysPoint, ARemovedEntityLeavesThePointsIgnoreList)
{
    COUNTING_POINT* point = Launch(Flying({1, 0, 0}, {0, -10, 0}));
    ASSERT_NE(point, nullptr);
    std::vector<entENTITY*> others;
    for (int i = 0; i < physPOINT_MAX_IGNORED; ++i) {
        // These entities are started, so the manager knows them and can announce a removal; the
        // late one is only made and stays the test's to delete.
        others.push_back(StartEntity("entity", "other"));
        ASSERT_NE(others.back(), nullptr);
        ASSERT_TRUE(point->GetMover()->AddIgnored(others.back()));
    }
    entENTITY* late = Make("entity", "late");
    EXPECT_FALSE(point->GetMover()->AddIgnored(late));
    // The removal is told before the entity is destroyed; its place frees.
    iaMANAGER::Get().RemoveObject(others[2], nullptr);
    EXPECT_TRUE(point->GetMover()->AddIgnored(late));
    delete late;
}

// --- saved state -------------------------------------------------------------------------

// The chunk ids of a saved record, in order, up to its end marker.
std::vector<uint16_t> ChunkIds(std::vector<uint8_t>& bytes)
{
    fioFILE_MEM in;
    std::vector<uint16_t> ids;
    // A buffer that does not open gives an empty list, which fails the callers' comparison instead
    // of stopping the test.
    if (!in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ))
        return ids;
    fioCHUNK chunk;
    // HasMoreChunks fills in the header and SkipChunk moves past the payload. Without the skip the
    // payload would be read as the next header.
    while (in.HasMoreChunks(&chunk)) {
        ids.push_back(chunk.id);
        in.SkipChunk(&chunk);
    }
    return ids;
}

std::vector<uint8_t> Saved(const physPOINT_MOVER& mover)
{
    fioFILE_MEM out;
    EXPECT_TRUE(out.OpenWrite(256, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS));
    mover.Save(&out);
    // The size is taken while the file is open, and the bytes are copied out before the local file
    // object goes away.
    const int32_t size = out.GetSize();
    EXPECT_TRUE(out.Close());
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + size);
}

bool Load(physPOINT_MOVER& mover, std::vector<uint8_t>& bytes)
{
    fioFILE_MEM in;
    EXPECT_TRUE(in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ));
    // Only the mover's verdict is returned; a buffer that fails to open is reported separately, so
    // it is not mistaken for a refused record.
    return mover.Load(&in);
}

// A record of chunks written as given: each id with its payload bytes.
std::vector<uint8_t> Record(const std::vector<std::pair<uint16_t, std::vector<float>>>& chunks, int32_t payloadCut)
{
    fioFILE_MEM out;
    EXPECT_TRUE(out.OpenWrite(256, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS));
    for (const auto& [id, values] : chunks) {
        fioCHUNK chunk;
        out.BeginChunk(id, &chunk);
        // The cut is taken from the payload of every chunk: three floats with a cut of 4 write 8
        // of 12 bytes. EndChunk follows the shortened write, so the chunk is well formed and only
        // its content is too short.
        out.WriteSwapped(values.data(), int32_t(values.size() * sizeof(float)) - payloadCut, 1);
        out.EndChunk(&chunk);
    }
    out.WriteEndChunk();
    const int32_t size = out.GetSize();
    EXPECT_TRUE(out.Close());
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + size);
}

TEST_F(PhysPoint, AMoverAtRestWithoutFlagsSavesOnlyItsPositionAndTime)
{
    physPOINT_MOVER mover;
    std::vector<uint8_t> bytes = Saved(mover);
    EXPECT_EQ(ChunkIds(bytes), (std::vector<uint16_t>{physPOINT_CHUNK_POSITION, physPOINT_CHUNK_ELAPSED}));

    physPOINT_MOVER loaded;
    // A velocity the record does not contain must survive the load, so it is set to something
    // other than zero first.
    loaded.SetVelocity(m3dV{1, 2, 3});
    ASSERT_TRUE(Load(loaded, bytes));
    EXPECT_EQ(loaded.GetFlags(), 0u);
    EXPECT_FLOAT_EQ(loaded.GetVelocity().y, 2.0f);
}

TEST_F(PhysPoint, LoadingRestoresTheMotionAndEndsStraightFlight)
{
    physPOINT_MOVER mover;
    physPOINT_LAUNCH launch = Flying({4, 0, 0}, {0, 0, 0});
    // This flag asks for the velocity chunk, and being a flag it also makes the flags chunk appear
    // in the record.
    launch.flags = physPOINT_SAVE_VELOCITY;
    launch.matrix.SetTranslation(1, 2, 3);
    ASSERT_TRUE(mover.Init(launch));
    physPOINT_STEP_RESULT result;
    for (int i = 0; i < 3; ++i)
        mover.Step(0.05f, result);
    // Makes sure the bit that loading should drop is really set; otherwise the comparison further
    // down would prove nothing about it.
    ASSERT_NE(mover.GetFlags() & physPOINT_STRAIGHT, 0u);
    std::vector<uint8_t> bytes = Saved(mover);
    EXPECT_EQ(ChunkIds(bytes), (std::vector<uint16_t>{physPOINT_CHUNK_FLAGS, physPOINT_CHUNK_VELOCITY,
                                                      physPOINT_CHUNK_POSITION, physPOINT_CHUNK_ELAPSED}));

    physPOINT_MOVER loaded;
    ASSERT_TRUE(Load(loaded, bytes));
    // All other flags return unchanged. The two dropped ones rest on a far probe and its contact,
    // which the record does not carry.
    EXPECT_EQ(loaded.GetFlags(), mover.GetFlags() & ~(physPOINT_STRAIGHT | physPOINT_HELD_CONTACT));
    EXPECT_FLOAT_EQ(loaded.GetVelocity().x, 4.0f);
    EXPECT_FLOAT_EQ(loaded.GetPosition().x, mover.GetPosition().x);
    EXPECT_FLOAT_EQ(loaded.GetPosition().y, 2.0f);
    EXPECT_FLOAT_EQ(loaded.GetElapsedTime(), mover.GetElapsedTime());
    // The loaded point carries on from where it was.
    loaded.Step(0.05f, result);
    // The first step after a load does not move the point, as after a launch: at speed 4 a moving
    // step of 0.05 s would add 0.2, far beyond the tolerance.
    EXPECT_NEAR(loaded.GetPosition().x, mover.GetPosition().x, 1e-5f);
}

TEST_F(PhysPoint, ABadRecordLeavesTheMoverUnchanged)
{
    const float nan = std::nanf("");
    struct CASE {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // In the row with the bad position, x and z equal the mover's own 1 and 3, so only the check
    // on y can show a partly applied vector.
    std::vector<CASE> cases = {
        {"velocity shorter than three floats", Record({{physPOINT_CHUNK_VELOCITY, {1, 2, 3}}}, 4)},
        {"flags shorter than a word", Record({{physPOINT_CHUNK_FLAGS, {0}}}, 2)},
        {"elapsed time shorter than a float", Record({{physPOINT_CHUNK_ELAPSED, {7}}}, 1)},
        {"position not finite", Record({{physPOINT_CHUNK_POSITION, {1, nan, 3}}}, 0)},
        {"no end marker", {}},
        {"a chunk ending past the file", {}},
    };
    {
        std::vector<uint8_t> whole = Record({{physPOINT_CHUNK_POSITION, {9, 9, 9}}}, 0);
        // The cut takes the end marker off a record whose position is valid. The mover must not
        // take over the 9s before the whole record has been read.
        cases[4].bytes.assign(whole.begin(), whole.end() - 6);
        cases[5].bytes = whole;
        // The record holds 12 payload bytes and its markers, so an end of 200 lies beyond the
        // buffer.
        cases[5].bytes[2] = 200;   // the position chunk's end
    }
    for (CASE& c : cases) {
        physPOINT_MOVER mover;
        physPOINT_LAUNCH launch = Flying({4, 0, 0}, {0, -10, 0});
        launch.matrix.SetTranslation(1, 2, 3);
        ASSERT_TRUE(mover.Init(launch));
        const uint32_t flags = mover.GetFlags();
        const m3dV velocity = mover.GetVelocity();
        const float elapsed = mover.GetElapsedTime();
        EXPECT_FALSE(Load(mover, c.bytes)) << c.what;
        EXPECT_EQ(mover.GetFlags(), flags) << c.what;
        // Exact comparison is right here: a refused load does no arithmetic, so the values must be
        // the very same floats.
        EXPECT_EQ(mover.GetVelocity().x, velocity.x) << c.what;
        EXPECT_EQ(mover.GetVelocity().y, velocity.y) << c.what;
        EXPECT_EQ(mover.GetPosition().x, 1.0f) << c.what;
        EXPECT_EQ(mover.GetPosition().y, 2.0f) << c.what;
        EXPECT_EQ(mover.GetElapsedTime(), elapsed) << c.what;
    }
}

TEST_F(PhysPoint, TheEntitySavesAndLoadsItsMoverAfterItsOwnState)
{
    COUNTING_POINT* point = Launch(Flying({2, 0, 0}, {0, -1, 0}));
    ASSERT_NE(point, nullptr);
    for (int i = 0; i < 4; ++i)
        point->Update();
    fioFILE_MEM out;
    ASSERT_TRUE(out.OpenWrite(256, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS));
    point->SaveState(&out);
    const int32_t size = out.GetSize();
    ASSERT_TRUE(out.Close());
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + size);

    // The second point starts with no velocity or acceleration, so matching values can only have
    // come from the record.
    COUNTING_POINT* again = Launch(Flying({0, 0, 0}, {0, 0, 0}));
    ASSERT_NE(again, nullptr);
    fioFILE_MEM in;
    ASSERT_TRUE(in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ));
    again->LoadState(&in);
    // Loading must use up exactly what saving wrote. If the entity's part and the mover's part
    // were read in another order or length, the position would not end at the size.
    EXPECT_EQ(in.GetPosition(), size);
    EXPECT_FLOAT_EQ(again->GetMover()->GetPosition().x, point->GetMover()->GetPosition().x);
    EXPECT_FLOAT_EQ(again->GetMover()->GetVelocity().y, point->GetMover()->GetVelocity().y);
}

}   // namespace

// The character mover on a small world of planes and boxes: the floor
// probe (standing, snapping, rising), the slide solver (walls, a slide
// along a wall, a corner, a step, a slope), the radius rules, holding, the
// deferred run and the refusal of an owner without its filters.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_deferred.h"
#include "engine/col/cdt_delay.h"
#include "engine/col/cdt_world.h"
#include "engine/os/os_log_output.h"
#include "engine/physactor/cdt_char.h"
#include "engine/physactor/cdt_char_ahead.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

using phystest::AllFilter;

// A convex shape with a distance function: a half-space below a plane or
// an axis-aligned box.
struct SHAPE {
    bool isBox = false;
    m3dV normal{0, 1, 0};   // plane: points out of the solid
    float offset = 0.0f;    // plane: normal . p = offset on the surface
    m3dV lo, hi;            // box

    float Distance(const m3dV& p, m3dV& closest) const
    {
        if (!isBox) {
            const float d = m3dV::Dot(normal, p) - offset;
            closest = p - normal * d;
            return d;
        }
        closest = {std::fmin(std::fmax(p.x, lo.x), hi.x), std::fmin(std::fmax(p.y, lo.y), hi.y),
                   std::fmin(std::fmax(p.z, lo.z), hi.z)};
        return (p - closest).Length();
    }
};

// The physics-side world of these tests: exact sphere sweeps by marching
// along the distance functions (steps of at least 0.02, the crossing then
// bisected), so spheres roll over box edges as over real ones. A sphere
// touching or embedded at its start is hit at once only when it moves
// toward the surface.
class SHAPE_WORLD : public physWORLD {
public:
    bool RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER*, cdtRESULT& result) override
    {
        cdtSWEEP_RESULT sweep;
        if (!SweepSphere(from, 0.0f, from + dir * length, nullptr, sweep))
            return false;
        result.Set(nullptr, 0, sweep.dist, sweep.point, 0, cdtHIT | cdtKIND_FACE);
        return true;
    }
    bool SweepSphere(const m3dV& from, float radius, const m3dV& to, cdtFILTER*, cdtSWEEP_RESULT& result) override
    {
        ++sweeps;
        m3dV dir = to - from;
        const float length = dir.Length();
        if (!dir.Normalize())
            return false;
        float best = length + 1.0f;
        m3dV bestPoint;
        for (const SHAPE& shape : shapes) {
            m3dV closest;
            const float d0 = shape.Distance(from, closest) - radius;
            if (d0 < 1e-5f) {
                if (m3dV::Dot(dir, from - closest) < 0.0f && 0.0f < best) {
                    best = 0.0f;
                    bestPoint = closest;
                }
                if (d0 < 0.0f || m3dV::Dot(dir, from - closest) < 0.0f)
                    continue;
            }
            float s = 0.0f;
            for (int i = 0; i < 2000 && s <= length; ++i) {
                const float step = std::fmax(shape.Distance(from + dir * s, closest) - radius, 0.02f);
                const float next = std::fmin(s + step, length);
                if (shape.Distance(from + dir * next, closest) - radius < 1e-5f) {
                    float a = s, b = next;
                    for (int k = 0; k < 40; ++k) {
                        const float mid = 0.5f * (a + b);
                        (shape.Distance(from + dir * mid, closest) - radius < 1e-5f ? b : a) = mid;
                    }
                    shape.Distance(from + dir * b, closest);
                    if (b < best) {
                        best = b;
                        bestPoint = closest;
                    }
                    break;
                }
                if (next >= length)
                    break;
                s = next;
            }
        }
        if (best > length)
            return false;
        result.Set(nullptr, 0, best, bestPoint, 0, cdtHIT | cdtKIND_FACE);
        result.centre = from + dir * best;
        return true;
    }
    bool ClosestPoint(const m3dV& centre, float radius, cdtFILTER*, cdtRESULT& result) override
    {
        bool hit = false;
        float best = radius;
        for (const SHAPE& shape : shapes) {
            m3dV closest;
            const float d = shape.Distance(centre, closest);
            if (d <= best) {
                best = d;
                result.Set(nullptr, 0, std::fmax(d, 0.0f), closest, 0, cdtHIT | cdtKIND_FACE);
                hit = true;
            }
        }
        return hit;
    }
    bool SphereOverlap(const m3dV& centre, float radius, cdtFILTER* filter) override
    {
        cdtRESULT unused;
        return ClosestPoint(centre, radius, filter, unused);
    }

    void Floor(float y) { shapes.push_back(SHAPE{false, {0, 1, 0}, y, {}, {}}); }
    void Box(const m3dV& lo, const m3dV& hi) { shapes.push_back(SHAPE{true, {}, 0.0f, lo, hi}); }
    // The plane through the origin rising along +x by `degrees`.
    void Slope(float degrees)
    {
        const float a = degrees * 3.14159265f / 180.0f;
        shapes.push_back(SHAPE{false, {-std::sin(a), std::cos(a), 0}, 0.0f, {}, {}});
    }

    std::vector<SHAPE> shapes;
    int sweeps = 0;
};

// An owner with the four filters (fewer when told), every mode bit.
class OWNER : public cdtCHAR_OWNER {
public:
    uint32_t GetCollisionMode() const override { return mode; }
    const cdtCHAR_PARAMS& GetCdtParams() const override { return params; }
    bool KeepsBodiesOut() const override { return false; }
    cdtFILTER* GetCdtFilter(int32_t slot) const override
    {
        return slot < filterCount ? const_cast<cdtFILTER*>(&filters[slot]) : nullptr;
    }

    void NotifyStateMachine(dsSTRID eventId, void* record) override
    {
        events.push_back(eventId);
        if (eventId == cdtMoveProcessedId())
            lastMove = *static_cast<const cdtMOVE_PROCESSED*>(record);
    }
    cdtFLOOR_TARGET* GetFloorTarget() const override { return floorTarget; }
    void SetBodyCollisionOff(bool off) override { bodyCollisionSwitches.push_back(off); }

    uint32_t mode = cdtCHAR_MODE_FLOOR | cdtCHAR_MODE_SPHERE;
    std::vector<bool> bodyCollisionSwitches;
    std::vector<dsSTRID> events;
    cdtMOVE_PROCESSED lastMove;
    cdtFLOOR_TARGET* floorTarget = nullptr;
    cdtCHAR_PARAMS params;
    int32_t filterCount = cdtCHAR_FILTER_COUNT;
    cdtFILTER filters[cdtCHAR_FILTER_COUNT] = {AllFilter(0), AllFilter(0), AllFilter(0), AllFilter(0)};
};

// The body centre stands this high over the feet.
constexpr float kLift = 0.7f;

class CdtCharMoverTest : public phystest::CurrentSceneFixture {
protected:
    void SetUp() override
    {
        CurrentSceneFixture::SetUp();
        objSetPhysWorld(&m_shapes);
    }

    // Places the character with its feet at `feet` and the full radius.
    void PlaceAt(const m3dV& feet)
    {
        m_feet = feet;
        m_char.Place(feet + m3dV{0, kLift, 0}, false);
        m_char.SetRadius(m_owner.params.radCdt);
    }
    // One frame's move; the feet follow the result.
    const cdtMOVE_RESULT& Move(const m3dV& displacement, float dt = 0.05f, uint32_t moveFlags = 0)
    {
        cdtMOVE_REQUEST request;
        request.params = m_owner.params;
        request.position = m_feet;
        request.centre = m_char.GetPosition();
        request.displacement = displacement;
        request.dt = dt;
        request.moveFlags = moveFlags;
        EXPECT_TRUE(m_char.MoveNow(request));
        m_feet = m_char.GetResult().newPosition;
        return m_char.GetResult();
    }

    SHAPE_WORLD m_shapes;
    OWNER m_owner;
    cdtCHAR m_char{m_owner};
    m3dV m_feet{0, 0, 0};
};

TEST_F(CdtCharMoverTest, StandingOnAFlatFloorIsOnFloorWithoutCorrection)
{
    m_shapes.Floor(0.0f);
    PlaceAt({0, 0, 0});
    const cdtMOVE_RESULT& result = Move({0, 0, 0});
    EXPECT_NE(result.flags & cdtRES_ON_FLOOR, 0u);
    EXPECT_NE(result.flags & cdtRES_FLOOR_FOUND, 0u);
    EXPECT_NEAR(result.newPosition.y, 0.0f, 1e-3f);
    EXPECT_TRUE(m_char.IsOnFloor());
    EXPECT_FALSE(m_char.IsPlaced());
}

TEST_F(CdtCharMoverTest, TheFloorProbeSnapsRisesAndLeavesTheRestOfARise)
{
    struct ROW {
        float floorY, dt, wantRise;
        bool onFloor, found;
    };
    const float dt = 0.05f;
    const ROW rows[] = {
        // Beyond 3 x dt below: found, no snap, not on floor.
        {-0.2f, dt, 0.0f, false, true},
        // Within 3 x dt below: snapped down.
        {-0.1f, dt, -0.1f, false, true},
        // A rise of 0.04 is taken whole, and so is one just below 0.05; of
        // one just above it all but min(D, 0.15) x (1 - min(0.5, 5 dt)).
        {0.04f, dt, 0.04f, true, true},
        {0.045f, dt, 0.045f, true, true},
        {0.055f, dt, 0.055f - 0.055f * (1.0f - 0.25f), true, true},
        // Of a rise of 0.4: all but 0.15 x (1 - min(0.5, 5 dt)).
        {0.4f, dt, 0.4f - 0.15f * (1.0f - 0.25f), true, true},
        {0.4f, 0.2f, 0.4f - 0.15f * 0.5f, true, true},
        // Nothing within the probe: nothing found.
        {-2.0f, dt, 0.0f, false, false},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(testing::Message() << "floor " << row.floorY << " dt " << row.dt);
        m_shapes.shapes.clear();
        m_shapes.Floor(row.floorY);
        PlaceAt({0, 0, 0});
        const cdtMOVE_RESULT& result = Move({0, 0, 0}, row.dt);
        EXPECT_NEAR(result.newPosition.y, row.wantRise, 2e-3f);
        EXPECT_EQ((result.flags & cdtRES_ON_FLOOR) != 0, row.onFloor);
        EXPECT_EQ((result.flags & cdtRES_FLOOR_FOUND) != 0, row.found);
    }
}

TEST_F(CdtCharMoverTest, AWallStopsTheSphereAndASlantedMoveSlidesAlongIt)
{
    m_shapes.Floor(0.0f);
    m_shapes.Box({1, -1, -50}, {3, 3, 50});
    PlaceAt({0, 0, 0});
    for (int i = 0; i < 20; ++i)
        Move({0.1f, 0, 0});
    // The sphere (radius 0.5) rests against the wall's face at x = 1.
    EXPECT_NEAR(m_char.GetPosition().x, 0.5f, 5e-3f);
    EXPECT_NEAR(m_feet.y, 0.0f, 2e-3f);
    EXPECT_TRUE(m_char.IsOnFloor());
    // Slanted into the wall: x stays, the part along the wall is kept whole.
    const float z0 = m_feet.z;
    for (int i = 0; i < 10; ++i)
        Move({0.1f, 0, 0.1f});
    EXPECT_NEAR(m_char.GetPosition().x, 0.5f, 5e-3f);
    EXPECT_NEAR(m_feet.z - z0, 1.0f, 2e-2f);
    EXPECT_NE(m_char.GetFlags() & cdtRES_WALL_ON_FLOOR, 0u);
}

TEST_F(CdtCharMoverTest, ACornerStopsBothWaysAndTheSweepsStayBounded)
{
    m_shapes.Floor(0.0f);
    m_shapes.Box({1, -1, -50}, {3, 3, 50});
    m_shapes.Box({-50, -1, 1}, {50, 3, 3});
    PlaceAt({0, 0, 0});
    for (int i = 0; i < 20; ++i) {
        const cdtMOVE_RESULT& result = Move({0.1f, 0, 0.1f});
        EXPECT_LE(result.sweeps, cdtSLIDE_MAX_SWEEPS);
    }
    EXPECT_NEAR(m_char.GetPosition().x, 0.5f, 5e-3f);
    EXPECT_NEAR(m_char.GetPosition().z, 0.5f, 5e-3f);
    EXPECT_NEAR(m_feet.y, 0.0f, 2e-3f);
}

TEST_F(CdtCharMoverTest, AStepIsClimbedAndALowLedgeSteppedDown)
{
    m_shapes.Floor(0.0f);
    m_shapes.Box({1, -1, -50}, {4, 0.3f, 50});
    PlaceAt({0, 0, 0});
    for (int i = 0; i < 30; ++i)
        Move({0.1f, 0, 0});
    EXPECT_GT(m_feet.x, 2.0f);
    EXPECT_NEAR(m_feet.y, 0.3f, 5e-3f);
    EXPECT_TRUE(m_char.IsOnFloor());
    // Off the far edge: the floor 0.1 below is within 3 x dt and snapped to.
    for (int i = 0; i < 30; ++i)
        Move({0.1f, 0, 0}, 0.05f);
    EXPECT_GT(m_feet.x, 4.5f);
    EXPECT_GT(m_feet.y, 0.29f);   // 0.3 down is beyond 3 x dt: the owner's fall, not a snap
    m_shapes.shapes.clear();
    m_shapes.Floor(0.0f);
    m_shapes.Box({1, -1, -50}, {4, 0.1f, 50});
    PlaceAt({3.5f, 0.1f, 0});
    for (int i = 0; i < 15; ++i)
        Move({0.1f, 0, 0}, 0.05f);
    EXPECT_NEAR(m_feet.y, 0.0f, 5e-3f);
    EXPECT_TRUE(m_char.IsOnFloor());
}

TEST_F(CdtCharMoverTest, AGentleSlopeIsWalkedUpOnItsSurface)
{
    m_shapes.Slope(20.0f);
    PlaceAt({0, 0, 0});
    for (int i = 0; i < 20; ++i)
        Move({0.1f, 0, 0});
    EXPECT_GT(m_feet.x, 1.5f);
    EXPECT_NEAR(m_feet.y, m_feet.x * std::tan(20.0f * 3.14159265f / 180.0f), 0.03f);
    EXPECT_TRUE(m_char.IsOnFloor());
    // Back down with the owner's gravity in the move: on the floor all the way.
    for (int i = 0; i < 15; ++i) {
        Move({-0.1f, -0.05f, 0});
        EXPECT_TRUE(m_char.IsOnFloor()) << i;
        EXPECT_NEAR(m_feet.y, m_feet.x * std::tan(20.0f * 3.14159265f / 180.0f), 0.03f) << i;
    }
}

TEST_F(CdtCharMoverTest, AFallLandsOnTheFloorItWouldPass)
{
    m_shapes.Floor(0.0f);
    PlaceAt({0, 0.3f, 0});
    const cdtMOVE_RESULT& result = Move({0, -0.5f, 0}, 0.05f);
    EXPECT_NEAR(result.newPosition.y, 0.0f, 2e-3f);
    EXPECT_TRUE(m_char.IsOnFloor());
}

TEST_F(CdtCharMoverTest, AnEmbeddedSphereShrinksThenRegrowsToItsRadius)
{
    m_shapes.Floor(0.0f);
    m_shapes.Box({0.3f, -1, -50}, {3, 3, 50});   // the sphere at x = 0 reaches into it
    PlaceAt({0, 0, 0});
    Move({0.05f, 0, 0}, 0.1f, cdtMOVE_SHRINK_EMBEDDED);
    EXPECT_LE(m_char.GetRadius(), m_owner.params.radCdtSafe + 1e-6f);
    EXPECT_GT(m_char.GetRadius(), 0.0f);
    // Away from the wall: 0.5 x dt a frame, never above radCdt.
    m_shapes.shapes.pop_back();
    float last = m_char.GetRadius();
    for (int i = 0; i < 12; ++i) {
        Move({0, 0, 0}, 0.1f);
        EXPECT_NEAR(m_char.GetRadius(), std::fmin(last + 0.05f, m_owner.params.radCdt), 1e-5f);
        last = m_char.GetRadius();
    }
    EXPECT_FLOAT_EQ(m_char.GetRadius(), m_owner.params.radCdt);
}

TEST_F(CdtCharMoverTest, AGrowingSphereWaitsWhileTheGrownOneWouldTouch)
{
    m_shapes.Floor(-5.0f);
    PlaceAt({0, 0, 0});
    m_char.SetRadius(0.3f);
    m_shapes.Box({0.75f, -1, -50}, {3, 3, 50});   // 0.75 from the centre: 0.35 fits, 0.8 does not
    Move({0, 0, 0}, 0.1f);
    EXPECT_NEAR(m_char.GetRadius(), 0.35f, 1e-5f);
    for (int i = 0; i < 10; ++i)
        Move({0, 0, 0}, 0.1f);
    EXPECT_LE(m_char.GetRadius(), 0.75f);
}

// A part whose body centre may sink to its position (a crouched body).
class LOW_CHAR final : public cdtCHAR {
public:
    using cdtCHAR::cdtCHAR;
    bool KeepsAboveFloor() const override { return false; }
};

TEST_F(CdtCharMoverTest, HoldingStillSkipsTheSphereAfterHalfASecond)
{
    m_shapes.Floor(0.0f);
    LOW_CHAR low(m_owner);
    cdtMOVE_REQUEST request;
    request.params = m_owner.params;
    request.position = m3dV{0, 0, 0};
    request.holdStill = true;
    request.dt = 0.2f;
    // The centre within 0.2 of the position: a crouched body.
    low.Place(m3dV{0, 0.1f, 0}, false);
    low.SetRadius(m_owner.params.radCdt);
    request.centre = low.GetPosition();
    std::vector<bool> held;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(low.MoveNow(request));
        held.push_back(low.GetResult().held);
        EXPECT_EQ((low.GetFlags() & cdtRES_HOLD) != 0, low.GetResult().held);
    }
    EXPECT_EQ(held, (std::vector<bool>{false, false, true, true}));
}

TEST_F(CdtCharMoverTest, TheBodyCentreIsKeptAboveTheFloorUnderIt)
{
    m_shapes.Floor(0.0f);
    struct ROW {
        const char* what;
        float centreY;   // the centre over the feet at y = 0
        bool keeps;      // the part keeps its centre above the floor
        float wantY;
    };
    const float least = m_owner.params.radCdt + 0.2f;
    const ROW rows[] = {
        {"high enough stays", 1.0f, true, 1.0f},
        {"too low is raised", 0.1f, true, least},
        {"below the feet is raised", -0.3f, true, least},
        {"a crouched part keeps it", 0.1f, false, 0.1f},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<cdtCHAR> part =
            row.keeps ? std::make_unique<cdtCHAR>(m_owner) : std::make_unique<LOW_CHAR>(m_owner);
        part->Place(m3dV{0, row.centreY, 0}, false);
        part->SetRadius(0.05f);   // a small sphere: the floor does not shape the move
        cdtMOVE_REQUEST request;
        request.params = m_owner.params;
        request.position = m3dV{0, 0, 0};
        request.centre = part->GetPosition();
        request.dt = 0.05f;
        ASSERT_TRUE(part->MoveNow(request));
        EXPECT_NEAR(part->GetPosition().y, row.wantY, 1e-4f);
        EXPECT_NEAR(part->GetResult().newPosition.y, 0.0f, 1e-3f);   // the feet stay
    }
}

TEST_F(CdtCharMoverTest, ASubmittedMoveRunsAtCompletionWithoutAWorld)
{
    m_shapes.Floor(0.0f);
    PlaceAt({0, 0, 0});
    EXPECT_FALSE(m_char.CompleteMove());
    cdtMOVE_REQUEST request;
    request.params = m_owner.params;
    request.position = m_feet;
    request.displacement = {0.1f, 0, 0};
    request.dt = 0.05f;
    ASSERT_TRUE(m_char.SubmitRequest(request));
    EXPECT_TRUE(m_char.CompleteMove());
    EXPECT_FALSE(m_char.IsPending());
    EXPECT_NEAR(m_char.GetResult().newPosition.x, 0.1f, 1e-4f);
    EXPECT_FALSE(m_char.CompleteMove());
}

TEST_F(CdtCharMoverTest, ASubmittedMoveRunsWithTheWorldsDeferredItems)
{
    m_shapes.Floor(0.0f);
    PlaceAt({0, 0, 0});
    const int placed = m_shapes.sweeps;   // the place's look at the floor below
    cdtDELAY_WORLD world{nullptr};
    cdtSetWorld(&world);
    cdtMOVE_REQUEST request;
    request.params = m_owner.params;
    request.position = m_feet;
    request.centre = m_char.GetPosition();
    request.displacement = {0.1f, 0, 0};
    request.dt = 0.05f;
    ASSERT_TRUE(m_char.SubmitRequest(request));
    EXPECT_TRUE(m_char.IsPending());
    EXPECT_EQ(m_shapes.sweeps, placed);
    world.RunDeferred();
    EXPECT_FALSE(m_char.IsPending());
    EXPECT_GT(m_shapes.sweeps, placed);
    // The result is taken at completion.
    EXPECT_NEAR(m_char.GetPosition().x, 0.0f, 1e-6f);
    EXPECT_TRUE(m_char.CompleteMove());
    EXPECT_NEAR(m_char.GetPosition().x, 0.1f, 1e-4f);
    world.CollectDeferred();
    cdtClearFinished();
    cdtSetWorld(nullptr);
}

std::vector<std::string> gLog;
void KeepLog(const char* text) { gLog.emplace_back(text ? text : ""); }

TEST_F(CdtCharMoverTest, AnOwnerWithoutItsFourFiltersIsRefusedAndLoggedOnce)
{
    m_shapes.Floor(0.0f);
    PlaceAt({0, 0, 0});
    const int placed = m_shapes.sweeps;
    m_owner.filterCount = 3;
    gLog.clear();
    const osOUTPUT_HOOK previous = osSetLogOutputHook(KeepLog);
    cdtMOVE_REQUEST request;
    request.params = m_owner.params;
    request.displacement = {1, 0, 0};
    EXPECT_FALSE(m_char.MoveNow(request));
    EXPECT_FALSE(m_char.SubmitRequest(request));
    osSetLogOutputHook(previous);
    EXPECT_EQ(gLog.size(), 1u);
    EXPECT_EQ(m_shapes.sweeps, placed);
    EXPECT_NEAR(m_char.GetPosition().y, kLift, 1e-6f);
    EXPECT_TRUE(m_char.IsPlaced());
}

TEST_F(CdtCharMoverTest, AMoveAsAPhysicsObjectLeavesTheOwnersFloorFilterAsItWas)
{
    m_shapes.Floor(0.0f);
    PlaceAt({0, 0, 0});
    cdtFILTER& floor = m_owner.filters[cdtCHAR_FILTER_FLOOR];
    floor.typeMask = 0x2 | 0x400;   // the AI movement and flying types
    cdtMOVE_REQUEST request;
    request.params = m_owner.params;
    request.position = m_feet;
    request.centre = m_char.GetPosition();
    request.moveAsPhysicsObject = true;
    request.dt = 0.05f;
    ASSERT_TRUE(m_char.MoveNow(request));
    EXPECT_EQ(floor.typeMask, uint64_t(0x2 | 0x400));
    ASSERT_TRUE(m_char.SubmitRequest(request));
    EXPECT_TRUE(m_char.CompleteMove());
    EXPECT_EQ(floor.typeMask, uint64_t(0x2 | 0x400));
}

TEST_F(CdtCharMoverTest, TheGroundRayRunsEveryHalfToOneSecondOfMoving)
{
    m_shapes.Floor(0.0f);
    PlaceAt({0, 0, 0});
    std::vector<int> rays;
    for (int frame = 0; frame < 30; ++frame) {
        Move({0, 0, 0}, 0.1f);   // standing: never
        EXPECT_FALSE(m_char.GetResult().groundRayRan);
    }
    for (int frame = 0; frame < 40; ++frame)
        if (Move({0.01f, 0, 0}, 0.1f).groundRayRan)
            rays.push_back(frame);
    ASSERT_GE(rays.size(), 5u);
    EXPECT_EQ(rays[0], 0);
    for (size_t i = 1; i < rays.size(); ++i) {
        EXPECT_GE(rays[i] - rays[i - 1], 5);   // 0.5 s of 0.1 s frames
        EXPECT_LE(rays[i] - rays[i - 1], 11);
    }
}

TEST_F(CdtCharMoverTest, AZeroDownDirectionFindsNoFloor)
{
    m_shapes.Floor(0.0f);
    PlaceAt({0, 0, 0});
    cdtMOVE_REQUEST request;
    request.params = m_owner.params;
    request.position = m_feet;
    request.centre = m_char.GetPosition();
    request.downDir = {0, 0, 0};
    request.dt = 0.05f;
    ASSERT_TRUE(m_char.MoveNow(request));
    EXPECT_EQ(m_char.GetFlags() & (cdtRES_ON_FLOOR | cdtRES_FLOOR_FOUND), 0u);
    EXPECT_TRUE(m_char.GetResult().floorNotProbed);
}

// Keeps the floor hits it is handed.
class FLOOR_RECORDER : public cdtFLOOR_TARGET {
public:
    void TakeFloorHit(const cdtRESULT& hit) override { hits.push_back(hit); }
    std::vector<cdtRESULT> hits;
};

TEST_F(CdtCharMoverTest, AMoveIsReportedToTheStateMachineAndItsFloorHitsToTheFloorTarget)
{
    FLOOR_RECORDER floor;
    m_owner.floorTarget = &floor;
    m_shapes.Floor(0.0f);
    m_shapes.Box({1, -1, -50}, {3, 3, 50});
    PlaceAt({0, 0, 0});
    Move({0.2f, 0, 0});
    ASSERT_EQ(m_owner.events.size(), 1u);
    EXPECT_EQ(m_owner.events[0], cdtMoveProcessedId());
    EXPECT_NEAR(m_owner.lastMove.position.x, 0.2f, 1e-4f);
    EXPECT_NEAR(m_owner.lastMove.displacement.x, 0.2f, 1e-4f);
    EXPECT_EQ(m_char.GetFlags() & cdtRES_SPHERE_FLAG, 0u);
    // The floor probe's hit, and the first moving frame's ground ray's.
    ASSERT_EQ(floor.hits.size(), 2u);
    EXPECT_NEAR(floor.hits[0].point.y, 0.0f, 1e-3f);
    EXPECT_TRUE(m_char.GetResult().groundRayRan);
    // Into the wall: the sphere hit marks the move.
    Move({0.5f, 0, 0});
    EXPECT_NE(m_char.GetFlags() & cdtRES_SPHERE_FLAG, 0u);
    // A forced ground ray hands its hit on as well and keeps its distance.
    cdtMOVE_REQUEST request;
    request.params = m_owner.params;
    request.position = m_feet + m3dV{0, 2.0f, 0};
    request.centre = m_char.GetPosition();
    request.forceGroundRay = true;
    request.dt = 0.05f;
    floor.hits.clear();
    ASSERT_TRUE(m_char.MoveNow(request));
    ASSERT_FALSE(floor.hits.empty());
    EXPECT_NEAR(m_char.GetGroundRayDistance(), 2.0f, 1e-3f);
    // A ride is reported too.
    m_char.Ride(0.05f, false);
    EXPECT_EQ(m_owner.events.back(), cdtRideProcessedId());
}

TEST_F(CdtCharMoverTest, ACharacterRidesAMovingPlatformAtItsSpeed)
{
    objINSTANCE* platform = Place(CubeTemplate({{0, 0, 0}}), m3dV{0, 0, 0});   // its top at y = 1
    PlaceAt({0.5f, 1.0f, 0.5f});
    m_char.SetRadius(0.4f);
    m_owner.params.radCdt = 0.4f;
    Move({0, 0, 0});
    ASSERT_EQ(m_char.GetSupport().GetInstance(), platform);
    for (int frame = 1; frame <= 5; ++frame) {
        platform->SetPosition(m3dV{0.04f * float(frame), 0, 0});
        m_scene.RefreshInstanceGrid();
        const float before = m_feet.x;
        const m3dV ride = m_char.Ride(0.05f, true);
        EXPECT_NEAR(ride.x, 0.04f, 1e-4f);
        Move(ride);
        EXPECT_NEAR(m_feet.x - before, 0.04f, 1e-4f);
        EXPECT_NEAR(m_feet.y, 1.0f, 2e-3f);
        EXPECT_NE(m_char.GetFlags() & cdtCHAR::SUPPORT_MOVING, 0u);
        EXPECT_NE(m_char.GetFlags() & cdtCHAR::RIDING, 0u);
    }
    // The platform stops: so does the ride.
    EXPECT_NEAR(m_char.Ride(0.05f, true).Length(), 0.0f, 1e-6f);
    EXPECT_EQ(m_char.GetFlags() & cdtCHAR::SUPPORT_MOVING, 0u);
}

// A kind that leaves the owner's body collision as it is after a move.
class KEEPS_BODY_SWITCH final : public cdtCHAR {
public:
    using cdtCHAR::cdtCHAR;
    bool TestsBodyCollision() const override { return false; }
};

TEST_F(CdtCharMoverTest, TheBodyCollisionSwitchComesBackOnOnceTheSphereHasItsFullRadius)
{
    m_shapes.Floor(0.0f);
    PlaceAt({0, 0, 0});
    m_char.SwitchBodyCollisionOff();
    EXPECT_TRUE(m_char.IsBodyCollisionOff());
    EXPECT_EQ(m_owner.bodyCollisionSwitches, std::vector<bool>{true});
    // A shrunk sphere grows back by 0.5 x dt a move: still off.
    m_char.SetRadius(0.3f);
    Move({0, 0, 0});
    EXPECT_LT(m_char.GetRadius(), m_owner.params.radCdt);
    EXPECT_TRUE(m_char.IsBodyCollisionOff());
    EXPECT_EQ(m_owner.bodyCollisionSwitches.size(), 1u);
    // At the full radius the move switches it on, once.
    m_char.SetRadius(m_owner.params.radCdt);
    Move({0, 0, 0});
    EXPECT_FALSE(m_char.IsBodyCollisionOff());
    EXPECT_EQ(m_owner.bodyCollisionSwitches, (std::vector<bool>{true, false}));
    Move({0, 0, 0});
    EXPECT_EQ(m_owner.bodyCollisionSwitches.size(), 2u);

    KEEPS_BODY_SWITCH keeps(m_owner);
    keeps.Place(m3dV{0, kLift, 0}, false);
    keeps.SetRadius(m_owner.params.radCdt);
    keeps.SwitchBodyCollisionOff();
    cdtMOVE_REQUEST request;
    request.params = m_owner.params;
    request.position = {0, 0, 0};
    request.centre = keeps.GetPosition();
    request.dt = 0.05f;
    ASSERT_TRUE(keeps.MoveNow(request));
    EXPECT_TRUE(keeps.IsBodyCollisionOff());
    EXPECT_EQ(m_owner.bodyCollisionSwitches.back(), true);
}

TEST_F(CdtCharMoverTest, CanMoveIsBlockedStraightAheadButNotByAGlancingContact)
{
    struct ROW {
        const char* what;
        m3dV lo, hi;
        bool allowed;
    };
    const ROW rows[] = {
        {"nothing in the way", {20, -1, -1}, {21, 3, 1}, true},
        {"a wall ahead", {1, -1, -50}, {3, 3, 50}, false},
        {"a low step touched under the centre", {0.8f, -1, -50}, {3, 0.3f, 50}, true},
    };
    const m3dV up{0, 1, 0};
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.what);
        m_shapes.shapes.clear();
        m_shapes.Box(row.lo, row.hi);
        PlaceAt({0, 0, 0});
        float distance = 0.0f;
        EXPECT_EQ(m_char.CanMove(m3dV{1.5f, 0, 0}, up, nullptr, distance), row.allowed);
        if (row.lo.x > 10.0f)
            EXPECT_FLOAT_EQ(distance, 2000000.0f);
        else
            EXPECT_LT(distance, 1.5f);
    }
}

TEST_F(CdtCharMoverTest, TheFreeAheadMemoryHoldsAFreeAnswerForItsHoldTime)
{
    const m3dV up{0, 1, 0};
    PlaceAt({0, 0, 0});
    cdtQUERY_HOLDER context;
    cdtAHEAD_MEMORY memory;
    memory.context = &context;
    EXPECT_FALSE(cdtIsAheadFree(m_char, memory, m3dVZero, up, 1.0f));
    gsFRAME_STATE::SetGameTime(10.0f);
    EXPECT_TRUE(cdtIsAheadFree(m_char, memory, m3dV{1, 0, 0}, up, 0.3f));
    EXPECT_FLOAT_EQ(memory.lastFreeTime, 10.0f);
    // A wall 0.2 in front of the sphere: blocked probes, still free for 0.2 s.
    m_shapes.Box({0.7f, -1, -50}, {3, 3, 50});
    gsFRAME_STATE::SetGameTime(10.15f);
    EXPECT_TRUE(cdtIsAheadFree(m_char, memory, m3dV{1, 0, 0}, up, 0.3f));
    EXPECT_FALSE(memory.free);
    gsFRAME_STATE::SetGameTime(10.25f);
    EXPECT_FALSE(cdtIsAheadFree(m_char, memory, m3dV{1, 0, 0}, up, 0.3f));
    EXPECT_FALSE(memory.beyondRange);
    // Probing 2.0 with the wall 2.5 ahead: blocked beyond the probe
    // minimum, counted free.
    m_shapes.shapes.clear();
    m_shapes.Box({3.0f, -1, -50}, {4, 3, 50});
    gsFRAME_STATE::SetGameTime(11.0f);
    EXPECT_TRUE(cdtIsAheadFree(m_char, memory, m3dV{1, 0, 0}, up, 3.0f));
    EXPECT_TRUE(memory.beyondRange);
    EXPECT_TRUE(memory.free);
    // A context without its record probes nothing: the wall 0.2 ahead goes
    // unseen and the last answer stands.
    m_shapes.Box({0.7f, -1, -50}, {3, 3, 50});
    context.ReleaseRecord();
    gsFRAME_STATE::SetGameTime(12.0f);
    EXPECT_TRUE(cdtIsAheadFree(m_char, memory, m3dV{1, 0, 0}, up, 0.3f));
    EXPECT_FLOAT_EQ(memory.lastFreeTime, 11.0f);
    memory.context = nullptr;
    EXPECT_TRUE(cdtIsAheadFree(m_char, memory, m3dV{1, 0, 0}, up, 0.3f));
}

TEST_F(CdtCharMoverTest, AMoveTurnsAndMovesTheMatrixSourceAndTheRequestsPointsComeFromIt)
{
    m_shapes.Floor(0.0f);
    PlaceAt({0, 0, 0});
    cdtMATRIX_SOURCE source;
    source.character.SetTranslation(0.0f, 0.0f, 0.0f);
    source.collision.SetTranslation(0.0f, kLift, 0.0f);
    m_char.SetMatrixSource(&source);   // the owner keeps no matrices: the source stays as given
    EXPECT_NEAR(source.collision.m[3][1], kLift, 1e-6f);
    cdtMOVE_REQUEST request;
    request.params = m_owner.params;
    request.position = m3dV{5, 5, 5};   // the source's points count, not these
    request.centre = m3dV{5, 5, 5};
    request.displacement = m3dV{0.1f, 0, 0};
    request.rotation.SetRotationYDeg(30.0f);
    request.copyRotation = true;
    request.dt = 0.05f;
    ASSERT_TRUE(m_char.MoveNow(request));
    const cdtMOVE_RESULT& result = m_char.GetResult();
    EXPECT_NEAR(result.newPosition.x, 0.1f, 1e-4f);
    EXPECT_NEAR(result.newPosition.y, 0.0f, 1e-3f);
    EXPECT_TRUE(m3dQUAT::IsNear(result.rotation, request.rotation, 1e-6f));
    EXPECT_TRUE(m_owner.lastMove.rotationCopied);
    m3dMATR turn;
    turn.SetRotationYDeg(30.0f);
    m3dQUAT check;
    check.SetFromRotation(turn);
    ASSERT_TRUE(m3dQUAT::IsNear(check, request.rotation, 1e-5f) ||
                m3dQUAT::IsNear(m3dQUAT{-check.w, -check.x, -check.y, -check.z}, request.rotation, 1e-5f));
    for (const m3dMATR* matrix : {&source.character, &source.collision})
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(matrix->m[row][col], turn.m[row][col], 1e-5f) << row << ", " << col;
    EXPECT_NEAR(source.character.m[3][0], 0.1f, 1e-4f);
    EXPECT_NEAR(source.collision.m[3][0], 0.1f, 1e-4f);   // on the turning axis: only moved
    EXPECT_NEAR(source.collision.m[3][1], kLift, 1e-3f);
    // The next move starts from the moved source.
    request.rotation.SetIdentity();
    ASSERT_TRUE(m_char.MoveNow(request));
    EXPECT_NEAR(source.character.m[3][0], 0.2f, 1e-4f);
    m_char.SetMatrixSource(nullptr);
}

// Moves every new centre by a fixed offset.
class SHIFT_ADJUSTER final : public cdtMOVE_ADJUSTER {
public:
    void Adjust(m3dV& newCentre) override
    {
        ++calls;
        newCentre += shift;
    }
    m3dV shift{0.0f, 0.0f, 0.05f};
    int calls = 0;
};

TEST_F(CdtCharMoverTest, TheAdjusterMovesTheEndOfTheMoveAndTheCharacterFollows)
{
    m_shapes.Floor(0.0f);
    PlaceAt({0, 0, 0});
    SHIFT_ADJUSTER adjuster;
    cdtMOVE_REQUEST request;
    request.params = m_owner.params;
    request.position = m_feet;
    request.centre = m_char.GetPosition();
    request.displacement = m3dV{0.1f, 0, 0};
    request.adjuster = &adjuster;
    request.dt = 0.05f;
    ASSERT_TRUE(m_char.MoveNow(request));
    EXPECT_EQ(adjuster.calls, 1);
    const cdtMOVE_RESULT& result = m_char.GetResult();
    EXPECT_NEAR(result.newCentre.z, 0.05f, 1e-5f);
    EXPECT_NEAR(result.newPosition.z, 0.05f, 1e-5f);
    EXPECT_NEAR(result.displacement.x, 0.1f, 1e-4f);
    EXPECT_NEAR(result.displacement.z, 0.05f, 1e-5f);
    EXPECT_NEAR(m_char.GetPosition().z, 0.05f, 1e-5f);   // the last free position too
}

}   // namespace

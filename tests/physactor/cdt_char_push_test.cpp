// Character pushing: the push of one pair (overlap, approach, the
// ally-and-player radii and notice, heights, co-located characters), the
// pass over a list, collection through the scene, and the mover pushing
// its target without allocating once its list has grown.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/col/cdt_result.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/os/os_heap.h"
#include "engine/physactor/cdt_char.h"
#include "engine/physactor/cdt_char_push.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

using phystest::AllFilter;

const m3dV kUp{0, 1, 0};

cdtPUSH_BODY Body(const m3dV& base, const char* team, float radius = 0.5f, float height = 1.5f)
{
    cdtPUSH_BODY body;
    body.base = base;
    body.team = dsSTRID(team);
    body.radius = radius;
    body.height = height;
    return body;
}

TEST(CdtPushPair, OverlapIsWorkedOffAtATenthAndTheApproachUndoneAtOnce)
{
    struct ROW {
        const char* what;
        float oldX, x;   // self's old and new distance along x from the other's base
        bool pushed;
        float wantX;
    };
    // The radii add up to 1.0. At 0.8 the overlap is 0.2 and a tenth of it, 0.02, is worked off:
    // 0.82. Coming from 0.9 to 0.8, the approach of 0.1 is given back whole, and a tenth of the
    // 0.1 still left makes 0.91. Moving out from 0.7 gives nothing back, so only the 0.02 is
    // added. Exactly touching at 1.0 is no push.
    const ROW rows[] = {
        {"overlapping by 0.2, not approaching", 0.8f, 0.8f, true, 0.82f},
        {"approaching 0.1 into an overlap of 0.1", 0.9f, 0.8f, true, 0.8f + 0.1f + 0.01f},
        {"moving away inside the cylinder", 0.7f, 0.8f, true, 0.8f + 0.02f},
        {"apart", 1.0f, 1.0f, false, 1.0f},
    };
    m3dRAND random{1};
    const cdtPUSH_BODY other = Body({0, 0, 0}, "PLAYERS");
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.what);
        // The push works on this position in place, so each row starts from a fresh one.
        m3dV position{row.x, 0, 0};
        cdtRESULT hit;
        EXPECT_EQ(cdtPushPair(position, other, Body(position, "PLAYERS"), kUp, m3dV{row.oldX, 0, 0}, hit, random),
                  row.pushed);
        EXPECT_NEAR(position.x, row.wantX, 1e-5f);
        EXPECT_NEAR(position.y, 0.0f, 1e-6f);
        if (row.pushed) {
            EXPECT_TRUE(hit.IsHit());
            EXPECT_NEAR(hit.point.x, 0.5f, 1e-5f);   // on the other's cylinder toward self
            // The distance is 0.5 in each pushed row, however deep the overlap was.
            EXPECT_NEAR(hit.dist, 0.5f, 1e-6f);
        }
    }
}

TEST(CdtPushPair, CylindersPushOnlyWhileTheirHeightsOverlap)
{
    m3dRAND random{1};
    const cdtPUSH_BODY other = Body({0, 1.0f, 0}, "PLAYERS", 0.5f, 1.5f);
    for (float y : {-1.6f, -1.4f, 2.4f, 2.6f}) {
        SCOPED_TRACE(y);
        // At x = 0.8 the cylinders overlap by 0.2 seen from above, so the height alone decides.
        // The old position is passed equal to the new one, which leaves no approach to undo.
        m3dV position{0.8f, y, 0};
        cdtRESULT hit;
        // The other spans 1.0 to 2.5 and self spans y to y + 1.5, so they share some height for y
        // from -0.5 to 2.5. At 2.4 self's feet are 0.1 below the other's top and it pushes; at 2.6
        // they are 0.1 above it.
        const bool overlaps = y >= 1.0f - 1.5f && y <= 1.0f + 1.5f;
        EXPECT_EQ(cdtPushPair(position, other, Body(position, "PLAYERS"), kUp, position, hit, random), overlaps);
    }
}

// Global because the notice is a plain function with no context argument. It keeps its content
// between tests, so a test clears it before counting.
std::vector<std::pair<iaOBJECT*, m3dV>> gPushed;
void KeepPushed(iaOBJECT* pushed, const m3dV& contact) { gPushed.emplace_back(pushed, contact); }

TEST(CdtPushPair, APlayerAndAnAllyPushWithFourFifthsOfTheirRadiiAndTheAllyIsTold)
{
    m3dRAND random{1};
    cdtSetPushedNotice(KeepPushed);
    gPushed.clear();
    // Serves as an identity only: the notice stores the pointer and the test compares it, but
    // nothing here reads through it.
    iaOBJECT* const allyEntity = reinterpret_cast<iaOBJECT*>(0x1000);
    cdtPUSH_BODY ally = Body({0, 0, 0}, "ALLY");
    ally.owner = allyEntity;
    cdtRESULT hit;
    // Four fifths of 0.5 is 0.4, so an ally and a player touch at 0.8 and stay apart at 0.85. Two
    // players keep their full radii, touch at 1.0 and push at the same distance.
    m3dV position{0.85f, 0, 0};
    EXPECT_FALSE(cdtPushPair(position, ally, Body(position, "PLAYERS"), kUp, position, hit, random));
    // Two players at 0.85 do push.
    EXPECT_TRUE(
        cdtPushPair(position, Body({0, 0, 0}, "PLAYERS"), Body(position, "PLAYERS"), kUp, position, hit, random));
    // Neither the pair that missed nor the push between two players may give a notice.
    EXPECT_TRUE(gPushed.empty());
    // The players' push above has moved the position, so it is set anew. The overlap is now 0.8 -
    // 0.75 = 0.05, and a tenth of it gives 0.755.
    position = {0.75f, 0, 0};
    EXPECT_TRUE(cdtPushPair(position, ally, Body(position, "PLAYERS"), kUp, position, hit, random));
    EXPECT_NEAR(position.x, 0.75f + 0.05f * 0.1f, 1e-5f);
    ASSERT_EQ(gPushed.size(), 1u);
    EXPECT_EQ(gPushed[0].first, allyEntity);
    // The contact lies on the reduced cylinder, at 0.4 and not at 0.5 from the ally's axis.
    EXPECT_NEAR(gPushed[0].second.x, 0.4f, 1e-5f);
    // The notice is global state; left installed, it would go on recording pushes of later tests.
    cdtSetPushedNotice(nullptr);
}

TEST(CdtPushPair, CoLocatedCharactersSeparateHorizontallyAsTheSeedSays)
{
    // Away from the origin, so that a result taken relative to the world origin instead of the
    // other's base would show.
    const cdtPUSH_BODY other = Body({2, 0, 3}, "PLAYERS");
    m3dV first[2];
    for (m3dV& out : first) {
        // Made anew in each round, so both rounds draw the same numbers and must end at the same
        // place. One generator shared by the rounds would go on in its sequence.
        m3dRAND random{77};
        out = other.base;
        cdtRESULT hit;
        ASSERT_TRUE(cdtPushPair(out, other, Body(out, "PLAYERS"), kUp, out, hit, random));
    }
    const m3dV moved = first[0] - other.base;
    EXPECT_NEAR(moved.y, 0.0f, 1e-6f);
    EXPECT_NEAR(moved.Length(), 1.0f * 0.1f, 1e-5f);   // a tenth of the full overlap
    EXPECT_NEAR((first[1] - first[0]).Length(), 0.0f, 1e-6f);
    // With no offset between the bases there is no direction to push along, so it comes from the
    // generator. Another seed must therefore give a direction that differs visibly.
    m3dRAND otherSeed{0x9E3779B9u};
    m3dV elsewhere = other.base;
    cdtRESULT hit;
    cdtPushPair(elsewhere, other, Body(elsewhere, "PLAYERS"), kUp, elsewhere, hit, otherSeed);
    EXPECT_GT((elsewhere - first[0]).Length(), 1e-3f);
}

TEST(CdtPushFromBodies, CountsThePushesAndKeepsTheLastContact)
{
    m3dRAND random{1};
    cdtPUSH_LIST list;
    // The first body pushes self toward +x, the second is 5 away and out of reach, and the third
    // pushes toward -z: two pushes in all.
    list.Push(Body({-0.8f, 0, 0}, "PLAYERS"));
    list.Push(Body({5, 0, 0}, "PLAYERS"));
    list.Push(Body({0, 0, 0.9f}, "PLAYERS"));
    m3dV position{0, 0, 0};
    cdtRESULT hit;
    // A stale contact, to show that the pass replaces what the caller left in the result.
    hit.SetPoint(m3dV{9, 9, 9});
    EXPECT_EQ(cdtPushFromBodies(kUp, position, list, Body(position, "PLAYERS"), position, hit, random), 2);
    // The contact is the third body's, the last that pushed. The tolerance is wider than elsewhere
    // because the first push has already moved self by 0.02 along x, which tilts the direction
    // slightly off the z axis (0.4001 instead of 0.4).
    EXPECT_NEAR(hit.point.z, 0.9f - 0.5f, 1e-3f);
    EXPECT_GT(position.x, 0.0f);
    EXPECT_LT(position.z, 0.0f);
    list.Clear();
    EXPECT_EQ(cdtPushFromBodies(kUp, position, list, Body(position, "PLAYERS"), position, hit, random), 0);
    // A pass without a push also clears the old contact, so a caller can't mistake it for a new
    // one.
    EXPECT_FALSE(hit.IsHit());
}

// Every collected instance is a character of radius 0.5 standing on the
// instance's position; instances far along x are AI units.
bool FillFromInstance(objINSTANCE* instance, bool skipAi, cdtPUSH_BODY& out)
{
    m3dMATR matrix;
    instance->GetPlacementMatrix(matrix);
    // The translation is in the matrix's fourth row.
    const m3dV at{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
    // Returning false leaves the instance out of the list and out of the count.
    if (skipAi && at.x > 50.0f)
        return false;
    out = Body(at, "PLAYERS");
    return true;
}

class CdtPushSceneTest : public phystest::CurrentSceneFixture {
protected:
    void SetUp() override
    {
        CurrentSceneFixture::SetUp();
        // The fill is global and turns instances into bodies for the collection, so it has to be
        // in place before a test collects or moves anything.
        cdtSetPushFill(FillFromInstance);
        m_tpl = CubeTemplate({{0, 0, 0}});
    }
    void TearDown() override
    {
        cdtSetPushFill(nullptr);
        CurrentSceneFixture::TearDown();
    }

    objTEMPLATE* m_tpl = nullptr;
};

TEST_F(CdtPushSceneTest, CollectionTakesAtMostAHundredAndSkipsAiWhenTold)
{
    cdtFILTER filter = AllFilter(CDTQ_NO_PHYSICS_WORLD);
    // 110 instances on a grid of 10 by 11 with a step of 0.2, reaching x = 1.8 and z = 2.0. All
    // stand inside the first query's box, ten more than may be taken.
    for (int i = 0; i < 110; ++i)
        Place(m_tpl, m3dV{float(i % 10) * 0.2f, 0, float(i / 10) * 0.2f});
    // Beyond x = 50, so the fill treats it as an AI unit.
    Place(m_tpl, m3dV{60, 0, 0});
    cdtPUSH_LIST list;
    EXPECT_EQ(cdtCollectBodies(m3dV{0, 0.5f, 0}, m3dV{2, 0.5f, 2}, list, &filter, false), cdtPUSH_MAX_COLLECTED);
    // The list still holds the hundred from the call before; a count of 1 shows that each
    // collection starts over.
    EXPECT_EQ(cdtCollectBodies(m3dV{59, 0.5f, 0}, m3dV{61, 0.5f, 0}, list, &filter, false), 1);
    EXPECT_EQ(cdtCollectBodies(m3dV{59, 0.5f, 0}, m3dV{61, 0.5f, 0}, list, &filter, true), 0);
    // Emptying the list keeps its memory, which is what lets a mover collect each frame without
    // allocating.
    EXPECT_GE(list.Capacity(), cdtPUSH_MAX_COLLECTED);
    // Without a fill nothing can be turned into a body, so the count is 0 although the box is full
    // of instances.
    cdtSetPushFill(nullptr);
    EXPECT_EQ(cdtCollectBodies(m3dV{0, 0.5f, 0}, m3dV{2, 0.5f, 2}, list, &filter, false), 0);
}

// An owner that uses the bodies mode alone, so no floor or sphere pass is asked for in these
// moves. The part holds a reference to it, so it is declared first and outlives the part.
class PUSH_OWNER : public cdtCHAR_OWNER {
public:
    uint32_t GetCollisionMode() const override { return cdtCHAR_MODE_BODIES; }
    const cdtCHAR_PARAMS& GetCdtParams() const override { return params; }
    bool KeepsBodiesOut() const override { return false; }
    // The slot indexes the array directly and must be below cdtCHAR_FILTER_COUNT. The cast is
    // needed because the override is const but hands out a mutable filter.
    cdtFILTER* GetCdtFilter(int32_t slot) const override { return const_cast<cdtFILTER*>(&filters[slot]); }
    dsSTRID GetTeamId() const override { return dsSTRID("PLAYERS"); }
    bool AllowsBodyPushing() const override { return pushing; }

    bool pushing = true;
    cdtCHAR_PARAMS params;
    cdtFILTER filters[cdtCHAR_FILTER_COUNT] = {AllFilter(CDTQ_NO_PHYSICS_WORLD), AllFilter(CDTQ_NO_PHYSICS_WORLD),
                                               AllFilter(CDTQ_NO_PHYSICS_WORLD), AllFilter(CDTQ_NO_PHYSICS_WORLD)};
};

TEST_F(CdtPushSceneTest, TheMoverPushesItsTargetAndStopsAllocatingOnceItsListGrew)
{
    Place(m_tpl, m3dV{1.0f, 0, 0});
    PUSH_OWNER owner;
    cdtCHAR part(owner);
    m3dV feet{0.3f, 0, 0};
    part.Place(feet + m3dV{0, 0.7f, 0}, false);
    cdtMOVE_REQUEST request;
    request.params = owner.params;
    request.dt = 0.05f;
    int64_t before = 0;
    // By the pair rule each step of 0.05 is undone and a tenth of the overlap is worked off.
    // Starting 0.3 deep, about 0.3 x 0.9^20 = 0.04 is left after twenty frames, which is why the
    // limit below is 0.1 and not 0.
    for (int frame = 0; frame < 20; ++frame) {
        // The first five frames may grow the list; the fifteen after this reading must not
        // allocate at all.
        if (frame == 5)
            before = dsHeapGetAllocationCount();
        request.position = feet;
        request.displacement = {0.05f, 0, 0};
        ASSERT_TRUE(part.MoveNow(request));
        // Each frame starts where the last one ended, so the pushes add up.
        feet = part.GetResult().newPosition;
    }
    EXPECT_EQ(dsHeapGetAllocationCount(), before);
    // Walking into the other character: it never gets through its cylinder,
    // the pushes take it back toward the edge at 1.0 - 2 x 0.5.
    EXPECT_LT(feet.x, 0.1f);
    EXPECT_TRUE(part.GetResult().bodiesHit.IsHit());
    EXPECT_EQ(part.GetMover().GetNeighbours().Count(), 1);
}

// Neighbours see the character where its last move left it, not where that
// move started; the request stays applied after MoveNow and is cleared by
// CompleteMove only.
TEST_F(CdtPushSceneTest, NeighboursSeeTheCharacterWhereItsLastMoveLeftIt)
{
    PUSH_OWNER owner;
    cdtCHAR part(owner);
    const m3dV placed{0.3f, 0.7f, 0.0f};
    part.Place(placed, false);
    EXPECT_FALSE(part.IsRequestApplied());
    cdtPUSH_BODY record;
    part.FillPushRecord(record);
    EXPECT_FLOAT_EQ(record.base.x, placed.x);   // placed, not moved yet

    cdtMOVE_REQUEST request;
    request.params = owner.params;
    request.dt = 0.05f;
    request.position = {0.3f, 0.0f, 0.0f};
    request.displacement = {0.05f, 0.0f, 0.0f};
    ASSERT_TRUE(part.MoveNow(request));
    EXPECT_TRUE(part.IsRequestApplied());
    const m3dV moved = part.GetResult().newPosition;
    // Nobody else is in the scene, so the whole displacement of 0.05 is carried out.
    EXPECT_NEAR(moved.x, 0.35f, 1e-5f);
    part.FillPushRecord(record);
    EXPECT_FLOAT_EQ(record.base.x, moved.x);
    EXPECT_FLOAT_EQ(record.base.z, moved.z);
    EXPECT_EQ(record.team, dsSTRID("PLAYERS"));
    EXPECT_FLOAT_EQ(record.radius, owner.params.radCdtAnim);
    EXPECT_EQ(record.owner, nullptr);

    request.position = moved;
    ASSERT_TRUE(part.SubmitRequest(request));
    // Submitting already marks the request as applied, before the move is completed.
    EXPECT_TRUE(part.IsRequestApplied());
    ASSERT_TRUE(part.CompleteMove());
    EXPECT_FALSE(part.IsRequestApplied());
    part.FillPushRecord(record);
    // The second move went from 0.35 to 0.4. The record shows its end although the request is no
    // longer applied, so it doesn't depend on that flag.
    EXPECT_NEAR(record.base.x, 0.4f, 1e-5f);
}

TEST_F(CdtPushSceneTest, CanMoveIsFalseWithTwoCharactersAheadOnFreeGeometry)
{
    PUSH_OWNER owner;
    cdtCHAR part(owner);
    part.Place(m3dV{0, 0, 0}, false);
    const m3dV up{0, 1, 0};
    float distance = 0.0f;
    EXPECT_TRUE(part.CanMove(m3dV{2, 0, 0}, up, nullptr, distance));
    // The characters' instances are in group 0x8, which the movement filter
    // leaves out: the geometry stays free.
    auto character = [&](const m3dV& at) {
        objINSTANCE* instance = Place(m_tpl, at);
        instance->SetGroups(0x8);
        return instance;
    };
    objINSTANCE* first = character(m3dV{1.2f, 0, 0.3f});
    EXPECT_FALSE(part.CanMove(m3dV{2, 0, 0}, up, nullptr, distance));   // one, straight ahead
    owner.pushing = false;   // the owner's state machine lets it push no bodies: none counted
    EXPECT_TRUE(part.CanMove(m3dV{2, 0, 0}, up, nullptr, distance));
    owner.pushing = true;
    first->Hide();
    // The grid has to be refreshed after hiding, so that the next queries no longer work from the
    // old state.
    m_scene.RefreshInstanceGrid();
    // These two stand 0.6 to either side of the path and a little beyond its end, so neither is
    // straight ahead as the first was.
    character(m3dV{2.3f, 0, 0.6f});
    character(m3dV{2.3f, 0, -0.6f});
    EXPECT_FALSE(part.CanMove(m3dV{2, 0, 0}, up, nullptr, distance));   // two
    EXPECT_FLOAT_EQ(distance, 2000000.0f);
}

}   // namespace

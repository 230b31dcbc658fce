// The support tracker and the character part's supports: which supports
// carry a character (IsMovingSupport), the standing notice a moving
// support gets when a character steps on and off it, and the turn a
// support hands on.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physactor/cdt_char.h"
#include "engine/physactor/cdt_char_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

using phystest::AllFilter;

// A change of 1 means a character stepped on the support, -1 that it left.
struct STANDING_NOTICE {
    objINSTANCE* support;
    int32_t change;
};
// Global because the notice is a plain function without a context argument; the fixture empties it
// before each test.
std::vector<STANDING_NOTICE> gStandingNotices;
void RecordStandingNotice(objINSTANCE* support, int32_t change) { gStandingNotices.push_back({support, change}); }

class SUPPORT_OWNER : public cdtCHAR_OWNER {
public:
    uint32_t GetCollisionMode() const override { return mode; }
    const cdtCHAR_PARAMS& GetCdtParams() const override { return params; }
    bool KeepsBodiesOut() const override { return false; }
    cdtFILTER* GetCdtFilter(int32_t slot) const override { return const_cast<cdtFILTER*>(&filters[slot]); }

    // Can be changed by a test, since the part asks its owner for the mode. With the floor mode
    // the part looks for something to stand on.
    uint32_t mode = cdtCHAR_MODE_FLOOR;
    cdtCHAR_PARAMS params;
    cdtFILTER filters[cdtCHAR_FILTER_COUNT] = {AllFilter(0), AllFilter(0), AllFilter(0), AllFilter(0)};
};

class CdtCharSupportTest : public phystest::CurrentSceneFixture {
protected:
    void SetUp() override
    {
        CurrentSceneFixture::SetUp();
        gStandingNotices.clear();
        cdtSetStandingNotice(RecordStandingNotice);
    }
    void TearDown() override
    {
        // Taken out before the scene is torn down, so no notice is recorded for instances that are
        // going away.
        cdtSetStandingNotice(nullptr);
        CurrentSceneFixture::TearDown();
    }

    // One frame's move of the part with its feet at `feet`.
    void Stand(cdtCHAR& part, const m3dV& feet)
    {
        cdtMOVE_REQUEST request;
        request.params = m_owner.params;
        request.position = feet;
        // The centre is the part's own, so a test places the part before it calls this. No
        // displacement is set: the character stands still.
        request.centre = part.GetPosition();
        request.dt = 0.05f;
        // A failed ASSERT in a helper ends only the helper; the calling test goes on to its own
        // checks.
        ASSERT_TRUE(part.MoveNow(request));
    }

    SUPPORT_OWNER m_owner;
};

TEST_F(CdtCharSupportTest, MovingSupportsAreAnimatedOrAwakeBodiesOrInstancesOutsidePhysRegular)
{
    cdtCHAR part(m_owner);
    objINSTANCE* box = Place(CubeTemplate({{0, 0, 0}}), m3dV{0, 0, 0});
    EXPECT_FALSE(part.IsMovingSupport(nullptr));
    struct ROW {
        const char* what;
        bool body;
        uint32_t bodyFlags;
        uint32_t groups;
        bool moving;
    };
    // Without a body the group decides: bit 0x4, phys_regular, makes the instance fixed. With a
    // body only the flags decide: the resting one isn't moving although it lacks 0x4, and the
    // driven and awake ones are moving although they have it.
    const ROW rows[] = {
        {"no body, an ordinary instance", false, 0, 0x1, true},
        {"no body, phys_regular", false, 0, 0x1 | 0x4, false},
        {"a resting body", true, 0, 0x1, false},
        {"a body animation drives", true, physBODY_KEYFRAMED, 0x4, true},
        {"a body that moved last step", true, physBODY_AWAKE, 0x4, true},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.what);
        box->SetGroups(row.groups);
        physBODY_SET* set = nullptr;
        if (row.body) {
            set = new physBODY_SET();
            set->Add(new physBODY(box));
            set->At(0)->SetFlags(row.bodyFlags);
        }
        // Rows without a body attach null, which leaves the group as the only thing to judge by.
        physAttachBodySet(box, set);
        EXPECT_EQ(part.IsMovingSupport(box), row.moving);
        // Detached again, so the next row doesn't begin with this row's body.
        physAttachBodySet(box, nullptr);
    }
}

TEST_F(CdtCharSupportTest, AMovingSupportIsToldWhenACharacterStepsOnAndOff)
{
    // It never moves in this test, but an instance without a body outside phys_regular counts as a
    // moving support.
    objINSTANCE* lift = Place(CubeTemplate({{0, 0, 0}}), m3dV{0, 0, 0});     // top at y = 1
    objINSTANCE* ground = Place(CubeTemplate({{0, 0, 0}}), m3dV{3, 0, 0});   // top at y = 1
    ground->SetGroups(0x1 | 0x4);   // phys_regular without a body: no moving support
    m_scene.RefreshInstanceGrid();
    {
        // Lives in its own block, so that its destruction can be observed by the checks after it.
        cdtCHAR part(m_owner);
        // The centre is 0.7 above the feet, which puts the feet at 1.0, on the top of the cube.
        part.Place(m3dV{0.5f, 1.7f, 0.5f}, false);
        Stand(part, {0.5f, 1.0f, 0.5f});
        ASSERT_EQ(part.GetSupport().GetInstance(), lift);
        Stand(part, {0.5f, 1.0f, 0.5f});   // still on it: told once
        // Placing the part over the lift already counts it there, and the two moves add nothing:
        // one notice for all three calls.
        ASSERT_EQ(gStandingNotices.size(), 1u);
        EXPECT_EQ(gStandingNotices[0].support, lift);
        EXPECT_EQ(gStandingNotices[0].change, 1);

        part.Place(m3dV{3.5f, 1.7f, 0.5f}, false);   // a teleport leaves the lift
        // The second notice is for leaving the lift. Arriving on the ground gives none, as it is
        // no moving support.
        ASSERT_EQ(gStandingNotices.size(), 2u);
        EXPECT_EQ(gStandingNotices[1].support, lift);
        EXPECT_EQ(gStandingNotices[1].change, -1);
        Stand(part, {3.5f, 1.0f, 0.5f});
        ASSERT_EQ(part.GetSupport().GetInstance(), ground);   // followed, but not told
        EXPECT_EQ(gStandingNotices.size(), 2u);
        // The tracker still knows the ground as its instance, but a support that doesn't move is
        // not valid as one to ride on. Having an instance is therefore not the same as having a
        // valid support.
        EXPECT_FALSE(part.IsSupportValid(part.GetSupport()));

        part.Place(m3dV{0.5f, 1.7f, 0.5f}, false);
        Stand(part, {0.5f, 1.0f, 0.5f});
        ASSERT_EQ(gStandingNotices.size(), 3u);
    }
    // A part that goes leaves its support.
    ASSERT_EQ(gStandingNotices.size(), 4u);
    EXPECT_EQ(gStandingNotices[3].support, lift);
    // The destructor gives the missing step-off notice. Without it the lift would count a
    // character that no longer exists.
    EXPECT_EQ(gStandingNotices[3].change, -1);
}

TEST_F(CdtCharSupportTest, APlacedCharacterStandsOnWhatIsUnderItBeforeItsFirstMove)
{
    objINSTANCE* lift = Place(CubeTemplate({{0, 0, 0}}), m3dV{0, 0, 0});   // top at y = 1
    m_scene.RefreshInstanceGrid();
    struct ROW {
        const char* what;
        uint32_t mode;
        m3dV centre;
        bool onLift;
    };
    // The probe goes down from the centre. In the second row it starts its own length plus 0.1
    // above the top at y = 1, so it ends 0.1 short. The last row is placed like the first and
    // differs only in the mode, which shows that a part without the floor mode takes no support.
    const ROW rows[] = {
        {"over the lift", cdtCHAR_MODE_FLOOR, {0.5f, 1.7f, 0.5f}, true},
        {"too high over it", cdtCHAR_MODE_FLOOR, {0.5f, 1.0f + cdtPLACE_PROBE_LENGTH + 0.1f, 0.5f}, false},
        {"beside it", cdtCHAR_MODE_FLOOR, {3.5f, 1.7f, 0.5f}, false},
        {"a part that uses no floor", cdtCHAR_MODE_SPHERE, {0.5f, 1.7f, 0.5f}, false},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.what);
        // The part of the row before has been destroyed by now and may have left a step-off notice
        // behind.
        gStandingNotices.clear();
        m_owner.mode = row.mode;
        // The row before moved the lift by 0.1, so it is put back before the new part probes for
        // it.
        lift->SetPosition(m3dV{0, 0, 0});
        m_scene.RefreshInstanceGrid();
        cdtCHAR part(m_owner);
        part.Place(row.centre, false);
        EXPECT_EQ(part.GetSupport().GetInstance(), row.onLift ? lift : nullptr);
        EXPECT_EQ(gStandingNotices.size(), row.onLift ? 1u : 0u);
        // The lift moves before the first move: the ride carries the
        // character only when it stands on it.
        lift->SetPosition(m3dV{0.1f, 0, 0});
        m_scene.RefreshInstanceGrid();
        // The ride is the way the support went since the part was placed on it: 0.1 along x, or
        // nothing if the probe found no lift.
        EXPECT_NEAR(part.Ride(0.05f, true).x, row.onLift ? 0.1f : 0.0f, 1e-5f);
    }
}

TEST_F(CdtCharSupportTest, TheStandingCountFollowsTheSupportStartingAndStoppingUnderTheCharacter)
{
    objINSTANCE* crate = Place(CubeTemplate({{0, 0, 0}}), m3dV{0, 0, 0});   // top at y = 1
    // Group 0x4 would make the crate fixed if it had no body; with the body attached below, the
    // flags decide.
    crate->SetGroups(0x1 | 0x4);
    auto* set = new physBODY_SET();
    set->Add(new physBODY(crate));
    physAttachBodySet(crate, set);
    m_scene.RefreshInstanceGrid();
    {
        cdtCHAR part(m_owner);
        part.Place(m3dV{0.5f, 1.7f, 0.5f}, false);
        Stand(part, {0.5f, 1.0f, 0.5f});
        ASSERT_EQ(part.GetSupport().GetInstance(), crate);
        EXPECT_TRUE(gStandingNotices.empty());   // a resting body does not count

        // The number of notices is a running total over the rows, and the last value is the change
        // in the newest notice.
        struct ROW {
            const char* what;
            uint32_t bodyFlags;
            size_t notices;
            int32_t last;
        };
        // Only a switch between moving and resting gives a notice. Going from awake to
        // animation-driven stays on the moving side, so the total remains 1; coming to rest makes
        // it 2 and moving again makes it 3.
        const ROW rows[] = {
            {"the body starts moving", physBODY_AWAKE, 1, 1},
            {"and goes on moving", physBODY_AWAKE, 1, 1},
            {"animation drives it instead", physBODY_KEYFRAMED, 1, 1},
            {"it comes to rest", 0, 2, -1},
            {"and stays at rest", 0, 2, -1},
            {"it moves again", physBODY_AWAKE, 3, 1},
        };
        for (const ROW& row : rows) {
            SCOPED_TRACE(row.what);
            set->At(0)->SetFlags(row.bodyFlags);
            // The flags alone tell nobody; the part notices the change during its next move.
            Stand(part, {0.5f, 1.0f, 0.5f});
            ASSERT_EQ(gStandingNotices.size(), row.notices);
            // There is at least one notice here, as the first row already demands one and the
            // check above ends the test otherwise.
            EXPECT_EQ(gStandingNotices.back().support, crate);
            EXPECT_EQ(gStandingNotices.back().change, row.last);
        }
    }
    // The part leaves the moving body it was counted on.
    ASSERT_EQ(gStandingNotices.size(), 4u);
    EXPECT_EQ(gStandingNotices.back().change, -1);
    // Detached only after the part is gone: without its body the crate would be a fixed instance,
    // and the part is meant to leave it while it still counts as moving.
    physAttachBodySet(crate, nullptr);
}

TEST_F(CdtCharSupportTest, ATurningSupportCarriesTheCharacterRoundAndTurnsItsMatrices)
{
    // Each cube reaches from its corner to one unit further, so corners from -2 to 1 cover -2 to 2
    // and the y axis runs through the middle.
    std::vector<m3dV> cubes;   // 4 x 4 about the y axis, top at y = 1
    for (int x = -2; x < 2; ++x)
        for (int z = -2; z < 2; ++z)
            cubes.push_back(m3dV{float(x), 0, float(z)});
    objINSTANCE* turntable = Place(CubeTemplate(cubes), m3dV{0, 0, 0});
    cdtCHAR part(m_owner);
    cdtMATRIX_SOURCE source;
    // The character matrix is at the feet and the collision matrix at the centre, 0.7 higher. The
    // ride has to carry both.
    source.character.SetTranslation(1.0f, 1.0f, 0.0f);
    source.collision.SetTranslation(1.0f, 1.7f, 0.0f);
    part.SetMatrixSource(&source);
    part.Place(m3dV{1.0f, 1.7f, 0.0f}, false);
    Stand(part, {0, 0, 0});   // the source gives the position
    ASSERT_EQ(part.GetSupport().GetInstance(), turntable);
    EXPECT_NEAR(source.character.m[3][1], 1.0f, 2e-3f);

    m3dMATR turn;
    turn.SetRotationYDeg(90.0f);
    turntable->SetMatrix(turn);
    // The new matrix has to reach the instance's tree before the grid is refreshed and the ride is
    // asked for.
    turntable->Update(objDIRTY_MATRIX | objDIRTY_TREE);
    m_scene.RefreshInstanceGrid();
    const m3dV ride = part.Ride(0.05f, true);
    // The attach point (1, 1, 0) is carried a quarter turn round the axis.
    m3dV want{1.0f, 1.0f, 0.0f};
    turn.TransformPoint(want);
    // The ride is a displacement, not a position, so the starting point (1, 1, 0) is taken off.
    // The character goes from x = 1 to x = 0, hence -1 here, and one unit along z.
    EXPECT_NEAR(ride.x, want.x - 1.0f, 1e-3f);
    EXPECT_NEAR(ride.z, want.z, 1e-3f);
    // The ride also writes the new place into the source itself; the caller doesn't have to add
    // the displacement.
    EXPECT_NEAR(source.character.m[3][0], want.x, 1e-3f);
    EXPECT_NEAR(source.character.m[3][2], want.z, 1e-3f);
    // Both matrices turned with the support.
    for (const m3dMATR* matrix : {&source.character, &source.collision})
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(matrix->m[row][col], turn.m[row][col], 1e-4f) << row << ", " << col;
    EXPECT_NEAR(source.collision.m[3][1], 1.7f, 2e-3f);
}

TEST_F(CdtCharSupportTest, ATiltingSupportCarriesTheCharacterWithoutTiltingIt)
{
    std::vector<m3dV> cubes;   // 4 x 4 about the y axis, top at y = 1
    for (int x = -2; x < 2; ++x)
        for (int z = -2; z < 2; ++z)
            cubes.push_back(m3dV{float(x), 0, float(z)});
    objINSTANCE* deck = Place(CubeTemplate(cubes), m3dV{0, 0, 0});
    cdtCHAR part(m_owner);
    cdtMATRIX_SOURCE source;
    // One unit off both axes of the turn, so that the roll changes the character's height as well
    // as its place.
    source.character.SetTranslation(0.0f, 1.0f, 1.0f);
    source.collision.SetTranslation(0.0f, 1.7f, 1.0f);
    part.SetMatrixSource(&source);
    part.Place(m3dV{0.0f, 1.7f, 1.0f}, false);
    Stand(part, {0, 0, 0});
    ASSERT_EQ(part.GetSupport().GetInstance(), deck);

    // Rolls 10 degrees about x and turns 20 degrees about y.
    m3dMATR roll;
    roll.SetRotationXDeg(10.0f);
    m3dMATR yaw;
    yaw.SetRotationYDeg(20.0f);
    m3dMATR both;
    m3dMATR::Mul(roll, yaw, both);
    deck->SetMatrix(both);
    deck->Update(objDIRTY_MATRIX | objDIRTY_TREE);
    m_scene.RefreshInstanceGrid();
    const m3dV ride = part.Ride(0.05f, true);
    // The position follows the full rotation, roll included; only the orientation checked further
    // down leaves the roll out.
    m3dV want{0.0f, 1.0f, 1.0f};   // the attach point goes with the deck
    both.TransformPoint(want);
    EXPECT_NEAR(ride.x, want.x, 1e-3f);
    EXPECT_NEAR(ride.y, want.y - 1.0f, 1e-3f);
    EXPECT_NEAR(ride.z, want.z - 1.0f, 1e-3f);
    // The character turns with the deck about up only: its up axis stays.
    EXPECT_NEAR(source.character.m[1][0], 0.0f, 1e-4f);
    // Had the roll been passed on, this would be cos 10 = 0.985, well outside the tolerance.
    EXPECT_NEAR(source.character.m[1][1], 1.0f, 1e-4f);
    EXPECT_NEAR(source.character.m[1][2], 0.0f, 1e-4f);
    // The third row of the matrix is the character's forward axis.
    m3dV forward{source.character.m[2][0], source.character.m[2][1], source.character.m[2][2]};
    EXPECT_NEAR(forward.y, 0.0f, 1e-4f);
    // Of the deck's rotation just the 20 degrees about up arrive. The wider tolerance allows for
    // taking the turn out of a combined rotation.
    EXPECT_NEAR(m3dV::AngleDeg(forward, m3dV{0, 0, 1}), 20.0f, 0.5f);
}

}   // namespace

// The player cursor: the aim line from the player camera, the miss record,
// the once-a-frame cast and its filter.
#include "engine/player/plr_cursor.h"

#include <gtest/gtest.h>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/os/os_thread.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/player/plr_cursor_filter.h"
#include "engine/player/plr_fly_camera.h"
#include "engine/player/plr_shared_registration.h"
#include "engine/ps/ps_loader.h"
#include "engine/ui/ui_cursor.h"
#include "tests/actor/ent_entity_test_support.h"

namespace plr_cursor_test {

// Adds nothing to cdtFILTER but its own type, so that a dynamic_cast can tell a filter made
// through the registered name from the default one.
class MARKED_FILTER : public cdtFILTER {};

cdtFILTER* MakeMarked() { return new MARKED_FILTER(); }

// Compares each component with an absolute tolerance. Points here lie about 502 units out, where
// neighbouring floats are about 0.00003 apart, so 1e-3 leaves room for rounding in the view
// matrix.
void ExpectNear(const m3dV& got, const m3dV& want, float eps = 1e-3f)
{
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

class PlrCursor : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        // Both registrations come before Player(), which looks up "plr_camera" and "plr_cursor" by
        // name. A failed ASSERT here keeps the test body from running.
        ASSERT_TRUE(plrRegisterCamera());
        ASSERT_TRUE(plrRegisterCursor());
        cdtGetFilterRegistry().Register("refine_cursor_test", &MakeMarked);
        // The camera list is global. It is emptied here and again in TearDown(), so a view added
        // by one test cannot supply the ray of the next.
        gsClearCameras();
        // The tests count on from 7: setting 8 or 9 is what starts a new frame for the cursor.
        gsFRAME_STATE::SetFrameCounter(7);
    }
    void TearDown() override
    {
        gsClearCameras();
        osSetThreadIndex(-1);
        EntityTest::TearDown();
    }

    // A player with a camera at (0, 0, 0) looking along +x from 2 behind
    // its pivot, and a cursor of the description's keys.
    plrCURSOR* Player(const char* keys)
    {
        // Each call replaces m_owner, m_camera and both descriptions, so Look() and Forward() act
        // on the player made last.
        m_owner = StartEntity("entity", "player_1");
        auto* camera = dynamic_cast<plrCAMERA_BASE*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
        EXPECT_NE(camera, nullptr);
        if (!camera)
            return nullptr;
        m_cameraDesc = new plrCAMERA_DESC();
        camera->SetDesc(m_cameraDesc.Get());
        m_owner->GetContainer()->AppendPlain(camera);
        camera->Attach(m_owner, propCREATE_CONTEXT());
        m_camera = camera;
        Look({0.0f, 0.0f, 0.0f}, 90.0f);
        // The aim line starts at the pivot, 2 units ahead of the camera. A line of 500 therefore
        // ends 502 from the camera, the number the tests below expect.
        camera->GetRig().distance = 2.0f;

        auto* cursor = dynamic_cast<plrCURSOR*>(propCreateObject(propGetBrand()->FindDesc("plr_cursor")));
        EXPECT_NE(cursor, nullptr);
        if (!cursor)
            return nullptr;
        m_cursorDesc = new plrCURSOR_DESC();
        // The text must hold a section named "d", since only that section is handed to the
        // description.
        m_cursorDesc->ReadParams(psLOADER::Get()->ParseText(dsSTRING(keys), "x", "", "mem").GetSectionDef("d"), "t");
        cursor->SetDesc(m_cursorDesc.Get());
        m_owner->GetContainer()->AppendPlain(cursor);
        cursor->Attach(m_owner, propCREATE_CONTEXT());
        // Init() comes last, once the cursor has its description, its container and an owner that
        // already carries a camera.
        EXPECT_TRUE(cursor->Init());
        return cursor;
    }
    // Writes straight into the rig and leaves the frame counter alone, so a test can move the view
    // within one frame.
    void Look(const m3dV& at, float yawDegrees)
    {
        m_camera->GetRig().position = at;
        m_camera->GetRig().rotation.SetRotationYDeg(yawDegrees);
    }
    m3dV Forward() const
    {
        m3dMATR view;
        m_camera->GetViewMatrix(view);
        // The third row of the view matrix is the viewing direction.
        return {view.m[2][0], view.m[2][1], view.m[2][2]};
    }

    entENTITY* m_owner = nullptr;
    plrCAMERA_BASE* m_camera = nullptr;
    dsREF_PTR<plrCAMERA_DESC> m_cameraDesc;
    dsREF_PTR<plrCURSOR_DESC> m_cursorDesc;
};

TEST_F(PlrCursor, TheSkyGivesAPointAtTheEndOfTheLine)
{
    plrCURSOR* cursor = Player("d {\n}\n");
    ASSERT_NE(cursor, nullptr);
    const m3dV forward = Forward();
    const entHIT_INFO& hit = cursor->GetAimHit();
    // A miss still gives a valid record, with a point and a distance but no instance. Callers tell
    // the sky from a target by the null instance.
    EXPECT_TRUE(hit.IsValid());
    EXPECT_EQ(hit.GetInstance(), nullptr);
    // The record's distance is measured from the start of the line (500), its point from the
    // camera at the origin (502).
    EXPECT_FLOAT_EQ(hit.GetDistance(), 500.0f);
    ExpectNear(hit.GetPoint()[0], forward * 502.0f);
    cursor->Update();
    // Update() hands the cursor display the distance from the camera, not the one in the hit
    // record.
    EXPECT_FLOAT_EQ(uiGetCursorDistance(), 502.0f);
    ExpectNear(cursor->GetSweepHit().GetPoint()[0], forward * 502.0f);
}

TEST_F(PlrCursor, AHitIsKeptForItsFrameAndAMissIsCastAgain)
{
    plrCURSOR* cursor = Player("d {\n}\n");
    ASSERT_NE(cursor, nullptr);
    // A miss: the next request of the same frame casts again.
    const m3dV first = cursor->GetAimHit().GetPoint()[0];
    Look({0.0f, 10.0f, 0.0f}, 90.0f);
    // The camera rose by 10 with the counter still at 7. The point rises by 10 as well, which it
    // could not if the first miss had been kept.
    ExpectNear(cursor->GetAimHit().GetPoint()[0], first + m3dV{0.0f, 10.0f, 0.0f});
    // A hit stays for its frame, however the view moves; the next frame
    // casts.
    entHIT_INFO hit;
    // Only a point is set, with no instance and no distance, and that is enough for the record to
    // be kept.
    hit.SetPoint({1.0f, 2.0f, 3.0f});
    cursor->SetAimHit(hit);
    Look({0.0f, 0.0f, 0.0f}, 0.0f);
    ExpectNear(cursor->GetAimHit().GetPoint()[0], {1.0f, 2.0f, 3.0f});
    gsFRAME_STATE::SetFrameCounter(8);
    // Frame 8 drops the stored point. The new line uses the view set by the last Look(), with yaw
    // 0 from the origin.
    ExpectNear(cursor->GetAimHit().GetPoint()[0], Forward() * 502.0f);
}

TEST_F(PlrCursor, TheRayFollowsThePlayersFlyCameraWhileItIsOn)
{
    ASSERT_TRUE(plrRegisterFlyCamera());
    plrCURSOR* cursor = Player("d {\n}\n");
    ASSERT_NE(cursor, nullptr);
    m3dCAMERA* view = gsGetCamera(gsAddCamera());
    ASSERT_NE(view, nullptr);
    // The flown view stands at x = 5 and looks along +z, away from the player's +x, so the two
    // lines cannot be mistaken for each other.
    view->SetAxes({5.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});

    // The debug camera the player camera made, with its fly camera.
    entENTITY* debug = StartEntity("entity", "DbgCam");
    auto* fly = dynamic_cast<flyCAMERA_DBG*>(propCreateObject(propGetBrand()->FindDesc("fly_camera_dbg")));
    ASSERT_NE(fly, nullptr);
    dsREF_PTR<flyCAMERA_DBG_DESC> flyDesc(new flyCAMERA_DBG_DESC());
    fly->SetDesc(flyDesc.Get());
    debug->GetContainer()->AppendPlain(fly);
    fly->Attach(debug, propCREATE_CONTEXT());
    // The link goes through the player camera: afterwards the fly camera knows its player and can
    // be found from that player.
    m_camera->LinkDebugCamera(debug);
    EXPECT_EQ(fly->GetPlayer(), m_owner);
    EXPECT_EQ(plrFindPlayerFlyCamera(m_owner), fly);

    // Off: the player camera's line; on: the flown view's; off: back.
    ExpectNear(cursor->GetAimHit().GetPoint()[0], Forward() * 502.0f);
    fly->Activate(true);
    gsFRAME_STATE::SetFrameCounter(8);
    // 5 comes from the flown view's position; 502 along z is again the pivot distance of 2 plus
    // the line of 500.
    ExpectNear(cursor->GetAimHit().GetPoint()[0], {5.0f, 0.0f, 502.0f});
    fly->Activate(false);
    gsFRAME_STATE::SetFrameCounter(9);
    ExpectNear(cursor->GetAimHit().GetPoint()[0], Forward() * 502.0f);
}

TEST_F(PlrCursor, TheFilterIsTheNamedOneAndIgnoresTheOwner)
{
    struct CASE {
        const char* keys;
        bool marked;
    };
    const CASE cases[] = {
        {"d {\n nameRefine = \"refine_cursor_test\"\n}\n", true},
        {"d {\n nameRefine = \"no_such_filter\"\n}\n", false},
        {"d {\n}\n", false},
    };
    // Each pass builds a new player, so the filter is compared with the owner of that pass.
    for (const CASE& c : cases) {
        plrCURSOR* cursor = Player(c.keys);
        ASSERT_NE(cursor, nullptr);
        ASSERT_NE(cursor->GetFilter(), nullptr);
        // An unknown filter name gives the same result as no name at all: the default filter,
        // never null.
        EXPECT_EQ(dynamic_cast<MARKED_FILTER*>(cursor->GetFilter()) != nullptr, c.marked) << c.keys;
        EXPECT_EQ(cursor->GetFilter()->ignoredInstance, m_owner->GetInstance());
        // Without this check the comparison above would also pass with both instances null.
        EXPECT_NE(m_owner->GetInstance(), nullptr);
        // The default: the cursor filter, told of its cursor.
        auto* cursorFilter = dynamic_cast<cdtCURSOR_FILTER*>(cursor->GetFilter());
        EXPECT_EQ(cursorFilter != nullptr, !c.marked) << c.keys;
        if (cursorFilter) {
            EXPECT_EQ(cursorFilter->cursor, cursor);
        }
    }
}

TEST_F(PlrCursor, TheDefaultFilterPassesThroughTheNamesItsDescriptionLists)
{
    plrCURSOR* cursor = Player("d {\n ignoreNames = [\"glass\", \"fence\"]\n}\n");
    ASSERT_NE(cursor, nullptr);
    cdtFILTER* filter = cursor->GetFilter();
    ASSERT_NE(dynamic_cast<cdtCURSOR_FILTER*>(filter), nullptr);
    // All group bits are set except bit 13 (0x2000), the bit that the "crate_13" row below
    // carries.
    EXPECT_EQ(filter->groupMask, 0xFFFFDFFFu);
    EXPECT_EQ(filter->typeMask, 32u);
    EXPECT_EQ(filter->queryFlags, 0u);
    struct CASE {
        const char* name;
        uint32_t groups;
        bool accepted;
    };
    const CASE cases[] = {
        {"crate", cdtGROUP_DEFAULT, true},  {"fence", cdtGROUP_DEFAULT, false},
        {"glass", cdtGROUP_DEFAULT, false}, {"Fence", cdtGROUP_DEFAULT, true},   // the exact text only
        {"crate_13", 0x2000u, false},                                            // group bit 13 is never aimed at
    };
    for (const CASE& c : cases) {
        entENTITY* entity = StartEntity("entity", c.name);
        // The name "crate_13" is not on the ignore list, so its group bit alone gets it refused.
        // The other rows share one group and differ only in name.
        entity->GetInstance()->SetGroups(c.groups);
        EXPECT_EQ(filter->AcceptInstance(entity->GetInstance()), c.accepted) << c.name;
    }
    // The owner's name is not listed either; it is refused as the filter's ignored instance.
    EXPECT_FALSE(filter->AcceptInstance(m_owner->GetInstance())) << "never its owner";
}

}   // namespace plr_cursor_test

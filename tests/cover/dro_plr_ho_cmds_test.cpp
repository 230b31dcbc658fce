// The player's weightless cover commands: the registration of the twelve
// classes, the flip and change keys, the camera check of a flip, the
// entries refused in low gravity or without a clear path, the flip-better
// posted as a jump from afar, and searches that find nothing.
#include "game/cover/dro_plr_ho_cmds.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/cover/ho_geom_db.h"
#include "engine/cover/ho_hideout_sys.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "game/cover/dro_fatality_selector.h"
#include "tests/cover/cover_mesh_support.h"
#include "tests/cover/plr_ho_support.h"
#include "tests/game/gravity_test_support.h"

namespace {

using plr_ho_test::PlrHoTest;
using plr_ho_test::Seen;

TEST_F(PlrHoTest, EveryClassFindsItsParentAndASecondRegistrationIsRefused)
{
    int rows = 0;
    for (const droHO_CLASS_ROW& row : droPlayerHideoutClassRows()) {
        const std::string registry = row.registry;
        // A registry name other than the two tested here is looked up among the triggers.
        BRAND* brand = registry == "controllers"  ? static_cast<BRAND*>(ctrlGetControllerBrand())
                       : registry == "conditions" ? static_cast<BRAND*>(ctrlGetConditionBrand())
                                                  : static_cast<BRAND*>(ctrlGetTriggerBrand());
        const BRAND_ENTRY* entry = brand->FindDesc(row.name);
        // These are assertions because the next lines dereference the entry and its parent.
        ASSERT_NE(entry, nullptr) << row.name;
        ASSERT_NE(entry->parent, nullptr) << row.name;
        EXPECT_STREQ(entry->parent->name.CStr(), row.parent) << row.name;
        ++rows;
    }
    EXPECT_EQ(rows, 12);
    // The order of the rows is checked at both ends, not just their number.
    EXPECT_STREQ(droPlayerHideoutClassRows().front().name, "plr_ctrl_ho_dro");
    EXPECT_STREQ(droPlayerHideoutClassRows().back().name, "smt_fatality_victim_selector");
    // The classes are already registered when the test body starts. The entry is remembered so
    // that the refused second registration can also be shown to have left it in place.
    const BRAND_ENTRY* first = ctrlGetTriggerBrand()->FindDesc("wln_ho_jump");
    EXPECT_FALSE(droRegisterPlayerHideoutCtrl());
    EXPECT_EQ(ctrlGetTriggerBrand()->FindDesc("wln_ho_jump"), first);
    // The classes make the game's descriptions.
    EXPECT_NE(Action<droWLN_HO_FLIP>("f { type = \"wln_ho_flip\" }").Get(), nullptr);
    EXPECT_NE(Action<droHO_ENTER_WLN>("e { type = \"ho_enter_wln\" }").Get(), nullptr);
}

TEST_F(PlrHoTest, TypeFlipOfNoKnownNameIsBackAndAMissingKeyKeepsTheParents)
{
    struct CASE {
        const char* parentKeys;
        const char* keys;
        int32_t type;
    };
    const CASE cases[] = {
        {"", "typeFlip = \"left_down\"", hoFLIP_LEFT_DOWN},
        {"", "typeFlip = \"right_forw\"", hoFLIP_RIGHT_FORW},
        {"", "typeFlip = \"forw\"", hoFLIP_FORW},
        {"", "typeFlip = \"Forw\"", hoFLIP_BACK},   // matched exactly
        {"", "typeFlip = \"sideways\"", hoFLIP_BACK},
        {"typeFlip = \"right_down\"", "", hoFLIP_RIGHT_DOWN},   // inherited
        {"typeFlip = \"right_down\"", "typeFlip = \"up\"", hoFLIP_BACK},
        {"", "", hoFLIP_BACK},   // a fresh description
    };
    for (const CASE& c : cases) {
        // A new object for each case keeps one case's flip type from reaching the next.
        droWLN_HO_FLIP flip;
        // Inheritance is reading two sections into the same object, the parent's first. A key
        // missing from the second leaves the value alone, while a key with an unknown name
        // overwrites it: right_down followed by "up" ends as back, not as right_down.
        flip.DeclareFields(Section(std::string("p { ") + c.parentKeys + " }"), "test");
        flip.DeclareFields(Section(std::string("c { ") + c.keys + " }"), "test");
        EXPECT_EQ(flip.typeFlip, c.type) << c.parentKeys << " / " << c.keys;
    }
}

TEST_F(PlrHoTest, OnlyExactlyLeftChangesToTheLeftAlongTheWall)
{
    struct CASE {
        const char* keys;
        bool right;
        // The signed distance passed to the search along the wall; negative means left.
        float sent;
    };
    const CASE cases[] = {
        {"sideChange = \"left\"", false, -3.0f},
        {"sideChange = \"Left\"", true, 3.0f},
        {"sideChange = \"right\"", true, 3.0f},
        {"", true, 3.0f},
        {"sideChange = \"left\" distMax = 5 distMin = 1", false, -5.0f},
    };
    Hold(&m_here);
    // The search has a place to give in every case, so the cases differ just in the side and
    // distance asked for.
    m_search.along = &m_there;
    for (const CASE& c : cases) {
        Seen().clear();
        dsREF_PTR<droHO_CHANGE_WLN_ALONG_WALL> change = Action<droHO_CHANGE_WLN_ALONG_WALL>(
            std::string("a { type = \"ho_change_wln_along_wall\" ") + c.keys + " }");
        ASSERT_NE(change.Get(), nullptr) << c.keys;
        EXPECT_EQ(change->right, c.right) << c.keys;
        ASSERT_TRUE(change->CanUse(&m_user, m_controller.get())) << c.keys;
        // The sign comes from the side and the size from distMax, which is 3 when the key is
        // missing. With distMax 5 and distMin 1 to the left, -5 is sent.
        EXPECT_NEAR(m_search.lastAlong, c.sent, 1e-6f) << c.keys;
        change->Apply(&m_user, m_controller.get());
        // The list was cleared before CanUse, so a single event also shows that asking whether the
        // action is usable sends nothing.
        ASSERT_EQ(Seen().size(), 1u) << c.keys;
        EXPECT_EQ(Seen()[0].name, "wln_ho__jump");
        EXPECT_EQ(Seen()[0].edge, &m_there);
    }
}

TEST_F(PlrHoTest, TheCameraCheckOfAFlipIsOffAtZeroAndRefusesBeyondTheAngle)
{
    plrCAMERA* camera = m_camera;
    m3dMATR view;
    camera->GetViewMatrix(view);
    // The look direction is the third row of the view matrix.
    m3dV look{view.m[2][0], view.m[2][1], view.m[2][2]};
    ASSERT_TRUE(look.Normalize());
    // A cross product with a nearly parallel vector is close to zero and can't be normalized, so a
    // camera looking almost straight up or down is crossed with x instead of y.
    m3dV side = m3dV::Cross(look, std::fabs(look.y) < 0.9f ? m3dV{0.0f, 1.0f, 0.0f} : m3dV{1.0f, 0.0f, 0.0f});
    ASSERT_TRUE(side.Normalize());

    struct CASE {
        float camAngDiff;
        float away;   // degrees between the camera and the hideout's reversed up
        bool found;
    };
    // Zero alone switches the check off, letting even 80 degrees pass. A negative limit does not:
    // -30 still refuses 40 degrees.
    const CASE cases[] = {{0.0f, 80.0f, true}, {30.0f, 20.0f, true}, {30.0f, 40.0f, false}, {-30.0f, 40.0f, false}};
    // The search offers a flip target in every case, so a null result below comes from the camera
    // check.
    m_search.flip = &m_there;
    for (const CASE& c : cases) {
        // The hideout's up is the local frame's -y: its reversed up is the
        // local y, turned `away` from the camera's look.
        const float a = c.away * m3dDEG_TO_RAD;
        // The look and side vectors are perpendicular units, so this sum is a unit vector exactly
        // that many degrees from the look.
        m3dV y = look * std::cos(a) + side * std::sin(a);
        ASSERT_TRUE(y.Normalize());
        // The side vector is never parallel to y here, since y is turned 80 degrees towards it at
        // most. Crossing x with y afterwards completes a right-handed set of axes.
        m3dV x = m3dV::Cross(y, side);
        ASSERT_TRUE(x.Normalize());
        const m3dV z = m3dV::Cross(x, y);
        m3dMATR axes;
        axes.SetIdentity();
        const m3dV rows[3] = {x, y, z};
        for (int r = 0; r < 3; ++r) {
            // The axes go into the rows of the matrix, with the translation left in row 3.
            axes.m[r][0] = rows[r].x;
            axes.m[r][1] = rows[r].y;
            axes.m[r][2] = rows[r].z;
        }
        plr_ho_test::PlaceEdge(m_here, {0.0f, 0.0f, 0.0f}, &axes);
        Hold(&m_here);
        droWLN_HO_FLIP flip;
        flip.camAngDiff = c.camAngDiff;
        // FindTarget hands over a new object that the caller must delete, hence the unique_ptr.
        std::unique_ptr<hoEDGE_HIDEOUT> target(flip.FindTarget(m_user, m_controller.get()));
        EXPECT_EQ(target != nullptr, c.found) << c.camAngDiff << " " << c.away;
    }
}

TEST_F(PlrHoTest, FlipsChangeSurfaceByTheirTypeAndTheForwardFlipJumps)
{
    Hold(&m_here);
    m_search.flip = &m_there;
    struct CASE {
        const char* type;
        const char* event;
        // The kind carried by the event, or -1 for a jump, which has none.
        int32_t changeKind;
    };
    const CASE cases[] = {
        {"left_down", "hideout__change", 0},
        {"right_forw", "hideout__change", 3},
        {"back", "hideout__change", 4},
        {"forw", "wln_ho__jump", -1},
    };
    for (const CASE& c : cases) {
        // Events gather in a shared list, so it is emptied before each case to make the count of
        // one meaningful.
        Seen().clear();
        dsREF_PTR<droWLN_HO_FLIP> flip =
            Action<droWLN_HO_FLIP>(std::string("f { type = \"wln_ho_flip\" typeFlip = \"") + c.type + "\" }");
        ASSERT_NE(flip.Get(), nullptr);
        EXPECT_TRUE(flip->CanUse(&m_user, m_controller.get())) << c.type;
        flip->Apply(&m_user, m_controller.get());
        ASSERT_EQ(Seen().size(), 1u) << c.type;
        EXPECT_EQ(Seen()[0].name, c.event) << c.type;
        EXPECT_EQ(Seen()[0].changeKind, c.changeKind) << c.type;
        EXPECT_EQ(Seen()[0].targets, 1);
        EXPECT_EQ(Seen()[0].edge, &m_there);
    }
}

TEST_F(PlrHoTest, ASearchThatFindsNothingRefusesAndSendsNothing)
{
    dsREF_PTR<droWLN_HO_FLIP> flip = Action<droWLN_HO_FLIP>("f { type = \"wln_ho_flip\" }");
    dsREF_PTR<droHO_CHANGE_WLN_ALONG_WALL> along =
        Action<droHO_CHANGE_WLN_ALONG_WALL>("a { type = \"ho_change_wln_along_wall\" }");
    dsREF_PTR<droWLN_HO_FLIP_BETTER> better = Action<droWLN_HO_FLIP_BETTER>("b { type = \"wln_ho_flip_better\" }");
    ASSERT_TRUE(flip.Get() && along.Get() && better.Get());
    // The weightless flag is raised beforehand, so its absence can't be the reason for a refusal
    // below.
    Raise("wln");
    // No current hideout, then a hideout and searches that find nothing.
    for (bool holding : {false, true}) {
        if (holding)
            Hold(&m_here);
        EXPECT_FALSE(flip->CanUse(&m_user, m_controller.get())) << holding;
        EXPECT_FALSE(along->CanUse(&m_user, m_controller.get())) << holding;
        EXPECT_FALSE(better->CanUse(&m_user, m_controller.get())) << holding;
        // Apply is called even though CanUse refused. It has to look for its target itself and do
        // nothing when there is none.
        flip->Apply(&m_user, m_controller.get());
        along->Apply(&m_user, m_controller.get());
        better->Apply(&m_user, m_controller.get());
        EXPECT_TRUE(Seen().empty()) << holding;
    }
}

TEST_F(PlrHoTest, AFlipBetterFromAfarIsAJumpWhateverTheKind)
{
    // The hideout's up is the local -y: (0, -1, 0); the reversed gravity
    // (0, 1, 0) lies 180 degrees from it.
    Raise("wln");
    plr_ho_test::PlaceEdge(m_here, {0.0f, 0.0f, 0.0f});
    Hold(&m_here);
    struct CASE {
        float distance;   // of the place found
        int32_t kind;     // the hideout system's kind
        const char* event;
        int32_t changeKind;
        bool gravity;
    };
    // Distance is decided before kind: kind 0 is a surface change at 0.5 but a jump at 1.5. Close
    // by, kind 7 is still sent as a change, while kind 6 becomes a jump.
    const CASE cases[] = {
        {1.5f, 0, "wln_ho__jump", -1, true},   {0.5f, 0, "hideout__change", 0, true},
        {0.5f, 7, "hideout__change", 7, true}, {0.5f, 6, "wln_ho__jump", -1, true},
        {1.5f, 0, nullptr, -1, false},   // no gravity property: no target
    };
    for (const CASE& c : cases) {
        Seen().clear();
        // The current hideout sits at the origin, so the x coordinate is the distance between the
        // two places.
        plr_ho_test::PlaceEdge(m_there, {c.distance, 0.0f, 0.0f});
        m_search.probe = &m_there;
        m_search.changeKind = c.kind;
        m_search.hasUp = c.gravity;
        droWLN_HO_FLIP_BETTER better;
        // A null event in the table stands for a refusal, and Apply must then send nothing.
        EXPECT_EQ(better.CanUse(&m_user, m_controller.get()), c.event != nullptr) << c.distance << " " << c.kind;
        better.Apply(&m_user, m_controller.get());
        if (!c.event) {
            EXPECT_TRUE(Seen().empty());
            continue;
        }
        ASSERT_EQ(Seen().size(), 1u);
        EXPECT_EQ(Seen()[0].name, c.event) << c.distance << " " << c.kind;
        EXPECT_EQ(Seen()[0].changeKind, c.changeKind) << c.distance << " " << c.kind;
    }
    // Within 45 degrees of the reversed gravity there is no flip-better.
    m_search.hasUp = true;
    // The reversed gravity now equals the hideout's own up, an angle of 0. The hideout is still
    // held and the probe still finds a place, so the angle is what refuses.
    m_search.up = {0.0f, -1.0f, 0.0f};
    droWLN_HO_FLIP_BETTER better;
    EXPECT_FALSE(better.CanUse(&m_user, m_controller.get()));
}

TEST_F(PlrHoTest, EnteringIsRefusedInLowGravityAndTheFloorEntryNeedsAClearPath)
{
    // A wall 2 ahead: every search finds it.
    struct WALL : hoSEARCH {
        // The query is ignored and a new candidate is returned each time; the wall keeps no
        // pointer to it.
        hoCANDIDATE* Search(const hoENTRY_QUERY&) override
        {
            auto* candidate = new hoCANDIDATE();
            candidate->edgeFrame.m[3][2] = 2.0f;
            candidate->edgeLength = 4.0f;
            candidate->usableRight = 4.0f;
            candidate->entryPosition = 2.0f;
            return candidate;
        }
    } wall;
    // The search is installed globally and points to a local object, so it has to be removed again
    // before this function returns.
    hoHIDEOUT_SYS::SetSearch(&wall);
    dsREF_PTR<plrHO_ENTER> plain = Action<plrHO_ENTER>("e { type = \"ho_enter\" }");
    dsREF_PTR<droHO_ENTER_WLN> weightless = Action<droHO_ENTER_WLN>("e { type = \"ho_enter_wln\" }");
    ASSERT_TRUE(plain.Get() && weightless.Get());
    EXPECT_TRUE(plain->CanUse(&m_user, m_controller.get()));
    // Both entries are accepted first, so the refusal that follows can be put down to the low
    // gravity flag and not to the candidate.
    EXPECT_TRUE(weightless->CanUse(&m_user, m_controller.get()));
    Raise("low_g");
    EXPECT_TRUE(plain->CanUse(&m_user, m_controller.get()));
    EXPECT_FALSE(weightless->CanUse(&m_user, m_controller.get()));

    // The floor entry: a blocked path refuses, unless the user is weightless;
    // the sweep lets the candidate's own object through.
    m_flags = STRID_FLAGS();
    // AcceptCandidate is called directly with a handmade candidate, which leaves the search out.
    // The flags were cleared just above so that low gravity plays no part in the sweep checks.
    droHO_ENTER_FLOOR_DRO floor;
    hoCANDIDATE candidate;
    candidate.edgeFrame.m[3][2] = 2.0f;
    m3dOBJECT* own = m3dOBJECT::Create();
    candidate.object = own;
    m_search.clear = true;
    EXPECT_TRUE(floor.AcceptCandidate(m_user, candidate));
    EXPECT_NEAR(m_search.lastRadius, 0.25f, 1e-6f);
    // The sweep is told the candidate's own object; otherwise the cover itself would block the
    // path to it.
    EXPECT_EQ(m_search.lastOwn, own);
    m_search.clear = false;
    EXPECT_FALSE(floor.AcceptCandidate(m_user, candidate));
    // Cover on a raft that floats weightless is refused before any sweep.
    gravity_test::RegisterGravityProperty();
    entENTITY* raft = StartEntity("entity", "raft");
    ASSERT_NE(raft, nullptr);
    auto* bodies = new physBODY_SET(raft->GetInstance(), physRB_PARAMS{});
    bodies->Add(new physBODY(raft->GetInstance()));
    physAttachBodySet(raft->GetInstance(), bodies);
    // A gravity of zero makes the raft weightless, and it has a body attached for that gravity to
    // apply to.
    ASSERT_NE(gravity_test::AddGravity(raft, {0.0f}), nullptr);
    candidate.owner.Set(raft);
    // The path is set to clear, so a blocked sweep can't explain the refusal. The unchanged sweep
    // count then shows that the raft was turned down earlier.
    m_search.clear = true;
    int sweeps = m_search.sweeps;
    EXPECT_FALSE(floor.AcceptCandidate(m_user, candidate));
    EXPECT_EQ(m_search.sweeps, sweeps);
    Raise("wln");
    sweeps = m_search.sweeps;
    // With the user weightless as well, the same raft is accepted although the path is blocked,
    // again without a sweep: the user's flag is decided before both other checks.
    m_search.clear = false;
    EXPECT_TRUE(floor.AcceptCandidate(m_user, candidate));
    EXPECT_EQ(m_search.sweeps, sweeps);
    physAttachBodySet(raft->GetInstance(), nullptr);
    // The candidate still points to this object, so it is destroyed after the last
    // AcceptCandidate.
    m3dOBJECT::Destroy(own);
    hoHIDEOUT_SYS::SetSearch(nullptr);
}

// The player's cover entry on real cover: a low crate 0.6 ahead of the
// hero in a collision world, found by the hideout system's entry search.
// The entry and the game's floor entry accept it, and entering sends the
// body "hideout__enter" with a cover user on the crate's edge.
TEST_F(PlrHoTest, TheHeroEntersTheCoverOfACrateAheadThroughTheHideoutSystem)
{
    // The current scene is remembered here and set again after the inner block has closed, when
    // the collision world and everything built on it are gone.
    objSCENE* scene = objGetScene();
    {
        m3dMATR placement;
        m_hero->GetInstance()->GetMatrix(placement);
        const m3dV at = hoMatrixRow(placement, 3);
        ASSERT_NEAR(placement.m[2][2], 1.0f, 1e-5f);   // the hero faces +z
        cover_test::COLLISION_WORLD world;
        world.Add({cover_test::GroundQuad(20.0f, at.y)}, "");
        // The crate is 2 wide, 0.5 high and 1 deep. It stands on the ground at the hero's height
        // with its near face 0.6 ahead, and its properties mark it as hideout geometry.
        m3dOBJECT* crate =
            world.Add(cover_test::BoxQuads({at.x - 1.0f, at.y, at.z + 0.6f}, {at.x + 1.0f, at.y + 0.5f, at.z + 1.6f}),
                      "cdt_hideout_geometry\n\n");
        crate->SetName("crate");
        hoGEOM_DB db;
        // The crate is the one object given to the database, so the ground can't be found as
        // cover.
        db.AddObject(crate);
        hideout_sys system;
        // From here the entries use the hideout system's real search in place of a stub.
        system.InstallEntrySearch();
        m_user.direction = {0.0f, 0.0f, 1.0f};   // input towards the crate

        dsREF_PTR<plrHO_ENTER> enter = Action<plrHO_ENTER>("e { type = \"ho_enter\" }");
        ASSERT_TRUE(enter.Get());
        EXPECT_TRUE(enter->CanUse(&m_user, m_controller.get()));
        droHO_ENTER_FLOOR_DRO floor;
        // The floor entry goes through its full CanUse here, so it has to find the crate as well
        // as accept it.
        EXPECT_TRUE(floor.CanUse(&m_user, m_controller.get()));
        enter->Apply(&m_user, m_controller.get());
        // Starting at -1 keeps an event that was never sent apart from one sent without a cover
        // user, which would give 0.
        int users = -1;
        for (const plr_ho_test::SEEN_EVENT& seen : Seen())
            if (seen.name == "hideout__enter")
                users = seen.targets;
        EXPECT_EQ(users, 1);   // one cover user on the crate's edge

        // Turned away from it, nothing is found.
        m_user.direction = {0.0f, 0.0f, -1.0f};
        // Negating both the x and z axes is a half turn about y. Negating z alone would mirror the
        // hero instead of turning him.
        placement.m[2][2] = -1.0f;
        placement.m[0][0] = -1.0f;
        m_hero->GetInstance()->SetMatrix(placement);
        EXPECT_FALSE(enter->CanUse(&m_user, m_controller.get()));
    }
    objSetScene(scene);
}

TEST_F(PlrHoTest, TheHighSlideMovesTheCurrentTargetAndTheDebugActionSucceeds)
{
    droHO_RIGHT_HIGH_GRAPPLER_SLIDE slide;
    slide.OnStart(&m_user, m_controller.get());   // no target: nothing
    Hold(&m_here);
    slide.OnStart(&m_user, m_controller.get());
    // The point starts at zero, so a length above zero after the request is movement added by the
    // slide started above.
    m3dV point{0.0f, 0.0f, 0.0f};
    plrGetCurrentTarget(m_controller.get())->ApplyMoveRequest(point, 1.0f);
    EXPECT_GT(point.LengthSq(), 0.0f);
    slide.OnStop(&m_user, m_controller.get());
    droWLN_HO_DEBUG debug;
    // The debug action gets a default context and must succeed without anything set in it.
    ctrlCONTEXT context;
    EXPECT_TRUE(debug.Execute(context));
}

}   // namespace

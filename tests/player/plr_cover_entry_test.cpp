#include "engine/player/plr_body_link.h"
#include "engine/player/plr_cover_entry.h"
#include "engine/player/plr_cover_leave.h"
#include "engine/player/plr_cover_moves.h"
#include "engine/player/plr_move_goals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/col/cdt_result.h"
#include "engine/cover/ho_interaction.h"
#include "engine/cover/ho_user.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_flags.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_action.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/os/os_thread.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/player/plr_shared_registration.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ent_entity_test_support.h"

namespace cover_entry_test {

// What reached the user's machine: event names and the cover users of
// "hideout__enter".
struct SEEN {
    std::vector<std::string> events;
    int coverUsers = -1;
    bool right = false;
    float edgePosition = -1.0f;
    // The interaction of "action__attach_itrc".
    std::shared_ptr<hoINTERACTION> attached;
};
SEEN gSeen;
// When set, the body holds the cover user of "hideout__enter", as the
// body's cover state does.
bool gHoldCover = false;
dsREF_PTR<hoUSER> gHeldCover;

class BODY_ROOT : public fsmMACHINE {
public:
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override
    {
        gSeen.events.push_back(eventId.GetStr());
        if (eventId == dsSTRID("hideout__enter") && data) {
            const auto* list = static_cast<const hoHANDLE_LIST*>(data);
            gSeen.coverUsers = list->users.Count();
            if (gHoldCover && list->users.Count() > 0)
                gHeldCover = list->users[0];
            if (list->users.Count() == 1) {
                gSeen.right = list->users[0]->IsRight();
                gSeen.edgePosition = list->users[0]->GetEdgePosition();
            }
        }
        if (eventId == dsSTRID("action__attach_itrc") && data)
            gSeen.attached = static_cast<const bfsmATTACH_ITRC_RECORD*>(data)->interaction;
        fsmMACHINE::ReceiveEvent(eventId, data);
    }
};
fsmSTATE* NewBodyRoot() { return new BODY_ROOT(); }

std::vector<std::string> gEnterHideouts;
void OnEnterHo(const dsEVENT* event)
{
    for (int32_t i = 0; i < event->paramCount; ++i)
        if (event->params[i].name == dsSTRID("hideout"))
            gEnterHideouts.push_back(event->params[i].value.AsString().CStr());
}

// One straight wall along x from -2 to 2 at z = 2, facing the user at the
// origin (-z), with its corner at the right end; the query each search saw.
class WALL : public hoSEARCH {
public:
    hoCANDIDATE* Search(const hoENTRY_QUERY& query) override
    {
        last = query;
        ++searches;
        const m3dV start = query.hasRay ? query.rayStart : query.GetPosition();
        const m3dV direction = query.hasRay ? query.rayDirection : query.GetFacing();
        if (direction.z <= 1e-6f)
            return nullptr;
        const float t = (2.0f - start.z) / direction.z;
        const float x = start.x + direction.x * t;
        if (t > query.distance + 1e-4f || x < -2.0f || x > 2.0f)
            return nullptr;
        auto* candidate = new hoCANDIDATE();
        candidate->edgeFrame.SetIdentity();
        candidate->edgeFrame.m[0][0] = -1.0f;   // x along the edge, seen from the user: right is -x
        candidate->edgeFrame.m[2][2] = -1.0f;   // facing the user
        candidate->edgeFrame.m[3][0] = 2.0f;
        candidate->edgeFrame.m[3][2] = 2.0f;
        candidate->edgeLength = 4.0f;
        candidate->usableLeft = 2.0f - usableHalf;
        candidate->usableRight = 2.0f + usableHalf;
        candidate->entryPosition = 2.0f - x;
        candidate->objectName = "yard/wall";
        return candidate;
    }
    // Mode 6: a low cover next along the edge; 8: round the corner at the
    // right end; 7 (the left end has no corner): none.
    hoCANDIDATE* FindAdjacent(const hoENTRY_QUERY* /*query*/, const hoUSER& /*from*/, const m3dV& /*direction*/,
                              int32_t mode) override
    {
        lastMode = mode;
        if (mode == 7)
            return nullptr;
        auto* candidate = new hoCANDIDATE();
        candidate->edgeLength = 2.0f;
        candidate->usableRight = 2.0f;
        candidate->edgeFlags = mode == 6 ? uint32_t(hoCANDIDATE::EDGE_LOW) : 0u;
        candidate->edgeFrame.m[3][0] = -3.0f;
        candidate->edgeFrame.m[3][2] = 10.0f;   // far from the wall: nothing in between
        return candidate;
    }
    hoCANDIDATE* FindAlongWall(const hoUSER& /*from*/, float distance) override
    {
        lastDistance = distance;
        return distance != 0.0f ? new hoCANDIDATE() : nullptr;
    }
    hoENTRY_QUERY last;
    int searches = 0;
    // Half the usable stretch round the edge's middle.
    float usableHalf = 1.7f;
    int32_t lastMode = -1;
    float lastDistance = 0.0f;
};

// The level's collision as the cover moves and checks meet it: each ray
// and sweep is recorded from its start to its end; the rays hit at the
// scripted distances in turn (a negative one, or none left: no hit), a
// sweep hits when blockSweeps is set. It is installed while it exists.
class QUERY_WORLD : public physWORLD {
public:
    QUERY_WORLD() { objSetPhysWorld(this); }
    ~QUERY_WORLD() override { objSetPhysWorld(nullptr); }
    QUERY_WORLD(const QUERY_WORLD&) = delete;
    QUERY_WORLD& operator=(const QUERY_WORLD&) = delete;
    struct SEGMENT {
        m3dV from, to;
        float radius;
    };
    bool RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER* /*filter*/, cdtRESULT& result) override
    {
        segments.push_back({from, from + dir * length, 0.0f});
        if (next >= hits.size())
            return false;
        const float d = hits[next++];
        if (d < 0.0f || d > length)
            return false;
        result.Set(nullptr, 0, d, from + dir * d, 0, cdtHIT | cdtKIND_FACE);
        return true;
    }
    bool SweepSphere(const m3dV& from, float radius, const m3dV& to, cdtFILTER* /*filter*/,
                     cdtSWEEP_RESULT& result) override
    {
        segments.push_back({from, to, radius});
        if (!blockSweeps)
            return false;
        result.centre = from;
        result.Set(nullptr, 0, 0.0f, from, 0, cdtHIT | cdtKIND_FACE);
        return true;
    }
    bool ClosestPoint(const m3dV& /*centre*/, float /*radius*/, cdtFILTER* /*filter*/, cdtRESULT& /*result*/) override
    {
        return false;
    }
    bool SphereOverlap(const m3dV& /*centre*/, float /*radius*/, cdtFILTER* /*filter*/) override { return false; }

    std::vector<SEGMENT> segments;
    std::vector<float> hits;
    size_t next = 0;
    bool blockSweeps = false;
};

class PlrCoverEntry : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        gSeen = SEEN();
        gEnterHideouts.clear();
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        if (!fsmLibrary().FindFactory(dsSTRID("common")))
            fsmLibrary().AddFactory(dsSTRID("common"), fsmGetCommonFactory());
        fsmLibrary().SetRootCreator(&NewBodyRoot);
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(ctrlRegisterOperators());
        ASSERT_TRUE(useRegisterActionBase());
        ASSERT_TRUE(plrRegisterControls());
        ASSERT_TRUE(plrRegisterCamera());
        ASSERT_TRUE(dsEVENT_MGR::Create());
        ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(dsEVENT_MGR::RegisterEventByText("OnEnterHO"), OnEnterHo, 0));
        gsClearCameras();
        gsGetCamera(gsAddCamera());
        hoHIDEOUT_SYS::SetSearch(&m_wall);
        hoHIDEOUT_SYS::Settings().angleEnterHideout = 30.0f;
        hoHIDEOUT_SYS::Settings().angleEnterHideoutWide = 60.0f;
        hoHIDEOUT_SYS::Settings().coeffEnterHideoutWide = 0.5f;

        Derive("hero", "entity",
               "properties {\n fsm {\n type = \"fsm\"\n descFsm {\n nameStateFactory = \"common\"\n"
               " states { UNDEF { type = \"base\" } } } } }\n");
        m_hero = StartEntity("hero", "hero_1");
        ASSERT_NE(m_hero, nullptr);
        m_camera = dynamic_cast<plrCAMERA*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
        ASSERT_NE(m_camera, nullptr);
        m_cameraDesc = new plrCAMERA_DESC();
        m_cameraDesc->ReadParams(psLOADER::Get()->ParseText(dsSTRING("c {\n}\n"), "x", "", "mem").GetSectionDef("c"),
                                 "test");
        m_camera->SetDesc(m_cameraDesc.Get());
        m_hero->GetContainer()->AppendPlain(m_camera);
        m_camera->Attach(m_hero, propCREATE_CONTEXT());
        m_context = new ctrlCONTEXT();
        m_context->SetPassPtr(&m_pass);
        m_user.owner = m_hero;
        m_user.fsm = dynamic_cast<propFSM*>(propFindFsm(m_hero->GetContainer()));
        ASSERT_NE(m_user.fsm, nullptr);
        m_user.flags = &m_flags;
        m_user.context = m_context;
        m_context->SetValue(gCtrlKeyUser, &m_user);
    }
    void TearDown() override
    {
        gHoldCover = false;
        gHeldCover = dsREF_PTR<hoUSER>();
        delete m_context;
        hoHIDEOUT_SYS::SetSearch(nullptr);
        hoHIDEOUT_SYS::Settings() = hoHIDEOUT_SYS::SETTINGS();
        gsClearCameras();
        dsEVENT_MGR::Destroy();
        EntityTest::TearDown();
        ctrlUnregisterDescriptions();
        fsmLibrary().Clear();
        fsmLibrary().SetRootCreator(nullptr);
        fsmReleaseEventMaps();
        osSetThreadIndex(-1);
    }

    dsREF_PTR<ctrlCONDITION_DESC> Condition(const std::string& text)
    {
        const psSECTION root = psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "root", "", "test.ps");
        psSECTION section;
        EXPECT_TRUE(psDataToSection(root.GetValueAt(0), section)) << text;
        return ctrlCreateCondition(section.GetName(), section, "test", nullptr);
    }
    template <class ACTION>
    dsREF_PTR<ACTION> Action(const std::string& text)
    {
        const psSECTION root = psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "root", "", "test.ps");
        psSECTION section;
        EXPECT_TRUE(psDataToSection(root.GetValueAt(0), section)) << text;
        dsREF_PTR<ctrlDESC> desc = ctrlCreateTrigger(section.GetName(), section, "test", nullptr);
        return dsREF_PTR<ACTION>(dynamic_cast<ACTION*>(desc.Get()));
    }
    static m3dV Input(float degrees, float length = 1.0f)
    {
        m3dQUAT q;
        q.SetRotationYDeg(degrees);
        m3dV out;
        q.Rotate({0.0f, 0.0f, 1.0f}, out);
        return out * length;
    }

    WALL m_wall;
    entENTITY* m_hero = nullptr;
    plrCAMERA* m_camera = nullptr;
    dsREF_PTR<plrCAMERA_DESC> m_cameraDesc;
    ctrlCONTEXT* m_context = nullptr;
    uint8_t m_pass = ctrlPASS_MAIN;
    useUSER m_user;
    STRID_FLAGS m_flags;
    plrCTRL_HO m_controller;
    // A body that makes every move.
    struct FREE_BODY : plrBODY_LINK {
        bool CanMove(iaIACTOR* /*owner*/, const m3dV& /*direction*/) override { return true; }
        void SetBodyFlags(iaIACTOR* /*owner*/, uint32_t /*bits*/) override {}
    } m_freeBody;
};

TEST_F(PlrCoverEntry, EveryCoverClassFindsItsParentAtRegistration)
{
    struct ROW {
        BRAND* brand;
        const char* name;
        const char* parent;
    };
    const ROW rows[] = {
        {ctrlGetControllerBrand(), "plr_ctrl_ho", "ctrl_plain"},
        {ctrlGetTriggerBrand(), "ho_enter", "use_action_base"},
        {ctrlGetTriggerBrand(), "ho_enter_floor", "ho_enter"},
        {ctrlGetTriggerBrand(), "ho_enter_from_locator", "ho_enter"},
        {ctrlGetTriggerBrand(), "ho_event", "base"},
        {ctrlGetTriggerBrand(), "trg_ho_enter_by_locator", "base"},
        {ctrlGetTriggerBrand(), "trg_ho_set_locator", "base"},
        {ctrlGetTriggerBrand(), "ho_drag", "base"},
        {ctrlGetConditionBrand(), "ho_reached", "base"},
        {ctrlGetConditionBrand(), "ho_check_space", "base"},
        {ctrlGetConditionBrand(), "ho_check_cdt", "base"},
    };
    for (const ROW& row : rows) {
        const BRAND_ENTRY* entry = row.brand->FindDesc(row.name);
        ASSERT_NE(entry, nullptr) << row.name;
        ASSERT_NE(entry->parent, nullptr) << row.name;
        EXPECT_STREQ(entry->parent->name.CStr(), row.parent) << row.name;
    }
    const BRAND_ENTRY* first = ctrlGetTriggerBrand()->FindDesc("ho_enter");
    EXPECT_TRUE(plrRegisterControls());
    EXPECT_EQ(ctrlGetTriggerBrand()->FindDesc("ho_enter"), first);
}

TEST_F(PlrCoverEntry, TheQueryTakesTheDistanceTheRayAndTheWallFlag)
{
    struct CASE {
        const char* keys;
        m3dV input;
        bool wall;
        bool found;
        float distance;
        bool hasRay;
    };
    const CASE cases[] = {
        {"enterDist = 0", Input(0.0f, 0.05f), false, true, 2.0f, true},   // the query's own 2
        {"enterDist = -1", Input(0.0f, 0.05f), false, true, 2.0f, true},
        {"enterDist = 3", Input(0.0f, 0.05f), false, true, 3.0f, true},
        {"enterDist = 1.5", Input(0.0f, 0.05f), false, false, 1.5f, true},   // the wall is 2 away
        {"enterDist = 3", Input(20.0f), false, true, 3.0f, true},            // along the input
        {"enterDist = 3", Input(45.0f), false, false, 1.5f, true},           // wide: half the distance
        {"", Input(70.0f), false, false, 2.0f, true},                        // beyond the wide angle: no search
        {"fromSprint = true", Input(50.0f), false, false, 2.0f, true},
        {"fromSprint = true", Input(40.0f), false, true, 2.0f, true},   // along the camera
        {"", Input(70.0f), true, true, 2.0f, false},                    // wall cover: input ignored
    };
    static const fsmNAME_ID kWall(dsSTRID("wln"));
    for (const CASE& c : cases) {
        dsREF_PTR<plrHO_ENTER> enter = Action<plrHO_ENTER>(std::string("e { type = \"ho_enter\"\n ") + c.keys + " }");
        ASSERT_TRUE(enter) << c.keys;
        m_user.direction = c.input;
        m_flags = STRID_FLAGS();
        if (c.wall)
            m_flags.Set(kWall.index);
        const int before = m_wall.searches;
        EXPECT_EQ(enter->CanUse(&m_user, &m_controller), c.found) << c.keys << " " << c.input.x;
        if (m_wall.searches == before)
            continue;   // refused before searching
        EXPECT_NEAR(m_wall.last.distance, c.distance, 1e-4f) << c.keys;
        EXPECT_EQ(m_wall.last.hasRay, c.hasRay) << c.keys;
        EXPECT_EQ((m_wall.last.flags & hoQUERY_WALL) != 0, c.wall) << c.keys;
        if (c.hasRay) {
            EXPECT_NEAR(m_wall.last.rayStart.y, 0.5f, 1e-4f);
        }
    }
    // Beyond the wide angle nothing was searched.
    dsREF_PTR<plrHO_ENTER> enter = Action<plrHO_ENTER>("e { type = \"ho_enter\" }");
    m_flags = STRID_FLAGS();
    m_user.direction = Input(70.0f);
    const int before = m_wall.searches;
    EXPECT_FALSE(enter->CanUse(&m_user, &m_controller));
    EXPECT_EQ(m_wall.searches, before);
    // From a locator the action never starts by itself; "Locator" selects it.
    dsREF_PTR<plrHO_ENTER> locator = Action<plrHO_ENTER>("e { type = \"ho_enter_from_locator\" }");
    m_user.direction = Input(0.0f);
    EXPECT_FALSE(locator->CanUse(&m_user, &m_controller));
    EXPECT_EQ(Action<plrHO_ENTER>("e { type = \"ho_enter\"\n usePosition = \"Locator\" }")->mode,
              plrUSE_POSITION::MODE_LOCATOR);
}

TEST_F(PlrCoverEntry, UseTowardTheWallEntersItAndTellsTheBodyAndTheGame)
{
    dsREF_PTR<plrHO_ENTER> enter = Action<plrHO_ENTER>("e { type = \"ho_enter\" }");
    m_user.direction = Input(0.0f);
    ASSERT_TRUE(enter->CanUse(&m_user, &m_controller));
    EXPECT_TRUE(m_flags.Test(fsmNAME_ID(dsSTRID("ho_enter_hint_active")).index));
    enter->Apply(&m_user, &m_controller);
    ASSERT_EQ(gSeen.coverUsers, 1);
    EXPECT_NE(std::find(gSeen.events.begin(), gSeen.events.end(), "hideout__enter"), gSeen.events.end());
    EXPECT_EQ(gEnterHideouts, std::vector<std::string>{"yard/wall"});
    EXPECT_FLOAT_EQ(gSeen.edgePosition, 2.0f);   // straight ahead: the middle of the edge

    // Near the right end (entry 0.2 from it... 3.6 of 4 with bounds 0.3..3.7):
    // the side is right; a corner drag of 1 moves the target to that end.
    gSeen = SEEN();
    dsREF_PTR<plrHO_ENTER> drag = Action<plrHO_ENTER>("e { type = \"ho_enter\"\n cornerDragDist = 1 }");
    m_hero->GetInstance()->SetPosition({-1.6f, 0.0f, 0.0f});
    drag->Apply(&m_user, &m_controller);
    ASSERT_EQ(gSeen.coverUsers, 1);
    EXPECT_TRUE(gSeen.right);
    EXPECT_FLOAT_EQ(gSeen.edgePosition, 3.7f);
    // cornerDragDist 0 never moves the target.
    gSeen = SEEN();
    enter->Apply(&m_user, &m_controller);
    EXPECT_TRUE(gSeen.right);
    EXPECT_NEAR(gSeen.edgePosition, 3.6f, 1e-4f);
}

TEST_F(PlrCoverEntry, WithBothEndsNearOrBothFarTheCameraChoosesTheSide)
{
    dsREF_PTR<plrHO_ENTER> enter = Action<plrHO_ENTER>("e { type = \"ho_enter\" }");
    m_user.direction = Input(0.0f);
    // The entry in the middle: 0.2 to each end of a narrow stretch, 1.7 of
    // the wide one; the camera turned either way off the wall's normal.
    struct CASE {
        float usableHalf;
        float yaw;
    };
    std::vector<bool> sides;
    for (const CASE& c : {CASE{0.2f, 20.0f}, CASE{0.2f, -20.0f}, CASE{1.7f, 20.0f}, CASE{1.7f, -20.0f}}) {
        m_wall.usableHalf = c.usableHalf;
        m_camera->GetRig().rotation.SetAxisAngleDeg(c.yaw, m3dV{0.0f, 1.0f, 0.0f});
        gSeen = SEEN();
        enter->Apply(&m_user, &m_controller);
        ASSERT_EQ(gSeen.coverUsers, 1) << c.usableHalf << " " << c.yaw;
        sides.push_back(gSeen.right);
    }
    EXPECT_NE(sides[0], sides[1]) << "narrow: the camera decides";
    EXPECT_NE(sides[2], sides[3]) << "wide: the camera decides";
    EXPECT_EQ(sides[0], sides[2]);
    // One end near: it decides, whatever the camera.
    m_wall.usableHalf = 1.7f;
    m_hero->GetInstance()->SetPosition({-1.6f, 0.0f, 0.0f});
    for (float yaw : {20.0f, -20.0f}) {
        m_camera->GetRig().rotation.SetAxisAngleDeg(yaw, m3dV{0.0f, 1.0f, 0.0f});
        gSeen = SEEN();
        enter->Apply(&m_user, &m_controller);
        EXPECT_TRUE(gSeen.right) << yaw;
    }
}

TEST_F(PlrCoverEntry, TheFloorEntryWaitsWhileTheUseProcessorIsInUse)
{
    ASSERT_TRUE(useRegisterProcessor());
    dsREF_PTR<plrHO_ENTER> floor = Action<plrHO_ENTER>("e { type = \"ho_enter_floor\" }");
    ASSERT_TRUE(floor);
    m_user.direction = Input(0.0f);
    EXPECT_TRUE(floor->CanUse(&m_user, &m_controller));   // no use processor: nothing in use
    auto* processor = dynamic_cast<usePROCESSOR*>(propCreateObject(propGetBrand()->FindDesc("use_processor")));
    ASSERT_NE(processor, nullptr);
    dsREF_PTR<usePROCESSOR_DESC> processorDesc(new usePROCESSOR_DESC());
    processor->SetDesc(processorDesc.Get());
    m_hero->GetContainer()->AppendPlain(processor);
    EXPECT_TRUE(floor->CanUse(&m_user, &m_controller));

    // Using a smart object: refused before any search, the evaluation flagged.
    smtOBJECT_REC used;
    used.scriptObject = m_hero->GetSslObj();
    ASSERT_FALSE(used.scriptObject.IsNull());
    processor->SetCurSmtObj(&used);
    const fsmNAME_ID evaled(dsSTRID("ho_enter_evaled"));
    m_flags.Clear(evaled.index);
    const int before = m_wall.searches;
    EXPECT_FALSE(floor->CanUse(&m_user, &m_controller));
    EXPECT_EQ(m_wall.searches, before);
    EXPECT_TRUE(m_flags.Test(evaled.index));
    processor->SetCurSmtObj(nullptr);
    EXPECT_TRUE(floor->CanUse(&m_user, &m_controller));
}

TEST_F(PlrCoverEntry, InCoverTheEdgeTurnsAndTheLeaveActionLeaves)
{
    gHoldCover = true;
    dsREF_PTR<plrHO_ENTER> enter = Action<plrHO_ENTER>("e { type = \"ho_enter\" }");
    m_user.direction = Input(0.0f);
    enter->Apply(&m_user, &m_controller);
    ASSERT_NE(gHeldCover.Get(), nullptr);
    ASSERT_EQ(hoHIDEOUT_SYS::GetCoverUser(m_hero), gHeldCover.Get());
    // The body takes the cover: it holds it, at the left end of the wall.
    gHeldCover->SetActive(true);
    gHeldCover->SetReady(true);
    gHeldCover->SetState(hoUSER_STATE_IN_COVER);
    gHeldCover->SetEdgePosition(0.0f);
    m_flags.Set(fsmNAME_ID(dsSTRID("ua_ho_pos_left")).index);

    // Left along the wall (+x: the wall's right end is at -x) turns.
    gSeen = SEEN();
    dsREF_PTR<plrUSE_ACTION_MOVE_HO> move = Action<plrUSE_ACTION_MOVE_HO>("m { type = \"use_action_move_ho\" }");
    ASSERT_NE(move.Get(), nullptr);
    plrSetBodyLink(&m_freeBody);
    m_user.direction = {1.0f, 0.0f, 0.0f};
    EXPECT_FALSE(move->CanUse(&m_user, &m_controller));
    EXPECT_EQ(gSeen.events, std::vector<std::string>{"floor_hideout__turn_left"});

    // Backing away from the wall leaves it.
    gSeen = SEEN();
    dsREF_PTR<plrHO_LEAVE> leave = Action<plrHO_LEAVE>("l { type = \"ho_leave\"\n desiredDir = \"move_backward\" }");
    ASSERT_NE(leave.Get(), nullptr);
    m_user.direction = {0.0f, 0.0f, -1.0f};
    ASSERT_TRUE(leave->CanUse(&m_user, &m_controller));
    leave->Apply(&m_user, &m_controller);
    EXPECT_EQ(gSeen.events, std::vector<std::string>{"hideout__leave"});
    plrSetBodyLink(nullptr);
}

TEST_F(PlrCoverEntry, LocatorTriggersNeedTheirItemsAndEnterAtTheLocator)
{
    dsREF_PTR<ctrlDESC> set = Action<ctrlDESC>("s { type = \"trg_ho_set_locator\" }");
    dsREF_PTR<ctrlDESC> enter = Action<ctrlDESC>("s { type = \"trg_ho_enter_by_locator\" }");
    EXPECT_FALSE(set->Execute(*m_context));   // no "param_list"
    EXPECT_FALSE(enter->Execute(*m_context));
    dsVECTOR_PARAM_LIST params;
    params.Add(dsSTRID("nameLocator"), dsDATA::FromString(dsSTRING("hero_1")));
    m_context->SetValue(gCtrlKeyParamList, static_cast<dsPARAM_LIST_VIEW*>(&params));
    EXPECT_FALSE(set->Execute(*m_context));   // no "typeLocator"
    params.Add(dsSTRID("typeLocator"), dsDATA::FromString(dsSTRING("ho_enter_from_locator")));
    EXPECT_TRUE(set->Execute(*m_context));
    // At the locator (the hero's own instance, facing +z): the wall 2 ahead.
    m_hero->GetInstance()->SetPosition({0.0f, 0.0f, 0.5f});
    EXPECT_TRUE(enter->Execute(*m_context));
    EXPECT_EQ(gSeen.coverUsers, 1);
    EXPECT_TRUE(gEnterHideouts.empty());   // no "OnEnterHO" from a trigger
    m_context->ClearValue(gCtrlKeyUser);
    EXPECT_FALSE(enter->Execute(*m_context));
}

// The hero in cover on the wall: in cover, ready, at the middle of the edge.
struct IN_COVER {
    explicit IN_COVER(iaIACTOR* owner) : user(owner)
    {
        m3dMATR frame;
        frame.SetIdentity();
        frame.m[0][0] = -1.0f;
        frame.m[2][2] = -1.0f;
        frame.m[3][0] = 2.0f;
        frame.m[3][2] = 2.0f;
        user.SetFrame(frame);
        user.edgeLength = 4.0f;
        user.usableRight = 4.0f;
        user.SetEdgePosition(2.0f);
        user.SetActive(true);
        user.SetReady(true);
        user.SetState(hoUSER_STATE_IN_COVER);
    }
    hoUSER user;
};

bool Saw(const char* event) { return std::find(gSeen.events.begin(), gSeen.events.end(), event) != gSeen.events.end(); }

TEST_F(PlrCoverEntry, ChangingCoverTakesTheCachedNeighbourOnce)
{
    dsREF_PTR<ctrlCONDITION_DESC> tryChange = Condition("t { type = \"try_change_hideout\"\n side = \"right\" }");
    dsREF_PTR<ctrlCONDITION_DESC> isHigh = Condition("h { type = \"change_hideout_is_high\"\n side = \"right\" }");
    dsREF_PTR<ctrlDESC> change = Action<ctrlDESC>("c { type = \"ho_change_floor\"\n side = \"right\" }");
    ASSERT_TRUE(tryChange && isHigh && change);
    EXPECT_FALSE(tryChange->Evaluate(*m_context));   // no cover
    IN_COVER cover(m_hero);
    EXPECT_TRUE(tryChange->Evaluate(*m_context));
    EXPECT_EQ(m_wall.lastMode, 6);
    EXPECT_FALSE(isHigh->Evaluate(*m_context));   // the neighbour is low, and now gone
    EXPECT_FALSE(change->Execute(*m_context));
    EXPECT_TRUE(isHigh->Evaluate(*m_context));   // nothing cached counts as high
    EXPECT_TRUE(tryChange->Evaluate(*m_context));
    EXPECT_TRUE(change->Execute(*m_context));
    EXPECT_TRUE(Saw("hideout__change"));
    EXPECT_EQ(gSeen.coverUsers, -1);   // only "hideout__enter" is counted
    // The left side has a cache of its own.
    EXPECT_FALSE(Action<ctrlDESC>("c { type = \"ho_change_floor\"\n side = \"left\" }")->Execute(*m_context));

    // Round the corner: only at the right end; the new cover faces the other way.
    dsREF_PTR<ctrlCONDITION_DESC> tryOut = Condition("t { type = \"try_ho_change_out\"\n side = \"right\" }");
    dsREF_PTR<ctrlDESC> out = Action<ctrlDESC>("c { type = \"ho_change_out\"\n side = \"right\" }");
    EXPECT_FALSE(Condition("t { type = \"try_ho_change_out\" }")->Evaluate(*m_context));
    EXPECT_EQ(m_wall.lastMode, 7);
    EXPECT_TRUE(tryOut->Evaluate(*m_context));
    EXPECT_EQ(m_wall.lastMode, 8);
    EXPECT_TRUE(out->Execute(*m_context));
    EXPECT_TRUE(Saw("hideout__change_side"));
    EXPECT_FALSE(out->Execute(*m_context));

    // Along the wall: true in every case, the events only with a cover found.
    gSeen = SEEN();
    EXPECT_TRUE(Action<ctrlDESC>("w { type = \"ho_change_floor_along_wall\" }")->Execute(*m_context));
    EXPECT_TRUE(gSeen.events.empty());
    EXPECT_TRUE(Action<ctrlDESC>("w { type = \"ho_change_floor_along_wall\"\n distMax = 3 }")->Execute(*m_context));
    EXPECT_FLOAT_EQ(m_wall.lastDistance, -3.0f);   // left: negative
    EXPECT_TRUE(Saw("floor_hideout__turn_left"));
    EXPECT_TRUE(Saw("hideout__change_along"));
}

TEST_F(PlrCoverEntry, JumpsAndRollsSendTheirBodyEvents)
{
    dsREF_PTR<ctrlDESC> jump = Action<ctrlDESC>("j { type = \"ho_jump_over\"\n jumpType = \"auto\" }");
    dsREF_PTR<ctrlDESC> roll = Action<ctrlDESC>("r { type = \"ho_leave_roll\" }");
    EXPECT_FALSE(jump->Execute(*m_context));   // no cover
    EXPECT_FALSE(roll->Execute(*m_context));
    IN_COVER cover(m_hero);
    // Nothing to hit across the cover: the land ratio stays 0, a short jump.
    EXPECT_TRUE(jump->Execute(*m_context));
    EXPECT_TRUE(Saw("hideout__sit_left_jump_short"));
    cover.user.SetSide(true);
    EXPECT_TRUE(jump->Execute(*m_context));
    EXPECT_TRUE(Saw("hideout__sit_right_jump_short"));
    EXPECT_TRUE(Action<ctrlDESC>("j { type = \"ho_jump_over\"\n jumpType = \"long\" }")->Execute(*m_context));
    EXPECT_TRUE(Saw("hideout__jump_long"));
    m_user.direction = Input(180.0f);
    EXPECT_TRUE(roll->Execute(*m_context));
    EXPECT_TRUE(Saw("move_floor__roll"));
}

TEST_F(PlrCoverEntry, AutoJumpsLongFromALandRatioOf07)
{
    QUERY_WORLD world;
    IN_COVER cover(m_hero);
    dsREF_PTR<ctrlDESC> jump = Action<ctrlDESC>("j { type = \"ho_jump_over\"\n jumpType = \"auto\" }");
    struct CASE {
        std::vector<float> hits;   // the cover, then the landing
        const char* event;
    };
    const CASE cases[] = {
        {{0.3f, 0.7f}, "hideout__jump_long"},
        {{0.3f, 0.69f}, "hideout__sit_left_jump_short"},
        {{0.3f}, "hideout__sit_left_jump_short"},   // nothing to land on
        {{}, "hideout__sit_left_jump_short"},       // nothing across
    };
    for (const CASE& c : cases) {
        gSeen = SEEN();
        world.segments.clear();
        world.hits = c.hits;
        world.next = 0;
        EXPECT_TRUE(jump->Execute(*m_context));
        EXPECT_EQ(gSeen.events, std::vector<std::string>{c.event}) << c.hits.size();
        // Across the cover from half a unit up and 0.2 out of it; the second
        // ray starts 0.01 beyond the first hit.
        ASSERT_GE(world.segments.size(), 1u);
        EXPECT_NEAR(world.segments[0].from.y, 0.5f, 1e-5f);
        EXPECT_NEAR(world.segments[0].from.z, 1.8f, 1e-5f);
        EXPECT_NEAR(world.segments[0].to.z, 11.8f, 1e-4f);
        if (!c.hits.empty()) {
            ASSERT_EQ(world.segments.size(), 2u);
            EXPECT_NEAR(world.segments[1].from.z, 1.8f + 0.31f, 1e-5f);
        }
    }
}

TEST_F(PlrCoverEntry, ThePolylineReachesTheCachedNeighbourCover)
{
    QUERY_WORLD world;
    IN_COVER cover(m_hero);   // the current point (0, 0, 2), x along -x
    dsREF_PTR<ctrlCONDITION_DESC> toRight =
        Condition("c { type = \"ho_check_cdt\"\n points = [ { offset = [0, 1, 0] }, { base = \"itrc_change_right\"\n"
                  " pos = \"edge_end_right\"\n offset = [0, 1, 0.5] } ] }");
    dsREF_PTR<ctrlCONDITION_DESC> toLeft =
        Condition("c { type = \"ho_check_cdt\"\n points = [ { }, { base = \"itrc_change_left\" } ] }");
    dsREF_PTR<ctrlCONDITION_DESC> swept =
        Condition("c { type = \"ho_check_cdt\"\n points = [ { base = \"itrc_change_right\"\n rad = 0.25 },"
                  " { base = \"itrc_change_right\"\n pos = \"edge_pos_right\" } ] }");
    ASSERT_TRUE(toRight && toLeft && swept);
    EXPECT_FALSE(toRight->Evaluate(*m_context));   // nothing cached yet
    EXPECT_TRUE(world.segments.empty());
    ASSERT_TRUE(Condition("t { type = \"try_change_hideout\"\n side = \"right\" }")->Evaluate(*m_context));

    // The neighbour's edge starts at (-3, 0, 10) along +x, 2 long, entered
    // at its left end: its right end 2 along, half a unit out of it.
    world.segments.clear();
    EXPECT_TRUE(toRight->Evaluate(*m_context));
    ASSERT_EQ(world.segments.size(), 1u);
    const m3dV from = world.segments[0].from, to = world.segments[0].to;
    EXPECT_NEAR((from - m3dV{0.0f, 1.0f, 2.0f}).Length(), 0.0f, 1e-4f);
    EXPECT_NEAR((to - m3dV{-1.0f, 1.0f, 10.5f}).Length(), 0.0f, 1e-4f);
    world.hits = {1.0f};   // something in between
    world.next = 0;
    EXPECT_FALSE(toRight->Evaluate(*m_context));

    // A sweep along the neighbour's usable range; a hit refuses.
    world.segments.clear();
    EXPECT_TRUE(swept->Evaluate(*m_context));
    ASSERT_EQ(world.segments.size(), 1u);
    EXPECT_FLOAT_EQ(world.segments[0].radius, 0.25f);
    EXPECT_NEAR((world.segments[0].from - m3dV{-3.0f, 0.0f, 10.0f}).Length(), 0.0f, 1e-4f);
    EXPECT_NEAR((world.segments[0].to - m3dV{-1.0f, 0.0f, 10.0f}).Length(), 0.0f, 1e-4f);
    world.blockSweeps = true;
    EXPECT_FALSE(swept->Evaluate(*m_context));

    // The left side has nothing cached; taking the right one empties it.
    EXPECT_FALSE(toLeft->Evaluate(*m_context));
    EXPECT_FALSE(Condition("h { type = \"change_hideout_is_high\"\n side = \"right\" }")->Evaluate(*m_context));
    world.segments.clear();
    EXPECT_FALSE(toRight->Evaluate(*m_context));
    EXPECT_TRUE(world.segments.empty());
}

TEST_F(PlrCoverEntry, EnteringTheCoverBehindHandsTheBodyALinkOntoTheTurnedFrame)
{
    QUERY_WORLD world;
    IN_COVER cover(m_hero);   // the current point (0, 0, 2), facing -z
    dsREF_PTR<ctrlDESC> enter =
        Action<ctrlDESC>("j { type = \"ho_jump_over\"\n jumpType = \"auto\"\n enterAfterJump = true }");
    world.hits = {0.3f, 0.7f};
    gSeen = SEEN();
    EXPECT_TRUE(enter->Execute(*m_context));
    EXPECT_EQ(gSeen.events, (std::vector<std::string>{"hideout__jump_long_ho", "action__attach_itrc"}));
    auto* link = dynamic_cast<plrJUMP_LINK*>(gSeen.attached.get());
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(link->IsValid());
    EXPECT_EQ(link->GetLink().GetBlend(), 0.5f);
    // The cover's frame turned by 182 degrees about its up, at its point.
    const m3dMATR& target = link->GetLink().GetTargetFrame();
    const float c = std::cos(2.0f * m3dDEG_TO_RAD), s = std::sin(2.0f * m3dDEG_TO_RAD);
    EXPECT_NEAR(target.m[2][2], c, 1e-5f);
    EXPECT_NEAR(std::fabs(target.m[2][0]), s, 1e-5f);
    EXPECT_NEAR(target.m[1][1], 1.0f, 1e-6f);
    EXPECT_NEAR(target.m[3][2], 2.0f, 1e-6f);
    // Held by the body, it moves the placement there at up to 30 a second.
    link->Start();
    m3dMATR placement;
    placement.SetIdentity();
    EXPECT_TRUE(link->Hold(placement, 0.05f));
    EXPECT_NEAR(placement.m[3][2], 1.5f, 1e-4f);

    // Without the entry no link.
    gSeen = SEEN();
    world.hits = {0.3f, 0.7f};
    world.next = 0;
    EXPECT_TRUE(Action<ctrlDESC>("j { type = \"ho_jump_over\"\n jumpType = \"auto\" }")->Execute(*m_context));
    EXPECT_EQ(gSeen.events, std::vector<std::string>{"hideout__jump_long"});
    EXPECT_EQ(gSeen.attached, nullptr);
}

}   // namespace cover_entry_test

#include "engine/player/plr_cover_checks.h"
#include "engine/player/plr_input_conditions.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/cover/ho_user.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/use_action.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_thread.h"
#include "engine/player/plr_body_link.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/player/plr_shared_registration.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// A started player entity facing +z with y up, its camera, and a context
// whose "user" record points at it.
class PlrInputConditions : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(ctrlRegisterOperators());
        ASSERT_TRUE(useRegisterActionBase());
        ASSERT_TRUE(plrRegisterControls());
        ASSERT_TRUE(plrRegisterCamera());
        gsClearCameras();
        gsGetCamera(gsAddCamera());
        gsFRAME_STATE::SetGameTime(10.0f);
        m_owner = StartEntity("entity", "player_1");
        ASSERT_NE(m_owner, nullptr);
        m_camera = dynamic_cast<plrCAMERA*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
        ASSERT_NE(m_camera, nullptr);
        m_desc = new plrCAMERA_DESC();
        const psSECTION section =
            psLOADER::Get()->ParseText(dsSTRING("plr_camera {\n}\n"), "x", "", "mem").GetSectionDef("plr_camera");
        m_desc->ReadParams(section, "test");
        m_camera->SetDesc(m_desc.Get());
        m_owner->GetContainer()->AppendPlain(m_camera);
        m_camera->Attach(m_owner, propCREATE_CONTEXT());
        m_user.owner = m_owner;
        m_context = new ctrlCONTEXT();
        m_context->SetPassPtr(&m_pass);
        m_context->SetValue(gCtrlKeyUser, &m_user);
    }
    void TearDown() override
    {
        delete m_context;
        gsClearCameras();
        gsFRAME_STATE::SetGameTime(0.0f);
        ctrlUnregisterDescriptions();
        osSetThreadIndex(-1);
        EntityTest::TearDown();
    }

    dsREF_PTR<ctrlCONDITION_DESC> Condition(const std::string& text)
    {
        const psSECTION root = psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "root", "", "test.ps");
        psSECTION section;
        EXPECT_TRUE(psDataToSection(root.GetValueAt(0), section)) << text;
        return ctrlCreateCondition(section.GetName(), section, "test", nullptr);
    }
    dsREF_PTR<ctrlDESC> Trigger(const std::string& text)
    {
        const psSECTION root = psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "root", "", "test.ps");
        psSECTION section;
        EXPECT_TRUE(psDataToSection(root.GetValueAt(0), section)) << text;
        return ctrlCreateTrigger(section.GetName(), section, "test", nullptr);
    }
    // The camera looks along the yaw (degrees about up; 0 is +z, 90 is +x).
    void CameraYaw(float degrees) { m_camera->GetRig().rotation.SetRotationYDeg(degrees); }
    // A unit input at the angle about up from +z, scaled.
    static m3dV Input(float degrees, float length = 1.0f)
    {
        m3dQUAT q;
        q.SetRotationYDeg(degrees);
        m3dV out;
        q.Rotate({0.0f, 0.0f, 1.0f}, out);
        return out * length;
    }

    entENTITY* m_owner = nullptr;
    plrCAMERA* m_camera = nullptr;
    dsREF_PTR<plrCAMERA_DESC> m_desc;
    useUSER m_user;
    ctrlCONTEXT* m_context = nullptr;
    uint8_t m_pass = ctrlPASS_MAIN;
};

TEST_F(PlrInputConditions, EveryClassIsRegisteredOnceUnderItsParent)
{
    struct ROW {
        BRAND_FACTORY* brand;
        const char* name;
        const char* parent;
    };
    const ROW rows[] = {
        {ctrlGetConditionBrand(), "input_check_dir_inst", "base"},
        {ctrlGetTriggerBrand(), "store_input_dir", "base"},
        {ctrlGetConditionBrand(), "input_dir_changed", "base"},
        {ctrlGetConditionBrand(), "input_check_dir_ho", "input_check_dir_inst"},
        {ctrlGetConditionBrand(), "input_check_dir_ho_trolley", "input_check_dir_ho"},
        {ctrlGetConditionBrand(), "input_check_dir_ho_sticky", "input_check_dir_ho"},
        {ctrlGetConditionBrand(), "input_check_dir", "input_check_dir_inst"},
        {ctrlGetConditionBrand(), "camera_check_dir_ho", "base"},
        {ctrlGetConditionBrand(), "keep_straight", "base"},
        {ctrlGetConditionBrand(), "input_device_type_check", "base"},
    };
    for (const ROW& row : rows) {
        BRAND_ENTRY* entry = row.brand->FindDesc(row.name);
        ASSERT_NE(entry, nullptr) << row.name;
        ASSERT_NE(entry->parent, nullptr) << row.name;
        EXPECT_STREQ(entry->parent->name.CStr(), row.parent) << row.name;
    }
    // A second run keeps the first classes.
    BRAND_ENTRY* first = ctrlGetConditionBrand()->FindDesc("input_check_dir");
    EXPECT_TRUE(plrRegisterControls());
    EXPECT_EQ(ctrlGetConditionBrand()->FindDesc("input_check_dir"), first);
    // Every key of the base is zero at construction.
    dsREF_PTR<ctrlCONDITION_DESC> base = Condition("d { type = \"input_check_dir_inst\" }");
    auto* direction = dynamic_cast<ctrlCOND_DIRECTION*>(base.Get());
    ASSERT_NE(direction, nullptr);
    EXPECT_EQ(direction->thresh, 0.0f);
    EXPECT_EQ(direction->accuracy, 0.0f);
    EXPECT_EQ(direction->dir, 0.0f);
}

TEST_F(PlrInputConditions, DirectionChecksTakeTheCameraOrTheCoverAsTheirReference)
{
    struct CASE {
        const char* keys;
        m3dV input;
        bool expected;
    };
    // The camera looks along +z; an input at +x is 90 from it (the
    // framework measures from the input to the reference: dir -90).
    const CASE cases[] = {
        {"thresh = 0.5", Input(0.0f, 0.49f), false},
        {"thresh = 0.5\n isThreshOnly = true", Input(120.0f, 0.5f), true},
        {"dir = -90\n accuracy = 45", Input(90.0f), true},
        {"dir = -90\n accuracy = 45", Input(45.5f), true},
        {"dir = -90\n accuracy = 45", Input(134.5f), true},
        {"dir = -90\n accuracy = 45", Input(136.0f), false},
        {"dir = -90\n accuracy = 45", Input(44.0f), false},
    };
    CameraYaw(0.0f);
    for (const CASE& c : cases) {
        dsREF_PTR<ctrlCONDITION_DESC> condition =
            Condition(std::string("d { type = \"input_check_dir\"\n ") + c.keys + " }");
        ASSERT_TRUE(condition) << c.keys;
        m_user.direction = c.input;
        EXPECT_EQ(condition->Evaluate(*m_context), c.expected) << c.keys << " at " << c.input.x << "," << c.input.z;
    }
    // The camera turned to +x: straight ahead is now +x.
    dsREF_PTR<ctrlCONDITION_DESC> ahead = Condition("d { type = \"input_check_dir\"\n accuracy = 10 }");
    CameraYaw(90.0f);
    m_user.direction = Input(90.0f);
    EXPECT_TRUE(ahead->Evaluate(*m_context));
    m_user.direction = Input(0.0f);
    EXPECT_FALSE(ahead->Evaluate(*m_context));

    // The cover check needs a ready cover user: its facing reversed is the
    // reference (a cover facing -z makes +z straight ahead).
    dsREF_PTR<ctrlCONDITION_DESC> cover = Condition("d { type = \"input_check_dir_ho\"\n accuracy = 10 }");
    m_user.direction = Input(0.0f);
    EXPECT_FALSE(cover->Evaluate(*m_context));
    {
        hoUSER user(static_cast<iaIACTOR*>(m_owner));
        m3dMATR frame;
        frame.SetIdentity();
        frame.m[2][2] = -1.0f;
        frame.m[0][0] = -1.0f;
        user.SetFrame(frame);
        EXPECT_FALSE(cover->Evaluate(*m_context));   // not ready
        user.SetReady(true);
        EXPECT_TRUE(cover->Evaluate(*m_context));
        m_user.direction = Input(180.0f);
        EXPECT_FALSE(cover->Evaluate(*m_context));
    }
    // The user gone with its cover: false again.
    m_user.direction = Input(0.0f);
    EXPECT_FALSE(cover->Evaluate(*m_context));
}

TEST_F(PlrInputConditions, TheStoredInputCountsAsChangedUntilANewStore)
{
    dsREF_PTR<ctrlDESC> store = Trigger("s { type = \"store_input_dir\" }");
    dsREF_PTR<ctrlCONDITION_DESC> changed = Condition("c { type = \"input_dir_changed\" }");
    ASSERT_TRUE(store);
    ASSERT_TRUE(changed);
    m_user.direction = Input(0.0f);
    EXPECT_TRUE(changed->Evaluate(*m_context));   // nothing stored
    EXPECT_TRUE(store->Execute(*m_context));
    EXPECT_FALSE(changed->Evaluate(*m_context));
    m_user.direction = Input(9.0f);   // within the accuracy of 10
    EXPECT_FALSE(changed->Evaluate(*m_context));
    m_user.direction = Input(0.0f, 0.1f);   // released
    EXPECT_TRUE(changed->Evaluate(*m_context));
    m_user.direction = Input(0.0f);
    EXPECT_TRUE(changed->Evaluate(*m_context));   // forgotten until stored again
    EXPECT_TRUE(store->Execute(*m_context));
    m_user.direction = Input(11.0f);
    EXPECT_TRUE(changed->Evaluate(*m_context));
}

TEST_F(PlrInputConditions, ASecondStickyConditionWaitsWhileTheFirstRefreshes)
{
    hoUSER cover(static_cast<iaIACTOR*>(m_owner));
    cover.SetReady(true);   // identity: facing +z, so -z is straight ahead
    const std::string keys = "type = \"input_check_dir_ho_sticky\"\n thresh = 0.5\n dir = 0\n accuracy = 90 }";
    dsREF_PTR<ctrlCONDITION_DESC> first = Condition("a { " + keys);
    dsREF_PTR<ctrlCONDITION_DESC> second = Condition("b { " + keys);
    m_user.direction = Input(180.0f);
    EXPECT_TRUE(first->Evaluate(*m_context));
    for (int i = 0; i < 6; ++i) {
        gsFRAME_STATE::SetGameTime(10.0f + 0.4f * float(i + 1));
        EXPECT_FALSE(second->Evaluate(*m_context)) << i;
        EXPECT_TRUE(first->Evaluate(*m_context)) << i;
    }
    // Not refreshed for more than 0.5 s: the second takes the lock.
    gsFRAME_STATE::SetGameTime(20.0f);
    EXPECT_TRUE(second->Evaluate(*m_context));
    EXPECT_FALSE(first->Evaluate(*m_context));
    // The holder turned away by more than 20 degrees loses it; a short
    // input releases it.
    m_user.direction = Input(180.0f - 30.0f);
    EXPECT_TRUE(second->Evaluate(*m_context));   // released and taken again at once
    m_user.direction = Input(0.0f, 0.2f);
    EXPECT_FALSE(second->Evaluate(*m_context));
    m_user.direction = Input(180.0f);
    EXPECT_TRUE(first->Evaluate(*m_context));
}

TEST_F(PlrInputConditions, KeepStraightAndTheCameraCheckAgainstTheFacing)
{
    dsREF_PTR<ctrlCONDITION_DESC> straight = Condition("k { type = \"keep_straight\" }");
    CameraYaw(0.0f);
    // After a pause longer than timeReduce: true at once.
    EXPECT_TRUE(straight->Evaluate(*m_context));
    // A fast turn (30 degrees in 0.15 s, above 10 a second) makes it false
    // until 0.2 s have passed.
    gsFRAME_STATE::SetGameTime(10.12f);
    EXPECT_TRUE(straight->Evaluate(*m_context));   // first sample: from the stored zero direction
    CameraYaw(30.0f);
    gsFRAME_STATE::SetGameTime(10.27f);
    EXPECT_FALSE(straight->Evaluate(*m_context));
    gsFRAME_STATE::SetGameTime(10.3f);
    EXPECT_FALSE(straight->Evaluate(*m_context));
    gsFRAME_STATE::SetGameTime(11.0f);
    EXPECT_TRUE(straight->Evaluate(*m_context));

    // The camera 90 degrees off the facing: accuracy 90 is strict.
    dsREF_PTR<ctrlCONDITION_DESC> camera = Condition("c { type = \"camera_check_dir_ho\" }");
    CameraYaw(90.0f);
    EXPECT_FALSE(camera->Evaluate(*m_context));
    CameraYaw(89.0f);
    EXPECT_TRUE(camera->Evaluate(*m_context));
    CameraYaw(-89.0f);
    EXPECT_TRUE(camera->Evaluate(*m_context));
    // Looking straight down along the up axis: nothing to compare.
    m_camera->GetRig().rotation.SetRotationXDeg(90.0f);
    EXPECT_FALSE(camera->Evaluate(*m_context));
}

TEST_F(PlrInputConditions, MissingItemsMakeTheConditionsFalse)
{
    // No cover user, no local player's input context.
    const char* texts[] = {
        "d { type = \"input_check_dir_ho\" }",
        "d { type = \"input_check_dir_ho_trolley\"\n isHo = false }",
        "d { type = \"input_check_dir_ho_sticky\" }",
        "d { type = \"input_device_type_check\"\n condition = \"pad\" }",
    };
    m_user.direction = Input(0.0f);
    for (const char* text : texts) {
        dsREF_PTR<ctrlCONDITION_DESC> condition = Condition(text);
        ASSERT_TRUE(condition) << text;
        EXPECT_FALSE(condition->Evaluate(*m_context)) << text;
    }
    // A user record without an entity: no camera to compare with.
    dsREF_PTR<ctrlCONDITION_DESC> input = Condition("d { type = \"input_check_dir\"\n accuracy = 180 }");
    dsREF_PTR<ctrlCONDITION_DESC> camera = Condition("d { type = \"camera_check_dir_ho\"\n accuracy = 180 }");
    EXPECT_TRUE(input->Evaluate(*m_context));
    EXPECT_TRUE(camera->Evaluate(*m_context));
    m_user.owner = nullptr;
    EXPECT_FALSE(input->Evaluate(*m_context));
    EXPECT_FALSE(camera->Evaluate(*m_context));
    // Without the user record nothing holds, keep_straight excepted.
    m_context->ClearValue(gCtrlKeyUser);
    dsREF_PTR<ctrlDESC> store = Trigger("s { type = \"store_input_dir\" }");
    EXPECT_FALSE(store->Execute(*m_context));
    EXPECT_FALSE(Condition("c { type = \"input_dir_changed\" }")->Evaluate(*m_context));
    EXPECT_TRUE(Condition("k { type = \"keep_straight\" }")->Evaluate(*m_context));
}

// A body link whose one body (the trolley) moves along `forward`.
struct TROLLEY_BODY : plrBODY_LINK {
    bool CanMove(iaIACTOR*, const m3dV&) override { return false; }
    void SetBodyFlags(iaIACTOR*, uint32_t) override {}
    bool GetMoveFrame(iaIACTOR* entity, m3dV& outForward, m3dV& outUp) override
    {
        if (entity != body)
            return false;
        outForward = forward;
        outUp = {0.0f, 1.0f, 0.0f};
        return true;
    }
    iaIACTOR* body = nullptr;
    m3dV forward{0.0f, 0.0f, 1.0f};
};

TEST_F(PlrInputConditions, TheTrolleyCheckWithoutCoverReadsTheUsedEntitysMovement)
{
    ASSERT_TRUE(useRegisterProcessor());
    auto* processor = dynamic_cast<usePROCESSOR*>(propCreateObject(propGetBrand()->FindDesc("use_processor")));
    ASSERT_NE(processor, nullptr);
    dsREF_PTR<usePROCESSOR_DESC> processorDesc(new usePROCESSOR_DESC());
    processor->SetDesc(processorDesc.Get());
    m_owner->GetContainer()->AppendPlain(processor);
    m_user.processor = processor;
    entENTITY* trolley = StartEntity("entity", "trolley");
    ASSERT_NE(trolley, nullptr);
    TROLLEY_BODY link;
    link.body = trolley;
    plrBODY_LINK* kept = plrGetBodyLink();
    plrSetBodyLink(&link);

    // The reference is the movement reversed: pushing along the trolley's
    // movement (+x) is 180 degrees off it.
    dsREF_PTR<ctrlCONDITION_DESC> check =
        Condition("d { type = \"input_check_dir_ho_trolley\"\n isHo = false\n dir = 180\n accuracy = 10 }");
    ASSERT_TRUE(check);
    link.forward = {1.0f, 0.0f, 0.0f};
    m_user.direction = Input(90.0f);
    struct CASE {
        iaIACTOR* used;
        float input;
        bool holds;
    };
    const CASE cases[] = {
        {nullptr, 90.0f, false},    // nothing in use
        {trolley, 90.0f, true},     // along the movement
        {trolley, 95.0f, true},     // within the accuracy
        {trolley, 120.0f, false},   // off it
        {m_owner, 90.0f, false},    // an entity without a body
    };
    for (const CASE& c : cases) {
        processor->SetUsedEntity(c.used);
        m_user.direction = Input(c.input);
        EXPECT_EQ(check->Evaluate(*m_context), c.holds) << c.input;
    }
    plrSetBodyLink(kept);
}

// A cover user on a 4 m edge along +x, facing -z, usable from 0.5 to 3.5,
// standing at 1.
struct COVER {
    explicit COVER(iaIACTOR* owner) : user(owner)
    {
        m3dMATR frame;
        frame.SetIdentity();
        frame.m[2][2] = -1.0f;
        frame.m[1][1] = 1.0f;
        frame.m[0][0] = 1.0f;
        user.SetFrame(frame);
        user.edgeLength = 4.0f;
        user.usableLeft = 0.5f;
        user.usableRight = 3.5f;
        user.SetEdgePosition(1.0f);
        user.SetActive(true);
        user.SetReady(true);
        user.SetState(hoUSER_STATE_IN_COVER);
    }
    hoUSER user;
};

TEST_F(PlrInputConditions, CoverChecksReadTheCoverUsersEdge)
{
    dsREF_PTR<ctrlDESC> drag = Trigger("d { type = \"ho_drag\"\n speed = 5 }");
    EXPECT_FALSE(drag->Execute(*m_context));   // no cover user
    COVER cover(m_owner);
    gsFRAME_STATE::SetFrameTime(0.1f);
    EXPECT_TRUE(drag->Execute(*m_context));
    EXPECT_FLOAT_EQ(cover.user.GetEdgePosition(), 1.5f);
    for (int i = 0; i < 10; ++i)
        drag->Execute(*m_context);
    EXPECT_FLOAT_EQ(cover.user.GetEdgePosition(), 3.5f);   // the usable bound
    cover.user.SetEdgePosition(1.0f);
    gsFRAME_STATE::SetFrameTime(0.0f);

    // Left 1 (0.5 with offsets), right 3 (2.5); bounds exclusive.
    struct CASE {
        const char* keys;
        bool expected;
    };
    const CASE space[] = {
        {"spaceMin = 3.0\n spaceMax = 3.1", false},   // both with offsets: exactly 3
        {"spaceMin = 2.9\n spaceMax = 3.1", true},
        {"spaceMin = 2.9\n spaceMax = 3.1\n useOffset = 0", false},   // 4 without offsets
        {"side = \"left\"\n spaceMin = 0.4\n spaceMax = 0.6", true},
        {"side = \"right\"\n spaceMin = 2.4\n spaceMax = 2.6", true},
        {"side = \"Right\"\n spaceMin = 0.4\n spaceMax = 0.6", true},   // exact comparison: left
    };
    for (const CASE& c : space) {
        dsREF_PTR<ctrlCONDITION_DESC> condition =
            Condition(std::string("s { type = \"ho_check_space\"\n ") + c.keys + " }");
        ASSERT_TRUE(condition) << c.keys;
        EXPECT_EQ(condition->Evaluate(*m_context), c.expected) << c.keys;
    }
    dsREF_PTR<ctrlCONDITION_DESC> anySpace = Condition("s { type = \"ho_check_space\" }");
    EXPECT_TRUE(anySpace->Evaluate(*m_context));
    cover.user.hideoutEnabled = false;   // no valid cover
    EXPECT_FALSE(anySpace->Evaluate(*m_context));
    cover.user.hideoutEnabled = true;

    // Reached: ready, within the snap distance and angle (either way).
    dsREF_PTR<ctrlCONDITION_DESC> reached = Condition("r { type = \"ho_reached\" }");
    cover.user.remainingAngle = -90.0f;
    EXPECT_TRUE(reached->Evaluate(*m_context));
    cover.user.remainingAngle = 91.0f;
    EXPECT_FALSE(reached->Evaluate(*m_context));
    cover.user.remainingAngle = 0.0f;
    cover.user.remainingDistance = 0.1f;
    EXPECT_FALSE(reached->Evaluate(*m_context));
    EXPECT_TRUE(Condition("r { type = \"ho_reached\"\n snapDist = 0.1 }")->Evaluate(*m_context));
    cover.user.SetReady(false);
    EXPECT_FALSE(Condition("r { type = \"ho_reached\"\n snapDist = 0.1 }")->Evaluate(*m_context));
    cover.user.SetReady(true);

    // The polyline: fewer than two points is true; points on a neighbour
    // cover that nothing cached fail; with nothing in the way, true.
    EXPECT_TRUE(Condition("c { type = \"ho_check_cdt\" }")->Evaluate(*m_context));
    EXPECT_TRUE(
        Condition("c { type = \"ho_check_cdt\"\n points = [ { pos = \"edge_end_left\" } ] }")->Evaluate(*m_context));
    EXPECT_FALSE(Condition("c { type = \"ho_check_cdt\"\n points = [ { }, { base = \"itrc_change_left\" } ] }")
                     ->Evaluate(*m_context));
    EXPECT_TRUE(Condition("c { type = \"ho_check_cdt\"\n points = [ { offset = [0, 1, 0] }, { pos = "
                          "\"edge_end_right\"\n offset = [0, 1, 0.5]\n rad = 0.2 } ] }")
                    ->Evaluate(*m_context));
    EXPECT_TRUE(Trigger("a { type = \"ho_angles_debug\" }")->Execute(*m_context));
}

}   // namespace

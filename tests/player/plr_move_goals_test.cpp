// The movement-goal triggers and the player's use actions: the goals each
// sends to the body, the pre-command and directional tests, the moves along
// and off the cover with its edges, and the leave, roll and hint actions.
#include "engine/player/plr_move_goals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/cover/ho_interaction.h"
#include "engine/cover/ho_user.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_action.h"
#include "engine/fsm/use_processor.h"
#include "engine/input/gsi_context.h"
#include "engine/input/gsi_declared_commands.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/os/os_thread.h"
#include "engine/player/plr_body_link.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/player/plr_controllers.h"
#include "engine/player/plr_cover_leave.h"
#include "engine/player/plr_ctrl_keys.h"
#include "engine/player/plr_input.h"
#include "engine/player/plr_navaid_notify.h"
#include "engine/player/plr_shared_registration.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ent_entity_test_support.h"

namespace plr_move_goals_test {

// What reached the user's machine: the events and the goals of "move__set".
struct SEEN {
    // Event names in order of arrival. Several tests compare the whole list, so an extra event
    // fails them as surely as a missing one.
    std::vector<std::string> events;
    // Copies of the goals, so they can still be read after the sender's own goal is gone.
    std::vector<plrMOVE_GOAL> goals;
};
// A global because the machine that fills it is made by a plain creator function, which has no way
// to be handed the fixture. Assigning a fresh SEEN() empties both lists.
SEEN gSeen;

// The root machine given to the hero in place of the usual one. It notes each event before passing
// it on, so an event raised while the base handles another is listed after it.
class BODY_ROOT : public fsmMACHINE {
public:
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override
    {
        gSeen.events.push_back(eventId.GetStr());
        // Looks at the outer event alone: a goal wrapped in another event is not unpacked, which
        // the straight floor goal test relies on. A "move__set" without data is listed as an event
        // but adds no goal.
        if (eventId == dsSTRID("move__set") && data)
            gSeen.goals.push_back(*static_cast<const plrMOVE_GOAL*>(data));
        // The base still gets the event, so recording does not change how the machine behaves.
        fsmMACHINE::ReceiveEvent(eventId, data);
    }
};
fsmSTATE* NewBodyRoot() { return new BODY_ROOT(); }

// A body that can move in every direction, so when an action refuses a move in these tests the
// refusal comes from the action's own conditions.
class FREE_BODY : public plrBODY_LINK {
public:
    bool CanMove(iaIACTOR* /*owner*/, const m3dV& /*direction*/) override { return true; }
    void SetBodyFlags(iaIACTOR* /*owner*/, uint32_t /*bits*/) override {}
};

// A cover item that answers just the question of height, which is what the hint test needs to
// choose between its two hints.
class COVER_ITRC : public hoINTERACTION {
public:
    explicit COVER_ITRC(bool high) : m_high(high) {}
    bool IsHigh() const override { return m_high; }

private:
    bool m_high;
};

class PlrMoveGoals : public entity_test::EntityTest {
protected:
    // The order matters: types, factory, root creator and trigger classes are registered first,
    // then the hero is started, then its camera, input and cover are hung on it. The hero's
    // machine has to be built by NewBodyRoot, so the creator is set before StartEntity.
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        gSeen = SEEN();
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        // The factory is added when the library has none under that name; the hero's description
        // below asks for "common" by name.
        if (!fsmLibrary().FindFactory(dsSTRID("common")))
            fsmLibrary().AddFactory(dsSTRID("common"), fsmGetCommonFactory());
        fsmLibrary().SetRootCreator(&NewBodyRoot);
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(ctrlRegisterOperators());
        ASSERT_TRUE(useRegisterActionBase());
        ASSERT_TRUE(plrRegisterCamera());
        ASSERT_TRUE(plrRegisterInput());
        ASSERT_TRUE(plrRegisterControllers());
        ASSERT_TRUE(plrRegisterControls());
        gsClearCameras();
        gsGetCamera(gsAddCamera());
        plrSetBodyLink(&m_body);

        // The smallest hero with a state machine: one state, UNDEF. Without the fsm property there
        // would be nothing to receive the goals, and the lookup of m_user.fsm further down would
        // stop the setup.
        Derive("goal_hero", "entity",
               "properties {\n fsm {\n type = \"fsm\"\n descFsm {\n nameStateFactory = \"common\"\n"
               " states { UNDEF { type = \"base\" } } } } }\n");
        m_hero = StartEntity("goal_hero", "hero_1");
        ASSERT_NE(m_hero, nullptr);
        m_camera = dynamic_cast<plrCAMERA*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
        ASSERT_NE(m_camera, nullptr);
        m_cameraDesc = new plrCAMERA_DESC();
        // An empty section is read so that the camera's parameters take their defaults; the tests
        // then set the pitch by hand.
        m_cameraDesc->ReadParams(psLOADER::Get()->ParseText(dsSTRING("c {\n}\n"), "x", "", "mem").GetSectionDef("c"),
                                 "test");
        m_camera->SetDesc(m_cameraDesc.Get());
        m_hero->GetContainer()->AppendPlain(m_camera);
        m_camera->Attach(m_hero, propCREATE_CONTEXT());
        m_input = dynamic_cast<plrINPUT*>(propCreateObject(propGetBrand()->FindDesc("plr_input")));
        ASSERT_NE(m_input, nullptr);
        m_input->SetDesc(m_inputDesc.Get());
        m_hero->GetContainer()->AppendPlain(m_input);
        m_commands = gsiCONTEXT::REF::Create();
        // The one command this input context is given. The pointer is kept so that a test can
        // press it through state or set its analog value directly.
        m_fire = m_commands.Get()->AddCmd(dsSTRID("fire"));
        m_input->SetContext(m_commands);

        m_context.SetPassPtr(&m_pass);
        m_user.owner = m_hero;
        // The actions send their events to this machine. Its root is BODY_ROOT, so whatever they
        // send ends up in gSeen.
        m_user.fsm = dynamic_cast<propFSM*>(propFindFsm(m_hero->GetContainer()));
        ASSERT_NE(m_user.fsm, nullptr);
        m_user.flags = &m_flags;
        m_user.context = &m_context;
        // The context holds the address of m_user, so a test may change the direction or other
        // fields between calls and the triggers see it without another SetValue.
        m_context.SetValue(gCtrlKeyUser, &m_user);
        // The same camera stands under both keys. A context with neither is used later to check
        // the refusal without a camera.
        m_context.SetValue(gPlrKeyCamera, m_camera);
        m_context.SetValue(gPlrKeyCameraBase, m_camera);

        // A cover along x at z = 2 facing -z (toward the hero at the origin),
        // 10 long, the hero at its point 5 from the left end.
        m_cover = new hoUSER(m_hero);
        // The rows are the cover's axes, with its position in the last. The left end is at x = 5
        // and distance along the edge runs toward -x, so a point lies at x = 5 - distance: 5 gives
        // x = 0, straight ahead of the hero, and 3 gives x = 2.
        m3dMATR frame;
        frame.SetIdentity();
        frame.m[0][0] = -1.0f;
        frame.m[2][2] = -1.0f;
        frame.m[3][0] = 5.0f;
        frame.m[3][2] = 2.0f;
        m_cover->SetFrame(frame);
        m_cover->edgeLength = 10.0f;
        m_cover->usableRight = 10.0f;
        m_cover->SetEdgePosition(5.0f);
        // Active, ready and in cover together make the cover valid for the actions. Tests that
        // need it invalid change one field, such as the state or hideoutEnabled.
        m_cover->SetActive(true);
        m_cover->SetReady(true);
        m_cover->SetState(hoUSER_STATE_IN_COVER);
        // Cleared again because starting the hero may already have sent events, and the tests
        // compare the list from its beginning.
        gSeen = SEEN();
    }
    // Undone from the outside in: the body link points at a member of this fixture, and the cover
    // user was built on the hero, so both go before the base class ends the entities. Descriptions
    // and the library are cleared after that.
    void TearDown() override
    {
        plrSetBodyLink(nullptr);
        m_cover = dsREF_PTR<hoUSER>();
        m_commands = gsiCONTEXT::REF();
        gsClearCameras();
        EntityTest::TearDown();
        ctrlUnregisterDescriptions();
        fsmLibrary().Clear();
        fsmLibrary().SetRootCreator(nullptr);
        fsmReleaseEventMaps();
        osSetThreadIndex(-1);
    }
    // Builds a trigger from text the way a data file would: the text holds one named section, its
    // "type" key picks the class, and the description is read on the way. A wrong class gives a
    // null pointer and a failed check; EXPECT is used because ASSERT cannot stand in a function
    // that returns a value.
    template <class DESC>
    dsREF_PTR<DESC> Trigger(const std::string& text)
    {
        const psSECTION root = psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "root", "", "test.ps");
        psSECTION section;
        EXPECT_TRUE(psDataToSection(root.GetValueAt(0), section)) << text;
        dsREF_PTR<ctrlDESC> desc = ctrlCreateTrigger(section.GetName(), section, "test", nullptr);
        EXPECT_NE(dynamic_cast<DESC*>(desc.Get()), nullptr) << text;
        return dsREF_PTR<DESC>(dynamic_cast<DESC*>(desc.Get()));
    }
    // Sets a state flag by name, through the index the name has in the machine's name table.
    // m_user.flags points at m_flags, so the next CanUse sees it.
    void SetFlag(const char* name, bool on)
    {
        const uint16_t index = fsmNAME_ID(dsSTRID(name)).index;
        on ? m_flags.Set(index) : m_flags.Clear(index);
    }
    bool Saw(const char* event) const
    {
        for (const std::string& seen : gSeen.events)
            if (seen == event)
                return true;
        return false;
    }

    // Registered by address in SetUp, so it must stay alive until TearDown sets the link back to
    // null.
    FREE_BODY m_body;
    entENTITY* m_hero = nullptr;
    plrCAMERA* m_camera = nullptr;
    dsREF_PTR<plrCAMERA_DESC> m_cameraDesc;
    plrINPUT* m_input = nullptr;
    dsREF_PTR<plrINPUT_DESC> m_inputDesc{new plrINPUT_DESC()};
    gsiCONTEXT::REF m_commands;
    gsiCOMMAND* m_fire = nullptr;
    ctrlCONTEXT m_context;
    // The context keeps a pointer to this byte, so it is a member and not a local of SetUp.
    uint8_t m_pass = ctrlPASS_MAIN;
    useUSER m_user;
    STRID_FLAGS m_flags;
    dsREF_PTR<hoUSER> m_cover;
};

TEST_F(PlrMoveGoals, EveryClassFindsItsParentAtRegistration)
{
    struct ROW {
        const char* name;
        const char* parent;
    };
    // Each row pairs a type name as written in data with the entry it must derive from. Some of
    // these are leaves of a chain: ho_leave_minizoom goes through ho_leave_auto and ho_leave to
    // use_action_dir_ho_pre_cmd.
    const ROW rows[] = {
        {"use_action_pre_cmd", "use_action_base"},
        {"use_action_dir_ho_pre_cmd", "use_action_base"},
        {"use_action_move_floor", "use_action_base"},
        {"use_action_move_floor_ho_minizoom", "use_action_base"},
        {"use_action_move_ho", "use_action_move_floor"},
        {"use_action_rotate_camera_simple", "use_action_base"},
        {"nav_aid_on", "use_action_base"},
        {"nav_aid_off", "use_action_base"},
        {"floor_set_goal", "base"},
        {"set_goal_by_camera", "base"},
        {"set_goal_forw", "base"},
        {"floor_set_goal_straight", "floor_set_goal"},
        {"ho_leave", "use_action_dir_ho_pre_cmd"},
        {"ho_leave_auto", "ho_leave"},
        {"ho_leave_invalid", "ho_leave"},
        {"ho_leave_constrained", "ho_leave"},
        {"ho_leave_minizoom", "ho_leave_auto"},
        {"ho_roll_floor", "use_action_dir_ho_pre_cmd"},
        {"ho_hint", "hint_base"},
    };
    for (const ROW& row : rows) {
        const BRAND_ENTRY* entry = ctrlGetTriggerBrand()->FindDesc(row.name);
        // ASSERT here and on the parent, since the next lines read through both pointers.
        ASSERT_NE(entry, nullptr) << row.name;
        ASSERT_NE(entry->parent, nullptr) << row.name;
        EXPECT_STREQ(entry->parent->name.CStr(), row.parent) << row.name;
    }
}

TEST_F(PlrMoveGoals, TheGoalTriggersFillTheMoveRequest)
{
    // By the camera's pitch: down to -1 at 90 degrees, nothing for a pitch
    // upward.
    struct PITCH {
        float pitch, y;
    };
    // The downward part is pitch / 90, held between 0 and 1 and negated: 45 gives -0.5, -20 is
    // held at 0, and 135 would give -1.5 but is held at -1.
    for (const PITCH& p : {PITCH{45.0f, -0.5f}, PITCH{-20.0f, 0.0f}, PITCH{90.0f, -1.0f}, PITCH{135.0f, -1.0f}}) {
        gSeen = SEEN();
        m_camera->pitch = p.pitch;
        auto trigger = Trigger<plrTRIG_SET_GOAL_BY_CAMERA>("g { type = \"set_goal_by_camera\" }");
        EXPECT_TRUE(trigger->Execute(m_context));
        ASSERT_EQ(gSeen.goals.size(), 1u) << p.pitch;
        const plrMOVE_GOAL& goal = gSeen.goals[0];
        EXPECT_FLOAT_EQ(goal.direction.y, p.y) << p.pitch;
        EXPECT_EQ(goal.direction.x, 0.0f);
        EXPECT_EQ(goal.direction.z, 0.0f);
        // A goal by camera carries a direction and no place to go; NO_TARGET in x marks that.
        EXPECT_EQ(goal.target.x, plrMOVE_GOAL::NO_TARGET);
        EXPECT_EQ(goal.axis.z, 1.0f);
    }

    // The floor goal: one unit along the input from the user.
    gSeen = SEEN();
    m_hero->GetInstance()->SetPosition({1.0f, 0.0f, 1.0f});
    // Longer than one on purpose. The input is normalised first, so the target is z = 1 + 1 = 2
    // and not 1 + 3 = 4. The goal's direction comes from vector2 instead.
    m_user.direction = {0.0f, 0.0f, 3.0f};
    m_user.vector2 = {1.0f, 0.0f, 0.0f};
    auto floor = Trigger<plrTRIG_FLOOR_SET_GOAL>("f { type = \"floor_set_goal\" }");
    EXPECT_TRUE(floor->Execute(m_context));
    ASSERT_EQ(gSeen.goals.size(), 1u);
    EXPECT_FLOAT_EQ(gSeen.goals[0].target.z, 2.0f);
    EXPECT_FLOAT_EQ(gSeen.goals[0].direction.x, 1.0f);
    // Straight: the same goal inside "fsm__straight_event".
    gSeen = SEEN();
    auto straight = Trigger<plrTRIG_FLOOR_SET_GOAL>("s { type = \"floor_set_goal_straight\" }");
    EXPECT_TRUE(straight->Execute(m_context));
    // The goal travels inside the other event, and BODY_ROOT does not look inside, so no goal is
    // listed although the trigger succeeded.
    EXPECT_TRUE(gSeen.goals.empty());
    EXPECT_TRUE(Saw("fsm__straight_event"));
    // Without the camera, nothing.
    ctrlCONTEXT bare;
    // The user is present and the cameras are not, so the refusal can be put down to the missing
    // camera.
    bare.SetValue(gCtrlKeyUser, &m_user);
    EXPECT_FALSE(floor->Execute(bare));
}

TEST_F(PlrMoveGoals, APreCommandMustBeHeldWhenThereIsOne)
{
    auto none = Trigger<plrUSE_ACTION_PRE_CMD>("a { type = \"use_action_pre_cmd\" }");
    EXPECT_TRUE(none->CanUse(&m_user, nullptr)) << "as the base";
    // The name is given as a list here; the directional actions below give a single string, and
    // both forms are accepted.
    auto fire = Trigger<plrUSE_ACTION_PRE_CMD>("a { type = \"use_action_pre_cmd\"\n namePreCmd = [\"fire\"] }");
    EXPECT_FALSE(fire->CanUse(&m_user, nullptr));
    // The command is read at the time of each CanUse: the same trigger that refused a line earlier
    // now passes.
    m_fire->state = gsiCMD_ON;
    EXPECT_TRUE(fire->CanUse(&m_user, nullptr));
}

// The pre-commands are read of the player's input context: reading the
// description declares them.
TEST_F(PlrMoveGoals, PreCommandsAreDeclared)
{
    // These names must stay unique to this test. If another test read one of them first, it could
    // already be declared and this check would fail.
    for (const char* command : {"pmg_hold", "pmg_also", "pmg_dir"})
        EXPECT_FALSE(gsiIsDeclaredCommand(dsSTRID(command))) << command;
    // The returned triggers are dropped at once and CanUse is not called, so reading the text is
    // what declares the names.
    Trigger<plrUSE_ACTION_PRE_CMD>("a { type = \"use_action_pre_cmd\"\n namePreCmd = [\"pmg_hold\", \"pmg_also\"] }");
    Trigger<plrUSE_ACTION_DIR_HO_PRE_CMD>("d { type = \"use_action_dir_ho_pre_cmd\"\n namePreCmd = \"pmg_dir\" }");
    for (const char* command : {"pmg_hold", "pmg_also", "pmg_dir"})
        EXPECT_TRUE(gsiIsDeclaredCommand(dsSTRID(command))) << command;
}

TEST_F(PlrMoveGoals, TheDirectionalTestMeasuresTheInputAgainstTheCover)
{
    // The cover's x runs to -x (the hero's right is -x), its facing is -z:
    // forward into the cover is +z.
    struct CASE {
        const char* keys;
        m3dV input;
        bool passes;
    };
    // Without a pre-command the power is the input's length, so 0.4 fails a powerPreCmd of 0.5. In
    // the last row "fire" is named and its value is still 0, so the full input does not help.
    // "move_up" is none of the four directions and does not pass.
    const CASE cases[] = {
        {"desiredDir = \"move_forward\"", {0.0f, 0.0f, 1.0f}, true},
        {"desiredDir = \"move_forward\"", {0.75f, 0.0f, 0.66f}, false},   // 49 degrees off
        {"desiredDir = \"move_forward\"\n powerPreCmd = 0.5", {0.0f, 0.0f, 0.4f}, false},
        {"desiredDir = \"move_backward\"", {0.0f, 0.0f, -1.0f}, true},
        {"desiredDir = \"move_right\"", {-1.0f, 0.0f, 0.0f}, true},
        {"desiredDir = \"move_left\"", {-1.0f, 0.0f, 0.0f}, false},
        {"desiredDir = \"move_up\"", {0.0f, 0.0f, 1.0f}, false},
        {"namePreCmd = \"fire\"\n desiredDir = \"move_forward\"\n powerPreCmd = 0.5", {0.0f, 0.0f, 1.0f}, false},
    };
    for (const CASE& c : cases) {
        // A new action for each row, as the keys are read once when the description is built.
        auto action = Trigger<plrUSE_ACTION_DIR_HO_PRE_CMD>(std::string("d { type = \"use_action_dir_ho_pre_cmd\"\n") +
                                                            c.keys + " }");
        m_user.direction = c.input;
        EXPECT_EQ(action->CanUse(&m_user, nullptr), c.passes) << c.keys;
    }
    // The command's analog value is the power.
    auto held = Trigger<plrUSE_ACTION_DIR_HO_PRE_CMD>(
        "d { type = \"use_action_dir_ho_pre_cmd\"\n namePreCmd = \"fire\"\n desiredDir = \"move_forward\"\n"
        " powerPreCmd = 0.5 }");
    // Just 0.1 long, which would fail the 0.5 by itself. The direction is still taken from this
    // input, while the power is the command's 0.8.
    m_user.direction = {0.0f, 0.0f, 0.1f};
    m_fire->value = 0.8f;
    EXPECT_TRUE(held->CanUse(&m_user, nullptr));
    // Without valid cover, no direction passes.
    m_cover->SetState(hoUSER_STATE_LEAVING);
    EXPECT_FALSE(held->CanUse(&m_user, nullptr));
    // A command the input lacks passes whatever the input.
    auto missing = Trigger<plrUSE_ACTION_DIR_HO_PRE_CMD>(
        "d { type = \"use_action_dir_ho_pre_cmd\"\n namePreCmd = \"no_such_command\" }");
    // The cover is still leaving at this point, so this pass does not depend on valid cover
    // either.
    EXPECT_TRUE(missing->CanUse(&m_user, nullptr));
}

TEST_F(PlrMoveGoals, AMoveAlongTheCoverTurnsAtItsEdges)
{
    auto move = Trigger<plrUSE_ACTION_MOVE_HO>("m { type = \"use_action_move_ho\" }");
    // Too little along the cover: fails, no move kept.
    m_user.direction = {-0.3f, 0.0f, 0.954f};
    // Filled beforehand so that the zero length below shows that a failed CanUse clears the move,
    // and not merely that it started empty.
    move->move = {1.0f, 1.0f, 1.0f};
    EXPECT_FALSE(move->CanUse(&m_user, nullptr));
    EXPECT_EQ(move->move.Length(), 0.0f);

    // At the left end: pushing left (+x here) turns and fails; right moves.
    SetFlag("ua_ho_pos_left", true);
    m_user.direction = {1.0f, 0.0f, 0.0f};
    EXPECT_FALSE(move->CanUse(&m_user, nullptr));
    // The turn is the whole list: the refused push sends no "move__set".
    EXPECT_EQ(gSeen.events, (std::vector<std::string>{"floor_hideout__turn_left"}));
    gSeen = SEEN();
    m_user.direction = {-1.0f, 0.0f, 0.0f};
    // CanUse keeps the move that Apply then uses, so it has to pass before Apply is called. It
    // sends nothing itself here.
    ASSERT_TRUE(move->CanUse(&m_user, nullptr));
    EXPECT_TRUE(gSeen.events.empty());
    // Moved between the two calls: the target is worked out in Apply from where the hero is then,
    // x = 5 - 1 = 4, with z unchanged.
    m_hero->GetInstance()->SetPosition({5.0f, 0.0f, 1.0f});
    move->Apply(&m_user, nullptr);
    ASSERT_EQ(gSeen.goals.size(), 1u);
    EXPECT_FLOAT_EQ(gSeen.goals[0].target.x, 4.0f);
    EXPECT_FLOAT_EQ(gSeen.goals[0].target.z, 1.0f);

    // Floor cover moves freely.
    SetFlag("ua_ho_pos_left", false);
    SetFlag("ua_ho_pos_right", true);
    m_cover->floorCover = true;
    // The same input that was too weak along the cover at the start of the test.
    m_user.direction = {-0.3f, 0.0f, 0.954f};
    EXPECT_TRUE(move->CanUse(&m_user, nullptr));
}

TEST_F(PlrMoveGoals, TheMinizoomMoveStaysWithinTheEdgeUnlessASideExitIsAllowed)
{
    m_cover->floorCover = true;
    SetFlag("ua_ho_pos_left", true);
    m_user.direction = {1.0f, 0.0f, 0.0f};   // left, along the cover's -x
    auto kept = Trigger<plrUSE_ACTION_MOVE_FLOOR_HO_MINIZOOM>("m { type = \"use_action_move_floor_ho_minizoom\" }");
    // At the left end and pushing further left, so the move would go past the edge. No goal is
    // sent for it.
    EXPECT_FALSE(kept->CanUse(&m_user, nullptr));
    EXPECT_TRUE(gSeen.goals.empty());
    auto exit = Trigger<plrUSE_ACTION_MOVE_FLOOR_HO_MINIZOOM>(
        "m { type = \"use_action_move_floor_ho_minizoom\"\n enableSideExit = true }");
    // Here the goal is sent by CanUse itself; Apply is not called in this test.
    EXPECT_TRUE(exit->CanUse(&m_user, nullptr));
    // Behind the cover's point the input is pulled 0.8 toward it.
    ASSERT_EQ(gSeen.goals.size(), 1u);
    // The hero is at the origin and the cover's point at z = 2, so the pull adds 0.8 in z: (1, 0,
    // 0.8) has length 1.2806, and dividing by it gives 0.7809 and 0.6247. The target is that one
    // unit step from the hero.
    EXPECT_NEAR(gSeen.goals[0].target.x, 0.7809f, 1e-3f);
    EXPECT_NEAR(gSeen.goals[0].target.z, 0.6247f, 1e-3f);

    // Short input, or cover that is not floor cover: no move.
    m_user.direction = {0.4f, 0.0f, 0.0f};
    // The length of 0.4 is what fails, since the direction is the one that passed above.
    EXPECT_FALSE(exit->CanUse(&m_user, nullptr));
    m_user.direction = {1.0f, 0.0f, 0.0f};
    m_cover->floorCover = false;
    EXPECT_FALSE(exit->CanUse(&m_user, nullptr));
}

TEST_F(PlrMoveGoals, TheRollSideIsExactlyLeftOrRight)
{
    struct CASE {
        const char* keys;
        int32_t side;
    };
    // The comparison is exact, case included: "Left" is not "left" and falls to the right side, as
    // does a missing key. Right is thus the default, with 1 for right and -1 for left.
    for (const CASE& c : {CASE{"sideChange = \"left\"", -1}, CASE{"sideChange = \"Left\"", 1},
                          CASE{"sideChange = \"right\"", 1}, CASE{"", 1}}) {
        auto roll = Trigger<plrHO_ROLL_FLOOR>(std::string("r { type = \"ho_roll_floor\"\n") + c.keys + " }");
        EXPECT_EQ(roll->side, c.side) << c.keys;
    }
}

TEST_F(PlrMoveGoals, ARollNeedsTheSidesEdgeEndWithinFour)
{
    // Both the side and the input direction are left, so the input below, +x, satisfies the
    // directional test and the distance alone decides.
    auto roll = Trigger<plrHO_ROLL_FLOOR>("r { type = \"ho_roll_floor\"\n sideChange = \"left\"\n"
                                          " desiredDir = \"move_left\"\n nameHintHi = \"roll_hi\"\n"
                                          " nameHintLo = \"roll_lo\" }");
    m_user.direction = {1.0f, 0.0f, 0.0f};
    struct CASE {
        float fromLeft;
        bool rolls;
    };
    // The limit itself is excluded: 3.9 from the left end rolls, 4.0 does not.
    for (const CASE& c : {CASE{3.9f, true}, CASE{4.0f, false}}) {
        m_cover->SetEdgePosition(c.fromLeft);
        EXPECT_EQ(roll->CanUse(&m_user, nullptr), c.rolls) << c.fromLeft;
    }
    dsSTRID hint;
    // The loop ended at 4.0, where CanUse refused, and the hint's name is given all the same. It
    // follows the cover's height, not the outcome of the test.
    roll->GetHintName(hint, &m_user, nullptr);
    EXPECT_EQ(hint, dsSTRID("roll_hi"));
    m_cover->high = false;
    // Run again after the height changed and before the name is asked for once more.
    roll->CanUse(&m_user, nullptr);
    roll->GetHintName(hint, &m_user, nullptr);
    EXPECT_EQ(hint, dsSTRID("roll_lo"));

    // The roll: one unit to the left of the current point, then the roll.
    m_cover->SetEdgePosition(3.0f);
    roll->Apply(&m_user, nullptr);
    // The goal comes before the roll, so the body already has its target and axis when the roll
    // event reaches it. The list also shows that the CanUse calls above sent nothing.
    EXPECT_EQ(gSeen.events, (std::vector<std::string>{"move__set", "floor_hideout__roll"}));
    ASSERT_EQ(gSeen.goals.size(), 1u);
    EXPECT_FLOAT_EQ(gSeen.goals[0].target.x, 3.0f);   // the point at x = 2, one unit toward +x
    EXPECT_FLOAT_EQ(gSeen.goals[0].direction.y, 1.0f);
    // The body rolls along the goal's axis: that way along the edge.
    EXPECT_FLOAT_EQ(gSeen.goals[0].axis.x, 1.0f);
    EXPECT_FLOAT_EQ(gSeen.goals[0].axis.y, 0.0f);
    EXPECT_FLOAT_EQ(gSeen.goals[0].axis.z, 0.0f);
}

TEST_F(PlrMoveGoals, TheLeaveActionsSendTheLeaveAndOnlyTheBaseKindsRunTheBase)
{
    auto leave = Trigger<plrHO_LEAVE>("l { type = \"ho_leave\"\n nameEvent = [\"leave_fired\"] }");
    leave->Apply(&m_user, nullptr);
    // The base's Apply fires the configured nameEvent first, and the leave follows.
    EXPECT_EQ(gSeen.events, (std::vector<std::string>{"leave_fired", "hideout__leave"}));
    gSeen = SEEN();
    auto minizoom = Trigger<plrHO_LEAVE_MINIZOOM>("l { type = \"ho_leave_minizoom\"\n nameEvent = [\"leave_fired\"] }");
    minizoom->Apply(&m_user, nullptr);
    // The same nameEvent is configured, but this kind does not run the base's Apply, so just the
    // leave is sent.
    EXPECT_EQ(gSeen.events, (std::vector<std::string>{"hideout__leave"}));

    // The minizoom test: valid low cover (or edge mode 1), asked to leave,
    // more than leaveDist to go.
    m_cover->leaveRequested = true;
    m_cover->remainingDistance = 3.0f;
    EXPECT_FALSE(minizoom->CanUse(&m_user, nullptr)) << "high cover, edge mode 0";
    // Edge mode 1 takes the place of low cover; the cover itself stays high.
    m_cover->edgeMode = 1;
    EXPECT_TRUE(minizoom->CanUse(&m_user, nullptr));
    m_cover->remainingDistance = 2.0f;
    EXPECT_FALSE(minizoom->CanUse(&m_user, nullptr));
}

TEST_F(PlrMoveGoals, TheLeaveTestsReadTheCoverUser)
{
    auto invalid = Trigger<plrHO_LEAVE_INVALID>("l { type = \"ho_leave_invalid\" }");
    auto constrained = Trigger<plrHO_LEAVE_CONSTRAINED>("l { type = \"ho_leave_constrained\" }");
    auto automatic = Trigger<plrHO_LEAVE_AUTO>("l { type = \"ho_leave_auto\" }");
    EXPECT_FALSE(invalid->CanUse(&m_user, nullptr)) << "valid cover";
    // With everything else about the cover unchanged, a hideout that is no longer enabled is
    // enough to make it invalid.
    m_cover->hideoutEnabled = false;
    EXPECT_TRUE(invalid->CanUse(&m_user, nullptr));
    m_cover->hideoutEnabled = true;

    // Constrained: the hero behind the cover's plane (z above 2 here).
    m_hero->GetInstance()->SetPosition({5.0f, 0.0f, 1.0f});
    // The cover faces -z from z = 2, so z = 1 is in front of its plane and z = 3 behind it.
    EXPECT_FALSE(constrained->CanUse(&m_user, nullptr));
    m_hero->GetInstance()->SetPosition({5.0f, 0.0f, 3.0f});
    EXPECT_TRUE(constrained->CanUse(&m_user, nullptr));
    SetFlag("wln", true);
    EXPECT_FALSE(constrained->CanUse(&m_user, nullptr)) << "wall cover";

    // Auto: far from the target, the request or the permission (not in
    // wall cover) decides; near it, the constrained test.
    m_cover->remainingDistance = 3.0f;
    // Permission is given, but "wln" is still set from the check above, so it does not count until
    // the flag is cleared.
    m_cover->mayLeave = true;
    EXPECT_FALSE(automatic->CanUse(&m_user, nullptr));
    SetFlag("wln", false);
    EXPECT_TRUE(automatic->CanUse(&m_user, nullptr));
    // Now there is neither permission nor request, and the hero is back in front of the plane, so
    // no condition is left to pass.
    m_cover->mayLeave = false;
    m_hero->GetInstance()->SetPosition({5.0f, 0.0f, 1.0f});
    EXPECT_FALSE(automatic->CanUse(&m_user, nullptr));
    // The request alone is enough, without permission.
    m_cover->leaveRequested = true;
    EXPECT_TRUE(automatic->CanUse(&m_user, nullptr));

    // Out of cover, none.
    m_cover->SetState(hoUSER_STATE_NONE);
    EXPECT_FALSE(invalid->CanUse(&m_user, nullptr));
    EXPECT_FALSE(automatic->CanUse(&m_user, nullptr));
}

TEST_F(PlrMoveGoals, TheHintFollowsTheCoversHeightAndWithdrawsWithoutOne)
{
    auto hint = Trigger<plrHO_HINT>("h { type = \"ho_hint\"\n stand_ho { name = \"hint_stand\" }\n"
                                    " sit_ho { name = \"hint_sit\"\n priority = 3 } }");
    ASSERT_NE(hint.Get(), nullptr);
    // One hint object is reused for all three calls, so each call must overwrite what the last one
    // left.
    useHINT out;
    hint->GetHint(out, m_context);
    EXPECT_FALSE(out.IsShown()) << "no cover: the shown hint goes";

    // Both live on the stack and the context gets their addresses; GetHint takes the item out
    // again, so it has to be set anew for each call.
    COVER_ITRC high(true), low(false);
    m_context.SetValue(gPlrKeyHoItrc, &high);
    hint->GetHint(out, m_context);
    EXPECT_EQ(out.name, dsSTRID("hint_stand"));
    EXPECT_EQ(m_context.Lookup(gPlrKeyHoItrc), nullptr) << "the item is used once";
    m_context.SetValue(gPlrKeyHoItrc, &low);
    hint->GetHint(out, m_context);
    EXPECT_EQ(out.name, dsSTRID("hint_sit"));
    // The priority comes from the section that was chosen, sit_ho.
    EXPECT_EQ(out.priority, 3);
}

// The notice is a plain function pointer, so what it was told is kept in a global.
std::string gMoveGoalsNavaidTold;
void MoveGoalsNavaidNotice(const char* nameUser, bool inside)
{
    // Adds a sign and the name, with "+" for entering and "-" for leaving, so that one string
    // shows both the order and the number of calls.
    gMoveGoalsNavaidTold += (inside ? "+" : "-") + std::string(nameUser);
}

// The navigation-aid actions tell the player's notice with the user's name.
TEST_F(PlrMoveGoals, TheNavAidActionsTellTheUserEntersAndLeaves)
{
    // One class serves both type names; the type decides whether the notice says inside or not.
    auto on = Trigger<plrUSE_ACTION_NAV_AID>("n { type = \"nav_aid_on\" }");
    auto off = Trigger<plrUSE_ACTION_NAV_AID>("f { type = \"nav_aid_off\" }");
    ASSERT_TRUE(on.Get() && off.Get());
    gMoveGoalsNavaidTold.clear();
    plrSetNavaidNotice(&MoveGoalsNavaidNotice);
    on->Apply(&m_user, nullptr);
    off->Apply(&m_user, nullptr);
    // A user without an owner has no name to tell. The exact string below shows that this Apply
    // added nothing.
    useUSER nobody;
    on->Apply(&nobody, nullptr);
    // Taken off before the check so that the notice does not stay set for later tests.
    plrSetNavaidNotice(nullptr);
    EXPECT_EQ(gMoveGoalsNavaidTold, "+hero_1-hero_1");
}

}   // namespace plr_move_goals_test

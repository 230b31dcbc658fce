// The floor cover translator: nothing without a valid cover, the wildcard
// prefix, the order of the forms, and the angle limits of the forms and
// the aim properties.
#include "engine/body/bsm_floor_ho.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/anm_body_set.h"
#include "engine/body/bsm_anim_states.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/body/bsm_part_set.h"
#include "engine/cover/ho_user.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/body/bsm_state_test_support.h"

namespace {

// A cover with the orientation the test sets; its direction is +z and its
// axis up.
class FAKE_COVER final : public hoINTERACTION {
public:
    bool IsValid() const override { return valid; }
    // Keeps the last flag passed in, so a test can see that the cover was refreshed even where no
    // machine is attached to record an event.
    void Refresh(bool minizoom) override { refreshedMinizoom = minizoom; }
    bool QueryFrame(m3dV& point, m3dV& dir, m3dV& ax) const override
    {
        point = m3dV{0.0f, 0.0f, 0.0f};
        dir = direction;
        ax = axis;
        return true;
    }
    int32_t GetSide() const override { return side; }
    bool IsHigh() const override { return high; }
    bool IsInnerCorner() const override { return inner; }

    bool valid = true;
    bool high = false;
    bool inner = false;
    // Side 2 produces the right-hand forms in the tests below, while 0 and 1 both produce the
    // left-hand ones.
    int32_t side = 2;
    bool refreshedMinizoom = false;
    m3dV direction{0.0f, 0.0f, 1.0f};
    m3dV axis{0.0f, 1.0f, 0.0f};
};

// The unit vector at `degrees` from +z about the up axis.
m3dV AtAngle(float degrees)
{
    const float r = degrees * m3dDEG_TO_RAD;
    // 0 gives +z, 90 gives +x and 180 gives -z, so a positive angle swings toward +x.
    return m3dV{std::sin(r), 0.0f, std::cos(r)};
}

// Wires the translator to a stub machine, a context, body data and a mover. Tests change the cover
// or the description in place, send events to the state and read what it raised from
// `machine.events`.
class BsmHoTranslator : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two keys behave differently: the first lists a full event name, the second a prefix.
        // "aiming__full" is therefore translated through "aim" alone, while "aiming__minizoom" is
        // also listed by name.
        const std::string text = R"(translateList = ["aiming__minizoom"]
translateWildCardList = ["aim"])";
        psPARSER parser;
        psSECTION root;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a
        // description that did not parse.
        ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root));
        desc.Load(root, "translator_test");
        state.SetDescription(&desc);
        state.SetParent(&machine);
        state.SetContext(&context);
        state.SetBodyData(&data);
        state.SetMover(&mover);
        mover.interaction = cover;
        Look(0.0f);
    }
    void TearDown() override { fsmReleaseEventMaps(); }
    // The target is placed relative to the body position, so the angle seen by the state is the
    // one asked for wherever the body stands.
    void Look(float degrees) { data.states.aimTarget = data.move.position + AtAngle(degrees); }
    bool Raised(const char* name) { return context.GetPendingFlags().Test(fsmNAME_ID(name).index); }

public:
    bsm_test::MACHINE_STUB machine;
    ctrlCONTEXT context;
    bfsmBODY_DATA data;
    bfsmMOVER mover{dsSHARED_PTR<bfsmPART_SET>()};
    // The mover shares this object, so a test that flips a field here changes what the state sees
    // without wiring it again.
    std::shared_ptr<FAKE_COVER> cover = std::make_shared<FAKE_COVER>();
    bfsmHO_TRANSLATOR_DESC desc;
    // Declared last, so it is destroyed before the objects whose addresses it was given.
    bfsmHO_TRANSLATOR_STATE state;
};

TEST_F(BsmHoTranslator, NothingIsTranslatedWithoutAValidCover)
{
    cover->valid = false;
    state.HandleEvent(bsmGetHideoutEnterEventId(), nullptr);
    // With a valid cover this name matches the "aim" prefix and is translated, so silence here
    // comes from the cover and not from the name.
    state.HandleEvent(dsSTRID("aiming__full"), nullptr);
    EXPECT_TRUE(machine.events.empty());
    // The shared cover counts only with "useSharedItrc".
    data.states.interactions.shared = std::make_shared<FAKE_COVER>();
    state.HandleEvent(bsmGetHideoutEnterEventId(), nullptr);
    EXPECT_TRUE(machine.events.empty());
    // The state was given the address of `desc`, and the switch must take effect on the next event
    // without another SetDescription.
    desc.useSharedItrc = true;
    state.HandleEvent(bsmGetHideoutEnterEventId(), nullptr);
    EXPECT_FALSE(machine.events.empty());
}

TEST_F(BsmHoTranslator, AWildcardMatchesOnlyAtTheStart)
{
    int marker = 0;
    state.HandleEvent(dsSTRID("aiming__full"), &marker);
    // Contains "aim", but not at the start, so it must add nothing to the single event expected
    // below.
    state.HandleEvent(dsSTRID("move__aim"), nullptr);
    ASSERT_EQ(machine.events, std::vector<std::string>{"ho_sit_aiming__full"});
    // The caller's data pointer has to arrive unchanged with the translated event; the value of
    // `marker` plays no part.
    EXPECT_EQ(machine.lastData, &marker);
}

TEST_F(BsmHoTranslator, ItsOwnFormsComingBackAreNotTranslatedAgain)
{
    // The machine hands every event straight back, as a machine whose
    // current state holds the translator does.
    struct ECHO : bsm_test::MACHINE_STUB {
        void ReceiveEvent(fsmEVENT_ID eventId, void* data) override
        {
            // Recorded before it is echoed, so `events` keeps the order in which the forms were
            // raised even when the calls nest.
            MACHINE_STUB::ReceiveEvent(eventId, data);
            // Bounds the recursion. If a returned form were translated again, each round would
            // lengthen the name and come back once more; the limit turns that into a failed
            // comparison instead of an exhausted stack.
            if (events.size() < 100)
                target->HandleEvent(eventId, data);
        }
        fsmSTATE* target = nullptr;
    } echo;
    // The output "ho_sit_ho_x" itself starts with "ho_", so it matches this prefix too. Without
    // the entry the echoed form would match nothing, and the test would pass without proving
    // anything.
    desc.translateWildCardList.push_back("ho_");
    echo.target = &state;
    state.SetParent(&echo);
    int marker = 0;
    state.HandleEvent(dsSTRID("ho_x"), &marker);
    EXPECT_EQ(echo.events, std::vector<std::string>{"ho_sit_ho_x"});
}

TEST_F(BsmHoTranslator, TheFormsComeInOrderAndByTheCover)
{
    // `look` is the angle of the aim target from the cover's direction and decides between the
    // forward and backward forms. `forward` is the turn of the model and decides whether the angle
    // forms follow. `forms` holds the endings in the order they must be raised.
    struct CASE {
        bool high, inner;
        int32_t side;
        float look, forward;
        std::vector<std::string> forms;
    } const cases[] = {
        // Low right cover, looking out of it.
        {false, false, 2, 180.0f, 0.0f, {"sit_right", "sit_forward"}},
        // High left cover, looking along it, the model turned 90 degrees.
        {true, false, 1, 0.0f, 90.0f, {"stay_left", "stay_backward", "stay_left_angle", "stay_left_backward"}},
        // Exactly 90 degrees is backward; 160 raises no angle form.
        {false, false, 0, 90.0f, 160.0f, {"sit_left", "sit_backward"}},
        {true, true, 2, 0.0f, 0.0f, {"stay_right_inner", "stay_backward"}},
    };
    for (const CASE& c : cases) {
        // The stub accumulates events, so the previous case has to be dropped before an exact
        // comparison.
        machine.events.clear();
        cover->high = c.high;
        cover->inner = c.inner;
        cover->side = c.side;
        Look(c.look);
        // The angle is negated: a case with 90 makes the model face -x, not +x.
        data.move.forward = AtAngle(-c.forward);
        state.HandleEvent(bsmGetHideoutEnterEventId(), nullptr);
        std::vector<std::string> expected;
        for (const std::string& form : c.forms)
            expected.push_back("hideout__enter_" + form);
        EXPECT_EQ(machine.events, expected) << c.forms.front();
    }
    // Without a parent only the situation form.
    machine.events.clear();
    // It gets neither parent nor context, and must still handle the event. With no machine to
    // record anything, the refresh flag on the cover is what shows that the event arrived.
    bfsmHO_TRANSLATOR_STATE orphan;
    orphan.SetDescription(&desc);
    orphan.SetBodyData(&data);
    orphan.SetMover(&mover);
    orphan.HandleEvent(dsSTRID("aiming__minizoom"), nullptr);
    EXPECT_TRUE(cover->refreshedMinizoom);
}

TEST_F(BsmHoTranslator, TheUpdateRaisesTheOrientationAndAimProperties)
{
    cover->side = 1;
    cover->high = true;
    cover->inner = true;
    Look(130.0f);
    state.Update(0.1f);
    EXPECT_TRUE(Raised("left_orient"));
    EXPECT_TRUE(Raised("ho_inner"));
    EXPECT_TRUE(Raised("aim_ho_back"));
    // This check has to come before the look at 140. Both updates raise into the same context, and
    // the second one sets this very property; the switch lies somewhere above 130 and no higher
    // than 140.
    EXPECT_FALSE(Raised("aim_ho_front"));
    Look(140.0f);
    state.Update(0.1f);
    EXPECT_TRUE(Raised("aim_ho_front"));
}

}   // namespace

namespace {

// A cover at a point, facing +z, with a placement.
class POINT_COVER final : public hoINTERACTION {
public:
    POINT_COVER(const m3dV& at, bool isHigh, int32_t coverSide) : point(at), high(isHigh), side(coverSide) {}
    bool IsValid() const override { return true; }
    bool QueryFrame(m3dV& p, m3dV& dir, m3dV& ax) const override
    {
        p = point;
        dir = m3dV{0.0f, 0.0f, 1.0f};
        ax = m3dV{0.0f, 1.0f, 0.0f};
        return true;
    }
    int32_t GetSide() const override { return side; }
    bool IsHigh() const override { return high; }
    // The placement is simply the cover's point, and the query succeeds only if the path accepts
    // that position.
    bool QueryPlacement(gsOBJ_PATH& placement) const override { return placement.SetPosition(point); }

    m3dV point;
    bool high;
    int32_t side;
};

// Sets up the cover state on a low cover with side 2, which selects the "sit_right" section. The
// other situations have no sequences in the description, and the leave test relies on that gap.
class BsmFloorHo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These are the names used by the description below, added before the set is handed to the
        // state so that the groups have sequences to find.
        for (const char* name : {"IDLE", "JUMP_MIDDLE", "JUMP_LONG", "JUMP_SHORT_ROLL", "AUX", "AUX_ROLL", "EXIT"})
            set.AddSequence(name, 0.0f, 1.0f);
        const std::string text = R"(timeAiming = 1
sit_right {
    idle { ASSAULT_RIFLE = ["IDLE"] }
    exit { ASSAULT_RIFLE = ["EXIT"] }
    change_short { ASSAULT_RIFLE = ["JUMP_SHORT_ROLL"] }
    change_middle { ASSAULT_RIFLE = ["JUMP_MIDDLE"] }
    change_long { ASSAULT_RIFLE = ["JUMP_LONG"] }
    change_aux_animation { ASSAULT_RIFLE = ["AUX"] }
    change_aux_animation_roll { ASSAULT_RIFLE = ["AUX_ROLL"] }
})";
        psPARSER parser;
        psSECTION root;
        ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root));
        desc.Load(root, "floor_ho_test");
        state.SetDescription(&desc);
        state.SetParent(&machine);
        state.SetContext(&context);
        state.SetBodyData(&data);
        state.SetMover(&mover);
        state.SetAnimationSet(&set);
        // Must equal the key inside the groups of the description, since the sequences are listed
        // per tool.
        data.states.tool = dsSTRID("ASSAULT_RIFLE");
        // The target is ahead (+z) of the current cover: not backward.
        mover.interaction = here;
        // Enter takes its cover from this shared slot. Tests that run several entries put `here`
        // back into it.
        data.states.interactions.shared = here;
    }
    void TearDown() override { fsmReleaseEventMaps(); }

public:
    bsm_test::MACHINE_STUB machine;
    ctrlCONTEXT context;
    bfsmBODY_DATA data;
    bfsmMOVER mover{dsSHARED_PTR<bfsmPART_SET>()};
    objBODY_SET set;
    std::shared_ptr<POINT_COVER> here = std::make_shared<POINT_COVER>(m3dV{0.0f, 0.0f, 0.0f}, false, 2);
    bfsmFLOOR_HO_DESC desc;
    bfsmFLOOR_HO_STATE state;
};

TEST_F(BsmFloorHo, TheBaseKeysAndEventsComeWithTheCoverButNotItsChecks)
{
    const std::string text = R"(keepAimed = true; properties = ["floor_ho_base_test"])";
    psPARSER parser;
    psSECTION root;
    ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root));
    // Loads onto the description that SetUp filled and that the state already points to, so the
    // state sees the new base keys without being set up again.
    desc.Load(root, "floor_ho_test");
    bfsmFLOOR_HO_DESC copy;
    // The source comes first and the destination second.
    bfsmFLOOR_HO_DESC::Copy(desc, copy);
    EXPECT_TRUE(copy.keepAimed);
    EXPECT_GT(copy.sitRight.GetGroupCount(), 0) << "the cover's own keys still come";

    state.Enter();
    state.HandleEvent(bsmGetMoveFloorWoundedOnEventId(), nullptr);
    EXPECT_NE(data.states.flags & bfsmBODY_WOUNDED, 0u);
    state.ApplyFrame();
    EXPECT_TRUE(context.GetPendingFlags().Test(fsmNAME_ID("floor_ho_base_test").index));
    // Sent before Poll, so that the false result shows this event causes no report here, and not
    // merely that nothing had happened yet.
    state.HandleEvent(bsmGetAimingDisaimEventId(), nullptr);
    EXPECT_FALSE(state.Poll()) << "the cover raises no base report";
    state.Exit();
    // Checked after Exit because the flag lives in the body data and has to outlast the state.
    EXPECT_NE(data.states.flags & bfsmBODY_KEEP_AIMED, 0u);
}

TEST_F(BsmFloorHo, EntryTakesTheSharedCoverAndAClientDropsIt)
{
    // The twist of a diagonal floor move before: none in cover (a roll from
    // the cover would go 45 degrees off the way it asks).
    data.states.twist = 45.0f;
    // Both copies of the twist are set, because entry has to clear both.
    data.states.twistCopy = 45.0f;
    state.Enter();
    EXPECT_EQ(data.states.twist, 0.0f);
    EXPECT_EQ(data.states.twistCopy, 0.0f);
    EXPECT_EQ(state.GetCover().get(), here.get());
    EXPECT_TRUE(state.IsLow());
    EXPECT_EQ(state.GetSide(), bfsmFLOOR_HO_STATE::SIDE_RIGHT);
    state.Exit();
    // After this call the next Enter must come up without a cover and empty the shared slot,
    // although `here` was still in that slot and was also given to the mover.
    state.OnClientStart();
    state.Enter();
    EXPECT_EQ(state.GetCover(), nullptr);
    EXPECT_EQ(data.states.interactions.shared, nullptr);
}

TEST_F(BsmFloorHo, MoveStraightAheadGoesRightAndTheSyncRecordRoundTrips)
{
    state.Enter();
    // Turns away from the right first, so that the right side expected after the move is not just
    // the value left by entry.
    state.OnTurnLeft();
    m3dV ahead{0.0f, 0.0f, 5.0f};
    state.OnMove(&ahead);
    EXPECT_EQ(state.GetMode(), bfsmFLOOR_HO_STATE::MODE_MOVE);
    EXPECT_EQ(state.GetSide(), bfsmFLOOR_HO_STATE::SIDE_RIGHT);
    // An x of 1 goes left, whereas the x of 0 above went right: a move with no sideways part
    // counts as right.
    m3dV left{1.0f, 0.0f, 1.0f};
    state.OnMove(&left);
    EXPECT_EQ(state.GetSide(), bfsmFLOOR_HO_STATE::SIDE_LEFT);

    // Three one-bit fields give eight combinations. For example 5 is binary 101, which sends mode
    // 1, side 0 and low 1.
    for (uint32_t bits = 0; bits < 8; ++bits) {
        bfsmFLOOR_HO_SYNC sent;
        sent.mode = bits & 1u;
        sent.side = (bits >> 1) & 1u;
        sent.low = (bits >> 2) & 1u;
        ds::BIT_STREAM stream(4);
        sent.Write(stream);
        ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
        bfsmFLOOR_HO_SYNC got;
        ASSERT_TRUE(got.Read(reader, state));
        // The record overrides what the state found for itself: with `low` 0 the state must stop
        // reporting low, even though the cover it entered is low.
        state.OnChangeApply(&got);
        EXPECT_EQ(uint32_t(state.GetMode()), sent.mode);
        EXPECT_EQ(uint32_t(state.GetSide()), sent.side);
        EXPECT_EQ(state.IsLow() ? 1u : 0u, sent.low);
    }
}

TEST_F(BsmFloorHo, TheCoverDistanceChoosesTheGroupAndARollItsAuxiliary)
{
    // The machine keeps what "action" played.
    struct RECORDER : bsm_test::MACHINE_STUB {
        void ReceiveEvent(fsmEVENT_ID eventId, void* data) override
        {
            MACHINE_STUB::ReceiveEvent(eventId, data);
            // The payload type depends on the event, so the cast below is valid only for "action".
            // The other events of a change pass through with just their names recorded.
            if (eventId == bsmGetActionEventId()) {
                const auto* play = static_cast<const bfsmPLAY_SEQUENCE*>(data);
                sequence = play->sequence;
                // An empty candidate list resets `aux` to a default reference, so a value from an
                // earlier case cannot make a later one pass.
                aux = play->candidates.IsEmpty() ? animSEQ_REF() : play->candidates[0];
            }
        }
        animSEQ_REF sequence;
        animSEQ_REF aux;
    } recorder;
    state.SetParent(&recorder);
    struct CASE {
        float distance;
        const char* sequence;
        // The limits between the groups lie between 2.0 and 2.6 and between 2.6 and 3.4. Only the
        // short group holds a roll, so only that case expects the sequence from
        // "change_aux_animation_roll".
        const char* aux;
    } const cases[] = {{2.0f, "JUMP_SHORT_ROLL", "AUX_ROLL"}, {2.6f, "JUMP_MIDDLE", "AUX"}, {3.4f, "JUMP_LONG", "AUX"}};
    for (const CASE& c : cases) {
        state.Enter();
        recorder.events.clear();
        const auto target = std::make_shared<POINT_COVER>(m3dV{0.0f, 0.0f, c.distance}, false, 0);
        ASSERT_TRUE(state.ChangeCover(0, target)) << c.distance;
        // The order matters: the change is announced first, then the main sequence is played, then
        // the attached one follows.
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"floor_hideout__change", "action", "action__attach"}));
        EXPECT_STREQ(set.SequenceName(recorder.sequence.index), c.sequence) << c.distance;
        EXPECT_STREQ(set.SequenceName(recorder.aux.index), c.aux) << c.distance;
        // ChangeCover leaves the target in the shared slot, where the next Enter picks it up.
        EXPECT_EQ(data.states.interactions.shared, target);
        // Restores the starting cover; otherwise the next case would enter at the target, and its
        // distance would be measured from there.
        data.states.interactions.shared = here;
        state.Exit();
    }
    // A target that cannot be placed, or no group to play: no change.
    state.Enter();
    EXPECT_FALSE(state.ChangeCover(2, std::make_shared<POINT_COVER>(m3dV{0.0f, 0.0f, 1.0f}, false, 0)));
    // The first argument is the one that succeeded above, so the refusal comes from the target
    // lying at distance 0, on top of the current cover.
    EXPECT_FALSE(state.ChangeCover(0, std::make_shared<POINT_COVER>(m3dV{0.0f, 0.0f, 0.0f}, false, 0)));
}

TEST_F(BsmFloorHo, JumpShortOnlyOnLowCoverAndTheHitNamesTheSituation)
{
    state.Enter();
    state.OnJumpShort();
    EXPECT_EQ(machine.events, std::vector<std::string>{"hideout__sit_right_jump_short_ho"});
    bfsmHIT_RECORD hit;
    state.OnHit(&hit);
    EXPECT_STREQ(hit.reaction.GetStr(), "sit_right");
    machine.events.clear();
    state.Exit();
    // Changed while the state is out, so that the next Enter takes the new height.
    here->high = true;
    state.Enter();
    state.OnJumpShort();
    EXPECT_TRUE(machine.events.empty());
    // The same record is used again, so the new situation has to replace "sit_right" and not be
    // kept out by it.
    state.OnHit(&hit);
    EXPECT_STREQ(hit.reaction.GetStr(), "stay_right");
}

TEST_F(BsmFloorHo, LeavingPlaysTheExitOrHandsTheLeaveOnOnce)
{
    state.Enter();
    state.Leave();
    EXPECT_EQ(machine.events, (std::vector<std::string>{"floor_hideout__exit", "action"}));
    // The cover is dropped as soon as the exit starts. That is what makes the second Leave do
    // nothing.
    EXPECT_EQ(state.GetCover(), nullptr);
    machine.events.clear();
    state.Leave();
    EXPECT_TRUE(machine.events.empty());
    // Side 0 makes the situation "sit_left", for which the description has no exit group. With
    // nothing to play, Leave hands on the plain event instead.
    here->side = 0;
    state.Exit();
    state.Enter();
    state.Leave();
    EXPECT_EQ(machine.events, std::vector<std::string>{"hideout__leave"});
}

}   // namespace

namespace {

// A character sent to a low cover by its cover user, sitting, aiming over
// it, rolling to a second cover and leaving it: the requests and events
// each step leaves.
TEST_F(BsmFloorHo, ACoverSceneFromEntryToLeaving)
{
    // Must be in the set before SetAnimationSet below, like the names added by the fixture.
    set.AddSequence("SHOOT", 0.0f, 1.0f);
    const std::string text = R"(timeAiming = 1
sit_right {
    idle { ASSAULT_RIFLE = ["IDLE"] }
    bl_shoot { ASSAULT_RIFLE = ["SHOOT"] }
    change_short { ASSAULT_RIFLE = ["JUMP_SHORT_ROLL"] }
    change_aux_animation_roll { ASSAULT_RIFLE = ["AUX_ROLL"] }
    exit { ASSAULT_RIFLE = ["EXIT"] }
})";
    psPARSER parser;
    psSECTION root;
    ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root));
    bfsmFLOOR_HO_DESC sceneDesc;
    sceneDesc.Load(root, "floor_ho_scene");
    bfsmFLOOR_HO_STATE scene;
    // The state above answers the aim question while `aiming` is set.
    struct ABOVE : bsm_test::MACHINE_STUB {
        // The type is checked before `result` is cast, since the pointer carries no type of its
        // own. The return value and the written result agree: 1 with true, 0 with false.
        bool Query(int16_t type, void* result) override
        {
            if (type != fsmQueryTypeNumber<hoAIM_REQUEST_MSG>())
                return false;
            static_cast<hoAIM_REQUEST_MSG*>(result)->result = aiming ? 1 : 0;
            return aiming;
        }
        bool aiming = false;
    } above;
    scene.SetDescription(&sceneDesc);
    scene.SetParent(&above);
    scene.SetContext(&context);
    scene.SetBodyData(&data);
    scene.SetMover(&mover);
    scene.SetAnimationSet(&set);
    // Removes the covers given by the fixture from both places, so the scene starts in the open
    // and can get its cover only through the enter event.
    data.states.interactions.shared.reset();
    mover.interaction.reset();
    scene.Enter();
    EXPECT_EQ(scene.GetCover(), nullptr);

    // The cover user holds a low cover at its right side.
    dsREF_PTR<hoUSER> user(new hoUSER(nullptr));
    user->SetActive(true);
    user->SetReady(true);
    // The user has to be active, ready and in cover when the list is sent; the side and height set
    // next are what the state takes over as right and low.
    user->SetState(hoUSER_STATE_IN_COVER);
    user->SetSide(true);
    user->high = false;
    hoHANDLE_LIST list;
    list.users.Push(user);
    scene.HandleEvent(bsmGetHideoutEnterEventId(), &list);
    ASSERT_NE(scene.GetCover(), nullptr);
    EXPECT_TRUE(scene.IsLow());
    // The test moves the mover onto the cover that the state took, so both refer to the same
    // object for the updates that follow.
    mover.interaction = scene.GetCover();

    // Reads the newest request and its first reference, so it needs a request to exist. That is
    // why the assertion below comes before its first use.
    auto lastPlayed = [&] { return set.SequenceName(data.requests.back().refs[0].index); };
    scene.Update(0.1f);
    ASSERT_FALSE(data.requests.empty());
    EXPECT_STREQ(lastPlayed(), "IDLE");
    EXPECT_TRUE(context.GetPendingFlags().Test(gFsmNameLocoStay.index));

    above.aiming = true;
    scene.Update(0.1f);
    EXPECT_STREQ(lastPlayed(), "SHOOT");
    above.aiming = false;

    // The second cover 2 ahead: a short change, which rolls.
    const auto target = std::make_shared<POINT_COVER>(m3dV{0.0f, 0.0f, 2.0f}, false, 2);
    above.events.clear();
    ASSERT_TRUE(scene.ChangeCover(0, target));
    EXPECT_EQ(above.events, (std::vector<std::string>{"floor_hideout__change", "action", "action__attach"}));
    scene.Exit();
    // Stands for the machine finishing the change: leaving and entering again makes the target the
    // current cover.
    scene.Enter();
    EXPECT_EQ(scene.GetCover(), target);

    above.events.clear();
    // Leaves through the event rather than by calling Leave, and must raise the same two events
    // and drop the cover in the same way.
    scene.HandleEvent(bsmGetHideoutLeaveEventId(), nullptr);
    EXPECT_EQ(above.events, (std::vector<std::string>{"floor_hideout__exit", "action"}));
    EXPECT_EQ(scene.GetCover(), nullptr);
}

}   // namespace

namespace {

// A high or low cover whose two edges the test opens or closes; its x axis
// points right (+x).
class EDGE_COVER final : public hoINTERACTION {
public:
    bool IsValid() const override { return true; }
    int32_t GetSide() const override { return side; }
    bool IsHigh() const override { return high; }
    bool IsInnerCorner() const override { return inner; }
    // Only the sign of x counts. A direction with x of exactly 0 is answered by the left edge.
    bool TestSide(const m3dV& direction) const override { return direction.x > 0.0f ? openRight : openLeft; }

    bool high = true;
    bool inner = false;
    int32_t side = 0;
    bool openLeft = true;
    bool openRight = true;
};

// The state above answers every aim question with `answer`.
struct AIM_ABOVE : bsm_test::MACHINE_STUB {
    bool Query(int16_t type, void* result) override
    {
        if (type != fsmQueryTypeNumber<hoAIM_REQUEST_MSG>())
            return false;
        // The answer is written even when it is 0; the return value then says that nobody is
        // aiming.
        static_cast<hoAIM_REQUEST_MSG*>(result)->result = answer;
        return answer != 0;
    }
    int32_t answer = 0;
};

// Runs the aim logic on a cover that is high, with side 0 (left), unless a test changes it. Both
// standing sides are described because the aim may swap from one to the other.
class BsmFloorHoAim : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two full-turn names do not appear in the description; the state looks for them in
        // the set itself.
        for (const char* name : {"IDLE", "SHOOT", "HO_STAY_360_BL", "HO_SIT_360_BL"})
            set.AddSequence(name, 0.0f, 1.0f);
        const std::string text =
            R"(stay_left { idle { ASSAULT_RIFLE = ["IDLE"] } bl_shoot { ASSAULT_RIFLE = ["SHOOT"] } }
stay_right { idle { ASSAULT_RIFLE = ["IDLE"] } bl_shoot { ASSAULT_RIFLE = ["SHOOT"] } })";
        psPARSER parser;
        psSECTION root;
        ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root));
        desc.Load(root, "floor_ho_aim_test");
        state.SetDescription(&desc);
        state.SetParent(&above);
        state.SetContext(&context);
        state.SetBodyData(&data);
        state.SetMover(&mover);
        // The full-turn sequences are a local player's: bound with the set.
        state.SetLocalPlayer(true);
        state.SetAnimationSet(&set);
        data.states.tool = dsSTRID("ASSAULT_RIFLE");
        mover.interaction = cover;
        data.states.interactions.shared = cover;
    }
    void TearDown() override { fsmReleaseEventMaps(); }
    // Looks at `degrees` of signed angle about the up axis from the facing.
    void Look(float degrees)
    {
        const float r = degrees * m3dDEG_TO_RAD;
        m3dV look{std::sin(r), 0.0f, std::cos(r)};
        // Makes the sign follow the engine's own measure instead of assuming which way is
        // positive. For -40 the first x is about -0.64; if the engine measures that as +40, the
        // product is negative and x is mirrored to +0.64. At 0 the product is 0 and nothing
        // changes.
        if (m3dV::SignedAngleAroundAxisDeg(m3dV{0.0f, 0.0f, 1.0f}, look, m3dV{0.0f, 1.0f, 0.0f}) * degrees < 0.0f)
            look.x = -look.x;
        data.states.aimTarget = data.move.position + look * 10.0f;
    }
    const bfsmANIM_REQUEST& LastRequest() const { return data.requests.back(); }

public:
    AIM_ABOVE above;
    ctrlCONTEXT context;
    bfsmBODY_DATA data;
    bfsmMOVER mover{dsSHARED_PTR<bfsmPART_SET>()};
    objBODY_SET set;
    std::shared_ptr<EDGE_COVER> cover = std::make_shared<EDGE_COVER>();
    bfsmFLOOR_HO_DESC desc;
    bfsmFLOOR_HO_STATE state;
};

TEST_F(BsmFloorHoAim, OffAimTheStandingPoseTurnsToTheEdgeThenIdles)
{
    state.Enter();
    // 280 degrees a second toward -80 (the aim angle is not positive).
    for (float expected : {-28.0f, -56.0f, -80.0f}) {
        state.Update(0.1f);
        // One step is 280 * 0.1 = 28 degrees, giving -28 and then -56. A third full step would
        // reach -84, so it is cut short to stop exactly at -80.
        EXPECT_NEAR(state.GetAimAngle(), expected, 1e-3f);
        ASSERT_FALSE(data.requests.empty());
        EXPECT_EQ(LastRequest().mode, 3);
        EXPECT_STREQ(set.SequenceName(LastRequest().refs[0].index), "HO_STAY_360_BL");
    }
    // The edge was reached in the previous update, so this one no longer asks for the full-turn
    // sequence and falls back to the idle group.
    state.Update(0.1f);
    EXPECT_STREQ(set.SequenceName(LastRequest().refs[0].index), "IDLE");
    EXPECT_FLOAT_EQ(LastRequest().weight, -1.0f);
}

TEST_F(BsmFloorHoAim, TheAimSideFollowsTheLookAndAClosedEdgeTurns)
{
    above.answer = 1;
    // A negative look is to the right of the facing and a positive one to the left. `side` and
    // `over` are the results expected after one update that starts from the left side.
    struct CASE {
        const char* what;
        bool openLeft, openRight, inner;
        float look;
        int32_t side;
        bool over;
    } const cases[] = {
        {"far right swaps the side", true, true, false, -85.0f, bfsmFLOOR_HO_STATE::SIDE_RIGHT, false},
        {"ahead right keeps the left", true, true, false, -40.0f, bfsmFLOOR_HO_STATE::SIDE_LEFT, true},
        {"left closed turns right", false, true, false, -40.0f, bfsmFLOOR_HO_STATE::SIDE_RIGHT, true},
        {"left of the facing stays", true, true, false, 40.0f, bfsmFLOOR_HO_STATE::SIDE_LEFT, false},
    };
    for (const CASE& c : cases) {
        cover->openLeft = c.openLeft;
        cover->openRight = c.openRight;
        cover->inner = c.inner;
        // Entering again for each case takes the side from the cover once more, so a swap to the
        // right in one case does not carry into the next.
        state.Enter();
        Look(c.look);
        state.Update(0.1f);
        EXPECT_EQ(state.GetSide(), c.side) << c.what;
        EXPECT_EQ(state.IsAimOverCover(), c.over) << c.what;
        EXPECT_EQ(state.GetTargetKind(), 2) << c.what;
        state.Exit();
    }
}

TEST_F(BsmFloorHoAim, AtACornerTheAimIsPushedOutToTheEdgeAndEased)
{
    above.answer = 1;
    cover->inner = true;
    state.Enter();
    Look(30.0f);
    // From 0 toward 80: at most 650 degrees a second, at most 15 times the
    // difference a second.
    state.Update(0.05f);
    // The target is the edge at 80, not the look at 30. The speed limit allows 650 * 0.05 = 32.5
    // degrees and the easing 15 * 80 * 0.05 = 60, so the smaller one, 32.5, applies.
    EXPECT_NEAR(state.GetAimAngle(), 32.5f, 1e-3f);
    EXPECT_TRUE(state.IsShootHeld());
    // The speed limit gives 65 next, then the easing takes over and covers 0.75 of the remainder
    // per step: 76.25, then about 79.06. Forty steps are ample to come within the tolerance, and
    // the shot is held until the aim has arrived.
    for (int i = 0; i < 40; ++i)
        state.Update(0.05f);
    EXPECT_NEAR(state.GetAimAngle(), 80.0f, 1e-2f);
    EXPECT_FALSE(state.IsShootHeld());
}

TEST_F(BsmFloorHoAim, OnlyOthersOnTheLeftOfAHighCoverTakeTheAlternativeIdle)
{
    above.answer = 1;
    struct CASE {
        bool local, high;
        int32_t side;
        bool alternativeSeen;
    } const cases[] = {
        {false, true, 0, true}, {true, true, 0, false}, {false, false, 0, false}, {false, true, 2, false}};
    for (const CASE& c : cases) {
        // Height and side are changed between an Exit and the next Enter, so each entry starts
        // with the values of its own case.
        cover->high = c.high;
        cover->side = c.side;
        state.SetLocalPlayer(c.local);
        bool seen = false;
        // The idle may differ from one entry to the next, so up to 40 entries are tried until
        // variant 2 turns up. Where it must not appear, all 40 have to pass without it. `seen` is
        // tested after Exit, so stopping early still leaves entries and exits paired.
        for (int i = 0; i < 40 && !seen; ++i) {
            state.Enter();
            // Looks 120 degrees toward the cover's own side, to the right for side 2 and to the
            // left otherwise, so the cases mirror each other.
            Look(c.side == 2 ? -120.0f : 120.0f);
            state.Update(0.1f);
            seen = state.GetIdleVariant() == 2;
            // Some variant must have been chosen by the first update, even where the alternative
            // one is ruled out.
            EXPECT_NE(state.GetIdleVariant(), 0);
            state.Exit();
        }
        EXPECT_EQ(seen, c.alternativeSeen) << c.local << c.high << c.side;
    }
}

}   // namespace

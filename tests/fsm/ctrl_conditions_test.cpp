// Condition kinds of controllers: "not", "kinect", "flags", "af",
// "anim_event", "timing" and the direction condition, and what a missing
// context value makes of them.
#include "engine/fsm/ctrl_conditions.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actor/ent_entity.h"
#include "engine/anim/anm_body_set.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/use_processor.h"
#include "engine/input/gsi_declared_commands.h"
#include "engine/input/gsi_user_input_mng.h"
#include "engine/input/inp_action.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "tests/fsm/ctrl_test_support.h"

namespace {

// Evaluates conditions built from short texts against one context, which each test fills with just
// the values it needs. The scene, instance and entity stay unused until a test makes them, and
// TearDown copes with either state.
class CtrlConditionKinds : public ctrltest::CtrlTest {
protected:
    void SetUp() override
    {
        CtrlTest::SetUp();
        Register();
        ASSERT_TRUE(ctrlRegisterOperators());
        ASSERT_TRUE(ctrlRegisterTimingCondition());
        m_context.SetPassPtr(&m_pass);
    }
    void TearDown() override
    {
        // Tests that made no instance have nothing to detach. For the others the animation set is
        // taken off before the entity and the scene go.
        if (m_instance)
            anmAttachBodySet(m_instance, nullptr);
        // A null pointer here is harmless, as in the tests that make no entity.
        delete m_entity;
        // The current scene is global, while m_scene dies with the fixture, so the global pointer
        // is cleared first.
        objSetScene(nullptr);
        CtrlTest::TearDown();
    }

    // Takes "name { keys }" and builds the condition that its "type" key asks for. The null last
    // argument means that nothing is inherited; the input test passes a parent there instead.
    static dsREF_PTR<ctrlCONDITION_DESC> Condition(const std::string& text)
    {
        const psSECTION section = Section(text);
        return ctrlCreateCondition(section.GetName(), section, "test", nullptr);
    }

    // An entity with an instance and an animation set, published as
    // "ent_usable" (the recipient of the animation conditions below).
    objBODY_SET& MakeAnimatedEntity()
    {
        objSetScene(&m_scene);
        m_instance = m_scene.CreateInstance(nullptr, nullptr);
        m_entity = new entENTITY();
        m_entity->SetInstance(m_instance);
        auto* set = new objBODY_SET();
        anmAttachBodySet(m_instance, set);
        // The context keeps a bare pointer and forgets its type. Converting to iaIACTOR first
        // stores the address that a reader expecting an iaIACTOR needs, which may differ from the
        // entity's own.
        m_context.SetValue(gCtrlKeyEntUsable, static_cast<iaIACTOR*>(m_entity));
        return *set;
    }

    uint8_t m_pass = ctrlPASS_MAIN;
    ctrlCONTEXT m_context;
    objSCENE m_scene;
    objINSTANCE* m_instance = nullptr;
    entENTITY* m_entity = nullptr;
};

// With no child the result is false, not the opposite of nothing. The two-child rows set this
// apart from other readings: children false and true give true, where "none of them" would give
// false, and children true and false give false, where "not all of them" would give true.
TEST_F(CtrlConditionKinds, NotLooksAtItsFirstChildOnly)
{
    struct CASE {
        const char* children;
        bool expected;
    };
    const CASE cases[] = {
        {"", false},
        {"a { type = \"fixed\"\n value = true }", false},
        {"a { type = \"fixed\"\n value = false }", true},
        {"a { type = \"fixed\"\n value = false }\n b { type = \"fixed\"\n value = true }", true},
        {"a { type = \"fixed\"\n value = true }\n b { type = \"fixed\"\n value = false }", false},
    };
    for (const CASE& c : cases) {
        dsREF_PTR<ctrlCONDITION_DESC> condition = Condition(std::string("n { type = \"not\"\n ") + c.children + " }");
        ASSERT_TRUE(condition) << c.children;
        EXPECT_EQ(condition->Evaluate(m_context), c.expected) << c.children;
    }
}

// Evaluation gives false with or without keys, yet the keys are still read into the fields: "left"
// becomes hand 0 and "right" direction 3, against defaults of 1 for both.
TEST_F(CtrlConditionKinds, KinectIsFalseAndKeepsItsParameters)
{
    dsREF_PTR<ctrlCONDITION_DESC> condition =
        Condition("k { type = \"kinect\"\n handIdx = \"left\"\n deadZone = 0.7\n direction = \"right\" }");
    auto* kinect = dynamic_cast<ctrlCOND_KINECT*>(condition.Get());
    ASSERT_NE(kinect, nullptr);
    EXPECT_FALSE(kinect->Evaluate(m_context));
    EXPECT_EQ(kinect->hand, 0);
    EXPECT_FLOAT_EQ(kinect->deadZone, 0.7f);
    EXPECT_EQ(kinect->direction, 3);

    dsREF_PTR<ctrlCONDITION_DESC> plain = Condition("k { type = \"kinect\" }");
    auto* defaults = dynamic_cast<ctrlCOND_KINECT*>(plain.Get());
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->hand, 1);
    EXPECT_FLOAT_EQ(defaults->deadZone, 0.4f);
    EXPECT_EQ(defaults->direction, 1);
}

TEST_F(CtrlConditionKinds, FlagsTestTheEffectiveFlagsAreTrueWithoutAnExpressionAndFalseWithAFaultyOne)
{
    struct CASE {
        const char* keys;
        bool withFlag;
        bool expected;
    };
    const CASE cases[] = {
        {"condition = \"cond_door_open\"", true, true},
        {"condition = \"cond_door_open\"", false, false},
        {"condition = \"!cond_door_open\"", true, false},
        // Malformed: always false; absent: always true.
        {"condition = \"cond_door_open &\"", true, false},
        {"condition = \"(cond_door_open\"", true, false},
        {"", false, true},
    };
    // The index behind the name is the bit tested in the effective flags, so the same name in the
    // expression and here meets in one bit.
    const fsmNAME_ID flag("cond_door_open");
    for (const CASE& c : cases) {
        dsREF_PTR<ctrlCONDITION_DESC> condition = Condition(std::string("f { type = \"flags\"\n ") + c.keys + " }");
        // A malformed expression still gives a condition object; the fault shows in its result,
        // not in a failed creation.
        ASSERT_TRUE(condition) << c.keys;
        // The context is shared by the cases, so a flag set by an earlier one has to be removed.
        m_context.GetEffectiveFlags().ClearAll();
        if (c.withFlag)
            m_context.GetEffectiveFlags().Set(flag.GetIndex());
        EXPECT_EQ(condition->Evaluate(m_context), c.expected) << c.keys;
    }
}

TEST_F(CtrlConditionKinds, AfFindsFlagEntriesOfTheNamedSequence)
{
    // Each sequence gets one flag value of its own, so a hit under the wrong sequence would show
    // up.
    objBODY_SET& set = MakeAnimatedEntity();
    const anmSEQ_KEY idle = set.AddSequence("idle", 0.0f, 1.0f);
    const anmSEQ_KEY open = set.AddSequence("open", 0.0f, 1.0f);
    set.AddFlagEntry(idle, 3);
    set.AddFlagEntry(open, 7);

    struct CASE {
        const char* keys;
        bool expected;
    };
    // One hit is enough: in the first case 1 isn't present in "open" but 7 is.
    const CASE cases[] = {
        {"nameSeq = \"open\"\n af = [ 1, 7 ]", true},
        {"nameSeq = \"open\"\n af = [ 3 ]", false},   // 3 belongs to "idle"
        {"nameSeq = \"missing\"\n af = [ 7 ]", false},
        {"nameSeq = \"open\"", false},   // no values
    };
    for (const CASE& c : cases) {
        dsREF_PTR<ctrlCONDITION_DESC> condition =
            Condition(std::string("a { type = \"af\"\n recipient = \"ent_usable\"\n ") + c.keys + " }");
        ASSERT_TRUE(condition) << c.keys;
        EXPECT_EQ(condition->Evaluate(m_context), c.expected) << c.keys;
    }

    // A sequence that appears later is found on a later evaluation.
    dsREF_PTR<ctrlCONDITION_DESC> late =
        Condition("a { type = \"af\"\n recipient = \"ent_usable\"\n nameSeq = \"close\"\n af = [ 2 ] }");
    // The sequence doesn't exist yet. This miss must not be remembered, or the evaluation after
    // the sequence is added would fail as well.
    EXPECT_FALSE(late->Evaluate(m_context));
    set.AddFlagEntry(set.AddSequence("close", 0.0f, 1.0f), 2);
    EXPECT_TRUE(late->Evaluate(m_context));
}

TEST_F(CtrlConditionKinds, AnimEventLooksForAnyListedCurrentEvent)
{
    objBODY_SET& set = MakeAnimatedEntity();
    set.AddEvent(dsSTRID("ev_step"));
    set.AddEvent(dsSTRID("ev_grab"));
    set.AddEvent(dsSTRID("ev_step"));
    // Three events were added, but "ev_step" came twice and is held once.
    EXPECT_EQ(set.GetLockedList().Count(), 2);

    struct CASE {
        const char* list;
        bool expected;
    };
    // A single listed event that is current suffices, as "ev_grab" is in the first case. An empty
    // list matches nothing.
    const CASE cases[] = {
        {"[ \"ev_jump\", \"ev_grab\" ]", true},
        {"[ \"ev_jump\" ]", false},
        {"[ ]", false},
    };
    for (const CASE& c : cases) {
        dsREF_PTR<ctrlCONDITION_DESC> condition =
            Condition(std::string("e { type = \"anim_event\"\n recipient = \"ent_usable\"\n af = ") + c.list + " }");
        ASSERT_TRUE(condition) << c.list;
        EXPECT_EQ(condition->Evaluate(m_context), c.expected) << c.list;
    }
}

TEST_F(CtrlConditionKinds, MissingContextValuesMakeConditionsFalse)
{
    // Nothing is published in the context: no recipient, no user.
    const char* texts[] = {
        "a { type = \"af\"\n recipient = \"ent_usable\"\n nameSeq = \"open\"\n af = [ 1 ] }",
        "a { type = \"af\"\n nameSeq = \"open\"\n af = [ 1 ] }",   // no recipient key at all
        "e { type = \"anim_event\"\n recipient = \"camera\"\n af = [ \"ev\" ] }",
        "s { type = \"ssl\"\n recipient = \"ent_usable\"\n func = \"CanOpen\" }",
        "p { type = \"place_checker\" }",
    };
    for (const char* text : texts) {
        dsREF_PTR<ctrlCONDITION_DESC> condition = Condition(text);
        // Creation succeeds in each case: the lack of a context value is met at evaluation and is
        // no error in the description.
        ASSERT_TRUE(condition) << text;
        EXPECT_FALSE(condition->Evaluate(m_context)) << text;
    }
    // Built without a description, so it runs on its default fields; the context has no user to
    // take a direction from.
    ctrlCOND_DIRECTION direction;
    EXPECT_FALSE(direction.Evaluate(m_context));
}

// The condition is true when the named action is on and one of the listed commands is the one
// behind it. The action is bound to both commands here, yet "fire" alone gives false, since "use"
// is the one switched on.
TEST_F(CtrlConditionKinds, InputAsksTheNamedActionOfTheUsersTable)
{
    gsiCONTEXT input;
    gsiCOMMAND* use = input.AddCmd(dsSTRID("use"));
    input.AddCmd(dsSTRID("fire"));
    inpACTION_LIST table;
    auto* action = new inpACTION_SIMPLE(dsSTRID("inp_action_simple"), inpACTION_SIMPLE::MODE_ON);
    const dsSTRID names[] = {dsSTRID("use"), dsSTRID("fire")};
    action->Bind(input, names, 2);
    ASSERT_TRUE(table.Add(action));
    // Has to come before Update, which works out the action's state from the commands bound to it.
    use->state = gsiCMD_ON;
    table.Update(0.0f);

    struct CASE {
        const char* keys;
        bool expected;
    };
    // The last two cases fail for different reasons: one names an action that isn't in the table,
    // the other lists no command.
    const CASE cases[] = {
        {"nameAction = \"inp_action_simple\"\n nameCmd = [ \"fire\", \"use\" ]", true},
        {"nameAction = \"inp_action_simple\"\n nameCmd = [ \"fire\" ]", false},
        {"nameAction = \"inp_action_other\"\n nameCmd = [ \"use\" ]", false},
        {"nameAction = \"inp_action_simple\"", false},
    };
    m_context.SetValue(gCtrlKeyInputCtrl, &table);
    for (const CASE& c : cases) {
        dsREF_PTR<ctrlCONDITION_DESC> condition = Condition(std::string("i { type = \"input\"\n ") + c.keys + " }");
        ASSERT_TRUE(condition) << c.keys;
        EXPECT_EQ(condition->Evaluate(m_context), c.expected) << c.keys;
    }

    // "nameCmd" adds to the inherited names.
    dsREF_PTR<ctrlCONDITION_DESC> fire =
        Condition("i { type = \"input\"\n nameAction = \"inp_action_simple\"\n nameCmd = [ \"fire\" ] }");
    const psSECTION more = Section("i { nameCmd = [ \"use\" ] }");
    // Passing "fire" as the parent hands down its action name and its command; the section adds
    // "use", which makes two.
    dsREF_PTR<ctrlCONDITION_DESC> both = ctrlCreateCondition(more.GetName(), more, "test", fire.Get());
    ASSERT_TRUE(both);
    EXPECT_EQ(dynamic_cast<ctrlCOND_INPUT*>(both.Get())->commands.Count(), 2);
    // The parent keeps its own list: adding a name to the child must not change it.
    EXPECT_FALSE(fire->Evaluate(m_context));
    EXPECT_TRUE(both->Evaluate(m_context));

    // Without the table: false.
    m_context.ClearValue(gCtrlKeyInputCtrl);
    EXPECT_FALSE(both->Evaluate(m_context));
}

TEST_F(CtrlConditionKinds, DbgInputAsksTheDebugContextForAFreshPress)
{
    dsREF_PTR<ctrlCONDITION_DESC> condition = Condition("d { type = \"dbg_input\"\n nameCmd = \"dbg_fly\" }");
    ASSERT_TRUE(condition);
    EXPECT_FALSE(condition->Evaluate(m_context));   // no debug context

    gsiCONTEXT::REF debug = gsiCONTEXT::REF::Create();
    gsiCOMMAND* fly = debug->AddCmd(dsSTRID("dbg_fly"));
    // The debug context is global to the process, which is why the end of the test sets an empty
    // one again.
    sslUserInputMng::SetDbgContext(debug);
    struct CASE {
        uint32_t state;
        bool expected;
    };
    // Both bits are set on the frame of the press. On later frames of a held key the fresh bit is
    // missing, and the result is false.
    const CASE cases[] = {
        {gsiCMD_ON | gsiCMD_JUST_ON, true},
        {gsiCMD_ON, false},   // held, not switched on this frame
        {0, false},
    };
    for (const CASE& c : cases) {
        fly->state = c.state;
        EXPECT_EQ(condition->Evaluate(m_context), c.expected) << c.state;
    }
    dsREF_PTR<ctrlCONDITION_DESC> other = Condition("d { type = \"dbg_input\"\n nameCmd = \"dbg_walk\" }");
    // "dbg_fly" is freshly pressed, but this condition asks for "dbg_walk", which the context
    // doesn't have.
    fly->state = gsiCMD_ON | gsiCMD_JUST_ON;
    EXPECT_FALSE(other->Evaluate(m_context));
    sslUserInputMng::SetDbgContext(gsiCONTEXT::REF());
}

// The commands these conditions name are read of the device classes' input
// contexts: reading the description declares them, so a class binding them
// is not reported.
TEST_F(CtrlConditionKinds, InputConditionsDeclareTheCommandsTheyName)
{
    struct CASE {
        const char* text;
        std::vector<const char*> commands;
    };
    // The command names are used by no other test in the file, because the first loop expects them
    // to be undeclared and a declaration is global.
    const CASE cases[] = {
        {"i { type = \"input\"\n nameAction = \"inp_action_simple\"\n nameCmd = [ \"ccd_fire\", \"ccd_use\" ] }",
         {"ccd_fire", "ccd_use"}},
        {"d { type = \"dbg_input\"\n nameCmd = \"ccd_fly\" }", {"ccd_fly"}},
    };
    for (const CASE& c : cases) {
        for (const char* command : c.commands)
            EXPECT_FALSE(gsiIsDeclaredCommand(dsSTRID(command))) << command;
        // The condition is a temporary and is gone after this statement; the declarations it made
        // stay.
        ASSERT_TRUE(Condition(c.text)) << c.text;
        for (const char* command : c.commands)
            EXPECT_TRUE(gsiIsDeclaredCommand(dsSTRID(command))) << command;
    }
}

// Plays a press and a release against the game clock, one evaluation per step. The condition keeps
// its history between evaluations, so the times within a test have to go forward.
class CtrlTiming : public CtrlConditionKinds {
protected:
    void SetUp() override
    {
        // Comes first because it registers the condition kinds that the text below names.
        CtrlConditionKinds::SetUp();
        // Pressed (the child true) for at most a second, then released.
        m_condition = Condition("t { type = \"timing\"\n c { type = \"fixed\" }\n"
                                " timing = [ { isActive = true; timeMax = 1 } { isActive = false } ] }");
        ASSERT_TRUE(m_condition);
        auto* timing = dynamic_cast<ctrlCOND_TIMING*>(m_condition.Get());
        ASSERT_NE(timing, nullptr);
        ASSERT_EQ(timing->children.Count(), 1);
        // Borrowed from the condition, which holds the child, so it stays valid as long as
        // m_condition does. At uses it to play the input.
        m_child = dynamic_cast<ctrltest::FIXED_CONDITION_DESC*>(timing->children[0].element.Get());
        ASSERT_NE(m_child, nullptr);
    }
    void TearDown() override
    {
        // The game time is global, so it goes back to zero for the tests that follow.
        gsFRAME_STATE::SetGameTime(0.0f);
        CtrlConditionKinds::TearDown();
    }

    // Time and child value are set before the evaluation, which reads both and adds them to the
    // history.
    bool At(float time, bool childValue)
    {
        gsFRAME_STATE::SetGameTime(time);
        m_child->value = childValue;
        return m_condition->Evaluate(m_context);
    }

    dsREF_PTR<ctrlCONDITION_DESC> m_condition;
    ctrltest::FIXED_CONDITION_DESC* m_child = nullptr;
};

// The press lasts from 10.0 to 10.6, within the timeMax of 1. The release has no upper limit, so
// the match still stands at 11.0.
TEST_F(CtrlTiming, MatchesAPressFollowedByARelease)
{
    EXPECT_FALSE(At(10.0f, true));
    EXPECT_FALSE(At(10.3f, true));   // still pressed
    EXPECT_TRUE(At(10.6f, false));   // released after 0.6 s
    EXPECT_TRUE(At(11.0f, false));
}

TEST_F(CtrlTiming, APressHeldTooLongDoesNotMatch)
{
    // Steps of 0.25 s stay below the half-second gap that would forget the press, so the mismatch
    // is due to its length. They are also exact in binary: the loop ends with time at 11.5
    // precisely.
    float time = 10.0f;
    for (; time < 11.5f; time += 0.25f)
        EXPECT_FALSE(At(time, true));
    EXPECT_FALSE(At(time, false));   // released after 1.5 s: beyond timeMax
}

TEST_F(CtrlTiming, AGapOfMoreThanHalfASecondStartsANewHistory)
{
    EXPECT_FALSE(At(10.0f, true));
    // The new history starts with a release and has no press before it, so later releases can't
    // complete the pattern either.
    EXPECT_FALSE(At(10.6f, false));   // 0.6 s unseen: the press is forgotten
    EXPECT_FALSE(At(10.7f, false));

    EXPECT_FALSE(At(20.0f, true));
    EXPECT_TRUE(At(20.4f, false));   // 0.4 s: kept
}

TEST_F(CtrlTiming, HistoriesBelongToTheRootContext)
{
    ctrlCONTEXT other;
    // The pass is shared with the fixture's context, but no parent is set, so this context is its
    // own root.
    other.SetPassPtr(&m_pass);
    EXPECT_FALSE(At(10.0f, true));
    // Set by hand, as At would evaluate against the fixture's context.
    gsFRAME_STATE::SetGameTime(10.2f);
    m_child->value = false;
    EXPECT_FALSE(m_condition->Evaluate(other));   // a root of its own: no press seen there
    // The release seen through the other context left this history alone: the press at 10.0 is
    // still here, 0.3 s old.
    EXPECT_TRUE(At(10.3f, false));

    // A chained context shares its root's history.
    ctrlCONTEXT child;
    child.SetParent(&m_context);
    // Reads what the context holds itself, without asking its parent. The history is stored in the
    // root alone.
    EXPECT_NE(m_context.GetOwnValue(gCtrlKeyTimingHistory.index), nullptr);
    EXPECT_EQ(child.GetOwnValue(gCtrlKeyTimingHistory.index), nullptr);
    gsFRAME_STATE::SetGameTime(10.4f);
    // The child context has never seen a press, so a match is possible only through its root's
    // history.
    EXPECT_TRUE(m_condition->Evaluate(child));
}

// Of neighbouring phases with the same isActive the first is kept and the rest are dropped. Four
// entries become two: active up to 1 s, then inactive for at least 0.5 s. The timeMin of 5 on the
// second entry is lost with it and isn't merged into the first.
TEST_F(CtrlConditionKinds, TimingPhasesAlternate)
{
    dsREF_PTR<ctrlCONDITION_DESC> condition =
        Condition("t { type = \"timing\"\n timing = [ { isActive = true; timeMax = 1 } { isActive = true; timeMin = 5 }"
                  " { isActive = false; timeMin = 0.5 } { isActive = false } ] }");
    auto* timing = dynamic_cast<ctrlCOND_TIMING*>(condition.Get());
    ASSERT_NE(timing, nullptr);
    ASSERT_EQ(timing->phases.Count(), 2);
    EXPECT_EQ(timing->phases[0].isActive, 1);
    EXPECT_FLOAT_EQ(timing->phases[0].timeMax, 1.0f);   // the first of the two stays
    EXPECT_FLOAT_EQ(timing->phases[0].timeMin, 0.0f);
    EXPECT_EQ(timing->phases[1].isActive, 0);
    EXPECT_FLOAT_EQ(timing->phases[1].timeMin, 0.5f);
    // The default when the key is absent, so large that it works as no limit.
    EXPECT_FLOAT_EQ(timing->phases[1].timeMax, 2000000.0f);

    // Without phases the condition is false.
    dsREF_PTR<ctrlCONDITION_DESC> empty = Condition("t { type = \"timing\" }");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->Evaluate(m_context));
}

// The angle of the user's direction is measured about the up axis from the way the entity faces,
// and compared with "dir" within "accuracy". A direction shorter than "thresh" fails before any
// angle counts.
TEST_F(CtrlConditionKinds, DirectionComparesTheUsersDirectionWithTheReference)
{
    // A user entity facing +z with y up.
    objSetScene(&m_scene);
    m_instance = m_scene.CreateInstance(nullptr, nullptr);
    m_entity = new entENTITY();
    m_entity->SetInstance(m_instance);
    useUSER user;
    user.owner = m_entity;
    m_context.SetValue(gCtrlKeyUser, &user);

    struct CASE {
        m3dV direction;
        const char* keys;
        bool expected;
    };
    // For the wrap-around case the direction lies at 180 degrees and "dir" is 170, which leaves 10
    // degrees, within the accuracy of 15. A direction 90 degrees off fails by default but passes
    // with an accuracy of 100.
    const CASE cases[] = {
        {{0.0f, 0.0f, 1.0f}, "", true},            // straight ahead
        {{1.0f, 0.0f, 0.0f}, "", false},           // 90 degrees off
        {{1.0f, 0.0f, 0.0f}, "dir = -90", true},   // x is -90 degrees about up from z
        {{1.0f, 0.0f, 0.0f}, "dir = 90", false},
        {{-1.0f, 0.0f, 0.0f}, "dir = 90", true},
        {{0.0f, 0.0f, -1.0f}, "dir = 170\n accuracy = 15", true},   // wraps around 180
        {{1.0f, 0.0f, 0.0f}, "accuracy = 100", true},
        {{0.0f, 0.0f, 0.1f}, "thresh = 0.5", false},         // too short
        {{1.0f, 0.0f, 0.0f}, "isThreshOnly = true", true},   // any angle once long enough
        {{0.0f, 0.0f, 0.1f}, "isThreshOnly = true\n thresh = 0.5", false},
        {{0.0f, 0.0f, 0.0f}, "", false},
    };
    for (const CASE& c : cases) {
        // A fresh condition per case, so that a key given in one case doesn't carry over to the
        // next.
        ctrlCOND_DIRECTION direction;
        direction.DeclareFields(Section(std::string("d { ") + c.keys + " }"), "test");
        user.direction = c.direction;
        EXPECT_EQ(direction.Evaluate(m_context), c.expected) << c.keys;
    }

    // Only isThreshOnly needs no reference: without the user's instance the
    // angle cannot be taken.
    m_entity->SetInstance(nullptr);
    // Straight ahead and long enough, which passed in the table above; what differs now is the
    // missing instance.
    user.direction = {0.0f, 0.0f, 1.0f};
    ctrlCOND_DIRECTION angled;
    EXPECT_FALSE(angled.Evaluate(m_context));
    angled.isThreshOnly = 1;
    // The same direction and the same missing instance: the length alone decides, and no angle is
    // taken.
    EXPECT_TRUE(angled.Evaluate(m_context));
    m_entity->SetInstance(m_instance);
}

}   // namespace

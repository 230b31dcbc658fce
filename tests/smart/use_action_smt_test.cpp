// The smart-object use actions: a player's use attaches it to the lever
// (once; the action's test is the place check), the priority from the
// place or the trigger's own values, the authorisation a use gives, and
// the area action's test and its choice of the nearest entry.
#include "engine/smart/use_action_smt.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "engine/ds/ds_param_list.h"
#include "engine/fsm/use_sensors.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/smart/smt_obj_single.h"
#include "engine/smart/so_smart_prop.h"
#include "engine/smart/use_action_smt_area.h"
#include "engine/smart/use_action_smt_fatality.h"
#include "engine/smart/use_usable_smt.h"
#include "tests/fsm/use_test_support.h"

namespace {

// An entity that is a single smart object with the enter actions and a
// usable_smt running the controller class.
std::string SmartClass(const char* actions, const char* ctrlClass)
{
    // Builds one entity class with two properties: the smart object, whose enter list is the given
    // text, and a usable_smt. Its controller must be called "use", because TriggerOf and the tests
    // look it up by that name. The controller class is referred to by name, so each test derives
    // it before starting the entity.
    return std::string("properties {\n smt {\n  type = \"prop_smt\"\n  smt { action_list { enter = [ ") + actions +
           " ] } }\n }\n usable {\n  type = \"usable_smt\"\n  controllers { use { type = \"" + ctrlClass +
           "\" } }\n }\n}\n";
}

// The text starts with a space so that further triggers can be appended to it, as the priority
// test does with "fixed". The event name is what the first test looks for in the user's event
// list.
const char kPull[] = " pull { type = \"use_action_smt\"\n smtAction = \"pull\"\n nameEvent = [\"pulled\"]\n"
                     " input { nameCmd = [\"use\"] } }\n";

// Most of these tests call a trigger's methods directly and run no frames. The helpers give them
// the way in: from the entity to its usable, from there to the smart object, and from the
// controller's description to the trigger.
class UseActionSmt : public usetest::UseTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first. prop_smt is registered here because the classes made
        // by SmartClass name that type and could not be started without it.
        UseTest::SetUp();
        ASSERT_TRUE(propRegisterSmt());
    }
    static propUSABLE_SMT* UsableSmtOf(const entENTITY* entity)
    {
        // Null when the entity's usable is of another class; SingleOf relies on that and passes
        // the null on.
        return dynamic_cast<propUSABLE_SMT*>(UsableOf(entity));
    }
    static smtOBJ_SINGLE* SingleOf(const entENTITY* entity)
    {
        // The smart object is taken from the usable, not from the entity's prop_smt. A non-null
        // result therefore also shows that the usable has found the smart object beside it. An
        // object that is not a smtOBJ_SINGLE gives null.
        propUSABLE_SMT* usable = UsableSmtOf(entity);
        return usable ? dynamic_cast<smtOBJ_SINGLE*>(usable->GetSmt()) : nullptr;
    }
    static void Place(entENTITY* entity, const m3dV& at)
    {
        // Replaces the instance's whole matrix, so an earlier scale or rotation is lost along with
        // the position.
        m3dMATR matrix;
        matrix.SetTranslation(at.x, at.y, at.z);
        entity->GetInstance()->SetMatrix(matrix);
    }
    // The trigger of the usable's controller "use".
    template <class T>
    static T* TriggerOf(propUSABLE* usable, const char* name)
    {
        // Goes from the controller to its description and searches that tree by trigger name. A
        // missing controller, one that is not a ctrlPLAIN, an unknown name or a trigger of another
        // type all give null, so callers assert on the result.
        ctrlBASE* controller = usable->FindController(dsSTRID("use"));
        auto* plain = controller ? dynamic_cast<const ctrlPLAIN*>(controller) : nullptr;
        const ctrlPLAIN_DESC* desc = plain ? plain->GetPlainDesc() : nullptr;
        if (!desc)
            return nullptr;
        // The local reference ends with the function. The raw pointer handed back stays valid
        // because the description tree still holds the trigger, so it must not be used after the
        // controller's description is gone.
        dsREF_PTR<ctrlDESC> trigger = ctrlFindChild(*const_cast<ctrlPLAIN_DESC*>(desc)->GetRoot(), dsSTRID(name));
        return dynamic_cast<T*>(trigger.Get());
    }
};

TEST_F(UseActionSmt, APlayersUseAtTheLeverAttachesItOnce)
{
    ControllerClass("lever_ctrl", kPull);
    usePROCESSOR* processor = StartUser("puller", true, usetest::kUserIdentity);
    ASSERT_NE(processor, nullptr);
    entENTITY* lever = StartDoor("lever", SmartClass("{ name = \"pull\" }", "lever_ctrl"));
    smtOBJ_SINGLE* single = SingleOf(lever);
    ASSERT_NE(single, nullptr);
    UsableSmtOf(lever)->SetUser(m_user);
    // Whatever was sent while the entities started is dropped, so that the empty list expected
    // after the first frame speaks for that frame alone.
    UserRoot()->events.clear();

    // Away from the use point the test fails: nothing.
    Place(m_user, {3.0f, 0.0f, 0.0f});
    SetUse(true);
    Frame(processor);
    EXPECT_EQ(single->GetUserState(), smtUS_UNDEF);
    EXPECT_EQ(UserRoot()->events, usetest::EVENTS{});

    // At it: attached, and the action's own use sends its event.
    Place(m_user, {0.0f, 0.0f, 0.0f});
    // The use is released for one frame before it is pressed again. The second press then counts
    // as a new one and not as the one still held from the failed try.
    SetUse(false);
    Frame(processor);
    SetUse(true);
    Frame(processor);
    EXPECT_EQ(single->GetUserState(), smtUS_FSM_ATTACHED);
    EXPECT_EQ(single->GetUser(), m_user);
    // Calling back() on an empty vector is undefined, so the test has to stop here if no event
    // came.
    ASSERT_FALSE(UserRoot()->events.empty());
    EXPECT_EQ(UserRoot()->events.back(), "pulled");
    EXPECT_EQ(processor->GetCurSmtObj(), single->GetScriptObject());
}

TEST_F(UseActionSmt, WithoutThePlacesPriorityTheTriggersOwnValuesCount)
{
    // Both triggers name the same action on the same object and differ in where their priority
    // comes from. The values 7 and 9 are different so that a getter returning the other's value
    // would be noticed.
    ControllerClass("prio_ctrl",
                    std::string(kPull) +
                        " fixed { type = \"use_action_smt\"\n smtAction = \"pull\"\n isNoPchkPriority = true\n"
                        " hintPriority = 7\n postTriggerPriority = 9 }\n");
    usePROCESSOR* processor = StartUser("viewer", true, usetest::kUserIdentity);
    ASSERT_NE(processor, nullptr);
    entENTITY* lever = StartDoor("prio_lever", SmartClass("{ name = \"pull\" }", "prio_ctrl"));
    propUSABLE_SMT* usable = UsableSmtOf(lever);
    usable->SetUser(m_user);
    auto* byPlace = TriggerOf<useACTION_SMT>(usable, "pull");
    auto* fixed = TriggerOf<useACTION_SMT>(usable, "fixed");
    ASSERT_NE(byPlace, nullptr);
    ASSERT_NE(fixed, nullptr);
    ctrlBASE* controller = usable->FindController(dsSTRID("use"));
    useUSER* user = &processor->GetUser();

    const int index = gsAddCamera();
    m3dCAMERA* camera = gsGetCamera(index);
    ASSERT_NE(camera, nullptr);
    // The direction stays +x for all the views and only the position changes. From 5 units behind
    // the lever the place gives 150, from 10 units 100. From (0, 0, -20) the lever is 20 units
    // away at right angles to the view, and the priority is 0. "fixed" must not react to any of
    // this.
    camera->SetDirection({1.0f, 0.0f, 0.0f});
    const struct {
        m3dV view;
        int32_t byPlace;
    } views[] = {{{-5.0f, 0.0f, 0.0f}, 150}, {{-10.0f, 0.0f, 0.0f}, 100}, {{0.0f, 0.0f, -20.0f}, 0}};
    for (const auto& v : views) {
        camera->SetPositionV(v.view);
        EXPECT_EQ(byPlace->GetHintPriority(user, controller), v.byPlace) << v.view.x;
        EXPECT_EQ(byPlace->GetPostTriggerPriority(controller->GetContext()), v.byPlace);
        EXPECT_EQ(fixed->GetHintPriority(user, controller), 7);
        EXPECT_EQ(fixed->GetPostTriggerPriority(controller->GetContext()), 9);
    }
    // The camera list is reached through free functions and does not belong to the fixture, so the
    // camera would otherwise remain for later tests.
    gsClearCameras();
}

TEST_F(UseActionSmt, TheStartOfAUseGrantsTheAuthorisation)
{
    ControllerClass("auth_ctrl", kPull);
    usePROCESSOR* processor = StartUser("waiter", true, usetest::kUserIdentity);
    ASSERT_NE(processor, nullptr);
    entENTITY* lever = StartDoor("auth_lever", SmartClass("{ name = \"pull\" }", "auth_ctrl"));
    propUSABLE_SMT* usable = UsableSmtOf(lever);
    smtOBJ_SINGLE* single = SingleOf(lever);
    usable->SetUser(m_user);
    auto* pull = TriggerOf<useACTION_SMT>(usable, "pull");
    ASSERT_NE(pull, nullptr);
    ctrlBASE* controller = usable->FindController(dsSTRID("use"));
    useUSER* user = &processor->GetUser();
    // Nothing awaits authorisation: there is nothing to prepare. The start
    // grants it.
    EXPECT_FALSE(pull->TryAlternative(user, controller));
    // Called although TryAlternative has just returned false: the grant does not depend on a
    // successful preparation. It is read back from the smart object, where the answer is kept, and
    // not from the trigger.
    pull->OnAlternative(user, controller);
    EXPECT_EQ(single->GetAuthAnswer(), smtAUTH_GRANTED);
}

// --- the area action ---------------------------------------------------------------------

const char kArea[] = " enter { type = \"use_action_smt_area\"\n radiusActive = 5\n radiusUsable = 1\n"
                     " input { nameCmd = [\"use\"] } }\n";

// Places a, b, c around the object (c, the last, far on the other side).
const char kEntries[] = "{ name = \"a\" ; placeChecker { pos = [1, 0, 0] ; distReach = 100 } },"
                        " { name = \"b\" ; placeChecker { pos = [0, 0, 3] ; distReach = 100 } },"
                        " { name = \"c\" ; placeChecker { pos = [-4, 0, 0] ; distReach = 100 } }";

TEST_F(UseActionSmt, TheAreaTestNeedsTheEyeInReachAndTheAimAtTheCentre)
{
    // The entries of this object have a reach of 100, so their own place checks do not limit the
    // result and the trigger's two radii decide. With the eye at (-4, 0, 0) and an aim of (1, 0,
    // z), the line passes the centre at 4z / sqrt(1 + z * z). That is 0.78 for z = 0.2, inside
    // radiusUsable = 1, and 1.15 for z = 0.3, outside it.
    ControllerClass("area_ctrl", kArea);
    usePROCESSOR* processor = StartUser("looker", true, usetest::kUserIdentity);
    ASSERT_NE(processor, nullptr);
    entENTITY* box = StartDoor("box", SmartClass(kEntries, "area_ctrl"));
    propUSABLE_SMT* usable = UsableSmtOf(box);
    usable->SetUser(m_user);
    auto* area = TriggerOf<useACTION_SMT_AREA>(usable, "enter");
    ASSERT_NE(area, nullptr);
    ctrlBASE* controller = usable->FindController(dsSTRID("use"));
    useUSER* user = &processor->GetUser();
    // The eye is one unit above the user's feet (its up axis).
    const struct {
        m3dV feet;
        m3dV aim;
        bool usable;
    } cases[] = {
        {{-4.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, true},     // 4 away, aimed at the centre
        {{-5.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, true},     // exactly radiusActive away
        {{-5.5f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, false},    // too far
        {{-4.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.2f}, true},     // passes 0.8 from the centre
        {{-4.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.3f}, false},    // passes 1.15 from it
        {{-4.0f, -1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, false},   // looks away
        {{-4.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, false},    // no aim: the user's forward (0, 0, 1)
    };
    for (const auto& c : cases) {
        Place(m_user, c.feet);
        // The aim is written straight into the user and no frame runs before CanUse, so this value
        // is the one tested. The aims need not have unit length. A zero aim falls back to the
        // forward axis, which from (-4, 0, 0) passes the centre 4 units away and fails.
        user->direction = c.aim;
        EXPECT_EQ(area->CanUse(user, controller), c.usable) << c.feet.x << " aim " << c.aim.x << "," << c.aim.z;
    }
}

// Distances are measured from the eye, one unit above the feet. In the first case it is at (1, 0,
// 0): a is 0 away, b about 3.16 and c 5. In the third, a and b are 5 away with a reach of only
// 0.5. In the last, a and b are both 2 away and c is 4, so the order in the list decides.
TEST_F(UseActionSmt, TheAreaTakesTheNearestAcceptableEntryAndTheEarlierOfTwoAtOneDistance)
{
    const struct {
        const char* entries;
        const char* feet;   // where the user stands
        m3dV at;
        const char* chosen;
    } cases[] = {
        {kEntries, "nearest a", {1.0f, -1.0f, 0.0f}, "a"},
        {kEntries, "nearest b", {0.0f, -1.0f, 3.0f}, "b"},
        // Only the last acceptable: a and b out of reach.
        {"{ name = \"a\" ; placeChecker { pos = [1, 0, 0] ; distReach = 0.5 } },"
         " { name = \"b\" ; placeChecker { pos = [0, 0, 3] ; distReach = 0.5 } },"
         " { name = \"c\" ; placeChecker { pos = [-4, 0, 0] ; distReach = 100 } }",
         "only c",
         {-4.0f, -1.0f, 0.0f},
         "c"},
        // a and b at one distance from the eye: the earlier.
        {"{ name = \"a\" ; placeChecker { pos = [2, 0, 0] ; distReach = 100 } },"
         " { name = \"b\" ; placeChecker { pos = [-2, 0, 0] ; distReach = 100 } },"
         " { name = \"c\" ; placeChecker { pos = [0, 0, 4] ; distReach = 100 } }",
         "a and b alike",
         {0.0f, -1.0f, 0.0f},
         "a"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feet);
        // All cases run in one scene, so the controller class, the user and the object of each get
        // names of their own.
        const std::string suffix = std::to_string(n++);
        const std::string ctrl = "choice_ctrl" + suffix;
        // isNoAttach does not keep the area action from attaching.
        ControllerClass(ctrl.c_str(), std::string(" enter { type = \"use_action_smt_area\"\n isNoAttach = true\n"
                                                  " input { nameCmd = [\"use\"] } }\n"));
        usePROCESSOR* processor = StartUser(("chooser" + suffix).c_str(), true, usetest::kUserIdentity);
        ASSERT_NE(processor, nullptr);
        entENTITY* box = StartDoor(("choice" + suffix).c_str(), SmartClass(c.entries, ctrl.c_str()));
        propUSABLE_SMT* usable = UsableSmtOf(box);
        usable->SetUser(m_user);
        auto* area = TriggerOf<useACTION_SMT_AREA>(usable, "enter");
        ASSERT_NE(area, nullptr);
        Place(m_user, c.at);
        // Apply is called without CanUse before it. The choice of entry is part of Apply, which
        // leaves it in the usable's entry point, where the next line reads it.
        area->Apply(&processor->GetUser(), usable->FindController(dsSTRID("use")));
        EXPECT_EQ(usable->GetEntryPoint().name, dsSTRID(c.chosen));
        smtOBJ_SINGLE* single = SingleOf(box);
        EXPECT_EQ(single->GetUserState(), smtUS_FSM_ATTACHED);
        // Takes the user off this object before the next case starts its own user and object.
        single->AbortUser(nullptr, true, false);
    }
}

// --- the finishing move ------------------------------------------------------------------

const char kFinish[] = " finish { type = \"use_action_smt_fatality\"\n smtAction = \"kill\"\n"
                       " nameFatalitySensor = \"victim\"\n input { nameCmd = [\"use\"] } }\n"
                       " outer { type = \"use_action_smt_fatality\"\n smtAction = \"kill\"\n"
                       " nameFatalitySensor = \"victim\"\n isNeedOuterOffset = true\n isNoAttach = true\n"
                       " input { nameCmd = [\"use\"] } }\n"
                       " finish_only { type = \"use_action_smt_fatality\"\n smtAction = \"kill\"\n"
                       " nameFatalitySensor = \"victim\"\n isNoAttach = true\n input { nameCmd = [\"use\"] } }\n";

m3dV PositionOf(const entENTITY* entity)
{
    // The translation is in the fourth row of the matrix, which is why the indices are m[3][0] to
    // m[3][2].
    m3dMATR m;
    entity->GetInstance()->GetMatrix(m);
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

TEST_F(UseActionSmt, AFinishingMovePlacesItsObjectAtTheUserOrItsCoverAndPassesTheVictim)
{
    // The three triggers share the action and the sensor and differ in their flags. "finish_only"
    // places the object without attaching, "outer" adds the cover offset, and "finish" also
    // attaches. "finish" is applied last, because the checks before it expect an object without a
    // user.
    ControllerClass("finish_ctrl", kFinish);
    usePROCESSOR* processor = StartUser("finisher", true, usetest::kUserIdentity);
    ASSERT_NE(processor, nullptr);
    entENTITY* finisher = m_user;
    // The object starts well away from the user, so alwaysReachable keeps the place check from
    // refusing the move.
    entENTITY* move = StartDoor(
        "finish_move", SmartClass("{ name = \"kill\" ; placeChecker { alwaysReachable = true } }", "finish_ctrl"));
    propUSABLE_SMT* usable = UsableSmtOf(move);
    usable->SetUser(finisher);
    auto* finish = TriggerOf<useACTION_SMT_FATALITY>(usable, "finish");
    auto* only = TriggerOf<useACTION_SMT_FATALITY>(usable, "finish_only");
    ASSERT_NE(finish, nullptr);
    ASSERT_NE(only, nullptr);
    auto* outer = TriggerOf<useACTION_SMT_FATALITY>(usable, "outer");
    ASSERT_NE(outer, nullptr);
    ctrlBASE* controller = usable->FindController(dsSTRID("use"));
    useUSER* user = &processor->GetUser();
    Place(move, {9.0f, 0.0f, 9.0f});

    // A user standing at (3, 0, 1), its instance scaled twice.
    m3dMATR scaled;
    scaled.SetTranslation(3.0f, 0.0f, 1.0f);
    // Only the three axis rows are scaled. The translation row keeps (3, 0, 1), so the position
    // expected below is not doubled.
    for (int row = 0; row < 3; ++row)
        scaled.m[row][row] = 2.0f;
    finisher->GetInstance()->SetMatrix(scaled);

    // No victim: nothing moves, no script parameter.
    only->Apply(user, controller);
    EXPECT_NEAR(PositionOf(move).x, 9.0f, 1e-6f);
    dsVECTOR_PARAM_LIST params;
    finish->AddScriptParams(user, controller, params);
    EXPECT_EQ(params.Count(), 0);

    Derive("victim_class", "entity", "properties { }\n");
    entENTITY* victim = StartEntity("victim_class", "the_victim");
    ASSERT_NE(victim, nullptr);
    // The sensor's name has to match nameFatalitySensor in the triggers. Both the placing and the
    // script parameter depend on finding an entity there.
    useUserSensors(processor->GetContext())->Write(dsSTRID("victim"), victim);
    UserRoot()->events.clear();
    only->Apply(user, controller);
    m3dMATR placed;
    move->GetInstance()->GetMatrix(placed);
    EXPECT_NEAR(placed.m[3][0], 3.0f, 1e-5f);
    EXPECT_NEAR(placed.m[3][2], 1.0f, 1e-5f);
    EXPECT_NEAR(placed.m[0][0], 1.0f, 1e-5f);   // without the user's scale
    EXPECT_NEAR(placed.m[2][2], 1.0f, 1e-5f);
    // The event is searched for anywhere in the list, as its place among other events does not
    // matter here. The list was cleared just before Apply, so a match comes from this move.
    EXPECT_NE(std::find(UserRoot()->events.begin(), UserRoot()->events.end(), "hideout__store_ho_itrc"),
              UserRoot()->events.end());
    EXPECT_EQ(SingleOf(move)->GetUserState(), smtUS_UNDEF);   // isNoAttach

    params.Clear();
    // "finish" has not been applied yet: the parameter is made from the sensor's current entity
    // and needs no earlier move.
    finish->AddScriptParams(user, controller, params);
    // Has to stop the test on failure, since the lines below read the first item.
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params.Items()[0].name, dsSTRID("entBestVictim"));
    EXPECT_EQ(dsDataToSslRef(params.Items()[0].value), victim->GetSslObj());

    // At a cover: turned half round, moved out by the type's offset (times
    // the user's scale, 1 here) unless the user holds it from inside.
    m3dMATR identity;
    identity.SetIdentity();
    // With the user at the origin and the cover at x = 10, the results below show that the object
    // is placed from the cover and not from the user.
    finisher->GetInstance()->SetMatrix(identity);
    const struct {
        int32_t type;
        bool isInner;
        m3dV at;
    } covers[] = {
        {2, false, {10.0f + 11.952f, 0.0f, 3.494f}},
        {1, false, {10.0f - 20.102f, 0.0f, 2.043f}},
        {2, true, {10.0f, 0.0f, 0.0f}},
    };
    // The expected positions are absolute, so each Apply must start again from the link's matrix
    // and not add to the previous placement. For type 2 held from outside, x is 10 + 11.952 =
    // 21.952; held from inside it stays 10. The half turn is made in both cases, which is the -1
    // in m[2][2].
    for (const auto& c : covers) {
        useHIDEOUT_LINK link;
        link.isActive = true;
        link.type = c.type;
        link.isInner = c.isInner;
        link.matrix.SetTranslation(10.0f, 0.0f, 0.0f);
        processor->SetHideoutLink(link);
        outer->Apply(user, controller);
        move->GetInstance()->GetMatrix(placed);
        EXPECT_NEAR(placed.m[3][0], c.at.x, 1e-4f) << c.type << c.isInner;
        EXPECT_NEAR(placed.m[3][2], c.at.z, 1e-4f) << c.type << c.isInner;
        EXPECT_NEAR(placed.m[2][2], -1.0f, 1e-6f);
    }
    // A default link replaces the one from the last case, so that the final Apply does not work
    // from that cover.
    processor->SetHideoutLink(useHIDEOUT_LINK());

    // Without isNoAttach the user is attached as well.
    finish->Apply(user, controller);
    EXPECT_EQ(SingleOf(move)->GetUserState(), smtUS_FSM_ATTACHED);
}

}   // namespace
